/*
 * Drives the main window through its list, text boxes, dial and buttons, and compares the files,
 * captions and bars that result with fixed expectations. Each test, and each data row, runs on a
 * window that init() opens and cleanup() destroys, so nothing typed or listed carries over. A file
 * dialog is answered in advance: setNextAnswer() takes a path, or nullopt for a cancel, and the
 * next button click uses it. Message boxes open while the triggering event is still being handled,
 * so a ModalAnswer has to exist before that event is sent.
 */
#include "app/mainwindow.h"
#include "controls/commondialog.h"
#include "controls/dial.h"
#include "controls/progressbar.h"
#include "split/segmentstatus.h"
#include "split/splitfile.h"
#include "testsupport.h"
#include "windowsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QtMath>

#include <cmath>
#include <memory>
#include <optional>

using namespace corvane;
using namespace corvane::test;

namespace {

// Degrees clockwise from the left-hand horizontal, as the dial counts them.
QPoint pointAtAngle(const Dial *dial, double degrees)
{
    // Trigonometry counts anticlockwise from the right, the dial clockwise from the left, hence
    // 180 minus the angle: 0 becomes 180 (left), 90 stays 90 (top), 225 becomes -45 (lower right).
    const double radians = qDegreesToRadians(180.0 - degrees);
    const QPointF centre = QRectF(dial->rect()).center();
    // A fraction of the width keeps the point inside the widget at any scale: a dial 54 pixels
    // wide is hit 18.9 pixels from its centre.
    const double radius = dial->width() * 0.35;
    // Widget rows grow downwards, so the sine is subtracted to put 90 degrees above the centre.
    return (centre + QPointF(radius * std::cos(radians), -radius * std::sin(radians))).toPoint();
}

// Takes the angle from the dial's own scale, so it cannot notice if that scale shifts;
// statusFollowsEveryTurn() clicks fixed points for that.
QPoint pointForValue(const Dial *dial, int value)
{
    return pointAtAngle(dial, dial->angleForValue(value));
}

} // namespace

// Joins and splits as a user makes them: through the list, the dialogs, the dial and the buttons, failures too.
class WindowActionsTest : public WindowFixture {
    Q_OBJECT

private slots:
    // Qt Test finds init() and cleanup() by name and runs them around every test function and
    // every row of a data table.
    void init();
    void cleanup();

    void joinsEndToEnd();
    void deletesTheSelectedEntryOnly();
    void dialogsAskWithTheirOwnTitles_data();
    void dialogsAskWithTheirOwnTitles();
    void cancelledDialogsChangeNothing();
    void realFileDialogAnswers();

    void splitsEndToEnd();
    void statusFollowsEveryTurn();
    void unmeasuredInputIsReportedOnce();
    void failingHandlerReportsAndWindowGoesOn();

private:
    // Join Now or Split Now, waited for as the user would.
    void runAction(const char *button) const
    {
        // The click may return while the work is still going on, so the macro keeps processing
        // events until busy() turns false. A timeout fails the test but returns only from this
        // helper, so the caller's next lines still run.
        click(button);
        QTRY_VERIFY(!m_window->busy());
    }
};

void WindowActionsTest::init()
{
    openWindow();
}

void WindowActionsTest::cleanup()
{
    m_window.reset();
}

void WindowActionsTest::joinsEndToEnd()
{
    // The middle part is empty and has to add nothing without stopping the join. With part 0
    // listed twice the result is 1025 + 0 + 4096 + 1025 = 6146 bytes.
    const QList<QByteArray> parts{patternBytes(1025, 1), patternBytes(0, 2), patternBytes(4096, 3)};
    for (int i = 0; i < parts.size(); ++i) {
        writeFile(path(QStringLiteral("part%1.mp3").arg(i)), parts[i]);
        // The answer must be in place before the click, because the dialog is asked while the
        // click is being handled.
        dialog()->setNextAnswer(path(QStringLiteral("part%1.mp3").arg(i)));
        click("BUTjADD");
    }
    dialog()->setNextAnswer(path(QStringLiteral("part0.mp3"))); // the same file twice is joined twice
    click("BUTjADD");
    dialog()->setNextAnswer(path(QStringLiteral("whole.mp3")));
    click("BUTjbrowseOut");
    QCOMPARE(child<QLineEdit>("Joutfile")->text(), QDir::toNativeSeparators(path(QStringLiteral("whole.mp3"))));

    runAction("BUTjoinNow");

    QCOMPARE(readFile(path(QStringLiteral("whole.mp3"))), parts[0] + parts[1] + parts[2] + parts[0]);
    QCOMPARE(child<ProgressBar>("ProgressJoiner")->filled(), 1.0);
    // A finished join clears neither the list nor the output name, so the same join can be run
    // again.
    QCOMPARE(child<QListWidget>("ListJoin")->count(), 4);
    QCOMPARE(child<QLineEdit>("Joutfile")->text(), QDir::toNativeSeparators(path(QStringLiteral("whole.mp3"))));
}

void WindowActionsTest::deletesTheSelectedEntryOnly()
{
    QListWidget *list = child<QListWidget>("ListJoin");
    click("BUTjDEL"); // an empty list: nothing happens, no message
    for (const char *name : {"a", "b", "c", "d", "e"}) {
        dialog()->setNextAnswer(QString::fromLatin1(name));
        click("BUTjADD");
    }
    // Reads the rows afresh on each call, so it shows the list as it is after the deletion.
    const auto entries = [list] {
        QStringList texts;
        for (int row = 0; row < list->count(); ++row)
            texts.append(list->item(row)->text());
        return texts;
    };
    QCOMPARE(list->selectedItems().size(), 0); // adding selects nothing
    click("BUTjDEL");
    QCOMPARE(list->count(), 5);

    // Row 2 counts from zero, so "c" is the one that goes.
    list->setCurrentRow(2);
    click("BUTjDEL");
    QCOMPARE(entries(),
             QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("e")}));
    // The selection does not move on to a neighbour, so a second press of the button deletes
    // nothing and four entries remain.
    QCOMPARE(list->selectedItems().size(), 0);
    click("BUTjDEL");
    QCOMPARE(list->count(), 4);
}

void WindowActionsTest::dialogsAskWithTheirOwnTitles_data()
{
    // One row for each browse button: the title it asks with, whether it saves or opens, and the
    // widget that receives the path.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("target"); // where the answer goes

    QTest::newRow("Add MP3") << QStringLiteral("BUTjADD") << QStringLiteral("Select Track you want to join up") << false
                             << QStringLiteral("ListJoin");
    QTest::newRow("join output") << QStringLiteral("BUTjbrowseOut")
                                 << QStringLiteral("Choose FIlename of Complete MP3 File") << true
                                 << QStringLiteral("Joutfile");
    QTest::newRow("split input") << QStringLiteral("BUTsbrowseIN") << QStringLiteral("Choose MP3 to Split") << false
                                 << QStringLiteral("Sinfile");
    QTest::newRow("split output") << QStringLiteral("BUTsbrowseOUT") << QStringLiteral("Choose Name for Split MP3s")
                                  << true << QStringLiteral("Soutfile");
}

void WindowActionsTest::dialogsAskWithTheirOwnTitles()
{
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(bool, save);
    QFETCH(QString, target);

    // The name goes in as the dialog gives it: no extension is added.
    const QString answer = path(QStringLiteral("Chosen Name"));
    // The file has to exist with a known length, because choosing it as split input measures it at
    // once.
    writeFile(answer, "12345");
    // A name left in the shared dialog must not leak into the new answer.
    dialog()->setFileName(QStringLiteral("left over from before"));
    dialog()->setNextAnswer(answer);
    QTest::mouseClick(child<QPushButton>(qPrintable(button)), Qt::LeftButton);

    QCOMPARE(dialog()->dialogTitle(), title);
    QCOMPARE(dialog()->filter(), QStringLiteral("MP3 Track (*.mp3)"));
    QCOMPARE(dialog()->lastKind(), save ? CommonDialog::Kind::Save : CommonDialog::Kind::Open);
    // With the system's separators, as the user sees paths elsewhere.
    if (auto *list = m_window->findChild<QListWidget *>(target))
        QCOMPARE(list->item(list->count() - 1)->text(), QDir::toNativeSeparators(answer));
    else
        QCOMPARE(child<QLineEdit>(qPrintable(target))->text(), QDir::toNativeSeparators(answer));
    // Choosing the split input alone updates the status: 5 bytes in the initial 2 segments are 2.5
    // each, shown rounded up as 3.
    if (button == QLatin1String("BUTsbrowseIN"))
        QCOMPARE(child<QLabel>("SegStatus")->text(), QStringLiteral("2 Segments of 3 Bytes"));
}

void WindowActionsTest::cancelledDialogsChangeNothing()
{
    // Text that differs from the initial empty boxes shows whether a cancel overwrites or clears
    // it.
    child<QLineEdit>("Joutfile")->setText(QStringLiteral("typed by hand.mp3"));
    child<QLineEdit>("Sinfile")->setText(QStringLiteral("typed input.mp3"));
    child<QLineEdit>("Soutfile")->setText(QStringLiteral("typed base"));

    for (const char *button : {"BUTjADD", "BUTjbrowseOut", "BUTsbrowseIN", "BUTsbrowseOUT"}) {
        dialog()->setNextAnswer(std::nullopt);
        // Made anew for each button, so `seen` speaks for this click only. An unexpected message
        // is closed here instead of blocking the run.
        ModalAnswer noMessage([](QWidget *modal) { modal->close(); });
        click(button);
        QVERIFY2(!noMessage.seen, button); // the missing "typed input.mp3" is not looked at
    }

    QCOMPARE(child<QListWidget>("ListJoin")->count(), 0);
    QCOMPARE(child<QLineEdit>("Joutfile")->text(), QStringLiteral("typed by hand.mp3"));
    QCOMPARE(child<QLineEdit>("Sinfile")->text(), QStringLiteral("typed input.mp3"));
    QCOMPARE(child<QLineEdit>("Soutfile")->text(), QStringLiteral("typed base"));
    QCOMPARE(child<QLabel>("SegStatus")->text(), QStringLiteral("0 Segments of 0 Bytes"));
}

void WindowActionsTest::realFileDialogAnswers()
{
    writeFile(path(QStringLiteral("track.mp3")), patternBytes(5000));
    // Only Qt's own dialog is built of widgets that the test can find and type into; a native one
    // would be out of its reach.
    dialog()->setUseNativeDialog(false);
    QString shownTitle;
    QString shownName;
    // Runs while the click below is still waiting in the dialog. A QVERIFY that fails in here
    // leaves just the lambda, so the results are kept in locals and compared after the click.
    ModalAnswer answer([&](QWidget *modal) {
        auto *fileDialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(fileDialog);
        shownTitle = fileDialog->windowTitle();
        auto *nameBox = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(nameBox);
        shownName = nameBox->text();
        nameBox->setText(path(QStringLiteral("track.mp3")));
        QTest::keyClick(nameBox, Qt::Key_Return);
    });

    click("BUTsbrowseIN");

    QVERIFY(answer.seen);
    QCOMPARE(shownTitle, QStringLiteral("Choose MP3 to Split"));
    // Before anything is typed, the name box holds the pattern and not an earlier file name.
    QCOMPARE(shownName, QStringLiteral("*.mp3"));
    QCOMPARE(child<QLineEdit>("Sinfile")->text(), QDir::toNativeSeparators(path(QStringLiteral("track.mp3"))));
    QCOMPARE(child<QLabel>("SegStatus")->text(), QStringLiteral("2 Segments of 2,500 Bytes"));

    // Under a real window system the first dialog's window, or a popup of it, can outlast exec() for a moment; a
    // click made then would only close it.
    QTRY_VERIFY(!QApplication::activeModalWidget() && !QApplication::activePopupWidget());
    // Rejecting the save dialog must leave the output box empty, as it was at the start.
    ModalAnswer cancel([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    click("BUTsbrowseOUT");
    QVERIFY(cancel.seen);
    QCOMPARE(child<QLineEdit>("Soutfile")->text(), QString());
}

void WindowActionsTest::splitsEndToEnd()
{
    // The length does not divide by 3: 5,000,000 / 3 is 1,666,666.67, which the status rounds up
    // to 1,666,667.
    const QByteArray input = patternBytes(5000000);
    writeFile(path(QStringLiteral("long.mp3")), input);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Out")));
    Dial *dial = child<Dial>("SplitSegsDial");

    dialog()->setNextAnswer(path(QStringLiteral("long.mp3")));
    click("BUTsbrowseIN");
    QCOMPARE(child<QLabel>("SegStatus")->text(), QStringLiteral("2 Segments of 2,500,000 Bytes"));
    QTest::mouseClick(dial, Qt::LeftButton, {}, pointForValue(dial, 3));
    QCOMPARE(dial->value(), 3);
    QCOMPARE(child<QLabel>("SegStatus")->text(), QStringLiteral("3 Segments of 1,666,667 Bytes"));
    dialog()->setNextAnswer(path(QStringLiteral("Out/Long.MP3")));
    click("BUTsbrowseOUT");

    runAction("BUTsplitnow");

    // The pieces are looked up under "long" although the answer was "Long.MP3": the extension is
    // dropped and the file name lowered, while the folder "Out" keeps its capital.
    const QString base = path(QStringLiteral("Out/long"));
    QByteArray joined;
    for (int i = 1; i <= 3; ++i)
        joined += readFile(SegmentName(base, i, 3));
    // Put together in number order, the pieces must give back the input byte for byte, with
    // nothing lost or repeated at the cuts.
    QCOMPARE(joined, input);
    // The real size is a whole number of 1024-byte blocks: 1,666,667 rounds up to 1628 blocks, or
    // 1,667,072 bytes. The first piece is therefore 405 bytes longer than the status says.
    QCOMPARE(QFileInfo(SegmentName(base, 1, 3)).size(), qint64(1667072));
    QCOMPARE(child<ProgressBar>("ProgressSplitter")->filled(), 1.0);
    QCOMPARE(child<QLineEdit>("Soutfile")->text(), QDir::toNativeSeparators(path(QStringLiteral("Out/Long.MP3"))));
    QCOMPARE(dial->value(), 3);
}

void WindowActionsTest::statusFollowsEveryTurn()
{
    writeFile(path(QStringLiteral("in.mp3")), patternBytes(5000000));
    dialog()->setNextAnswer(path(QStringLiteral("in.mp3")));
    click("BUTsbrowseIN");
    Dial *dial = child<Dial>("SplitSegsDial");
    QLabel *status = child<QLabel>("SegStatus");
    QCOMPARE(status->text(), QStringLiteral("2 Segments of 2,500,000 Bytes"));
    // Builds the expected line with the program's own formatter; the literal texts between these
    // checks pin the wording and the rounding themselves.
    const auto sizeAt = [](int count) { return SegmentStatusText(5000000, count); };

    // Keys, the wheel and a screen reader turn the dial without a click: the line follows each turn.
    dial->setFocus();
    // Up moves one step, from 2 to 3, and Page Up ten, from 3 to 13; End and Home go to the
    // limits, 100 and 2.
    QTest::keyClick(dial, Qt::Key_Up);
    QCOMPARE(status->text(), sizeAt(3));
    QTest::keyClick(dial, Qt::Key_PageUp);
    QCOMPARE(dial->value(), 13);
    QCOMPARE(status->text(), sizeAt(13));
    QTest::keyClick(dial, Qt::Key_End);
    QCOMPARE(status->text(), QStringLiteral("100 Segments of 50,000 Bytes"));
    QTest::keyClick(dial, Qt::Key_Home);
    QCOMPARE(status->text(), sizeAt(2));
    // An angle delta of 120 is one notch of an ordinary wheel, and it moves the dial three steps,
    // from 2 to 5.
    QWheelEvent wheel(QPointF(27, 27), dial->mapToGlobal(QPointF(27, 27)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(dial, &wheel);
    QCOMPARE(dial->value(), 5);
    QCOMPARE(status->text(), sizeAt(5));
    // Sets the value through the accessibility interface, the way assistive tools do, with no key
    // or mouse event involved.
    QAccessible::queryAccessibleInterface(dial)->valueInterface()->setCurrentValue(8);
    QCOMPARE(status->text(), sizeAt(8));

    // A drag follows the knob, released outside the dial too.
    QTest::mousePress(dial, Qt::LeftButton, {}, pointForValue(dial, 50));
    QCOMPARE(status->text(), sizeAt(50));
    QTest::mouseMove(dial, pointForValue(dial, 60));
    // The release point lies 30 pixels beyond the right edge. The check that follows asks only
    // that the status agrees with whatever value the dial ended on.
    QTest::mouseRelease(dial, Qt::LeftButton, {}, QPoint(dial->width() + 30, dial->height() / 2));
    QCOMPARE(status->text(), sizeAt(dial->value()));

    // The top of the arc is the middle of the range; the end of the arc is the maximum.
    QTest::mouseClick(dial, Qt::LeftButton, {}, QPoint(dial->width() / 2, 4));
    // The top lies 135 degrees into a sweep of 245, and the range has 98 steps: 98 * 135 / 245 =
    // 54, so the value is 2 + 54 = 56.
    QCOMPARE(dial->value(), 2 + qRound(98 * 135.0 / 245.0));
    QTest::mouseClick(dial, Qt::LeftButton, {}, pointForValue(dial, 4));
    QCOMPARE(dial->value(), 4);
    QCOMPARE(status->text(), QStringLiteral("4 Segments of 1,250,000 Bytes"));
    // Below the arc the knob goes to the nearer end.
    QTest::mouseClick(dial, Qt::LeftButton, {}, pointAtAngle(dial, 225));
    QCOMPARE(dial->value(), 100);
    QCOMPARE(status->text(), QStringLiteral("100 Segments of 50,000 Bytes"));
    QTest::mouseClick(dial, Qt::LeftButton, {}, pointAtAngle(dial, 270));
    QCOMPARE(dial->value(), 2);
    QCOMPARE(status->text(), sizeAt(2));
    // A file that grew since it was chosen is measured again.
    writeFile(path(QStringLiteral("in.mp3")), patternBytes(6000000));
    // Up goes from 2 to 3, and 6,000,000 / 3 is 2,000,000; a length remembered from the first
    // choice would still give 1,666,667.
    QTest::keyClick(dial, Qt::Key_Up);
    QCOMPARE(status->text(), QStringLiteral("3 Segments of 2,000,000 Bytes"));
}

void WindowActionsTest::unmeasuredInputIsReportedOnce()
{
    Dial *dial = child<Dial>("SplitSegsDial");
    QLabel *status = child<QLabel>("SegStatus");
    const QString choose = QStringLiteral("Choose a file to split");
    int messages = 0;
    QString message;
    // Stays empty until a message comes, so "no message" cannot pass for "the button was up".
    std::optional<bool> downDuringMessage;
    std::unique_ptr<ModalAnswer> answer;
    // Answers the next message, if one comes.
    const auto answerNext = [&] {
        // The inner lambda refers to locals of the test, not of answerNext(), so it may run long
        // after answerNext() has returned.
        answer = std::make_unique<ModalAnswer>([&](QWidget *modal) {
            ++messages;
            message = qobject_cast<QMessageBox *>(modal)->text();
            downDuringMessage = dial->isSliderDown();
            modal->close();
        });
    };
    // Kept in the system's notation, because the message is searched for this exact text.
    const QString gone = QDir::toNativeSeparators(path(QStringLiteral("gone.mp3")));
    child<QLineEdit>("Sinfile")->setText(gone);
    dial->setFocus();

    // The first turn says why; the line keeps what it showed.
    answerNext();
    // The message opens and is closed inside this key press, so the count can be checked on the
    // next line.
    QTest::keyClick(dial, Qt::Key_Up);
    QCOMPARE(messages, 1);
    QVERIFY2(message.contains(gone), qPrintable(message));
    QCOMPARE(status->text(), QStringLiteral("0 Segments of 0 Bytes"));
    // Later turns, of any kind, say it on the line and to screen readers, without another message.
    answerNext();
    // No message comes here, so the answer armed above goes on waiting and is the one that closes
    // the message for the changed text further down.
    QTest::keyClick(dial, Qt::Key_Up);
    QCOMPARE(status->text(), choose);
    QCOMPARE(QAccessible::queryAccessibleInterface(dial)->text(QAccessible::Description), choose);
    QTest::mouseClick(dial, Qt::LeftButton, {}, pointForValue(dial, 20));
    QAccessible::queryAccessibleInterface(dial)->valueInterface()->setCurrentValue(30);
    QCOMPARE(status->text(), choose);
    QCOMPARE(messages, 1);

    // Another text is measured afresh: a file that is there shows its size, and a missing one is reported again.
    child<QLineEdit>("Sinfile")->setText(gone + QStringLiteral("x"));
    // The added "x" names another missing file. The earlier report counted for the old text alone,
    // so this one raises the second message.
    QTest::keyClick(dial, Qt::Key_Up);
    QCOMPARE(messages, 2);
    writeFile(path(QStringLiteral("gone.mp3")), patternBytes(3100));
    child<QLineEdit>("Sinfile")->setText(gone);
    answerNext();
    QTest::keyClick(dial, Qt::Key_Down);
    // The file now exists and is measured, so the line goes back from the prompt to a size; the
    // answer armed for this turn is not needed yet.
    QCOMPARE(status->text(), SegmentStatusText(3100, dial->value()));
    QVERIFY(QFile::remove(path(QStringLiteral("gone.mp3"))));
    // The text is unchanged, but it was measured successfully in between, so the file's
    // disappearance is news and is reported a third time.
    QTest::keyClick(dial, Qt::Key_Down);
    QCOMPARE(messages, 3);

    // Browse reports each time, even for the same text.
    for (const int expected : {4, 5}) {
        // Each message uses up one answer, so every round arms its own.
        answerNext();
        dialog()->setNextAnswer(gone);
        click("BUTsbrowseIN");
        QCOMPARE(messages, expected);
    }

    // A drag holds its message until the button is let go, when the mouse is the dial's no longer.
    child<QLineEdit>("Sinfile")->setText(QString());
    // An empty box counts as another text that cannot be measured, so one more message is due.
    answerNext();
    QTest::mousePress(dial, Qt::LeftButton, {}, pointForValue(dial, 50));
    QTest::mouseMove(dial, pointForValue(dial, 60));
    // Still 5 after press and move: a message box opened in mid-drag would take the mouse from the
    // dial.
    QCOMPARE(messages, 5);
    QTest::mouseRelease(dial, Qt::LeftButton, {}, pointForValue(dial, 60));
    QCOMPARE(messages, 6);
    // The dial must already count as released when the box opens, or it would still be in a drag
    // after the box closes.
    QCOMPARE(downDuringMessage, std::optional(false));
}

void WindowActionsTest::failingHandlerReportsAndWindowGoesOn()
{
    QString message;
    ModalAnswer catcher([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        message = box->text();
        box->accept();
    });
    // The input box is empty in a new window, so this turn makes the handler fail.
    QTest::mouseClick(child<Dial>("SplitSegsDial"), Qt::LeftButton, {}, pointForValue(child<Dial>("SplitSegsDial"), 7));
    QVERIFY(catcher.seen);
    QVERIFY2(message.startsWith(QLatin1String("Error 3: ")) && message.contains(QLatin1String("no file name")),
             qPrintable(message));
    QCOMPARE(child<QLabel>("SegStatus")->text(), QStringLiteral("0 Segments of 0 Bytes"));

    // A failing join: the bar stays where the action stopped, and the window still works.
    dialog()->setNextAnswer(path(QStringLiteral("missing.mp3")));
    // Adding does not look at the file, so a missing one gets into the list and the failure comes
    // only with the join.
    click("BUTjADD");
    child<QLineEdit>("Joutfile")->setText(path(QStringLiteral("out.mp3")));
    ModalAnswer second([&](QWidget *modal) {
        message = qobject_cast<QMessageBox *>(modal)->text();
        modal->close();
    });
    runAction("BUTjoinNow");
    QVERIFY(second.seen);
    // Messages name files the way the system writes paths: with backslashes on Windows.
    QVERIFY2(message.contains(QDir::toNativeSeparators(path(QStringLiteral("missing.mp3")))) &&
                 message.contains(missingReason()),
             qPrintable(message));
    QCOMPARE(child<ProgressBar>("ProgressJoiner")->filled(), 0.0); // no byte was joined
    // A failed join leaves no output file behind, and trying to read the missing input must not
    // create it.
    QVERIFY(!QFile::exists(path(QStringLiteral("out.mp3"))));
    QVERIFY(!QFile::exists(path(QStringLiteral("missing.mp3"))));

    writeFile(path(QStringLiteral("missing.mp3")), "now here");
    // Same window, same list, same output name: once the file exists, the join that failed before
    // goes through.
    runAction("BUTjoinNow");
    QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), QByteArray("now here"));
}

// Generates main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(WindowActionsTest)
#include "tst_windowactions.moc"
