#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QWidget;

namespace corvane {

// Keeps a window from taking keyboard and mouse input while one of its actions runs. Input that the window system
// queued during the action reaches the window only after the action has returned; it is recognised by its time
// stamp and dropped too, so that a click made while busy is never replayed.
class InputGate final : public QObject {
public:
    explicit InputGate(QWidget *window);
    ~InputGate() override;

    // Runs `action` with the window busy.
    void runBusy(const std::function<void()> &action);
    bool busy() const { return m_busy; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isForWindow(const QObject *watched) const;
    bool madeWhileBusy(quint32 stamp) const;

    QWidget *m_window;
    bool m_busy = false;
    // The latest input the window took, by its window-system time stamp and by when it was delivered: an action
    // starts on such an input, and its end is measured on the same clock.
    quint32 m_lastStamp = 0;
    QElapsedTimer m_lastDelivery;
    // The span of window-system time that the last action took.
    bool m_hadAction = false;
    quint32 m_busyFrom = 0;
    quint32 m_busyUntil = 0;
    QElapsedTimer m_sinceActionEnd;
};

} // namespace corvane
