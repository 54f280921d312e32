// Feeds arbitrary bytes to the settings file parser and checks what must hold
// for any file: the cut point is sane, cutting is idempotent, every live frame
// re-encodes to its own bytes, and compaction keeps the values.

#include "app/shared/localstorage/frame.h"
#include "app/shared/localstorage/frame_log.h"

#include <cstdio>
#include <cstdlib>

using namespace velquor;

namespace {

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "violated: %s\n", what);
    std::abort();
  }
}

// Gives every frame that fits a correct checksum, so that mutations reach the
// frame contents instead of stopping at the checksum.
QByteArray sealed(QByteArrayView bytes) {
  QByteArray out = bytes.toByteArray();
  qsizetype pos = 0;
  while (out.size() - pos >= 4) {
    const qint64 length = Frame::readU32(out.constData() + pos);
    if (length < Frame::kMinLength || length > out.size() - pos) break;
    const quint32 crc = Frame::checksum(QByteArrayView(out).sliced(pos, length - 4));
    for (int i = 0; i < 4; ++i) out[pos + length - 4 + i] = char((crc >> (8 * i)) & 0xff);
    pos += length;
  }
  return out;
}

void checkParse(QByteArrayView bytes) {
  const FrameLog log = FrameLog::parse(bytes);
  require(log.validEnd() >= 0 && log.validEnd() <= bytes.size(), "cut point inside the file");
  require((log.outcome() == FrameLog::Outcome::Clean) == (log.validEnd() == bytes.size()) ||
              log.outcome() == FrameLog::Outcome::Unreadable,
          "clean exactly when nothing is cut");
  if (log.outcome() == FrameLog::Outcome::Unreadable) return;

  const auto live = log.liveInFileOrder();
  QByteArray compacted;
  for (const auto& [keyId, entry] : live) {
    require(entry.offset >= 0 && entry.offset + entry.length <= log.validEnd(), "frame before the cut");
    require(bytes.sliced(entry.offset, entry.length) == Frame::encodeValue(keyId, entry.value),
            "frame re-encodes to its own bytes");
    compacted += bytes.sliced(entry.offset, entry.length);
  }

  const FrameLog cut = FrameLog::parse(bytes.first(log.validEnd()));
  require(cut.outcome() == FrameLog::Outcome::Clean, "the cut file is clean");
  require(cut.obsoleteCount() == log.obsoleteCount() && cut.liveCount() == log.liveCount(),
          "the cut file holds the same frames");

  const FrameLog again = FrameLog::parse(compacted);
  require(again.outcome() == FrameLog::Outcome::Clean && again.obsoleteCount() == 0 &&
              again.liveCount() == log.liveCount(),
          "compacted frames parse clean");
  for (const auto& [keyId, entry] : live) {
    const FrameLog::Entry* e = again.find(keyId);
    require(e && e->value == entry.value, "compaction keeps every value");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  checkParse(bytes);
  checkParse(sealed(bytes));
  return 0;
}
