/*
 * Runs a private PulseAudio server in a temporary folder and records and measures what reaches its
 * null sink. start() launches the server with the sink and a Unix socket in that folder, polls
 * pactl info until the server answers, and then points this process's PULSE_SERVER at it. kill()
 * followed by start() gives a crash and a restart at the same socket. startRecording() and
 * stopRecording() run parec on the sink's monitor into numbered raw files, which the static
 * measure() and sounds() read back.
 */
#include "pulse_sink.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

namespace {

// The same name loads the null sink and names parec's monitor device, so the two always match.
constexpr char kSink[] = "velquor_test";

// Environment for every pulseaudio, pactl and parec child: HOME, the runtime paths and
// PULSE_SERVER all point into the temporary folder, so the children use the server and runtime
// files there.
QProcessEnvironment pulseEnv(const QString& dir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), dir);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir + QStringLiteral("/rt"));
  env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir + QStringLiteral("/rt"));
  env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + dir + QStringLiteral("/native"));
  return env;
}

// Reads the number after "name:" in sox stat text; for example, "Maximum amplitude: 0.25" gives
// 0.25. The name is escaped so that the parentheses in "Length (seconds)" match literally. A
// missing label, or empty text, gives -1.
double field(const QString& stat, const char* name) {
  const QRegularExpression re(QRegularExpression::escape(QString::fromLatin1(name)) + QStringLiteral(R"(:\s*(-?[0-9.]+))"));
  const auto m = re.match(stat);
  return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

// sox prints its stat report on standard error, so that channel is returned. If sox does not
// finish within 30 s, the result is empty and every field() read gives -1.
QString soxStat(const QStringList& args) {
  QProcess sox;
  sox.start(QStringLiteral("sox"), args);
  if (!sox.waitForFinished(30000)) return {};
  return QString::fromLocal8Bit(sox.readAllStandardError());
}

}  // namespace

// Stops any recording first, then terminates the server and escalates to kill after 5 s.
PulseSink::~PulseSink() {
  if (recorder_) stopRecording();
  if (daemon_ && daemon_->state() != QProcess::NotRunning) {
    daemon_->terminate();
    if (!daemon_->waitForFinished(5000)) daemon_->kill();
    daemon_->waitForFinished(2000);
  }
}

QString PulseSink::socketPath() const { return dir_.path() + QStringLiteral("/native"); }

QString PulseSink::serverAddress() const { return QStringLiteral("unix:") + socketPath(); }

void PulseSink::kill() {
  if (recorder_) stopRecording();
  if (!daemon_ || daemon_->state() == QProcess::NotRunning) return;
  // Unlike the destructor, this sends no terminate first, so the server cannot tidy up and leaves
  // its socket file behind.
  daemon_->kill();
  daemon_->waitForFinished(5000);
}

bool PulseSink::start() {
  if (!dir_.isValid()) {
    error_ = QStringLiteral("no temporary folder");
    return false;
  }
  // The rt folder is the runtime path that pulseEnv sets, so it must exist before any child
  // starts.
  QDir(dir_.path()).mkpath(QStringLiteral("rt"));
  // A killed server leaves its socket behind, as a crashed one does; the new
  // one takes the same address.
  if (daemon_) QFile::remove(socketPath());
  // Any earlier QProcess is destroyed here; after kill() it has already ended.
  daemon_ = std::make_unique<QProcess>();
  daemon_->setProcessEnvironment(pulseEnv(dir_.path()));
  // Server output and errors go to pulseaudio.log, which start() reads back into error_ when the
  // server never answers.
  daemon_->setProcessChannelMode(QProcess::MergedChannels);
  daemon_->setStandardOutputFile(dir_.filePath(QStringLiteral("pulseaudio.log")));
  // norewinds: otherwise the monitor misses what the sink rewinds when a
  // stream starts, which is the head of every chime.
  daemon_->start(QStringLiteral("pulseaudio"),
                 {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                  QStringLiteral("--load=module-null-sink sink_name=%1 rate=44100 channels=1 norewinds=1")
                      .arg(QLatin1String(kSink)),
                  QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=%1/native").arg(dir_.path())});
  if (!daemon_->waitForStarted(5000)) {
    error_ = QStringLiteral("pulseaudio did not start: ") + daemon_->errorString();
    return false;
  }
  // Ready once its socket answers.
  const QDeadlineTimer deadline(10000);
  // Polls for up to 10 s in total, allowing each pactl attempt up to 3 s with 100 ms between
  // tries, and gives up early if the server process has exited.
  while (!deadline.hasExpired()) {
    QProcess info;
    info.setProcessEnvironment(pulseEnv(dir_.path()));
    info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    if (info.waitForFinished(3000) && info.exitCode() == 0) {
      // This process's own PULSE_SERVER is set only once the server answers, so audio objects
      // created after start() connect to it.
      qputenv("PULSE_SERVER", serverAddress().toLocal8Bit());
      return true;
    }
    if (daemon_->state() == QProcess::NotRunning) break;
    QThread::msleep(100);
  }
  QFile log(dir_.filePath(QStringLiteral("pulseaudio.log")));
  log.open(QIODevice::ReadOnly);
  error_ = QStringLiteral("pulseaudio is not answering: ") + QString::fromLocal8Bit(log.readAll());
  return false;
}

// The incremented counter gives each recording a new file, rec1.raw, rec2.raw and so on. The
// format arguments must match the 16-bit mono 44.1 kHz that measure() and sounds() assume.
bool PulseSink::startRecording() {
  recorder_ = std::make_unique<QProcess>();
  recorder_->setProcessEnvironment(pulseEnv(dir_.path()));
  recorder_->setStandardOutputFile(dir_.filePath(QStringLiteral("rec%1.raw").arg(++recordings_)));
  recorder_->start(QStringLiteral("parec"),
                   {QStringLiteral("--device=%1.monitor").arg(QLatin1String(kSink)), QStringLiteral("--raw"),
                    QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"),
                    QStringLiteral("--latency-msec=20")});
  if (!recorder_->waitForStarted(5000)) return false;
  // Let the stream connect before anything is played.
  QThread::msleep(300);
  // Returns false if parec has already exited during the 300 ms wait.
  return recorder_->state() == QProcess::Running;
}

// Terminates parec, escalating to kill after 5 s, and returns the path built from the same counter
// startRecording() used. Returns an empty string when no recording is running.
QString PulseSink::stopRecording() {
  if (!recorder_) return {};
  recorder_->terminate();
  if (!recorder_->waitForFinished(5000)) recorder_->kill();
  recorder_->waitForFinished(2000);
  recorder_.reset();
  return dir_.filePath(QStringLiteral("rec%1.raw").arg(recordings_));
}

// The input options tell sox the raw format, and -n discards its output; the audible span is found
// by scanning the samples here.
PulseSink::Measure PulseSink::measure(const QString& rawFile) {
  const QStringList input{QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"), QStringLiteral("44100"),
                          QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-b"), QStringLiteral("16"),
                          QStringLiteral("-c"), QStringLiteral("1"), rawFile, QStringLiteral("-n")};
  Measure m;
  const QString whole = soxStat(input + QStringList{QStringLiteral("stat")});
  // Labels must match sox's text exactly, including the spaces in "RMS     amplitude"; a missing
  // label gives -1.
  m.seconds = field(whole, "Length (seconds)");
  m.maxAmplitude = field(whole, "Maximum amplitude");
  m.rmsAmplitude = field(whole, "RMS     amplitude");
  // From the first to the last sample above 0.5 % of full scale.
  QFile raw(rawFile);
  if (raw.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = raw.readAll();
    const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
    const qsizetype count = bytes.size() / 2;
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < count; ++i) {
      // 164 is about 0.5 % of 32768, the 16-bit full scale. Example: if the first and last audible
      // samples are at indexes 441 and 4851, the span is (4851 - 441 + 1) / 44100 ≈ 0.1 s, and a
      // file with no audible sample gives 0.
      if (qAbs(int(samples[i])) > 164) {
        if (first < 0) first = i;
        last = i;
      }
    }
    m.soundSeconds = first < 0 ? 0 : double(last - first + 1) / 44100.0;
  }
  return m;
}

// Makes one pass over the samples. An audible sample more than minSilence samples after the
// previous audible one closes the current sound and opens a new one. Example with
// minSilenceSeconds 0.1 (4410 samples): runs at 0–999 and 10000–10999 are 9001 samples apart, so
// they give two sounds, at 0 s and about 0.227 s, each about 0.023 s long.
QList<PulseSink::Sound> PulseSink::sounds(const QString& rawFile, double minSilenceSeconds) {
  QList<Sound> out;
  QFile raw(rawFile);
  if (!raw.open(QIODevice::ReadOnly)) return out;
  const QByteArray bytes = raw.readAll();
  const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
  const qsizetype count = bytes.size() / 2;
  const qsizetype minSilence = qsizetype(minSilenceSeconds * 44100);
  qsizetype first = -1, last = -1;
  int peak = 0;
  // Appends the open sound with its peak scaled so that 32768 is 1, then resets the start and the
  // peak. It adds nothing while no sound is open, so a silent file yields an empty list.
  const auto close = [&] {
    if (first >= 0) out.append({double(first) / 44100, double(last - first + 1) / 44100, peak / 32768.0});
    first = -1;
    peak = 0;
  };
  for (qsizetype i = 0; i < count; ++i) {
    const int a = qAbs(int(samples[i]));
    if (a <= 164) continue;
    if (first >= 0 && i - last > minSilence) close();
    if (first < 0) first = i;
    last = i;
    peak = std::max(peak, a);
  }
  // Closes the sound still open at the end of the file.
  close();
  return out;
}
