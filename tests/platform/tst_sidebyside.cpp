// Batches of short jobs on the calling thread and a pool that outlives them.

#include "platform/sidebyside.h"

#include <QMutex>
#include <QSet>
#include <QTest>
#include <QThread>

#include <atomic>
#include <vector>

class TestSideBySide : public QObject
{
    Q_OBJECT

private slots:
    void everyJobRunsOnce_data();
    void everyJobRunsOnce();
    void batchesInsideJobsOfABusyPoolFinish();
    void jobsRunBesideEachOther();
};

void TestSideBySide::everyJobRunsOnce_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("helpers");
    QTest::newRow("none") << 0 << 4;
    QTest::newRow("one, no helper") << 1 << 0;
    QTest::newRow("more helpers than jobs") << 3 << 16;
    QTest::newRow("many jobs") << 500 << 7;
    QTest::newRow("a negative helper count") << 5 << -1;
}

void TestSideBySide::everyJobRunsOnce()
{
    QFETCH(int, count);
    QFETCH(int, helpers);
    std::vector<std::atomic<int>> runs(size_t(qMax(count, 1)));
    SideBySide::run(count, helpers, [&](qsizetype i) { ++runs[size_t(i)]; });
    for (int i = 0; i < count; ++i)
        QCOMPARE(runs[size_t(i)].load(), 1);
}

void TestSideBySide::batchesInsideJobsOfABusyPoolFinish()
{
    // Far more outer jobs than the pool has threads, each waiting for a
    // batch of its own: helpers that begin late find nothing left, and no
    // job waits for one that has not begun.
    std::atomic<int> inner{0};
    SideBySide::run(64, 64, [&](qsizetype) {
        SideBySide::run(16, 8, [&](qsizetype) {
            QThread::usleep(200);
            ++inner;
        });
    });
    QCOMPARE(inner.load(), 64 * 16);
}

void TestSideBySide::jobsRunBesideEachOther()
{
    // Two jobs that each wait for the other to begin: only side by side can
    // both end (given time for a helper to start).
    std::atomic<int> begun{0};
    std::atomic<bool> both{true};
    SideBySide::run(2, 1, [&](qsizetype) {
        ++begun;
        QDeadlineTimer deadline(10000);
        while (begun.load() < 2 && !deadline.hasExpired())
            QThread::usleep(100);
        both = both && begun.load() == 2;
    });
    QVERIFY(both);
}

QTEST_GUILESS_MAIN(TestSideBySide)
#include "tst_sidebyside.moc"
