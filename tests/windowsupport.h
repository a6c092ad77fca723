#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace corvane::test {

// Answers the next modal box or dialog the window shows, from inside its event loop, once it is up: shown and
// exposed. It looks every few milliseconds rather than once, since a busy machine can run a first look before the
// dialog is there. `act` looks at the dialog and closes it.
class ModalAnswer : public QObject {
public:
    explicit ModalAnswer(std::function<void(QWidget *)> act)
        : m_act(std::move(act))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || !modal->windowHandle() || !modal->windowHandle()->isExposed())
                return;
            m_poll.stop();
            seen = true;
            m_act(modal);
        });
        m_poll.start(5);
    }
    bool seen = false;

private:
    std::function<void(QWidget *)> m_act;
    QTimer m_poll;
};

} // namespace corvane::test
