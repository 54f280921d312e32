#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

// Beats a short timer on the event loop and keeps the longest gap between
// beats: any stall of the loop (a frozen screen) shows in it.
class LoopWatch {
 public:
  explicit LoopWatch(int beatMs = 50) {
    since_.start();
    QObject::connect(&beat_, &QTimer::timeout, [this] { longestGap_ = std::max(longestGap_, since_.restart()); });
    beat_.start(beatMs);
  }
  qint64 longestGap() const { return longestGap_; }

 private:
  QTimer beat_;
  QElapsedTimer since_;
  qint64 longestGap_ = 0;
};
