#pragma once

#include "pcm.h"

#include <QByteArray>
#include <QString>

#include <expected>

namespace velquor {

// Decodes a whole MP3 file held in memory into 16-bit samples at the file's
// own rate and channel count. Anything that holds no MPEG audio is an error
// with a readable reason, never a crash.
std::expected<Pcm, QString> decodeMp3(const QByteArray& mp3);

}  // namespace velquor
