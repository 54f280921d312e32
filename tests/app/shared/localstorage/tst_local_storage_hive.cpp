/*
 * Exercises LocalStorageHive, an asynchronous key-value store over SettingsFile, through its
 * coroutine get and put. Each test builds a store on a fresh temporary folder, sometimes
 * pre-filled through seed, and blocks on the returned tasks with QCoro::waitFor. The tests check
 * several behaviours. Operations issued while the store is still opening run in issue order.
 * Readiness moves from Pending to Ready or Failed, with one ready or failed signal. A failed write
 * emits writeFailed and leaves the old value in place. Pending tasks finish when the store is
 * destroyed. The last test resolves the store through the injector, with HOME pointed at a
 * temporary folder.
 */
#include "app/app_module.h"
#include "app/core/injector.h"
#include "app/shared/localstorage/local_storage_hive.h"
#include "app/shared/localstorage/settings_file.h"
#include "support/check.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <csignal>
#include <sys/resource.h>

using namespace velquor;

namespace {

// Ten setting keys used to check that a fresh store answers each with an empty string and that
// values survive a reopen.
const QStringList kKeys = {"ip", "porta", "tipoApp", "tipoTeclado", "orientacao",
                           "piscar", "fullscreen", "numSenhasTop", "numSenhasBot", "som"};

// Writes values straight through SettingsFile before any LocalStorageHive exists, so the store
// under test finds them on disk. The file object is destroyed on return, which releases the
// folder's lock for the store.
[[nodiscard]] bool seed(const QString& dir, const QList<std::pair<QByteArray, QByteArray>>& values) {
  auto file = SettingsFile::open(dir);
  HELPER_VERIFY(file);
  for (const auto& [k, v] : values) HELPER_VERIFY((*file)->put(k, v));
  return true;
}

}  // namespace

class TestLocalStorageHive : public QObject {
  Q_OBJECT

 private slots:
  // Readiness is Pending right after construction and Ready once the first get has completed.
  // Opening an empty folder creates db.hive.
  void firstRunReadsEveryKeyEmpty() {
    QTemporaryDir dir;
    LocalStorageHive store(dir.path());
    QCOMPARE(store.readiness(), ILocalStorage::Readiness::Pending);
    for (const QString& key : kKeys) QCOMPARE(QCoro::waitFor(store.get(key)), QString());
    QCOMPARE(store.readiness(), ILocalStorage::Readiness::Ready);
    QVERIFY(QFile::exists(QDir(dir.path()).filePath("db.hive")));
  }

  // The get is issued before the store has opened, so it must not be ready yet. It still resolves
  // to the seeded value, and ready fires exactly once.
  void getIssuedBeforeOpeningWaitsForTheStoredValue() {
    QTemporaryDir dir;
    QVERIFY(seed(dir.path(), {{"som", "3"}, {"ip", "10.1.1.1"}}));
    LocalStorageHive store(dir.path());
    QSignalSpy ready(&store, &ILocalStorage::ready);
    auto som = store.get("som");
    QVERIFY(!som.isReady());
    QCOMPARE(QCoro::waitFor(som), QStringLiteral("3"));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(QCoro::waitFor(store.get("ip")), QStringLiteral("10.1.1.1"));
  }

  // Nobody awaits the puts, as the settings screen does; each get sees exactly
  // the puts issued before it, whether the store was still opening or not.
  void operationsRunInIssueOrder() {
    QTemporaryDir dir;
    QVERIFY(seed(dir.path(), {{"ip", "antigo"}}));
    LocalStorageHive store(dir.path());
    // All five calls are issued before the open completes, so they queue. The first get must see
    // the seeded "antigo", not either later put.
    auto first = store.get("ip");
    store.put("ip", "192.168.0.5");
    auto second = store.get("ip");
    store.put("ip", "192.168.0.6");
    auto third = store.get("ip");
    QCOMPARE(QCoro::waitFor(first), QStringLiteral("antigo"));
    QCOMPARE(QCoro::waitFor(second), QStringLiteral("192.168.0.5"));
    QCOMPARE(QCoro::waitFor(third), QStringLiteral("192.168.0.6"));

    // Once the store is open, a get issued after a put is already finished on return, so nothing
    // is queued any more.
    store.put("ip", "192.168.0.7");
    auto afterOpen = store.get("ip");
    QVERIFY(afterOpen.isReady());
    QCOMPARE(QCoro::waitFor(afterOpen), QStringLiteral("192.168.0.7"));
  }

  // A caller resumed while the queue drains must not overtake operations that
  // were issued before it went on.
  void resumedCallerQueuesBehindEarlierOperations() {
    QTemporaryDir dir;
    LocalStorageHive store(dir.path());
    QString seen;
    // The coroutine suspends on its first put. While it is suspended, the test issues put "4".
    // When it resumes, its get must queue behind that put and read "4", not its own "2".
    auto reader = [](LocalStorageHive& s, QString& out) -> QCoro::Task<void> {
      co_await s.put("som", "2");
      out = co_await s.get("som");
    };
    auto task = reader(store, seen);
    store.put("som", "4");
    QCoro::waitFor(task);
    QCOMPARE(seen, QStringLiteral("4"));
  }

  void valuesOutliveTheStore() {
    QTemporaryDir dir;
    {
      LocalStorageHive store(dir.path());
      // The puts are never awaited. whenOpen only confirms the open succeeded, yet the reopened
      // store below expects every value on disk.
      for (const QString& key : kKeys) store.put(key, key + "-valor");
      // An empty value reads back as an empty string, indistinguishable from a missing key.
      store.put("som", "");
      QVERIFY(QCoro::waitFor(store.whenOpen()));
    }
    LocalStorageHive store(dir.path());
    QCOMPARE(QCoro::waitFor(store.get("tipoApp")), QStringLiteral("tipoApp-valor"));
    QCOMPARE(QCoro::waitFor(store.get("som")), QString());
    // A non-ASCII key that was never written reads as empty. Once written, key and value come back
    // intact.
    QCOMPARE(QCoro::waitFor(store.get("ação")), QString());
    store.put("ação", "válido ✓");
    QCOMPARE(QCoro::waitFor(store.get("ação")), QStringLiteral("válido ✓"));
  }

  // Opening fails with a reason, and nothing waits for ever afterwards.
  void openingFailsWithAReason_data() {
    QTest::addColumn<int>("setup");
    QTest::addColumn<StorageError::Kind>("kind");
    QTest::newRow("another instance holds the settings") << 0 << StorageError::Kind::Locked;
    QTest::newRow("folder cannot be created") << 1 << StorageError::Kind::FolderUnavailable;
  }
  void openingFailsWithAReason() {
    QFETCH(int, setup);
    QFETCH(StorageError::Kind, kind);
    QTemporaryDir dir;
    std::unique_ptr<SettingsFile> holder;
    QString folder = dir.path();
    // Row 0 keeps a SettingsFile open in this process, so the folder's lock is taken.
    if (setup == 0) {
      holder = std::move(*SettingsFile::open(folder));
    } else {
      QFile plain(dir.filePath("file"));
      QVERIFY(plain.open(QIODevice::WriteOnly));
      folder = dir.filePath("file/settings");
    }
    LocalStorageHive store(folder);
    QSignalSpy failed(&store, &ILocalStorage::failed);
    // Both operations are issued before the open fails. Once whenOpen reports failure they must
    // already be finished, with get yielding an empty string rather than waiting.
    auto get = store.get("ip");
    auto put = store.put("ip", "1");
    QVERIFY(!QCoro::waitFor(store.whenOpen()));
    QCOMPARE(store.readiness(), ILocalStorage::Readiness::Failed);
    QVERIFY(store.openError());
    QCOMPARE(store.openError()->kind, kind);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), store.openError()->message);
    QVERIFY(get.isReady());
    QVERIFY(put.isReady());
    QCOMPARE(QCoro::waitFor(get), QString());
    QCOMPARE(QCoro::waitFor(store.get("ip")), QString());
  }

  // The caller of put is not told, but the failure is not silent either, and
  // the store keeps the value it had.
  void failedWriteIsReportedAndUndone() {
    QTemporaryDir dir;
    LocalStorageHive store(dir.path());
    QSignalSpy writeFailed(&store, &ILocalStorage::writeFailed);
    QCoro::waitFor(store.put("ip", "10.0.0.1"));

    // RLIMIT_FSIZE caps files at 10 bytes beyond the current db.hive, so appending a 300-character
    // value fails. SIGXFSZ is ignored so the write returns an error instead of killing the test;
    // both settings are restored right after.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(QFileInfo(QDir(dir.path()).filePath("db.hive")).size() + 10);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
    QCoro::waitFor(store.put("ip", QString(300, '9')));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(writeFailed.count(), 1);
    QCOMPARE(writeFailed.first().first().toString(), QStringLiteral("ip"));
    // The failed put left the previous value in place.
    QCOMPARE(QCoro::waitFor(store.get("ip")), QStringLiteral("10.0.0.1"));
  }

  void pendingOperationsEndWhenTheStoreGoesAway() {
    QTemporaryDir dir;
    auto store = std::make_unique<LocalStorageHive>(dir.path());
    auto get = store->get("ip");
    // Destroying the store finishes the pending get with an empty string instead of leaving it
    // suspended.
    store.reset();
    QVERIFY(get.isReady());
    QCOMPARE(QCoro::waitFor(get), QString());
  }

  void rootModuleBindsOneStoreInTheDocumentsFolder() {
    QTemporaryDir home;
    // With HOME redirected and XDG_CONFIG_HOME unset, the documents folder is derived from the
    // temporary HOME; the next check guards that.
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY2(documents.startsWith(home.path()), qPrintable(documents));

    Injector injector;
    AppModule root;
    injector.enter(root);
    auto byInterface = injector.get<ILocalStorage>();
    auto byName = injector.get<LocalStorageHive>();
    QVERIFY(byInterface);
    // Asking by interface and by concrete type yields the same instance.
    QCOMPARE(byInterface.get(), byName.get());
    QCOMPARE(byName->folder(), documents);
    QCoro::waitFor(byInterface->put("porta", "8080"));
    QVERIFY(QFile::exists(QDir(documents).filePath("db.hive")));
  }
};

QTEST_GUILESS_MAIN(TestLocalStorageHive)
#include "tst_local_storage_hive.moc"
