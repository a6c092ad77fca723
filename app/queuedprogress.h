#pragma once

#include "files/progress.h"

#include <atomic>
#include <functional>
#include <memory>

namespace corvane {

class ProgressBar;

// What an engine on the worker tells the window. Its bytes reach the bar on the bar's own thread: the latest count
// at most about 30 times a second, however often the engine tells it, so that many small outputs never wait on the
// window, and never later than that, so that a count told before a long pause is shown.
class QueuedProgress final : public ProgressSink {
public:
    using Ask = std::function<bool(const QStringList &existing, int outputs)>;

    QueuedProgress(ProgressBar *bar, const std::atomic<bool> &stop, Ask ask);
    ~QueuedProgress() override;

    // The steps are the engine's own; the bar follows the bytes.
    void setMaximum(int) override {}
    void setValue(int) override {}
    void setBytes(qint64 done, qint64 total) override;
    bool stopRequested() override { return m_stop.load(std::memory_order_relaxed); }
    bool mayReplace(const QStringList &existing, int outputs) override { return m_ask(existing, outputs); }

private:
    struct Shared;

    ProgressBar *m_bar;
    const std::atomic<bool> &m_stop;
    Ask m_ask;
    std::shared_ptr<Shared> m_shared;
};

} // namespace corvane
