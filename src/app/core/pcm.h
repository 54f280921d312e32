#pragma once

#include <QByteArray>

namespace velquor {

// Decoded sound, ready for the sound server: interleaved signed 16-bit
// little-endian samples.
struct Pcm {
  int sampleRate = 0;
  int channels = 0;
  QByteArray samples;

  qint64 frames() const { return channels > 0 ? samples.size() / (2 * channels) : 0; }
  double seconds() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0.0; }
  bool isEmpty() const { return frames() == 0; }
};

}  // namespace velquor
