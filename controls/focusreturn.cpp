#include "controls/focusreturn.h"

#include <QApplication>
#include <QWindow>

namespace corvane {

FocusReturn::FocusReturn(QWidget *parent)
    : m_window(parent ? parent->window() : nullptr)
    , m_focus(m_window ? m_window->focusWidget() : nullptr)
{}

FocusReturn::~FocusReturn()
{
    if (!m_window || !m_window->isVisible())
        return;
    m_window->activateWindow();
    if (!m_focus)
        return;
    // Becoming active again, the window gives the control the focus, and Qt tells screen readers so.
    if (m_window->isActiveWindow()) {
        m_focus->setFocus(Qt::ActiveWindowFocusReason);
        return;
    }
    // The window system makes the window active a little later, on its own time.
    auto *waiting = new QObject(m_window);
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, waiting,
                     [waiting, window = m_window, focus = m_focus] {
                         if (!window || !window->isActiveWindow())
                             return;
                         if (focus)
                             focus->setFocus(Qt::ActiveWindowFocusReason);
                         waiting->deleteLater();
                     });
}

} // namespace corvane
