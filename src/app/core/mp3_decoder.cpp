#include "mp3_decoder.h"

#include <mpg123.h>

#include <memory>
#include <mutex>

namespace velquor {

namespace {

struct HandleDeleter {
  void operator()(mpg123_handle* h) const {
    mpg123_close(h);
    mpg123_delete(h);
  }
};

QString reason(mpg123_handle* h, int error) {
  return QString::fromUtf8(h ? mpg123_strerror(h) : mpg123_plain_strerror(error));
}

}  // namespace

std::expected<Pcm, QString> decodeMp3(const QByteArray& mp3) {
  if (mp3.isEmpty()) return std::unexpected(QStringLiteral("empty file"));
  // Needed once per process by libmpg123 before 1.27, harmless after.
  static std::once_flag initialised;
  std::call_once(initialised, [] { mpg123_init(); });

  int error = MPG123_OK;
  std::unique_ptr<mpg123_handle, HandleDeleter> handle(mpg123_new(nullptr, &error));
  mpg123_handle* h = handle.get();
  if (!h) return std::unexpected(reason(nullptr, error));
  // 16-bit at whatever rate and channel count the file has: the sound server
  // converts, so nothing is resampled here. No messages on stderr.
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_format_none(h);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open_feed(h) != MPG123_OK) return std::unexpected(reason(h, 0));

  Pcm pcm;
  QByteArray out;
  unsigned char buffer[16384];
  // The whole file is fed at once; the decoder then runs until it wants more.
  int rc = mpg123_feed(h, reinterpret_cast<const unsigned char*>(mp3.constData()), size_t(mp3.size()));
  if (rc != MPG123_OK) return std::unexpected(reason(h, rc));
  for (;;) {
    size_t done = 0;
    rc = mpg123_read(h, buffer, sizeof buffer, &done);
    if (done > 0) out.append(reinterpret_cast<const char*>(buffer), qsizetype(done));
    if (rc == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(h, &rate, &channels, &encoding);
      // A stream that changes its format midway would need a second record.
      if (pcm.sampleRate != 0 && (pcm.sampleRate != int(rate) || pcm.channels != channels))
        return std::unexpected(QStringLiteral("the format changes inside the file"));
      pcm.sampleRate = int(rate);
      pcm.channels = channels;
      continue;
    }
    if (rc == MPG123_OK) continue;
    if (rc == MPG123_NEED_MORE || rc == MPG123_DONE) break;
    // A broken frame after good ones ends the sound there; before any, the
    // file is not MPEG audio.
    if (out.isEmpty()) return std::unexpected(reason(h, rc));
    break;
  }
  if (pcm.sampleRate == 0 || out.isEmpty()) return std::unexpected(QStringLiteral("no MPEG audio found"));
  pcm.samples = std::move(out);
  return pcm;
}

}  // namespace velquor
