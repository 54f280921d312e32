/*
 * Replays a settings file frame by frame into a hash from key id to the latest value, noting each
 * live value's frame offset and length. parse stops at the first frame it cannot accept. A bad
 * length or checksum marks a DamagedTail, with validEnd_ at the end of the last good frame; a
 * checksummed frame of unknown shape marks the file Unreadable. Later frames replace or delete
 * earlier ones, and each frame made dead this way is counted in obsolete_, which drives
 * needsCompaction. markCompacted reassigns offsets as if the live frames had been rewritten back
 * to back.
 */
#include "frame_log.h"

#include "frame.h"

#include <algorithm>

namespace velquor {

FrameLog FrameLog::parse(QByteArrayView data) {
  FrameLog log;
  const qint64 size = data.size();
  qint64 pos = 0;
  // Records where and why reading stopped; validEnd_ is left at the end of the last accepted
  // frame.
  auto stop = [&](Outcome outcome, QString why) {
    log.outcome_ = outcome;
    log.problem_ = QStringLiteral("offset %1: %2").arg(pos).arg(why);
  };
  while (pos < size) {
    // A 20-byte frame followed by 3 bytes stops at offset 20 with "3 stray bytes", leaving
    // validEnd_ at 20.
    if (size - pos < 4) {
      stop(Outcome::DamagedTail, QStringLiteral("%1 stray bytes").arg(size - pos));
      break;
    }
    const qint64 length = Frame::readU32(data.data() + pos);
    // A length below 8 cannot even hold the length field and the checksum.
    if (length < Frame::kMinLength) {
      stop(Outcome::DamagedTail, QStringLiteral("frame length %1 is too small").arg(length));
      break;
    }
    // Comparing against the bytes remaining keeps a huge length, up to 0xFFFFFFFF, from slicing
    // past the data.
    if (length > size - pos) {
      stop(Outcome::DamagedTail,
           QStringLiteral("frame length %1 runs past the end of the file").arg(length));
      break;
    }
    const QByteArrayView covered = data.sliced(pos, length - Frame::kChecksumBytes);
    if (Frame::checksum(covered) != Frame::readU32(data.data() + pos + length - Frame::kChecksumBytes)) {
      stop(Outcome::DamagedTail, QStringLiteral("checksum mismatch"));
      break;
    }

    // The checksum is good, so whatever follows was written on purpose: a shape
    // this reader does not know fails the open rather than being cut away.
    QByteArrayView body = covered.sliced(4);
    QByteArray keyId;
    if (body.isEmpty()) {
      stop(Outcome::Unreadable, QStringLiteral("frame without a key"));
      break;
    }
    const quint8 keyType = quint8(body[0]);
    if (keyType == Frame::kTextKey) {
      // body.size() is checked before body[1] is read. The stored key id keeps its type and length
      // bytes, so it matches Frame::textKeyId for the same key.
      if (body.size() < 2 || body.size() < 2 + quint8(body[1])) {
        stop(Outcome::Unreadable, QStringLiteral("key runs past the frame"));
        break;
      }
      keyId = body.first(2 + quint8(body[1])).toByteArray();
    } else if (keyType == Frame::kIntKey) {
      if (body.size() < 5) {
        stop(Outcome::Unreadable, QStringLiteral("key runs past the frame"));
        break;
      }
      // Type byte plus a u32, the same five bytes Frame::intKeyId produces.
      keyId = body.first(5).toByteArray();
    } else {
      stop(Outcome::Unreadable, QStringLiteral("unsupported key type %1").arg(keyType));
      break;
    }
    const QByteArrayView rest = body.sliced(keyId.size());
    // Nothing after the key marks a deletion frame.
    if (rest.isEmpty()) {
      log.applyDeletion(keyId);
    } else {
      const quint8 valueType = quint8(rest[0]);
      if (valueType != Frame::kTextValue) {
        stop(Outcome::Unreadable, QStringLiteral("unsupported value type %1").arg(valueType));
        break;
      }
      // The declared value length must equal exactly the bytes left before the checksum, so a
      // frame cannot carry stray bytes after its value.
      if (rest.size() < 5 || qint64(Frame::readU32(rest.data() + 1)) != rest.size() - 5) {
        stop(Outcome::Unreadable, QStringLiteral("value length does not match the frame"));
        break;
      }
      // The offset and length locate the whole frame, for liveInFileOrder and markCompacted.
      log.applyValue(keyId, rest.sliced(5).toByteArray(), pos, quint32(length));
    }
    ++log.frameCount_;
    pos += length;
    log.validEnd_ = pos;
  }
  return log;
}

const FrameLog::Entry* FrameLog::find(QByteArrayView keyId) const {
  // The view is copied for the hash lookup; the returned pointer stays valid only until entries_
  // next changes.
  const auto it = entries_.constFind(keyId.toByteArray());
  return it == entries_.cend() ? nullptr : &it.value();
}

std::vector<std::pair<QByteArray, FrameLog::Entry>> FrameLog::liveInFileOrder() const {
  std::vector<std::pair<QByteArray, Entry>> live;
  live.reserve(entries_.size());
  for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) live.emplace_back(it.key(), it.value());
  // The hash iterates in no fixed order, so sorting by frame offset restores the order of the
  // file.
  std::sort(live.begin(), live.end(),
            [](const auto& a, const auto& b) { return a.second.offset < b.second.offset; });
  return live;
}

void FrameLog::applyValue(const QByteArray& keyId, QByteArray value, qint64 offset, quint32 length) {
  auto it = entries_.find(keyId);
  if (it == entries_.end()) {
    entries_.insert(keyId, Entry{std::move(value), offset, length});
  } else {
    // The frame of the replaced value stays dead in the file, so it counts as obsolete.
    ++obsolete_;
    *it = Entry{std::move(value), offset, length};
  }
}

void FrameLog::applyDeletion(const QByteArray& keyId) {
  // Only removing a key that was present counts its value frame as obsolete; the deletion frame
  // itself is not counted.
  if (entries_.remove(keyId) > 0) ++obsolete_;
}

void FrameLog::restore(const QByteArray& keyId, const std::optional<Entry>& previous,
                       qint64 obsolete) {
  // Without a previous entry the key is removed. The obsolete count is set to the saved number,
  // not adjusted.
  if (previous)
    entries_.insert(keyId, *previous);
  else
    entries_.remove(keyId);
  obsolete_ = obsolete;
}

// With 61 obsolete frames and 400 live keys the ratio is 0.1525, above 0.15, so compaction is due;
// with 500 live keys it is 0.122 and is not. 60 or fewer obsolete frames never qualify.
bool FrameLog::needsCompaction() const {
  // With no live key at all the ratio is unbounded.
  return obsolete_ > 60 && (entries_.isEmpty() || double(obsolete_) / double(entries_.size()) > 0.15);
}

void FrameLog::markCompacted() {
  // Offsets follow file order with each frame's own length, so live frames of 20 and 13 bytes get
  // offsets 0 and 20.
  qint64 offset = 0;
  for (const auto& [keyId, entry] : liveInFileOrder()) {
    entries_[keyId].offset = offset;
    offset += entry.length;
  }
  obsolete_ = 0;
}

}  // namespace velquor
