#pragma once

#include "controls/questionbox.h"
#include "files/failure.h"
#include "files/progress.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QWidget;

namespace corvane {

class ProgressBar;

// Runs a handler, turning an exception that escapes it into a failure to report.
Outcome runGuarded(const std::function<Outcome()> &handler);

// Runs the engines off the window's thread, one action at a time, so that the window keeps painting and answering
// the system while a long join or split writes. Meanwhile the window is busy: it shows the wait cursor and drops the
// user's input as it comes. Escape or a request to close the window asks whether to stop; a request to quit stops
// the action and is carried out once it has ended, so that an output is never left half-written under a temporary
// name.
class ActionRunner final : public QObject {
    Q_OBJECT

public:
    using Job = std::function<Outcome(ProgressSink &progress)>;
    using Ended = std::function<void(const Outcome &outcome)>;
    // Asked on the window's thread when the engine would replace files that exist; true lets it.
    using AskToReplace = std::function<bool(const QStringList &existing, int outputs)>;

    explicit ActionRunner(QWidget *window);
    ~ActionRunner() override;

    // Starts `job` ("join", "split": `name`) on a worker thread, its bytes shown on `bar` from empty; `ended` gets its
    // outcome on the window's thread. `stopQuestion` is asked on Escape or a close request: its first button stops.
    void start(const QString &name, Job job, ProgressBar *bar, AskToReplace ask, Question stopQuestion, Ended ended);
    bool busy() const { return m_worker.joinable(); }

    // Blocks until the running action, if any, has stopped, without reporting it: the program is ending.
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
    // Asks, once the event that asked for it has returned, whether to stop; `closing`: and then close the window.
    void offerToStop(bool closing);
    void askToStop(bool closing);

    QWidget *m_window;
    std::thread m_worker;
    int m_action = 0;  // counts the actions, so that the end of one that waitForEnd() ended is not reported
    Outcome m_outcome; // written by the worker, read once it has ended
    Ended m_ended;
    AskToReplace m_ask;
    Question m_stopText;
    std::atomic<bool> m_stop = false;
    QuestionBox *m_stopQuestion = nullptr; // while it is showing
    bool m_stopOffered = false;
    bool m_closeAfterStop = false;
    std::mutex m_pendingMutex; // the worker and the window's thread both reach the two below
    std::shared_ptr<PendingAnswer> m_pending;
    bool m_ending = false;
    bool m_quitHeld = false;
};

} // namespace corvane
