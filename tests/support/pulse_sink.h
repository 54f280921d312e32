#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A private PulseAudio server with one null sink, started for a test and
// stopped with it. Sound played by this process goes to the sink (PULSE_SERVER
// is set here, so call start() before any audio object exists); its monitor is
// recorded with parec and measured with sox.
class PulseSink {
 public:
  PulseSink() = default;
  ~PulseSink();

  // Starts the server; again after kill(), at the same address.
  bool start();
  // SIGKILL, as a crash would end it: clients are left with a dead socket.
  void kill();
  QString error() const { return error_; }
  QString serverAddress() const;     // "unix:<socketPath>", known before start()
  QString socketPath() const;

  // Records the sink's monitor (mono, 16-bit, 44.1 kHz raw) until stopRecording().
  bool startRecording();
  QString stopRecording();  // the raw file's path

  struct Measure {
    double seconds = 0;       // whole recording
    double maxAmplitude = 0;  // 0..1
    double rmsAmplitude = 0;
    double soundSeconds = 0;  // from the first to the last audible sample
  };
  // sox stat of a raw recording, and the span of its audible samples.
  static Measure measure(const QString& rawFile);
  // The separate sounds of a recording: runs of audible samples (above 0.5 %
  // of full scale) split by at least `minSilenceSeconds` of silence.
  struct Sound {
    double startSeconds = 0;
    double seconds = 0;
    double maxAmplitude = 0;
  };
  static QList<Sound> sounds(const QString& rawFile, double minSilenceSeconds);

 private:
  QTemporaryDir dir_;
  std::unique_ptr<QProcess> daemon_;
  std::unique_ptr<QProcess> recorder_;
  QString error_;
  int recordings_ = 0;
};
