/*
 * Scripts the file dialog behind BUTjADD, clicks it, and compares the join list, the question box
 * and the output box with what each row expects. The dialog's answer and the standing answers to
 * questions must be set before the click, since the click uses them. The data-driven tests add
 * first.mp3 in a click of its own first, so an add that replaced or moved older entries would
 * show. One test types into Qt's own dialog instead of handing over a scripted answer.
 */
#include "controls/questionbox.h"
#include "testsupport.h"
#include "windowsupport.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>

using namespace corvane;
using namespace corvane::test;

// Several files from one "Add MP3", and a split's segments brought back as one set.
class AddingFilesTest : public WindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void severalFilesInOneDialog_data();
    void severalFilesInOneDialog();
    void qtDialogTakesSeveralQuotedNames();
    void oneSegmentBringsItsSet_data();
    void oneSegmentBringsItsSet();

private:
    // Texts from the top row down, so a comparison checks the order as well as the names.
    QStringList entries() const
    {
        const auto *list = child<QListWidget>("ListJoin");
        QStringList texts;
        for (int row = 0; row < list->count(); ++row)
            texts.append(list->item(row)->text());
        return texts;
    }
    // Native separators, so that "Parts/a.mp3" compares equal to the list's text on Windows too.
    QString shown(const QString &name) const { return QDir::toNativeSeparators(path(name)); }
    // An empty list stays empty, which the "cancelled" row needs both as the dialog's answer and
    // as what was added.
    QStringList shown(const QStringList &names) const
    {
        QStringList paths;
        for (const QString &name : names)
            paths.append(shown(name));
        return paths;
    }
};

void AddingFilesTest::init()
{
    openWindow();
    // writeFile() creates no folders, so "Parts" has to exist before a row puts segments in it.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Parts")));
}

// Runs after each row, failed ones too. The standing answers are set through static calls and do
// not go with the window, so they are withdrawn here, or a later test's box would be answered by
// them.
void AddingFilesTest::cleanup()
{
    for (const char *box : {"SegmentSetQuestion", "MissingSegments"})
        QuestionBox::setStandingAnswer(QString::fromLatin1(box), std::nullopt);
    m_window.reset();
}

void AddingFilesTest::severalFilesInOneDialog_data()
{
    QTest::addColumn<QStringList>("chosen"); // as the dialog hands them over
    QTest::addColumn<QStringList>("added");  // as they come into the list, after the entry that was there

    // Compared as plain text, "10 x" would come before "2 x", because '1' sorts before '2'.
    QTest::newRow("numbers by their value")
        << QStringList{QStringLiteral("10 x.mp3"), QStringLiteral("2 x.mp3"), QStringLiteral("1 x.mp3")}
        << QStringList{QStringLiteral("1 x.mp3"), QStringLiteral("2 x.mp3"), QStringLiteral("10 x.mp3")};
    // By character code the order would be Bar, Zoo, eau, Été: capitals before small letters, and
    // É (U+00C9) after them all.
    QTest::newRow("case and accents as the locale weighs them")
        << QStringList{QStringLiteral("Zoo.mp3"), QString::fromUtf8("\xc3\x89t\xc3\xa9.mp3"), QStringLiteral("eau.mp3"),
                       QStringLiteral("Bar.mp3")}
        << QStringList{QStringLiteral("Bar.mp3"), QStringLiteral("eau.mp3"), QString::fromUtf8("\xc3\x89t\xc3\xa9.mp3"),
                       QStringLiteral("Zoo.mp3")};
    // As text, "010" and "011" would both come before "9"; by value the order is 9, 10, 11.
    QTest::newRow("track numbers with leading zeros")
        << QStringList{QStringLiteral("Track 010.mp3"), QStringLiteral("Track 9.mp3"), QStringLiteral("Track 011.mp3")}
        << QStringList{QStringLiteral("Track 9.mp3"), QStringLiteral("Track 010.mp3"), QStringLiteral("Track 011.mp3")};
    QTest::newRow("one file, as it was") << QStringList{QStringLiteral("only.mp3")}
                                         << QStringList{QStringLiteral("only.mp3")};
    QTest::newRow("cancelled") << QStringList() << QStringList();
}

void AddingFilesTest::severalFilesInOneDialog()
{
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, added);

    dialog()->setNextAnswer(path(QStringLiteral("first.mp3")));
    click("BUTjADD");
    dialog()->setNextAnswer(shown(chosen));
    click("BUTjADD");

    // The new files are sorted among themselves only: "1 x.mp3" would sort before first.mp3, yet
    // first.mp3 stays on top.
    QCOMPARE(entries(), QStringList{shown(QStringLiteral("first.mp3"))} + shown(added));
    QCOMPARE(QuestionBox::lastAnswered().has_value(), false);
    QCOMPARE(dialog()->lastKind(), CommonDialog::Kind::Open);
}

void AddingFilesTest::qtDialogTakesSeveralQuotedNames()
{
    // Qt's dialog accepts only files that exist in this mode, so they are really written. "3
    // x.mp3" is never typed and must not come into the list.
    for (const char *name : {"10 x.mp3", "2 x.mp3", "3 x.mp3"})
        writeFile(path(QString::fromLatin1(name)), patternBytes(10));
    // The names typed below have no folder, so the dialog has to open where the files are.
    dialog()->startNextIn(path(QStringLiteral("10 x.mp3")));
    // Only Qt's own dialog has a child widget to type into; the system's has none that findChild()
    // could reach.
    dialog()->setUseNativeDialog(false);
    // Starts as a mode other than the expected one, so the check below cannot pass unless the
    // dialog was read.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    // Set up before the click, because the dialog is open and modal while the click is being
    // handled.
    ModalAnswer answer([&](QWidget *modal) {
        auto *fileDialog = qobject_cast<QFileDialog *>(modal);
        mode = fileDialog->fileMode();
        auto *name = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(QStringLiteral("\"10 x.mp3\" \"2 x.mp3\""));
        QTest::keyClick(name, Qt::Key_Return);
    });
    click("BUTjADD");
    QVERIFY(answer.seen);
    QCOMPARE(mode, QFileDialog::ExistingFiles);
    // Typed as 10, then 2, but added as 2, then 10: names from the real dialog are sorted too.
    QCOMPARE(entries(), shown(QStringList{QStringLiteral("2 x.mp3"), QStringLiteral("10 x.mp3")}));
}

void AddingFilesTest::oneSegmentBringsItsSet_data()
{
    QTest::addColumn<QStringList>("present"); // in the folder "Parts"
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<int>("answer");     // to the question, where it is asked
    QTest::addColumn<QString>("output"); // in Joutfile before
    QTest::addColumn<QString>("told");   // the box shown: its object name and text
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("joined"); // in Joutfile after

    // Names numbers 1 to `count` except those in `left`, padded to three digits. With none left
    // out, index i holds segment i + 1: twelve[4] is "Parts/live set - s005of012.mp3".
    const auto segments = [](const char *base, int count, QList<int> left = {}) {
        QStringList names;
        for (int i = 1; i <= count; ++i)
            if (!left.contains(i))
                names.append(QStringLiteral("Parts/%1 - s%2of%3.mp3")
                                 .arg(QString::fromUtf8(base))
                                 .arg(i, 3, 10, QLatin1Char('0'))
                                 .arg(count, 3, 10, QLatin1Char('0')));
        return names;
    };
    const QString set = QStringLiteral("SegmentSetQuestion");
    const QString missing = QStringLiteral("MissingSegments");
    const QStringList twelve = segments("live set", 12);
    const QString liveSet = QStringLiteral("Parts/live set.mp3");

    // Segment 5 is chosen, but the list must start with segment 1. The empty output box gets the
    // base name, in the segments' folder.
    QTest::newRow("Add All: the set in order, and where to join it")
        << twelve << QStringList{twelve[4]} << 0 << QString() << set
        << QStringLiteral("Add all 12 segments of \"live set\"?") << twelve << liveSet;
    // Answer 1 is the second button: just the chosen segment is added, and the output box stays
    // empty.
    QTest::newRow("Only This One") << twelve << QStringList{twelve[4]} << 1 << QString() << set
                                   << QStringLiteral("Add all 12 segments of \"live set\"?") << QStringList{twelve[4]}
                                   << QString();
    QTest::newRow("a finished name already typed is kept")
        << twelve << QStringList{twelve[11]} << 0 << QStringLiteral("mine.mp3") << set
        << QStringLiteral("Add all 12 segments of \"live set\"?") << twelve << QStringLiteral("mine.mp3");
    // Leaves segments 1, 3, 4, 6 and 10. Of the seven missing, five are named, so 7 - 5 = 2 more
    // are counted.
    QTest::newRow("the first five missing named, then how many more")
        << segments("live set", 12, {2, 5, 7, 8, 9, 11, 12}) << QStringList{twelve[0]} << 0 << QString() << missing
        << QStringLiteral("7 of the 12 segments of \"live set\" are missing: s002, s005, s007, s008, s009 and 2 more.")
        << QStringList{twelve[0]} << QString();
    QTest::newRow("one missing") << segments("a", 3, {3}) << QStringList{QStringLiteral("Parts/a - s001of003.mp3")} << 0
                                 << QString() << missing
                                 << QStringLiteral("1 of the 3 segments of \"a\" is missing: s003.")
                                 << QStringList{QStringLiteral("Parts/a - s001of003.mp3")} << QString();
    // "b - s002of002" and "a - s002of003" are both there, but neither may fill the gap left by "b
    // - s002of003".
    QTest::newRow("segments of another count or base are not the set")
        << segments("b", 3, {2}) + segments("b", 2) + segments("a", 3)
        << QStringList{QStringLiteral("Parts/b - s001of003.mp3")} << 0 << QString() << missing
        << QStringLiteral("1 of the 3 segments of \"b\" is missing: s002.")
        << QStringList{QStringLiteral("Parts/b - s001of003.mp3")} << QString();
    // Both parts are present, but their numbers have one digit instead of three, so no box is
    // shown.
    QTest::newRow("a name of another form is only added")
        << QStringList{QStringLiteral("Parts/x - s1of2.mp3"), QStringLiteral("Parts/x - s2of2.mp3")}
        << QStringList{QStringLiteral("Parts/x - s1of2.mp3")} << 0 << QString() << QString() << QString()
        << QStringList{QStringLiteral("Parts/x - s1of2.mp3")} << QString();
    // The other ten segments are in the folder, yet a choice of two files is taken as it is, only
    // sorted.
    QTest::newRow("two files chosen: no question")
        << twelve << QStringList{twelve[1], twelve[0]} << 0 << QString() << QString() << QString()
        << QStringList{twelve[0], twelve[1]} << QString();
    // As the folder's volume matches names: Windows ignores case, this folder on Linux does not.
    const QStringList mixed{QStringLiteral("Parts/Live - s001of002.mp3"), QStringLiteral("Parts/LIVE - s002of002.mp3")};
#ifdef Q_OS_WIN
    // Each file keeps its own spelling in the list; the question and the output name use that of
    // the chosen one.
    QTest::newRow("another case of the base")
        << mixed << QStringList{mixed[0]} << 0 << QString() << set << QStringLiteral("Add all 2 segments of \"Live\"?")
        << mixed << QStringLiteral("Parts/Live.mp3");
#else
    QTest::newRow("another case of the base")
        << mixed << QStringList{mixed[0]} << 0 << QString() << missing
        << QStringLiteral("1 of the 2 segments of \"Live\" is missing: s002.") << QStringList{mixed[0]} << QString();
#endif
}

void AddingFilesTest::oneSegmentBringsItsSet()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, chosen);
    QFETCH(int, answer);
    QFETCH(QString, output);
    QFETCH(QString, told);
    QFETCH(QString, text);
    QFETCH(QStringList, added);
    QFETCH(QString, joined);

    // What is on disk decides which segments count as missing, so just the row's `present` files
    // are written.
    for (const QString &name : present)
        writeFile(path(name), patternBytes(10));
    dialog()->setNextAnswer(path(QStringLiteral("first.mp3")));
    click("BUTjADD");
    auto *outputBox = child<QLineEdit>("Joutfile");
    outputBox->setText(output);
    // Both boxes have an answer in every row, so if the wrong one appears, the test goes on and
    // fails at the check of its name.
    QuestionBox::setStandingAnswer(QStringLiteral("SegmentSetQuestion"), answer);
    QuestionBox::setStandingAnswer(QStringLiteral("MissingSegments"), 0);

    dialog()->setNextAnswer(shown(chosen));
    click("BUTjADD");

    // No box at all becomes an empty name, which is what the rows without a question expect in
    // `told`.
    const std::optional<Question> asked = QuestionBox::lastAnswered();
    QCOMPARE(asked ? asked->objectName : QString(), told);
    if (asked) {
        QCOMPARE(asked->text, text);
        if (told == QLatin1String("SegmentSetQuestion")) {
            QCOMPARE(asked->buttons, QStringList({QStringLiteral("Add All"), QStringLiteral("Only This One")}));
            QCOMPARE(asked->defaultButton, 0);
            // Escape must pick "Only This One", so dismissing the question never adds the whole
            // set.
            QCOMPARE(asked->escapeButton, 1);
        } else {
            QCOMPARE(asked->details, QStringLiteral("Only \"%1\" was added.").arg(QFileInfo(chosen[0]).fileName()));
        }
    }
    QCOMPARE(entries(), QStringList{shown(QStringLiteral("first.mp3"))} + shown(added));
    // An empty `joined` means the box keeps its text. One equal to `output` means the same, so
    // "mine.mp3" is compared as typed and not as a full path. Any other value is a name derived
    // from the set, expected as a full native path.
    QCOMPARE(outputBox->text(), joined.isEmpty() || joined == output ? output : shown(joined));
}

QTEST_MAIN(AddingFilesTest)
#include "tst_addingfiles.moc"
