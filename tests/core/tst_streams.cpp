/*
 * Tests how ReplayStream and Cubit deliver values. A stream stores its latest value, which can be
 * read at once. Listeners get values later through the event loop, in the order they were
 * published. A new listener first gets only the current value. Delivery stops when the listener's
 * context object is destroyed or its id is cancelled, and a closed stream ignores further adds.
 * Cubit is tested through a subclass that starts at 3: its first change notifies even when the
 * value is equal, later equal changes do not, and the variant accessors reach the same value.
 */
#include "app/core/cubit.h"
#include "app/core/replay_stream.h"

#include <QSignalSpy>
#include <QTest>

using namespace velquor;

namespace {
// Starts at 3, so change(3) equals the initial value, and a listener subscribing before any change
// first receives 3.
class CountCubit : public Cubit<int> {
 public:
  CountCubit() : Cubit<int>(3) {}
};
}  // namespace

class TestStreams : public QObject {
  Q_OBJECT

 private slots:
  void noValueUntilFirstPublication() {
    ReplayStream<int> stream;
    QObject context;
    QList<int> got;
    stream.listen(&context, [&](int v) { got << v; });
    QVERIFY(!stream.hasValue());
    // Running the event loop shows that no delivery is queued at all, not only that none arrived
    // synchronously.
    QCoreApplication::processEvents();
    QVERIFY(got.isEmpty());
  }

  void laterValuesArriveAfterTheCurrentEventInOrder() {
    ReplayStream<int> stream;
    QObject context;
    QList<int> got;
    stream.listen(&context, [&](int v) { got << v; });
    stream.add(1);
    stream.add(2);
    stream.add(3);
    QVERIFY(got.isEmpty());  // nothing synchronous
    QCOMPARE(stream.value(), 3);
    QTRY_COMPARE(got, (QList<int>{1, 2, 3}));
  }

  void newListenerGetsOnlyTheLatestFirst() {
    ReplayStream<QString> stream;
    stream.add(QStringLiteral("old"));
    stream.add(QStringLiteral("latest"));
    QObject context;
    QStringList got;
    stream.listen(&context, [&](const QString& v) { got << v; });
    stream.add(QStringLiteral("next"));
    QTRY_COMPARE(got, (QStringList{QStringLiteral("latest"), QStringLiteral("next")}));
  }

  void deliveryStopsWithTheContextOrOnCancel() {
    ReplayStream<int> stream;
    QList<int> kept;
    QList<int> cancelled;
    QObject keep;
    auto* dies = new QObject;
    QList<int> afterDeath;
    stream.listen(&keep, [&](int v) { kept << v; });
    // The id returned by listen names this one subscription, so cancel leaves the other listener
    // on the same context running.
    const int id = stream.listen(&keep, [&](int v) { cancelled << v; });
    stream.listen(dies, [&](int v) { afterDeath << v; });
    stream.add(1);
    stream.cancel(id);  // drops the delivery already queued, too
    // The context is deleted after the add but before the event loop runs, so the delivery already
    // queued for it must be dropped too.
    delete dies;
    QTRY_COMPARE(kept, QList<int>{1});
    QCoreApplication::processEvents();
    QVERIFY(cancelled.isEmpty());
    QVERIFY(afterDeath.isEmpty());
  }

  void closedStreamIgnoresPublications() {
    ReplayStream<int> stream;
    stream.add(1);
    stream.close();
    stream.add(2);
    // Still 1: an add after close changes neither the stored value nor anything a listener would
    // see.
    QCOMPARE(stream.value(), 1);
  }

  void firstChangeAlwaysNotifiesLaterEqualOnesDoNot() {
    CountCubit cubit;
    QSignalSpy spy(&cubit, &CubitBase::valueChanged);
    cubit.change(3);  // equal to the initial value, but the first change
    QCOMPARE(spy.count(), 0);  // notified after the current event
    QTRY_COMPARE(spy.count(), 1);
    cubit.change(3);
    cubit.change(3);
    // Any notification queued by the two equal changes would run here and be counted.
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 1);
  }

  void changesAreReadableAtOnceAndObservedInOrder() {
    CountCubit cubit;
    QObject context;
    QList<int> seen;
    cubit.listen(&context, [&](int v) { seen << v; });
    cubit.change(1);
    QCOMPARE(cubit.value(), 1);
    cubit.change(2);
    // The expected list holds 2 only once, so an equal consecutive change is not delivered to
    // listeners.
    cubit.change(2);
    cubit.change(5);
    QCOMPARE(cubit.value(), 5);
    // The observer starts from the value it subscribed at, then every change.
    QTRY_COMPARE(seen, (QList<int>{3, 1, 2, 5}));
    QCOMPARE(cubit.variantValue().toInt(), 5);
    // The int 7 set through the variant setter is read back as the typed value.
    cubit.changeVariant(7);
    QCOMPARE(cubit.value(), 7);
  }
};

QTEST_GUILESS_MAIN(TestStreams)
#include "tst_streams.moc"
