#include "server/ticket_store.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace velquor::server;

// The database under the API: its schema and its upgrades.
class TestTicketStore : public QObject {
  Q_OBJECT

 private slots:
  // fixtures/today.sqlite was written by the release before the schema
  // versions (three tickets called, the second withdrawn). It opens in place,
  // keeps its tickets and ids, and the next id follows on.
  void aFileOfTheLastReleaseIsUpgradedInPlace() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("today.sqlite"));
    QVERIFY(QFile::copy(QStringLiteral(VELQUOR_FIXTURES "/today.sqlite"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    for (int round = 0; round < 2; ++round) {  // the second opening finds it upgraded
      TicketStore store;
      QVERIFY2(store.open(path), qPrintable(store.error()));
      QCOMPARE(store.schemaVersion(), TicketStore::latestSchemaVersion());
      const auto history = store.history(10);
      QVERIFY(history);
      QCOMPARE(history->size(), 3 + round);
      const StoredTicket& ana = history->at(history->size() - 2);
      QCOMPARE(ana.id, 2);
      QCOMPARE(ana.text, QStringLiteral("Ana Maria"));
      QCOMPARE(ana.catalogoId, 2);
      QVERIFY(ana.withdrawn);
      QCOMPARE(history->last().id, 1);
      QVERIFY(!history->last().withdrawn);
      if (round == 0) {
        const auto next = store.call(QStringLiteral("44"), 2, QDateTime::currentDateTime(), 30);
        QVERIFY(next);
        QCOMPARE(next->id, 4);
        QCOMPARE(store.withdraw(3, QDateTime::currentDateTime()), TicketStore::Withdrawal::Done);
      }
    }
  }

  // A file from a newer release is left alone rather than half understood.
  void aNewerSchemaIsRefused() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.sqlite"));
    {
      TicketStore store;
      QVERIFY(store.open(path));
    }
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
      db.setDatabaseName(path);
      QVERIFY(db.open());
      QSqlQuery q(db);
      QVERIFY(q.exec(QStringLiteral("UPDATE versao_esquema SET versao = 99")));
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    TicketStore store;
    QVERIFY(!store.open(path));
    QVERIFY2(store.error().contains(QStringLiteral("99")), qPrintable(store.error()));
  }
};

QTEST_GUILESS_MAIN(TestTicketStore)
#include "tst_ticket_store.moc"
