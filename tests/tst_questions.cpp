/*
 * Runs joins and splits through the real window and checks both what the user is asked or told and
 * what ends up on disk. Each test writes its files into the fixture's folder, fills the window's
 * fields and clicks a button, then waits until the window is no longer busy. Questions are met in
 * two ways: a ModalAnswer works a box that is really shown, while setNextAnswer() stores a reply
 * beforehand and lastAnswered() gives the question back. Either has to be in place before the
 * click that leads to the question.
 */
#include "controls/questionbox.h"
#include "testsupport.h"
#include "windowsupport.h"

#include "controls/dial.h"
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

// What the window asks before it replaces a file, and tells once it has written.
class QuestionsTest : public WindowFixture {
    Q_OBJECT

private slots:
    void init() { openWindow(); }
    // Destroys the window after each test so that no fields or list entries carry over. A test
    // that has already closed it is fine, as a second reset does nothing.
    void cleanup() { m_window.reset(); }

    void emptyListSaysSoAndWritesNothing();
    void joinAsksBeforeReplacing_data();
    void joinAsksBeforeReplacing();
    void splitAsksOnceForTheSegmentsThatExist();
    void windowClosedBeforeTheAnswerKeepsTheFile();
    void joinTellsWhatItWrote();
    void splitTellsWhereItWrote();

private:
    // The dialog's answer is stored before each click, because the click is what uses it. Files
    // are added one at a time, so the order of names is the join order: a.mp3 then b.mp3 gives
    // "ab".
    void listFiles(const QStringList &names)
    {
        for (const QString &name : names) {
            dialog()->setNextAnswer(path(name));
            click("BUTjADD");
        }
    }
    // QTRY_VERIFY keeps events running while it waits, so questions raised during the work can be
    // shown and answered here. On a timeout it leaves only this helper, and the calling test goes
    // on.
    void runAction(const char *button)
    {
        click(button);
        QTRY_VERIFY(!m_window->busy());
    }
};

void QuestionsTest::emptyListSaysSoAndWritesNothing()
{
    writeFile(path(QStringLiteral("out.mp3")), "an album");
    child<QLineEdit>("Joutfile")->setText(path(QStringLiteral("out.mp3")));
    QString message;
    ModalAnswer answer([&](QWidget *modal) {
        message = qobject_cast<QMessageBox *>(modal)->text();
        modal->close();
    });
    runAction("BUTjoinNow");
    // runAction waits for busy() alone, so the message gets a wait of its own.
    QTRY_VERIFY(answer.seen);
    QVERIFY2(message.endsWith(QLatin1String("The list is empty: add the files to join first.")), qPrintable(message));
    QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), QByteArray("an album"));
}

void QuestionsTest::joinAsksBeforeReplacing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("afterwards");
    // The last column is the whole content of album.mp3 after the run: the old text if kept, or
    // "a" and "b" joined if replaced.
    QTest::newRow("Escape keeps it") << QStringLiteral("Escape") << QByteArray("an album");
    QTest::newRow("Enter keeps it: Cancel is the default") << QStringLiteral("Enter") << QByteArray("an album");
    QTest::newRow("Replace replaces it") << QStringLiteral("Replace") << QByteArray("ab");
}

void QuestionsTest::joinAsksBeforeReplacing()
{
    QFETCH(QString, how);
    QFETCH(QByteArray, afterwards);
    writeFile(path(QStringLiteral("a.mp3")), "a");
    writeFile(path(QStringLiteral("b.mp3")), "b");
    writeFile(path(QStringLiteral("album.mp3")), "an album");
    listFiles({QStringLiteral("a.mp3"), QStringLiteral("b.mp3")});
    child<QLineEdit>("Joutfile")->setText(path(QStringLiteral("album.mp3")));

    QString text, details;
    ModalAnswer answer([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        text = box->text();
        details = box->informativeText();
        if (how == QLatin1String("Replace")) {
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == how)
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        } else {
            // Rows other than Replace use the keyboard, so they test the box's escape and default
            // buttons rather than a caption.
            QTest::keyClick(box, how == QLatin1String("Escape") ? Qt::Key_Escape : Qt::Key_Return);
        }
    });
    runAction("BUTjoinNow");

    QVERIFY(answer.seen);
    QCOMPARE(text, QStringLiteral("\"album.mp3\" already exists. Replace it?"));
    // "an album" is 8 bytes long. The rest of the text is a time that varies, so only the start is
    // compared.
    QVERIFY2(details.startsWith(QLatin1String("It holds 8 bytes and was last changed ")), qPrintable(details));
    QCOMPARE(readFile(path(QStringLiteral("album.mp3"))), afterwards);
    // Keeping the file is the user's own answer: no failure is reported; a replace is told as any join.
    QVERIFY(!QApplication::activeModalWidget());
    const std::optional<Question> told = QuestionBox::lastAnswered();
    // Comparing with "ab" picks out the Replace row. In the other rows the question was answered
    // in a visible box, which leaves lastAnswered() empty, so a value here means that a further
    // message was given after the join.
    QCOMPARE(told.has_value(), afterwards == "ab");
}

void QuestionsTest::splitAsksOnceForTheSegmentsThatExist()
{
    writeFile(path(QStringLiteral("in.mp3")), patternBytes(12 * 1024));
    // Segments 2, 5 and 11 of 12 are there beforehand, which gives the "3 of the 12" and the first
    // name in the question. The names are in lower case although the output field says "Set.mp3".
    for (const char *name : {"set - s002of012.mp3", "set - s005of012.mp3", "set - s011of012.mp3"})
        writeFile(path(QLatin1String(name)), "older");
    child<QLineEdit>("Sinfile")->setText(path(QStringLiteral("in.mp3")));
    child<QLineEdit>("Soutfile")->setText(path(QStringLiteral("Set.mp3")));
    child<Dial>("SplitSegsDial")->setValue(12);

    // Index 1 is Cancel. One stored answer has to do for all three existing segments.
    QuestionBox::setNextAnswer(1);
    runAction("BUTsplitnow");

    const std::optional<Question> asked = QuestionBox::lastAnswered();
    QVERIFY(asked);
    QCOMPARE(asked->objectName, QStringLiteral("ReplaceQuestion"));
    QCOMPARE(asked->text,
             QStringLiteral("3 of the 12 segments exist already, the first \"set - s002of012.mp3\". Replace them?"));
    QCOMPARE(asked->buttons, (QStringList{QStringLiteral("Replace"), QStringLiteral("Cancel")}));
    QCOMPARE(asked->defaultButton, 1);
    QCOMPARE(asked->escapeButton, 1);
    QCOMPARE(readFile(path(QStringLiteral("set - s002of012.mp3"))), QByteArray("older"));
    // Segment 1 was not in the way, so its absence shows that Cancel stops the whole split, not
    // just the segments that exist.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("set - s001of012.mp3"))));
}

void QuestionsTest::windowClosedBeforeTheAnswerKeepsTheFile()
{
    writeFile(path(QStringLiteral("a.mp3")), patternBytes(4096));
    writeFile(path(QStringLiteral("album.mp3")), "an album");
    listFiles({QStringLiteral("a.mp3")});
    child<QLineEdit>("Joutfile")->setText(path(QStringLiteral("album.mp3")));

    // The worker asks, and the window goes before the question is shown: it must neither wait for ever nor replace.
    click("BUTjoinNow");
    // Confirms that the join is under way, so that the reset below hits it before it has finished.
    QVERIFY(m_window->busy());
    m_window.reset();

    // Read straight after the reset with no wait, so the work must be over by the time the window
    // is destroyed.
    QCOMPARE(readFile(path(QStringLiteral("album.mp3"))), QByteArray("an album"));
    // The two entries are a.mp3 and album.mp3. Hidden and system files are counted too, so a
    // leftover partial output would show up under a dot name as well.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

void QuestionsTest::joinTellsWhatItWrote()
{
    writeFile(path(QStringLiteral("a.mp3")), patternBytes(1500));
    writeFile(path(QStringLiteral("b.mp3")), patternBytes(1000));
    listFiles({QStringLiteral("a.mp3"), QStringLiteral("b.mp3")});
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Album")));
    child<QLineEdit>("Joutfile")->setText(path(QStringLiteral("Album/whole.mp3")));
    QString opened;
    // Records the folder instead of opening it, so the test can compare the path.
    setFolderOpener([&](const QString &folder) { opened = folder; });

    // whole.mp3 does not exist yet, so no replace question comes first to use up this answer, and
    // it goes to the closing message.
    QuestionBox::setNextAnswer(0); // "Open Folder"
    runAction("BUTjoinNow");

    const std::optional<Question> told = QuestionBox::lastAnswered();
    QVERIFY(told);
    QCOMPARE(told->objectName, QStringLiteral("DoneMessage"));
    // 1500 and 1000 bytes make 2500, shown as 2.5 kB, so a kB here is 1000 bytes.
    QCOMPARE(told->text, QStringLiteral("Joined 2 files into \"whole.mp3\" (2.5 kB)."));
    QCOMPARE(told->buttons, (QStringList{QStringLiteral("Open Folder"), QStringLiteral("OK")}));
    QCOMPARE(told->defaultButton, 1);
    QCOMPARE(opened, QDir::toNativeSeparators(path(QStringLiteral("Album"))));
}

void QuestionsTest::splitTellsWhereItWrote()
{
    writeFile(path(QStringLiteral("Live Set.mp3")), patternBytes(5000));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Parts")));
    child<QLineEdit>("Sinfile")->setText(path(QStringLiteral("Live Set.mp3")));
    child<QLineEdit>("Soutfile")->setText(path(QStringLiteral("Parts/Live Set.mp3")));
    child<Dial>("SplitSegsDial")->setValue(3);

    runAction("BUTsplitnow"); // "OK"

    const std::optional<Question> told = QuestionBox::lastAnswered();
    QVERIFY(told);
    // The message names the input as it is spelled on disk, and the folder with the platform's
    // separators.
    QCOMPARE(told->text, QStringLiteral("Split \"Live Set.mp3\" into 3 segments in \"%1\".")
                             .arg(QDir::toNativeSeparators(path(QStringLiteral("Parts")))));
    // The folder keeps its case while the segment's name is lowered, which matters where file
    // names are case-sensitive.
    QVERIFY(QFileInfo::exists(path(QStringLiteral("Parts/live set - s003of003.mp3"))));
}

QTEST_MAIN(QuestionsTest)
#include "tst_questions.moc"
