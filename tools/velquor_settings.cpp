// velquor-settings: provisions and inspects a panel's local settings.

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QStringList>

#include <cstdio>

#include "app/shared/localstorage/frame.h"
#include "app/shared/localstorage/settings_file.h"

using namespace velquor;

namespace {

// Process exit codes; the usage text lists the same numbers, so the two change together.
enum Exit {
  kOk = 0,
  kNoValue = 1,    // get: the key has no value
  kUsage = 2,
  kInUse = 3,      // the application holds the settings
  kDamaged = 4,    // check found a damaged tail, or the file cannot be read as settings
  kFailed = 5,     // the folder or the file cannot be read or written
};

const char kUsageText[] =
    "Usage: velquor-settings [--dir DIR] COMMAND\n"
    "\n"
    "Commands:\n"
    "  get KEY          print the value stored under KEY\n"
    "  set KEY VALUE    store VALUE under KEY\n"
    "  list             print every setting as KEY=VALUE, oldest write first\n"
    "  check            report the state of the settings file without changing it\n"
    "\n"
    "Options:\n"
    "  --dir DIR        the folder holding db.hive (default: the documents folder,\n"
    "                   %s)\n"
    "  -h, --help       show this text\n"
    "\n"
    "Exit status: 0 done; 1 get found no value; 2 wrong usage; 3 the settings are in\n"
    "use by a running Velquor; 4 the settings file is damaged; 5 the folder or file\n"
    "cannot be read or written.\n";

// Writes raw bytes, so stored values reach stdout unchanged.
void out(const QByteArray& bytes) { std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout); }

void err(const QString& text) { std::fprintf(stderr, "velquor-settings: %s\n", qPrintable(text)); }

// Maps a storage error to an exit code and prints its message to stderr: a lock held by the
// application gives 3, an unreadable file 4, an invalid key 2, and any other kind 5.
int failure(const StorageError& error, const QString& folder) {
  switch (error.kind) {
    case StorageError::Kind::Locked:
      err(QStringLiteral("the settings in %1 are in use by a running Velquor; close it and try again")
              .arg(QDir::toNativeSeparators(folder)));
      return kInUse;
    case StorageError::Kind::Unreadable:
      err(QStringLiteral("the settings file cannot be read: %1").arg(error.message));
      return kDamaged;
    case StorageError::Kind::InvalidKey:
      err(error.message);
      return kUsage;
    default:
      err(error.message);
      return kFailed;
  }
}

// The first byte of a key id marks its type. Integer keys print as '#' followed by the 32-bit
// number after that byte; any other key prints the bytes from the third onward.
QByteArray keyText(const QByteArray& keyId) {
  if (keyId.at(0) == char(Frame::kIntKey)) return '#' + QByteArray::number(Frame::readU32(keyId.constData() + 1));
  return keyId.mid(2);
}

// get and list still answer from the readable part of a damaged file and only add this warning on
// stderr.
void noteDamage(const SettingsFile& file) {
  if (file.report().damagedAt >= 0)
    err(QStringLiteral("note: the settings file has a damaged tail from offset %1; run check").arg(file.report().damagedAt));
}

// Reports without writing. The path shown is the compaction file when the settings were loaded
// from it, and the byte count adds any damaged tail (a negative damagedBytes counts as 0) to
// file.size().
int check(const SettingsFile& file) {
  const auto& report = file.report();
  const auto& log = file.log();
  const QString path = QDir::toNativeSeparators(report.fromCompactionFile ? file.compactionPath() : file.dataPath());
  // An empty log with no damage and no file means nothing has been written yet, and that counts as
  // ok.
  if (log.frameCount() == 0 && report.damagedAt < 0 && !QFile::exists(path)) {
    out(QStringLiteral("%1: no settings file\n").arg(path).toUtf8());
    return kOk;
  }
  out(QStringLiteral("%1: %2 bytes in %3 frames: %4 live keys, %5 obsolete frames\n")
          .arg(path)
          .arg(file.size() + qMax<qint64>(report.damagedBytes, 0))
          .arg(log.frameCount())
          .arg(log.liveCount())
          .arg(log.obsoleteCount())
          .toUtf8());
  if (report.fromCompactionFile)
    out("only the compaction file is present; it becomes the data file at the next write\n");
  if (report.staleCompactionFile)
    out("an unfinished compaction file lies beside the data file; it is deleted at the next write\n");
  if (report.damagedAt < 0) {
    out("ok\n");
    return kOk;
  }
  // report.problem supplies the detail in parentheses, which starts with the offset, as in
  // "(offset 24: ...".
  out(QStringLiteral("damaged tail: %1 bytes (%2); they are cut at the next write, and any settings "
                     "in them are lost\n")
          .arg(report.damagedBytes)
          .arg(report.problem)
          .toUtf8());
  return kDamaged;
}

}  // namespace

// Parses the options, then the command and its argument count, and opens the settings read-only
// unless the command is set. It then dispatches to check, set, get or list, in that order.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  QString folder = documents;
  QStringList args = app.arguments().mid(1);

  // Options come before the command; what follows it is taken literally, so a
  // value may begin with a dash.
  while (!args.isEmpty() && args.first().startsWith('-')) {
    const QString option = args.takeFirst();
    if (option == "-h" || option == "--help") {
      std::printf(kUsageText, qPrintable(QDir::toNativeSeparators(documents)));
      return kOk;
    } else if (option == "--dir" && !args.isEmpty()) {
      folder = args.takeFirst();
    } else if (option.startsWith("--dir=")) {
      folder = option.mid(6);
    } else {
      err(QStringLiteral("unknown option %1").arg(option));
      std::fprintf(stderr, kUsageText, qPrintable(QDir::toNativeSeparators(documents)));
      return kUsage;
    }
  }
  const QString command = args.isEmpty() ? QString() : args.takeFirst();
  // The number of words each command takes: get 1, set 2, list and check 0. -1 marks an unknown or
  // missing command.
  const qsizetype wanted = command == "get" ? 1 : command == "set" ? 2 : command == "list" || command == "check" ? 0 : -1;
  if (wanted < 0 || args.size() != wanted) {
    // A missing command or a wrong word count prints only the usage text; an unknown command is
    // also named.
    if (!command.isEmpty() && wanted < 0) err(QStringLiteral("unknown command %1").arg(command));
    std::fprintf(stderr, kUsageText, qPrintable(QDir::toNativeSeparators(documents)));
    return kUsage;
  }
  // Checks the key's UTF-8 byte length before anything is opened, so a rejected key creates no
  // file.
  if (wanted > 0 && args[0].toUtf8().size() > Frame::kMaxTextKeyBytes) {
    err(QStringLiteral("a key has at most %1 bytes").arg(Frame::kMaxTextKeyBytes));
    return kUsage;
  }
  // Comes after the usage checks, so a wrong command line exits 2 with the usage text even when no
  // documents folder is known.
  if (folder.isEmpty()) {
    err(QStringLiteral("no documents folder is known; give one with --dir"));
    return kUsage;
  }

  // Only set writes; looking at the settings never changes them.
  const auto access = command == "set" ? SettingsFile::Access::ReadWrite : SettingsFile::Access::ReadOnly;
  auto opened = SettingsFile::open(folder, access);
  if (!opened) return failure(opened.error(), folder);
  SettingsFile& file = **opened;

  if (command == "check") return check(file);
  if (command == "set") {
    // set prints no damage note; the tests show that after a write the file passes check.
    if (auto written = file.put(args[0].toUtf8(), args[1].toUtf8()); !written) return failure(written.error(), folder);
    return kOk;
  }
  noteDamage(file);
  if (command == "get") {
    const auto value = file.value(args[0].toUtf8());
    if (!value) return kNoValue;
    out(*value + '\n');
    return kOk;
  }
  // Lists live entries in file order, which the usage text calls oldest write first, writing each
  // value as raw bytes.
  for (const auto& [keyId, entry] : file.log().liveInFileOrder()) out(keyText(keyId) + '=' + entry.value + '\n');
  return kOk;
}
