#pragma once

#include "app/core/pcm.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <mutex>

namespace velquor {

// Speaks a ticket in Brazilian Portuguese: "Senha " and the ticket's text,
// rendered offline by espeak-ng into PCM for the sound server.
//
// espeak-ng keeps its state in globals and is not thread-safe, so every
// synthesis runs on this object's one worker thread, under one process-wide
// lock; the caller only receives a future and never waits for the engine.
class SpeechSynth : public QObject {
  Q_OBJECT

 public:
  // Longer ticket texts are cut: a name typed on the keypad has at most 20
  // characters, and anything longer would only hold up the next call.
  static constexpr int kMaxTextChars = 60;

  // dataFolder: the espeak-ng-data folder to use; empty for the one espeak-ng
  // was built with (the espeak-ng-data package).
  explicit SpeechSynth(QObject* parent = nullptr);
  explicit SpeechSynth(const QString& dataFolder, QObject* parent = nullptr);
  // Drops what is still queued and waits for the synthesis under way.
  ~SpeechSynth() override;

  // The PCM of "Senha <text>" (mono, signed 16-bit little-endian, at the
  // engine's rate, 22050 Hz). Empty when the text is blank or the voice is
  // unavailable (the first such call logs why); the caller then plays the
  // chime alone. The future completes on the worker thread.
  QFuture<Pcm> speak(const QString& text);

  // What is read aloud for a ticket text: control characters become spaces,
  // runs of spaces one, and the text is cut to kMaxTextChars, between words
  // where it has words. Empty for a blank text.
  static QString phrase(const QString& text);

  // Holds the engine: syntheses queued meanwhile wait until the lock is let go.
  static std::unique_lock<std::mutex> lockEngine();

 private:
  struct Voice;
  static Pcm synthesize(Voice& voice, const QString& phrase);

  std::shared_ptr<Voice> voice_;
  QThreadPool worker_;
};

}  // namespace velquor
