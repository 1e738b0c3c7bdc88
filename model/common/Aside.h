#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

// The one way the program runs work off the GUI thread: QtConcurrent on a
// thread pool, and a QFutureWatcher that hands the result back to the thread
// of the object that asked.
//
// The work must not touch the object that asked: it gets copies, and a flag
// to stop at when it is long. What follows it runs only if that object still
// exists when the work ends.
namespace Aside {

// A pool of threads below the GUI's priority, for reading folders and files:
// the windows stay quick while it works. Its owner waits for its work when
// it is destroyed.
class Pool : public QThreadPool
{
public:
    explicit Pool(QObject *parent = nullptr, int threads = 2) : QThreadPool(parent)
    {
        setMaxThreadCount(threads);
        setThreadPriority(QThread::LowPriority);
    }
    ~Pool() override { waitForDone(); }
};

// Runs work() on pool; then(result) (or then() for work that returns
// nothing) runs afterwards in context's thread, unless context is gone.
template <typename Work, typename Then>
void Run(QThreadPool *pool, QObject *context, Work work, Then then)
{
    using Result = std::invoke_result_t<Work>;
    auto *watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, then = std::move(then)]() mutable {
        watcher->deleteLater();
        if constexpr (std::is_void_v<Result>)
            then();
        else
            then(watcher->future().result());
    });
    watcher->setFuture(QtConcurrent::run(pool, std::move(work)));
}
}
