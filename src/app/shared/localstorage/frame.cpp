/*
 * Builds the little-endian frames of the settings file. A key id is made first. encodeValue or
 * encodeDeletion then writes the total length, the id and any value, and closes with the CRC-32 of
 * every byte before it.
 */
#include "frame.h"

#include <zlib.h>

namespace velquor {

QByteArray Frame::textKeyId(QByteArrayView key) {
  QByteArray id;
  id.reserve(2 + key.size());
  id.append(char(kTextKey));
  id.append(char(quint8(key.size())));
  id.append(key);
  return id;
}

QByteArray Frame::intKeyId(quint32 key) {
  QByteArray id;
  id.append(char(kIntKey));
  appendU32(id, key);
  return id;
}

QByteArray Frame::encodeValue(QByteArrayView keyId, QByteArrayView value) {
  // For the text key "ab" the id is 4 bytes; with the value "xyz" the length is 4 + 4 + 1 + 4 + 3
  // + 4 = 20.
  const qsizetype length = 4 + keyId.size() + 1 + 4 + value.size() + 4;
  QByteArray frame;
  frame.reserve(length);
  appendU32(frame, quint32(length));
  frame.append(keyId);
  frame.append(char(kTextValue));
  appendU32(frame, quint32(value.size()));
  frame.append(value);
  // The checksum covers the frame built so far, which is everything except the checksum itself.
  appendU32(frame, checksum(frame));
  return frame;
}

QByteArray Frame::encodeDeletion(QByteArrayView keyId) {
  QByteArray frame;
  // Length field, key id and checksum only; with a 5-byte integer key id the frame is 13 bytes.
  appendU32(frame, quint32(4 + keyId.size() + 4));
  frame.append(keyId);
  appendU32(frame, checksum(frame));
  return frame;
}

quint32 Frame::checksum(QByteArrayView bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
  qsizetype left = bytes.size();
  // zlib takes a 32-bit length; settings files are far smaller, but stay correct.
  while (left > 0) {
    // crc32 is fed chunks of at most 2^30 bytes in turn, each continuing from the previous value,
    // so the result equals a single pass.
    const uInt n = uInt(qMin<qsizetype>(left, 1 << 30));
    crc = crc32(crc, p, n);
    p += n;
    left -= n;
  }
  return quint32(crc);
}

quint32 Frame::readU32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  // Little-endian: the bytes 14 00 00 00 read as 20.
  return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

void Frame::appendU32(QByteArray& out, quint32 v) {
  const char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff),
                     char((v >> 24) & 0xff)};
  out.append(b, 4);
}

}  // namespace velquor
