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
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QUrl>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <atomic>
#include <memory>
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

// Counts the events of one type that reach a widget past the application's filters, which run before the widget's.
struct EventCounter : QObject {
    explicit EventCounter(QEvent::Type counted)
        : type(counted)
    {}
    QEvent::Type type;
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == type ? 1 : 0;
        return false;
    }
};

// A drag of one file from a file manager over a point of the window, step by step, as the window system delivers it.
struct Drag {
    Drag(QWindow *target, const QPoint &point, const QString &file)
        : window(target)
        , at(point)
    {
        data.setUrls({QUrl::fromLocalFile(file)});
    }
    // True when the window took the step.
    bool step(QEvent::Type type)
    {
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        std::unique_ptr<QDropEvent> event;
        if (type == QEvent::DragEnter)
            event = std::make_unique<QDragEnterEvent>(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        else if (type == QEvent::DragMove)
            event = std::make_unique<QDragMoveEvent>(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        else
            event = std::make_unique<QDropEvent>(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QSpontaneKeyEvent::setSpontaneous(event.get());
        event->ignore();
        QApplication::sendEvent(window, event.get());
        return event->isAccepted();
    }
    QWindow *window;
    QPoint at;
    QMimeData data;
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
    void pressesAndDropsWhileBusyAreDropped_data();
    void pressesAndDropsWhileBusyAreDropped();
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
    EventCounter paints(QEvent::Paint);
    bar->installEventFilter(&paints);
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
    QTRY_VERIFY(paints.count > 0);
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

void BusyInputTest::pressesAndDropsWhileBusyAreDropped_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("type");

    // The list takes drops of its own, beside its moves; the boxes take one file each.
    for (const char *target : {"ListJoin", "Sinfile", "SplitSegsDial"}) {
        QTest::addRow("%s, press", target) << QString::fromLatin1(target) << int(QEvent::MouseButtonPress);
        QTest::addRow("%s, release", target) << QString::fromLatin1(target) << int(QEvent::MouseButtonRelease);
        QTest::addRow("%s, double click", target) << QString::fromLatin1(target) << int(QEvent::MouseButtonDblClick);
    }
    for (const char *target : {"ListJoin", "Sinfile"}) {
        QTest::addRow("%s, drag enter", target) << QString::fromLatin1(target) << int(QEvent::DragEnter);
        QTest::addRow("%s, drag move", target) << QString::fromLatin1(target) << int(QEvent::DragMove);
        QTest::addRow("%s, drop", target) << QString::fromLatin1(target) << int(QEvent::Drop);
    }
}

void BusyInputTest::pressesAndDropsWhileBusyAreDropped()
{
    QFETCH(QString, target);
    QFETCH(int, type);

    QWidget *control = child<QWidget>(qPrintable(target));
    if (auto *list = qobject_cast<QListWidget *>(control))
        control = list->viewport(); // where a list takes the mouse and drops
    EventCounter reached{QEvent::Type(type)};
    control->installEventFilter(&reached);
    const QString file = path(QStringLiteral("dropped.mp3"));
    writeFile(file, patternBytes(3000));
    QWindow *window = m_window->windowHandle();
    const QPoint at = centreInWindow(control);
    Drag drag(window, at, file);
    // The gesture in two parts: what came before the action started (a press, a drag that entered), and the rest.
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease;
    const auto begin = [&] {
        if (type == QEvent::MouseButtonRelease)
            QTest::mousePress(window, Qt::LeftButton, {}, at);
        if (type == QEvent::DragMove || type == QEvent::Drop)
            drag.step(QEvent::DragEnter);
    };
    const auto finish = [&] {
        if (type == QEvent::MouseButtonPress)
            QTest::mousePress(window, Qt::LeftButton, {}, at);
        if (mouse)
            QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        if (type == QEvent::MouseButtonDblClick)
            QTest::mouseDClick(window, Qt::LeftButton, {}, at);
        bool taken = false;
        for (const QEvent::Type step : {QEvent::DragEnter, QEvent::DragMove, QEvent::Drop})
            if (step >= type && type >= QEvent::DragEnter)
                taken = drag.step(step) || taken;
        return taken;
    };
    // A turn of the dial afterwards measures the empty input: the message that says so is answered.
    QuestionBox::setStandingAnswer(QStringLiteral("FailureMessage"), 0);
    HeldAction held;
    const auto atEnd = qScopeGuard([&] {
        letGo(held);
        QuestionBox::setStandingAnswer(QStringLiteral("FailureMessage"), std::nullopt);
    });
    splitPanel()->setSplitEngine(held.engine());

    begin();
    const int before = reached.count;
    const int turned = child<Dial>("SplitSegsDial")->value();
    child<QPushButton>("BUTsplitnow")->click(); // from the keyboard, say, with the mouse held
    QVERIFY(m_window->busy());

    // Neither the control nor its window hears of the rest, and a drag is refused, so the file manager shows it so.
    QVERIFY(!finish());
    QCOMPARE(reached.count, before);
    QCOMPARE(child<QListWidget>("ListJoin")->count(), 0);
    QCOMPARE(child<QLineEdit>("Sinfile")->text(), QString());
    QCOMPARE(child<Dial>("SplitSegsDial")->value(), turned);

    // Afterwards the whole gesture reaches it; a drop adds the file.
    letGo(held);
    if (type == QEvent::DragMove || type == QEvent::Drop)
        drag.step(QEvent::DragEnter);
    if (type == QEvent::MouseButtonRelease)
        QTest::mousePress(window, Qt::LeftButton, {}, at);
    const bool taken = finish();
    QVERIFY(reached.count > before);
    if (type == QEvent::Drop) {
        QVERIFY(taken);
        if (target == QLatin1String("ListJoin"))
            QTRY_COMPARE(child<QListWidget>("ListJoin")->count(), 1); // the list takes a drop once it has returned
        else
            QCOMPARE(child<QLineEdit>("Sinfile")->text(), QDir::toNativeSeparators(file));
    }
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
