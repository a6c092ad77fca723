#include "app/actionrunner.h"

#include "app/queuedprogress.h"
#include "controls/progressbar.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>

namespace corvane {

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

struct ActionRunner::PendingAnswer {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<bool> answer;
};

Outcome runGuarded(const std::function<Outcome()> &handler)
{
    try {
        return handler();
    } catch (const std::exception &error) {
        return Failure{FailureCode::Unexpected, QString::fromLocal8Bit(error.what())};
    } catch (...) {
        return Failure{FailureCode::Unexpected, QStringLiteral("The action stopped on an unexpected error")};
    }
}

ActionRunner::ActionRunner(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    // Where the system ends the program right after asking it to quit (Windows, at the end of a session), this is the
    // last moment to stop the action with its outputs whole.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &ActionRunner::waitForEnd);
}

ActionRunner::~ActionRunner()
{
    waitForEnd();
}

void ActionRunner::start(const QString &name, Job job, ProgressBar *bar, AskToReplace ask, Question stopQuestion,
                         Ended ended)
{
    if (busy())
        return;
    m_ending = false;
    m_stop = false;
    m_closeAfterStop = false;
    m_outcome.reset();
    const int action = ++m_action;
    m_ended = std::move(ended);
    m_ask = std::move(ask);
    m_stopText = std::move(stopQuestion);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::instance()->installEventFilter(this);
    try {
        m_worker = std::thread([this, job = std::move(job), bar, action] {
            {
                QueuedProgress progress(bar, m_stop, [this](const QStringList &existing, int outputs) {
                    return askFromWorker(existing, outputs);
                });
                m_outcome = runGuarded([&] { return job(progress); });
            }
            // Queued behind the counts handed to the bar, so the bar is complete when the outcome is reported.
            QMetaObject::invokeMethod(
                this,
                [this, action] {
                    if (action == m_action)
                        finish(true);
                },
                Qt::QueuedConnection);
        });
    } catch (const std::system_error &refused) {
        // The system has no thread to give (a process limit, low memory): nothing has changed yet.
        QCoreApplication::instance()->removeEventFilter(this);
        QApplication::restoreOverrideCursor();
        m_ask = {};
        std::exchange(m_ended, {})(Failure{
            FailureCode::CannotStart,
            QStringLiteral("Cannot start the %1: %2").arg(name, QString::fromLocal8Bit(refused.code().message()))});
        return;
    }
    // Every action starts from an empty bar, also one that is refused or stopped; the worker's counts come after.
    bar->setBytes(0, 1);
}

bool ActionRunner::askFromWorker(const QStringList &existing, int outputs)
{
    if (!m_ask)
        return true;
    const auto pending = std::make_shared<PendingAnswer>();
    {
        const std::lock_guard lock(m_pendingMutex);
        if (m_ending)
            return false;
        m_pending = pending;
    }
    QMetaObject::invokeMethod(
        this,
        [this, pending, existing, outputs] {
            {
                const std::lock_guard lock(pending->mutex);
                if (pending->answer)
                    return;
            }
            // The pointer is the usual one while a person answers.
            QApplication::restoreOverrideCursor();
            const bool answer = m_ask(existing, outputs);
            QApplication::setOverrideCursor(Qt::WaitCursor);
            settle(*pending, answer);
        },
        Qt::QueuedConnection);
    bool answer = false;
    {
        std::unique_lock lock(pending->mutex);
        pending->answered.wait(lock, [&] { return pending->answer.has_value(); });
        answer = *pending->answer;
    }
    const std::lock_guard lock(m_pendingMutex);
    m_pending.reset();
    return answer;
}

void ActionRunner::settle(PendingAnswer &pending, bool answer)
{
    const std::lock_guard lock(pending.mutex);
    if (!pending.answer)
        pending.answer = answer;
    pending.answered.notify_one();
}

void ActionRunner::waitForEnd()
{
    if (!busy())
        return;
    m_stop = true;
    {
        // A question the worker waits on would never be answered: the files that exist are kept.
        const std::lock_guard lock(m_pendingMutex);
        m_ending = true;
        if (m_pending)
            settle(*m_pending, false);
    }
    finish(false);
}

void ActionRunner::finish(bool report)
{
    if (!busy())
        return;
    m_worker.join();
    QCoreApplication::instance()->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    // The question is settled: the action ended first.
    if (m_stopQuestion)
        m_stopQuestion->dismiss();
    const Ended ended = std::exchange(m_ended, {});
    if (std::exchange(m_quitHeld, false)) {
        // Sent again as the system sent it, now that nothing holds it back.
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
        return;
    }
    const bool close = std::exchange(m_closeAfterStop, false);
    // Closing, the user knows what a stop keeps; what went wrong meanwhile is still told.
    if (report && ended && !(close && (!m_outcome || m_outcome->code == FailureCode::Stopped)))
        ended(m_outcome);
    if (close && report)
        m_window->close();
}

void ActionRunner::offerToStop(bool closing)
{
    // Once the user has chosen to stop, a close request needs no second question.
    if (m_stop) {
        m_closeAfterStop = m_closeAfterStop || closing;
        return;
    }
    if (m_stopOffered || m_stopQuestion)
        return;
    m_stopOffered = true;
    QMetaObject::invokeMethod(
        this,
        [this, closing, action = m_action] {
            m_stopOffered = false;
            if (busy() && action == m_action && !m_stop)
                askToStop(closing);
        },
        Qt::QueuedConnection);
}

void ActionRunner::askToStop(bool closing)
{
    const int action = m_action;
    QuestionBox question(m_window, m_stopText);
    m_stopQuestion = &question;
    // The pointer is the usual one while a person answers.
    QApplication::restoreOverrideCursor();
    const bool stop = question.exec() == 0;
    m_stopQuestion = nullptr;
    if (!busy() || action != m_action)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (stop) {
        m_closeAfterStop = closing;
        m_stop = true;
    }
}

bool ActionRunner::isForWindow(const QObject *watched) const
{
    if (const auto *widget = qobject_cast<const QWidget *>(watched))
        return widget->window() == m_window;
    if (const auto *window = qobject_cast<const QWindow *>(watched))
        return window == m_window->windowHandle();
    return false;
}

bool ActionRunner::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        // The session is ending: the action stops as it would on the user's answer, then the program quits.
        m_quitHeld = true;
        m_stop = true;
        if (m_stopQuestion)
            m_stopQuestion->dismiss();
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::Close && watched == m_window) {
        event->ignore();
        offerToStop(true);
        return true;
    }
    if (!isUserInput(event->type()) || !isForWindow(watched))
        return false;
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat())
            offerToStop(false);
    }
    return true;
}

} // namespace corvane
