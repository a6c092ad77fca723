#pragma once

#include "app/mainwindow.h"
#include "controls/commondialog.h"
#include "controls/openfolder.h"
#include "controls/questionbox.h"

#include <QApplication>
#include <QLocale>
#include <QObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>

namespace corvane::test {

// Answers the next modal box or dialog the window shows, from inside its event loop, once it is up: shown, exposed
// and active, as it is when a person answers it. A box answered before the system has made it active would still
// get that activation afterwards, and take the focus from the window in the middle of what the test does next. It
// looks every few milliseconds rather than once, since a busy machine can run a first look before the dialog is
// there. `act` looks at the dialog and closes it.
class ModalAnswer : public QObject {
public:
    explicit ModalAnswer(std::function<void(QWidget *)> act)
        : m_act(std::move(act))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || !modal->windowHandle() || !modal->windowHandle()->isExposed() ||
                !modal->isActiveWindow())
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

// What each window test starts from: a temporary folder and a new window, shown and active, whose controls it
// reaches by name.
class WindowFixture : public QObject {
protected:
    // For init(): numbers in US English, a new folder and a new window.
    void openWindow()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // What a join or split wrote is told in a box; "OK", unless a test looks at it.
        QuestionBox::setStandingAnswer(QStringLiteral("DoneMessage"), 1);
        QuestionBox::forgetAnswered();
        setFolderOpener([](const QString &folder) { qFatal("a test opened the folder %s", qPrintable(folder)); });
        m_window = std::make_unique<Main>();
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    template <typename T> T *child(const char *name) const
    {
        T *found = m_window->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no control named %s", name);
        return found;
    }
    CommonDialog *dialog() const { return child<CommonDialog>("CommonDialog1"); }
    void click(const char *button) const { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Main> m_window;
};

} // namespace corvane::test
