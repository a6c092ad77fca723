#include "app/mainwindow.h"
#include "controls/commondialog.h"
#include "controls/dial.h"
#include "controls/progressbar.h"
#include "heldaction.h"
#include "split/splitfile.h"
#include "split/splitpanel.h"
#include "testsupport.h"
#include "windowsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <atomic>
#include <optional>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

using namespace corvane;
using namespace corvane::test;

namespace {

// Where a control's centre lies in its window.
QPoint centreInWindow(const QWidget *control)
{
    return control->mapTo(control->window(), control->rect().center());
}

// Counts what a widget paints.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

#ifdef Q_OS_WIN
// Input as the user makes it, through the system's own queue.
void sendSystemClick(const QWidget *control)
{
    const QPoint at = control->mapToGlobal(control->rect().center()) * control->devicePixelRatio();
    SetCursorPos(at.x(), at.y());
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, inputs, sizeof(INPUT));
}

void sendSystemKey(WORD key)
{
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = inputs[1].ki.wVk = key;
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
}

// Whether the window's thread has taken every input the system held for it, and Qt has delivered it.
bool inputTaken()
{
    QCoreApplication::processEvents();
    return HIWORD(GetQueueStatus(QS_INPUT)) == 0;
}
#endif

// Counts the requests to quit that reach the program, and keeps them from ending the test.
struct QuitCounter : QObject {
    QuitCounter() { QCoreApplication::instance()->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Quit || watched != QCoreApplication::instance())
            return false;
        ++count;
        // Installed after the window's own filter, this one sees a quit first: the first goes on to be held there,
        // the one made again afterwards goes no further.
        return count > 1;
    }
};

} // namespace

// While an action runs, the window paints its progress and drops every input; a quit waits for the action's end.
class BusyInputTest : public WindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void inputMadeWhileBusyIsDropped_data();
    void inputMadeWhileBusyIsDropped();
    void quitWaitsForTheAction();
    void endingTheProgramWaitsForTheAction();
    void systemInputDuringALargeSplitIsDropped();

private:
    // Lets a held split go on, and waits for its end: at the end of a test too, where a check failed before.
    void letGo(HeldAction &held) const
    {
        held.proceed.release();
        QVERIFY(QTest::qWaitFor([this] { return !m_window->busy(); }));
    }
    SplitPanel *splitPanel() const { return child<SplitPanel>("Frame2"); }
};

void BusyInputTest::init()
{
    openWindow();
    // A close request or Escape while busy asks whether to stop: the user goes on.
    QuestionBox::setStandingAnswer(QStringLiteral("StopQuestion"), 1);
}

void BusyInputTest::cleanup()
{
    m_window.reset();
    QuestionBox::setStandingAnswer(QStringLiteral("StopQuestion"), std::nullopt);
}

void BusyInputTest::inputMadeWhileBusyIsDropped_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("split that succeeds") << false;
    QTest::newRow("split that fails") << true;
}

void BusyInputTest::inputMadeWhileBusyIsDropped()
{
    QFETCH(bool, fails);

    // Everything goes in through the window, as the window system delivers it.
    QWindow *window = m_window->windowHandle();
    QPushButton *split = child<QPushButton>("BUTsplitnow");
    QLineEdit *output = child<QLineEdit>("Soutfile");
    Dial *dial = child<Dial>("SplitSegsDial");
    ProgressBar *bar = child<ProgressBar>("ProgressSplitter");
    PaintCounter counter;
    bar->installEventFilter(&counter);
    HeldAction held;
    held.firstFails = fails;
    splitPanel()->setSplitEngine(held.engine());
    dialog()->setNextAnswer(QStringLiteral("must not be added.mp3"));
    std::optional<bool> cursorDuringMessage;
    ModalAnswer message([&](QWidget *modal) {
        cursorDuringMessage = QApplication::overrideCursor() != nullptr;
        modal->close();
    });
    // Also where a check fails before the test lets the split go on.
    const auto atEnd = qScopeGuard([&] { letGo(held); });

    QTest::mouseClick(window, Qt::LeftButton, {}, centreInWindow(split));

    // The click has returned to the event loop while the engine works: the window paints its progress.
    QVERIFY(m_window->busy());
    QTRY_COMPARE(bar->percentDone(), 33);
    QTRY_VERIFY(counter.paints > 0);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

    // Meanwhile the user clicks on, presses keys, types, turns the dial, touches and tries to close the window.
    QCOMPARE(QApplication::focusWidget(), split);
    QTest::mouseClick(window, Qt::LeftButton, {}, centreInWindow(split));
    QTest::mouseDClick(window, Qt::LeftButton, {}, centreInWindow(split));
    QTest::keyClick(window, Qt::Key_Space);
    QTest::keyClick(window, Qt::Key_Return);
    QTest::mouseClick(window, Qt::LeftButton, {}, centreInWindow(child<QWidget>("BUTjADD")));
    output->setFocus();
    QTest::keyClick(window, Qt::Key_A);
    QWheelEvent wheel(centreInWindow(dial), dial->mapToGlobal(dial->rect().center()), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::sendEvent(window, &wheel);
    static QPointingDevice *const touchScreen = QTest::createTouchDevice();
    QTest::touchEvent(window, touchScreen).press(0, centreInWindow(split));
    QTest::touchEvent(window, touchScreen).release(0, centreInWindow(split));
    // A close only asks whether to stop; "Continue" goes on.
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QApplication::sendEvent(window, &close);
    QVERIFY(!close.isAccepted());
    QTRY_COMPARE(QuestionBox::lastAnswered().value_or(Question()).objectName, QStringLiteral("StopQuestion"));
    QVERIFY(m_window->isVisible());
    // A screen reader presses buttons with no input event at all: the button clicks, its handler does not run.
    for (const char *name : {"BUTjADD", "BUTsplitnow"}) {
        QPushButton *button = child<QPushButton>(name);
        QSignalSpy clicked(button, &QPushButton::clicked);
        QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        QVERIFY(clicked.wait());
    }
    QVERIFY(m_window->busy());

    letGo(held);

    QCOMPARE(held.runs.load(), 1);
    QCOMPARE(bar->filled(), 1.0);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(message.seen, fails);
    if (fails)
        QCOMPARE(cursorDuringMessage, std::optional(false));
    QCOMPARE(child<QListWidget>("ListJoin")->count(), 0);
    QCOMPARE(output->text(), QString());
    QCOMPARE(dial->value(), 2);
    QVERIFY(m_window->isVisible());

    // Afterwards the window takes input again: a click and a key each run the split, and a close closes. After a
    // message, the window is made active again first, as the user would, so that the key reaches it.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::mouseClick(window, Qt::LeftButton, {}, centreInWindow(split));
    QTRY_VERIFY(!m_window->busy());
    QCOMPARE(held.runs.load(), 2);
    QCOMPARE(QApplication::focusWidget(), split);
    QTest::keyClick(window, Qt::Key_Space);
    QTRY_VERIFY(!m_window->busy());
    QCOMPARE(held.runs.load(), 3);
    QCloseEvent closeAfter;
    QSpontaneKeyEvent::setSpontaneous(&closeAfter);
    QApplication::sendEvent(window, &closeAfter);
    QVERIFY(!m_window->isVisible());
}

void BusyInputTest::quitWaitsForTheAction()
{
    HeldAction held;
    const auto atEnd = qScopeGuard([&] { letGo(held); });
    splitPanel()->setSplitEngine(held.engine());
    click("BUTsplitnow");
    QVERIFY(m_window->busy());
    QTRY_COMPARE(child<ProgressBar>("ProgressSplitter")->percentDone(), 33);

    // As the session's end asks a program to quit: held back, with the window as it was, while the action stops.
    QuitCounter quits;
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    QVERIFY(!quit.isAccepted());
    QVERIFY(m_window->isVisible());
    QCOMPARE(quits.count, 1);

    // The action stops by itself, is not reported, and the quit is made again, now that nothing holds it.
    QTRY_VERIFY(!m_window->busy());
    QTRY_COMPARE(quits.count, 2);
    QCOMPARE(held.runs.load(), 1);
    QCOMPARE(child<ProgressBar>("ProgressSplitter")->percentDone(), 33);
    QCOMPARE(QuestionBox::lastAnswered(), std::nullopt);
}

void BusyInputTest::endingTheProgramWaitsForTheAction()
{
    // The real engine, held in the middle of its second segment.
    const QByteArray input = patternBytes(3 << 20);
    writeFile(path(QStringLiteral("long.mp3")), input);
    child<QLineEdit>("Sinfile")->setText(path(QStringLiteral("long.mp3")));
    child<QLineEdit>("Soutfile")->setText(path(QStringLiteral("part")));
    child<Dial>("SplitSegsDial")->setValue(3);
    HeldAction held;
    held.inner = [](const QString &outputText, const QString &inputPath, int count, ProgressSink &progress) {
        return SplitNow(outputText, inputPath, count, progress);
    };
    held.holdAtBytes = 3 << 19;
    splitPanel()->setSplitEngine(held.engine());
    click("BUTsplitnow");
    QVERIFY(m_window->busy());
    QTRY_VERIFY(held.holding);

    // The window goes while the engine waits: the action stops, the first segment whole under its name, and nothing
    // else, not even a temporary file.
    m_window.reset();

    const qint64 first = SegmentCapacity(NominalSegmentSize(input.size(), 3));
    QCOMPARE(readFile(SegmentName(path(QStringLiteral("part")), 1, 3)), input.left(qsizetype(first)));
    QCOMPARE(folderContents(m_dir->path()).size(), 2);
}

void BusyInputTest::systemInputDuringALargeSplitIsDropped()
{
#ifndef Q_OS_WIN
    QSKIP("Input through the system's own queue is tried on Windows; elsewhere the window's input is tried above");
#else
    // The real engine on a large file, held at its first segment until the input below has been taken.
    writeFile(path(QStringLiteral("large.mp3")), patternBytes(64 << 20));
    child<QLineEdit>("Sinfile")->setText(path(QStringLiteral("large.mp3")));
    child<QLineEdit>("Soutfile")->setText(path(QStringLiteral("large")));
    HeldAction held;
    const auto atEnd = qScopeGuard([&] { letGo(held); });
    held.inner = [](const QString &outputText, const QString &inputPath, int count, ProgressSink &progress) {
        return SplitNow(outputText, inputPath, count, progress);
    };
    held.holdAt = 1;
    splitPanel()->setSplitEngine(held.engine());
    QPushButton *split = child<QPushButton>("BUTsplitnow");
    const auto hwnd = reinterpret_cast<HWND>(m_window->winId());

    sendSystemClick(split);
    QTRY_VERIFY(m_window->busy());
    QCOMPARE(child<ProgressBar>("ProgressSplitter")->filled(), 0.0);
    QCOMPARE(QApplication::focusWidget(), split);

    // A click and a key on Split Now, a click on Add MP3, and the close button, which sends the window this command.
    dialog()->setNextAnswer(QStringLiteral("must not be added.mp3"));
    sendSystemClick(split);
    sendSystemKey(VK_SPACE);
    sendSystemClick(child<QPushButton>("BUTjADD"));
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    QTRY_VERIFY(inputTaken());
    QVERIFY(m_window->isVisible());

    letGo(held);
    QTRY_VERIFY(inputTaken());
    QCOMPARE(held.runs.load(), 1);
    QCOMPARE(child<ProgressBar>("ProgressSplitter")->filled(), 1.0);
    QCOMPARE(QuestionBox::lastAnswered().value_or(Question()).objectName, QStringLiteral("DoneMessage"));
    QCOMPARE(child<QListWidget>("ListJoin")->count(), 0);
    QVERIFY(m_window->isVisible());

    // Afterwards a click runs the split again, and the close button closes.
    sendSystemClick(split);
    QTRY_COMPARE(held.runs.load(), 2);
    QTRY_VERIFY(!m_window->busy());
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    QTRY_VERIFY(!m_window->isVisible());
#endif
}

QTEST_MAIN(BusyInputTest)
#include "tst_busyinput.moc"
