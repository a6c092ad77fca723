#include "app/actionrunner.h"

#include "controls/progressbar.h"

#include <QApplication>
#include <QEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>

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

// Hands the engine's steps to the bar on the bar's own thread, in the order the engine made them.
class QueuedProgress final : public ProgressSink {
public:
    QueuedProgress(ProgressBar *bar, ActionRunner *runner)
        : m_bar(bar)
        , m_runner(runner)
    {}

    void setMaximum(int maximum) override
    {
        QMetaObject::invokeMethod(
            m_bar, [bar = m_bar, maximum] { bar->setMaximum(maximum); }, Qt::QueuedConnection);
    }
    void setValue(int value) override
    {
        QMetaObject::invokeMethod(
            m_bar, [bar = m_bar, value] { bar->setValue(value); }, Qt::QueuedConnection);
    }
    bool mayReplace(const QStringList &existing, int outputs) override
    {
        return m_runner->askFromWorker(existing, outputs);
    }

private:
    ProgressBar *m_bar;
    ActionRunner *m_runner;
};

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
    // last moment to let the action finish.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &ActionRunner::waitForEnd);
}

ActionRunner::~ActionRunner()
{
    waitForEnd();
}

void ActionRunner::start(Job job, ProgressBar *bar, AskToReplace ask, Ended ended)
{
    if (busy())
        return;
    m_ended = std::move(ended);
    m_ask = std::move(ask);
    m_ending = false;
    m_outcome.reset();
    m_thread.reset(QThread::create([this, job = std::move(job), bar] {
        QueuedProgress progress(bar, this);
        m_outcome = runGuarded([&] { return job(progress); });
    }));
    // Queued behind the steps the worker posted to the bar, so the bar is complete when the outcome is reported; the
    // thread as context drops the call when waitForEnd() has finished the action already.
    connect(m_thread.get(), &QThread::finished, m_thread.get(), [this] { finish(true); });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::instance()->installEventFilter(this);
    m_thread->start();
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
    m_thread->wait();
    m_thread.reset();
    QCoreApplication::instance()->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    const Ended ended = std::exchange(m_ended, {});
    if (std::exchange(m_quitHeld, false)) {
        QCoreApplication::quit();
        return;
    }
    if (report && ended)
        ended(m_outcome);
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
        m_quitHeld = true;
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::Close && watched == m_window) {
        event->ignore();
        return true;
    }
    return isUserInput(event->type()) && isForWindow(watched);
}

} // namespace corvane
