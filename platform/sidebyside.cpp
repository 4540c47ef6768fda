#include "platform/sidebyside.h"

#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <memory>

namespace {

// Only jobs of batches use it: none of them waits for a job that has not
// begun.
Q_GLOBAL_STATIC(QThreadPool, helperPool)

struct Batch
{
    explicit Batch(qsizetype n, const std::function<void(qsizetype)> &f) : count(n), job(f) {}

    // Takes and runs jobs until none is left. A helper that begins after
    // the last job was taken touches nothing of the caller's.
    void work()
    {
        for (;;) {
            qsizetype index = -1;
            {
                QMutexLocker locker(&mutex);
                if (next >= count)
                    return;
                index = next++;
            }
            job(index);
            QMutexLocker locker(&mutex);
            if (++done == count)
                finished.wakeAll();
        }
    }

    const qsizetype count;
    // The caller's; valid until every job is done.
    const std::function<void(qsizetype)> &job;
    QMutex mutex;
    QWaitCondition finished;
    qsizetype next = 0;
    qsizetype done = 0;
};

} // namespace

void SideBySide::run(qsizetype count, int helpers, const std::function<void(qsizetype index)> &job)
{
    if (count <= 0)
        return;
    QThreadPool *pool = helperPool();
    if (pool->maxThreadCount() < 2 * QThread::idealThreadCount())
        pool->setMaxThreadCount(2 * QThread::idealThreadCount());
    // Shared with the helpers, which may begin after the batch is over.
    const auto batch = std::make_shared<Batch>(count, job);
    const qsizetype wanted = qMin<qsizetype>(qMax(0, helpers), count - 1);
    for (qsizetype i = 0; i < wanted; ++i)
        pool->start([batch] { batch->work(); });
    batch->work();
    QMutexLocker locker(&batch->mutex);
    while (batch->done < batch->count)
        batch->finished.wait(&batch->mutex);
}
