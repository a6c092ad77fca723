#pragma once

#include "files/failure.h"
#include "files/progress.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

class QThread;
class QWidget;

namespace corvane {

class ProgressBar;

// Runs a handler, turning an exception that escapes it into a failure to report.
Outcome runGuarded(const std::function<Outcome()> &handler);

// Runs the engines off the window's thread, one action at a time, so that the window keeps painting and answering
// the system while a long join or split writes. Meanwhile the window is busy: it shows the wait cursor, drops the
// user's input as it comes, ignores requests to close it, and holds back a request to quit until the action has
// ended, so that an output is never left half-written under a temporary name.
class ActionRunner final : public QObject {
    Q_OBJECT

public:
    using Job = std::function<Outcome(ProgressSink &progress)>;
    using Ended = std::function<void(const Outcome &outcome)>;
    // Asked on the window's thread when the engine would replace files that exist; true lets it.
    using AskToReplace = std::function<bool(const QStringList &existing, int outputs)>;

    explicit ActionRunner(QWidget *window);
    ~ActionRunner() override;

    // Starts `job` on a worker thread, its steps shown on `bar`; `ended` gets its outcome on the window's thread.
    void start(Job job, ProgressBar *bar, AskToReplace ask, Ended ended);
    bool busy() const { return m_thread != nullptr; }

    // Blocks until the running action, if any, has ended, without reporting it: the program is ending.
    void waitForEnd();

    // On the worker: `ask` run on the window's thread, the worker waiting for its answer. An action that must end
    // before it is answered gets "keep them".
    bool askFromWorker(const QStringList &existing, int outputs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct PendingAnswer;

    void finish(bool report);
    static void settle(PendingAnswer &pending, bool answer);
    bool isForWindow(const QObject *watched) const;

    QWidget *m_window;
    // Created for each action, so that no thread runs before the first one.
    std::unique_ptr<QThread> m_thread;
    Outcome m_outcome; // written by the worker, read once it has ended
    Ended m_ended;
    AskToReplace m_ask;
    std::mutex m_pendingMutex; // the worker and the window's thread both reach the two below
    std::shared_ptr<PendingAnswer> m_pending;
    bool m_ending = false;
    bool m_quitHeld = false;
};

} // namespace corvane
