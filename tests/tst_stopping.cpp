/*
 * Runs joins and splits from the main window on files in a test folder and checks what the user is
 * asked, which files remain and how the window looks afterwards. Most tests put a HeldAction in
 * place of a panel's engine, click the button, wait until the action holds at a chosen byte, and
 * only then send Escape or a close request. Answers to boxes are queued or made standing in
 * QuestionBox before the step that raises them, and lastAnswered() tells which box came up last.
 * On Linux the executable also defines its own pthread_create, so that one test can make starting
 * a thread fail.
 */
#include "app/mainwindow.h"
#include "controls/dial.h"
#include "controls/progressbar.h"
#include "files/fileio.h"
#include "heldaction.h"
#include "split/splitfile.h"
#include "split/splitpanel.h"
#include "testsupport.h"
#include "windowsupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <atomic>
#include <cerrno>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif
#ifdef Q_OS_LINUX
#include <dlfcn.h>
#include <pthread.h>
#endif

using namespace corvane;
using namespace corvane::test;

namespace {

#ifdef Q_OS_LINUX
// While set, the system has no thread to give, as under a process limit.
std::atomic<bool> g_refuseThreads = false;
#endif

} // namespace

#ifdef Q_OS_LINUX
// Defined in the executable, this comes before the C library's function in symbol lookup, so
// threads started by Qt come through here too. The signature and C linkage must match the real
// one.
extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*run)(void *), void *argument)
{
    // pthread_create returns its error instead of setting errno, so the refusal is the return
    // value.
    if (g_refuseThreads)
        return EAGAIN;
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    // RTLD_NEXT looks past this definition; a plain lookup by name would find this function again
    // and recurse without end. The static keeps the address after the first call that gets this
    // far.
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    return real(thread, attributes, run, argument);
}
#endif

namespace {

Outcome realSplit(const QString &outputText, const QString &inputPath, int count, ProgressSink &progress)
{
    return SplitNow(outputText, inputPath, count, progress);
}

// Empty while no box has been answered, so tests can poll it with QTRY_COMPARE without first
// checking the optional.
QString answeredName()
{
    const std::optional<Question> answered = QuestionBox::lastAnswered();
    return answered ? answered->objectName : QString();
}

} // namespace

// Stopping a join or a split, and an action that cannot start.
class StoppingTest : public WindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stopsOnTheUsersAnswer_data();
    void stopsOnTheUsersAnswer();
    void theQuestionAsTheUserSeesIt_data();
    void theQuestionAsTheUserSeesIt();
    void questionClosesWhenTheActionEndsFirst();
    void stoppedJoinKeepsTheOlderOutput();
    void workerThatCannotStartIsReported();

private:
    // A split of 3 MiB into three, its input and its segments' base in the test folder.
    QByteArray prepareSplit() const;
    // The total of 3 must agree with what prepareSplit() sets on the dial, since it is part of
    // each segment's name.
    QString segment(int number) const { return SegmentName(path(QStringLiteral("part")), number, 3); }
    // Two inputs of 2 MiB each in the list, and an output that exists.
    void prepareJoin() const;
    void requestClose() const;
    // Tests run this from a scope guard declared after their HeldAction, so the window is idle
    // before that local is destroyed, also when a check fails and returns early. Calling it once
    // the action has ended is fine: busy() is false and the wait ends at once.
    void letGo(HeldAction &held) const
    {
        held.proceed.release();
        QVERIFY(QTest::qWaitFor([this] { return !m_window->busy(); }));
    }
    SplitPanel *splitPanel() const { return child<SplitPanel>("Frame2"); }
    JoinPanel *joinPanel() const { return child<JoinPanel>("Frame1"); }
};

void StoppingTest::init()
{
    openWindow();
    QuestionBox::setStandingAnswer(QStringLiteral("StoppedMessage"), 0);
}

// Qt Test calls this after the test function has returned, so the guards that call letGo() still
// find m_window. The standing answers outlive the window and would otherwise carry over into the
// next test.
void StoppingTest::cleanup()
{
    m_window.reset();
    QuestionBox::setStandingAnswer(QStringLiteral("StoppedMessage"), std::nullopt);
    QuestionBox::setStandingAnswer(QStringLiteral("FailureMessage"), std::nullopt);
}

QByteArray StoppingTest::prepareSplit() const
{
    const QByteArray input = patternBytes(3 << 20);
    writeFile(path(QStringLiteral("long.mp3")), input);
    child<QLineEdit>("Sinfile")->setText(path(QStringLiteral("long.mp3")));
    child<QLineEdit>("Soutfile")->setText(path(QStringLiteral("part")));
    child<Dial>("SplitSegsDial")->setValue(3);
    return input;
}

void StoppingTest::prepareJoin() const
{
    for (const char *name : {"a.mp3", "b.mp3"}) {
        writeFile(path(QLatin1String(name)), patternBytes(2 << 20, name[0]));
        // Queued before the click, which asks for a file; each pass of the loop queues one answer
        // for one click.
        dialog()->setNextAnswer(path(QLatin1String(name)));
        click("BUTjADD");
    }
    writeFile(path(QStringLiteral("out.mp3")), "what it held");
    child<QLineEdit>("Joutfile")->setText(path(QStringLiteral("out.mp3")));
    // out.mp3 exists, so a join asks before replacing it. The answer is standing, not queued for
    // one box, because a test may click join more than once.
    QuestionBox::setStandingAnswer(QStringLiteral("ReplaceQuestion"), 0);
}

// Goes through the native window or its QWindow instead of calling close() on the widget. Both
// ways return only after the request has been delivered, so whatever is to answer the question
// must be in place before this is called.
void StoppingTest::requestClose() const
{
#ifdef Q_OS_WIN
    // What the close button and Alt+F4 send.
    SendMessageW(reinterpret_cast<HWND>(m_window->winId()), WM_SYSCOMMAND, SC_CLOSE, 0);
#else
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QApplication::sendEvent(m_window->windowHandle(), &close);
#endif
}

void StoppingTest::stopsOnTheUsersAnswer_data()
{
    QTest::addColumn<bool>("closing"); // the question came from a close request, not from Escape
    QTest::addColumn<bool>("stop");
    QTest::newRow("Escape, Stop") << false << true;
    QTest::newRow("Escape, Continue") << false << false;
    QTest::newRow("close, Stop") << true << true;
    QTest::newRow("close, Continue") << true << false;
}

void StoppingTest::stopsOnTheUsersAnswer()
{
    QFETCH(bool, closing);
    QFETCH(bool, stop);
    const QByteArray input = prepareSplit();
    HeldAction held;
    held.inner = realSplit;
    held.holdAtBytes = 3 << 19; // in the middle of the second segment
    splitPanel()->setSplitEngine(held.engine());
    const auto atEnd = qScopeGuard([&] { letGo(held); });
    click("BUTsplitnow");
    QTRY_VERIFY(held.holding);

    // Answers are indexes into the question's buttons, checked below: 0 is Stop, 1 is Continue.
    QuestionBox::setNextAnswer(stop ? 0 : 1);
    if (closing)
        requestClose();
    else
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Escape);
    QTRY_COMPARE(answeredName(), QStringLiteral("StopQuestion"));
    // A copy, because lastAnswered() moves on to the next box, such as the one that reports the
    // end.
    const Question asked = *QuestionBox::lastAnswered();
    QCOMPARE(asked.text, QStringLiteral("Stop the split?"));
    QCOMPARE(asked.details, QStringLiteral("The segments already written are kept; the one being written is not."));
    QCOMPARE(asked.buttons, QStringList({QStringLiteral("Stop"), QStringLiteral("Continue")}));
    QCOMPARE(asked.defaultButton, 1);
    QCOMPARE(asked.escapeButton, 1);
    // After Continue the action is still held and has to be released here. After Stop nothing is
    // released, so the wait below succeeds only if the answer by itself ends the held action.
    if (!stop) {
        QVERIFY(m_window->busy());
        held.proceed.release();
    }
    QTRY_VERIFY(!m_window->busy());

    // The expected length comes from the splitter's own functions, so the check follows their
    // rounding. The hold at 1.5 of 3 MiB lies past this first segment of about 1 MiB, which is
    // therefore complete in either case.
    const qint64 first = SegmentCapacity(NominalSegmentSize(input.size(), 3));
    QCOMPARE(readFile(segment(1)), input.left(qsizetype(first)));
    QCOMPARE(QFileInfo::exists(segment(2)), !stop);
    QCOMPARE(QFileInfo::exists(segment(3)), !stop);
    // Stopped: the input and segment 1. Continued: the input and three segments. A partial file
    // left under any other name would raise the count.
    QCOMPARE(folderContents(m_dir->path()).size(), stop ? 2 : 4);
    const ProgressBar *bar = child<ProgressBar>("ProgressSplitter");
    if (!stop) {
        QCOMPARE(answeredName(), QStringLiteral("DoneMessage"));
        QCOMPARE(bar->filled(), 1.0);
        QVERIFY(m_window->isVisible());
        return;
    }
    // Where it stopped.
    QVERIFY2(bar->filled() > 0.0 && bar->filled() < 1.0, qPrintable(QString::number(bar->filled())));
    QCOMPARE(m_window->isVisible(), !closing);
    if (closing) {
        // The user asked to close, and knows what stopping keeps.
        QCOMPARE(answeredName(), QStringLiteral("StopQuestion"));
    } else {
        QCOMPARE(answeredName(), QStringLiteral("StoppedMessage"));
        QCOMPARE(QuestionBox::lastAnswered()->text, QStringLiteral("Stopped after 1 of 3 segments."));
        QCOMPARE(QuestionBox::lastAnswered()->icon, QMessageBox::Information);
    }
}

void StoppingTest::theQuestionAsTheUserSeesIt_data()
{
    QTest::addColumn<bool>("join");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("details");
    QTest::newRow("join") << true << QStringLiteral("Stop the join?")
                          << QStringLiteral("Nothing is written; \"out.mp3\" keeps what it held.");
    QTest::newRow("split") << false << QStringLiteral("Stop the split?")
                           << QStringLiteral("The segments already written are kept; the one being written is not.");
}

void StoppingTest::theQuestionAsTheUserSeesIt()
{
    QFETCH(bool, join);
    QFETCH(QString, text);
    QFETCH(QString, details);
    HeldAction held;
    // 1.5 MiB falls in the second segment of the split, but still in the first 2 MiB input of the
    // join.
    held.holdAtBytes = 3 << 19;
    if (join) {
        prepareJoin();
        joinPanel()->setJoinEngine(held.joinEngine());
    } else {
        prepareSplit();
        held.inner = realSplit;
        splitPanel()->setSplitEngine(held.engine());
    }
    const auto atEnd = qScopeGuard([&] { letGo(held); });
    click(join ? "BUTjoinNow" : "BUTsplitnow");
    QTRY_VERIFY(held.holding);

    // The real box: Escape answers it with "Continue", the default.
    QString shownText;
    QString shownDetails;
    QString defaultCaption;
    QStringList captions;
    // Stays empty if the callback returns before reading the cursor, so the comparison below
    // cannot mistake that for "no wait cursor".
    std::optional<bool> waitCursor;
    // No answer is queued for this question, so a real box appears. A failed check in the callback
    // leaves only the callback, so the values are stored here and compared after the box has
    // closed.
    ModalAnswer answer([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        shownText = box->text();
        shownDetails = box->informativeText();
        defaultCaption = box->defaultButton() ? box->defaultButton()->text() : QString();
        for (const QAbstractButton *button : box->buttons())
            captions.append(button->text());
        waitCursor = QApplication::overrideCursor() != nullptr;
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Escape);
    QTRY_VERIFY(answer.seen);
    QCOMPARE(shownText, text);
    QCOMPARE(shownDetails, details);
    QCOMPARE(defaultCaption, QStringLiteral("Continue"));
    // Sorted so that the comparison does not depend on the order in which buttons() lists them.
    captions.sort();
    QCOMPARE(captions, QStringList({QStringLiteral("Continue"), QStringLiteral("Stop")}));
    QCOMPARE(waitCursor, std::optional(false));

    // The action went on meanwhile, and goes on to its end.
    QVERIFY(m_window->busy());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    letGo(held);
    QCOMPARE(answeredName(), QStringLiteral("DoneMessage"));
    if (join)
        QCOMPARE(QFileInfo(path(QStringLiteral("out.mp3"))).size(), qint64(4 << 20));
    else
        QVERIFY(QFileInfo::exists(segment(3)));
}

void StoppingTest::questionClosesWhenTheActionEndsFirst()
{
    prepareSplit();
    HeldAction held;
    held.inner = realSplit;
    held.holdAtBytes = 3 << 19;
    splitPanel()->setSplitEngine(held.engine());
    const auto atEnd = qScopeGuard([&] { letGo(held); });
    click("BUTsplitnow");
    QTRY_VERIFY(held.holding);

    // While the question is up, the split goes on to its end.
    QPointer<QWidget> box;
    // The callback leaves the box unanswered and only lets the split run on, so the box can close
    // only because the action has ended. The QPointer turns null if the box is deleted, which the
    // check below accepts as gone.
    ModalAnswer whileAsked([&](QWidget *modal) {
        box = modal;
        held.proceed.release();
    });
    requestClose();
    QTRY_VERIFY(whileAsked.seen);
    QTRY_VERIFY(!m_window->busy());

    // The question has gone by itself, the end is reported as usual, and the window stays.
    QTRY_VERIFY(!box || !box->isVisible());
    QTRY_COMPARE(answeredName(), QStringLiteral("DoneMessage"));
    QVERIFY(QFileInfo::exists(segment(3)));
    QVERIFY(m_window->isVisible());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void StoppingTest::stoppedJoinKeepsTheOlderOutput()
{
    prepareJoin();
    HeldAction held;
    held.holdAtBytes = 3 << 20; // in the second input
    joinPanel()->setJoinEngine(held.joinEngine());
    const auto atEnd = qScopeGuard([&] { letGo(held); });
    // Taken after the inputs and the old output are written and before the join starts, so
    // equality afterwards also shows that no temporary file is left.
    const QStringList before = folderContents(m_dir->path());
    click("BUTjoinNow");
    QTRY_VERIFY(held.holding);

    QuestionBox::setNextAnswer(0);
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Escape);
    QTRY_VERIFY(!m_window->busy());

    QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), QByteArray("what it held"));
    QCOMPARE(folderContents(m_dir->path()), before);
    QCOMPARE(answeredName(), QStringLiteral("StoppedMessage"));
    QCOMPARE(QuestionBox::lastAnswered()->text, QStringLiteral("Stopped: nothing was written; %1 keeps what it held.")
                                                    .arg(displayPath(path(QStringLiteral("out.mp3")))));
    // The first input is 2 of 4 MiB, hence at least 0.5; the hold at 3 MiB corresponds to 0.75,
    // and a stopped join must not show a full bar.
    const double filled = child<ProgressBar>("ProgressJoiner")->filled();
    QVERIFY2(filled >= 0.5 && filled < 1.0, qPrintable(QString::number(filled)));
}

void StoppingTest::workerThatCannotStartIsReported()
{
#ifndef Q_OS_LINUX
    QSKIP("The system's refusal of a thread is stood in for on Linux");
#else
    prepareJoin();
    click("BUTjoinNow");
    QTRY_VERIFY(!m_window->busy());
    const QByteArray joined = readFile(path(QStringLiteral("out.mp3")));
    QCOMPARE(joined.size(), 4 << 20);
    QuestionBox::setStandingAnswer(QStringLiteral("FailureMessage"), 0);
    // The first join has left its own answered box; forgetting it means the name checked below can
    // only come from the refused click.
    QuestionBox::forgetAnswered();

    // Set around the click alone, so other threads are refused for no longer than needed. This
    // relies on the click itself trying to start the worker, and the checks that follow do not
    // wait: the failure has to be reported before click() returns.
    g_refuseThreads = true;
    click("BUTjoinNow");
    g_refuseThreads = false;

    // Reported as any failure, and the window as it was before the click: idle, its bar as the last join left it.
    QCOMPARE(answeredName(), QStringLiteral("FailureMessage"));
    // The reason at the end is the system's text for EAGAIN, the value returned by the
    // pthread_create above.
    QCOMPARE(QuestionBox::lastAnswered()->text,
             QStringLiteral("Error 18: Cannot start the join: Resource temporarily unavailable"));
    QVERIFY(!m_window->busy());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(child<ProgressBar>("ProgressJoiner")->filled(), 1.0);
    QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), joined);

    // The window takes input again, and the next click joins.
    writeFile(path(QStringLiteral("out.mp3")), "what it held");
    click("BUTjoinNow");
    QTRY_VERIFY(!m_window->busy());
    // The output was cut back to a few bytes before this click, so 4 MiB, twice 2 MiB, can only
    // come from the new join.
    QCOMPARE(QFileInfo(path(QStringLiteral("out.mp3"))).size(), qint64(4 << 20));
#endif
}

QTEST_MAIN(StoppingTest)
#include "tst_stopping.moc"
