#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace velquor {

// One record of the settings file, little-endian:
//   u32 length L (whole frame) | key | [u8 value type, u32 V, V bytes] | u32 CRC-32
// The key is either u8 type 1, u8 K, K bytes (text) or u8 type 0, u32 (integer).
// A frame without value bytes is a deletion. The CRC covers everything before it.
//
// Existing installations hold files in exactly this layout, so the bytes written
// here must not change.
class Frame {
 public:
  static constexpr quint8 kIntKey = 0;
  static constexpr quint8 kTextKey = 1;
  static constexpr quint8 kTextValue = 4;
  static constexpr qsizetype kMaxTextKeyBytes = 255;
  // Length field plus checksum: anything shorter cannot be a frame.
  static constexpr quint32 kMinLength = 8;

  // The key as it appears inside a frame (type byte included). Two frames are
  // about the same key exactly when these bytes are equal, so "5" and 5 differ.
  static QByteArray textKeyId(QByteArrayView key);
  static QByteArray intKeyId(quint32 key);

  // keyId as made above. The caller keeps text keys within kMaxTextKeyBytes.
  static QByteArray encodeValue(QByteArrayView keyId, QByteArrayView value);
  static QByteArray encodeDeletion(QByteArrayView keyId);

  // CRC-32 as zlib and PNG compute it.
  static quint32 checksum(QByteArrayView bytes);

  static quint32 readU32(const char* p);
  static void appendU32(QByteArray& out, quint32 v);
};

}  // namespace velquor
