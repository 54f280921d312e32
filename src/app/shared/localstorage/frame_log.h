#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace velquor {

// The in-memory index of a settings file: the live value of every key with the
// position of the frame that carries it, and how many frames are obsolete.
// Parsing is pure (bytes in, index out) so it can be checked and fuzzed apart
// from the files.
class FrameLog {
 public:
  struct Entry {
    QByteArray value;
    qint64 offset = 0;
    quint32 length = 0;
  };

  enum class Outcome {
    Clean,        // every byte belongs to a good frame
    DamagedTail,  // bytes from validEnd() on are not a good frame; they are to be cut
    Unreadable,   // a frame with a good checksum holds something this format lacks
  };

  // Reads frames from offset 0 and stops at the first one that is incomplete or
  // fails its checksum.
  static FrameLog parse(QByteArrayView data);

  Outcome outcome() const { return outcome_; }
  // End of the last good frame: where the file is cut and appends continue.
  qint64 validEnd() const { return validEnd_; }
  // Why parsing stopped early, for messages; empty when Clean.
  const QString& problem() const { return problem_; }
  qint64 frameCount() const { return frameCount_; }

  const Entry* find(QByteArrayView keyId) const;
  qsizetype liveCount() const { return entries_.size(); }
  qint64 obsoleteCount() const { return obsolete_; }
  // Live keys with their entries, ordered by frame offset (the order of their
  // last writes).
  std::vector<std::pair<QByteArray, Entry>> liveInFileOrder() const;

  void applyValue(const QByteArray& keyId, QByteArray value, qint64 offset, quint32 length);
  void applyDeletion(const QByteArray& keyId);
  // Puts one key back as it was before a failed write.
  void restore(const QByteArray& keyId, const std::optional<Entry>& previous, qint64 obsolete);

  // More than 60 obsolete frames and more than 15 % of the live ones.
  bool needsCompaction() const;
  // After the live frames were rewritten back to back in file order.
  void markCompacted();

 private:
  QHash<QByteArray, Entry> entries_;
  qint64 obsolete_ = 0;
  qint64 frameCount_ = 0;
  qint64 validEnd_ = 0;
  Outcome outcome_ = Outcome::Clean;
  QString problem_;
};

}  // namespace velquor
