#include "app/actionrunner.h"

#include "controls/progressbar.h"

#include <QApplication>
#include <QEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <exception>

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
    explicit QueuedProgress(ProgressBar *bar)
        : m_bar(bar)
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

private:
    ProgressBar *m_bar;
};

} // namespace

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

void ActionRunner::start(Job job, ProgressBar *bar, Ended ended)
{
    if (busy())
        return;
    m_ended = std::move(ended);
    m_outcome.reset();
    m_thread.reset(QThread::create([this, job = std::move(job), bar] {
        QueuedProgress progress(bar);
        m_outcome = runGuarded([&] { return job(progress); });
    }));
    // Queued behind the steps the worker posted to the bar, so the bar is complete when the outcome is reported; the
    // thread as context drops the call when waitForEnd() has finished the action already.
    connect(m_thread.get(), &QThread::finished, m_thread.get(), [this] { finish(true); });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::instance()->installEventFilter(this);
    m_thread->start();
}

void ActionRunner::waitForEnd()
{
    if (busy())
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
