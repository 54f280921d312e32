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

  // The fixed parts of a frame, in bytes.
  static constexpr qsizetype kLengthBytes = 4;         // u32 L
  static constexpr qsizetype kTextKeyHeaderBytes = 2;  // u8 type, u8 K
  static constexpr qsizetype kValueHeaderBytes = 5;    // u8 type, u32 V
  static constexpr qsizetype kChecksumBytes = 4;       // u32 CRC-32
  // Length field plus checksum: anything shorter cannot be a frame.
  static constexpr quint32 kMinLength = kLengthBytes + kChecksumBytes;
  // The largest value that fits a frame under any text key, L being a u32.
  static constexpr qsizetype kMaxValueBytes = qsizetype(0xFFFFFFFFu) - kLengthBytes - kTextKeyHeaderBytes -
                                              kMaxTextKeyBytes - kValueHeaderBytes - kChecksumBytes;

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
