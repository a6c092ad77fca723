/*
 * Filters the application's events so that one window takes no user input during an action, nor
 * afterwards what was queued meanwhile. runBusy() brackets the action and records its span on the
 * window system's clock; eventFilter() tests later input against that span. Both rely on the stamp
 * and delivery time of the last accepted input, which fix where the span starts.
 */
#include "app/inputgate.h"

#include <QCoreApplication>
#include <QInputEvent>
#include <QScopeGuard>
#include <QWidget>
#include <QWindow>

namespace corvane {

namespace {

// A close request carries no time stamp. One that arrives this soon after an action ended was queued during it.
constexpr qint64 kQueuedCloseMs = 200;

bool isUserInput(QEvent::Type type)
{
    // Each type listed arrives as a QInputEvent, which the cast in eventFilter() relies on;
    // InputMethod, whose class derives straight from QEvent, would break it.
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
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

InputGate::InputGate(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    QCoreApplication::instance()->installEventFilter(this);
}

InputGate::~InputGate()
{
    // The application may already be gone, and instance() is then null.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

void InputGate::runBusy(const std::function<void()> &action)
{
    const quint32 startStamp = m_lastStamp;
    QElapsedTimer sinceStart = m_lastDelivery;
    if (!sinceStart.isValid())
        sinceStart.start();
    m_busy = true;
    // A guard, so that an action that throws still clears the busy flag and records its span.
    const auto done = qScopeGuard([&] {
        m_busy = false;
        // Window-system stamps count milliseconds, so the action's end is its start plus the time it took.
        m_hadAction = true;
        m_busyFrom = startStamp;
        m_busyUntil = startStamp + quint32(sinceStart.elapsed());
        m_sinceActionEnd.start();
    });
    action();
}

bool InputGate::isForWindow(const QObject *watched) const
{
    if (const auto *widget = qobject_cast<const QWidget *>(watched))
        return widget->window() == m_window;
    if (const auto *window = qobject_cast<const QWindow *>(watched))
        return window == m_window->windowHandle();
    return false;
}

// With a span from 1000 to 1500, stamp 1000, the input that began the action, wraps to the largest
// value and passes; 1001 gives 0 and 1500 gives 499, both below 500 and dropped; 1501 gives 500
// and passes.
bool InputGate::madeWhileBusy(quint32 stamp) const
{
    // Within (from, until], counted so that the wrap of a 32-bit clock does no harm.
    return m_hadAction && quint32(stamp - m_busyFrom) - 1u < quint32(m_busyUntil - m_busyFrom);
}

bool InputGate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close) {
        // The program's own close() is not spontaneous, so it goes through even while busy.
        if (!event->spontaneous() || watched != m_window)
            return false;
        const bool queued = m_sinceActionEnd.isValid() && m_sinceActionEnd.elapsed() < kQueuedCloseMs;
        if (m_busy || queued) {
            event->ignore();
            return true;
        }
        return false;
    }
    if (!isUserInput(event->type()) || !isForWindow(watched))
        return false;
    if (m_busy)
        return true;
    const quint32 stamp = quint32(static_cast<QInputEvent *>(event)->timestamp());
    if (madeWhileBusy(stamp))
        return true;
    m_lastStamp = stamp;
    m_lastDelivery.start();
    return false;
}

} // namespace corvane
