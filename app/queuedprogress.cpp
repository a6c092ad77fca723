#include "app/queuedprogress.h"

#include "controls/progressbar.h"

#include <QTimer>

#include <chrono>
#include <mutex>

namespace corvane {

namespace {

constexpr std::chrono::milliseconds kInterval(33);

} // namespace

// The worker writes the latest count; the window's thread takes it, at most once in each interval.
struct QueuedProgress::Shared {
    std::mutex mutex;
    qint64 done = 0;
    qint64 total = 0;
    bool posted = false; // a delivery is on its way
    bool ended = false;  // the last count has been handed over
    std::chrono::steady_clock::time_point delivered;

    static void deliver(const std::shared_ptr<Shared> &shared, ProgressBar *bar)
    {
        const auto now = std::chrono::steady_clock::now();
        std::unique_lock lock(shared->mutex);
        if (shared->ended)
            return;
        const auto since = now - shared->delivered;
        if (since < kInterval && shared->done < shared->total) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(kInterval - since);
            QTimer::singleShot(wait, bar, [shared, bar] { deliver(shared, bar); });
            return;
        }
        shared->posted = false;
        shared->delivered = now;
        const qint64 done = shared->done;
        const qint64 total = shared->total;
        lock.unlock();
        bar->setBytes(done, total);
    }
};

QueuedProgress::QueuedProgress(ProgressBar *bar, const std::atomic<bool> &stop, Ask ask)
    : m_bar(bar)
    , m_stop(stop)
    , m_ask(std::move(ask))
    , m_shared(std::make_shared<Shared>())
{}

QueuedProgress::~QueuedProgress()
{
    // The last count goes as it is, ahead of the report of the end, which is queued after it.
    const std::lock_guard lock(m_shared->mutex);
    if (!m_shared->posted)
        return;
    m_shared->ended = true;
    QMetaObject::invokeMethod(
        m_bar, [bar = m_bar, done = m_shared->done, total = m_shared->total] { bar->setBytes(done, total); },
        Qt::QueuedConnection);
}

void QueuedProgress::setBytes(qint64 done, qint64 total)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->done = done;
    m_shared->total = total;
    if (std::exchange(m_shared->posted, true))
        return;
    QMetaObject::invokeMethod(
        m_bar, [shared = m_shared, bar = m_bar] { Shared::deliver(shared, bar); }, Qt::QueuedConnection);
}

} // namespace corvane
