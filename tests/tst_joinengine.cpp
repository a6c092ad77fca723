#include "files/fileio.h"
#include "join/joinfiles.h"
#include "testsupport.h"

#ifdef CORVANE_SYSTEM_SEAM
#include "systemseam.h"
Q_DECLARE_METATYPE(corvane::test::FaultySide)
#endif

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <filesystem>

using namespace corvane;
using namespace corvane::test;

namespace {

// An output that cannot be written is refused before the bar is set.
constexpr int kBarUntouched = -2;

} // namespace

class JoinEngineTest : public QObject {
    Q_OBJECT

private slots:
    // The global table: its rows multiply every test below, also those that never fetch the
    // method.
    void initTestCase_data();
    // Runs before each row of each test, after that test's _data slot has built its table, so a
    // _data slot cannot use m_dir for paths of the coming run.
    void init();

    void concatenatesInListOrder_data();
    void concatenatesInListOrder();
#ifdef Q_OS_WIN
    void joinsNativePaths();
#endif
    void emptyListJoinsNothing();
    void replacingAsksFirst_data();
    void replacingAsksFirst();
    void replacesLongerOutputExactly();
    void joinsFullTableAndRefusesOneMore();
    void failuresLeaveFilesAlone_data();
    void failuresLeaveFilesAlone();
    void refusesOutputThatIsAnInput_data();
    void refusesOutputThatIsAnInput();
    void inputReplacedMeanwhileIsNotRead_data();
    void inputReplacedMeanwhileIsNotRead();
#ifdef CORVANE_SYSTEM_SEAM
    void inputThatChangesWhileReadFails_data();
    void inputThatChangesWhileReadFails();
    void failedKernelCopyNamesItsFile_data();
    void failedKernelCopyNamesItsFile();
#endif
#ifdef Q_OS_WIN
    void windowsNamesRefusedOrExact_data();
    void windowsNamesRefusedOrExact();
    void longNamesWrittenTwice();
    void replacedFileKeepsHiddenAndSystem_data();
    void replacedFileKeepsHiddenAndSystem();
    void outputHeldByAnotherProgram_data();
    void outputHeldByAnotherProgram();
#endif

private:
    // Gives a path inside the current run's folder without checking that the file exists. An empty
    // name gives the folder itself, so tests that want an empty path must pass QString() and not
    // go through here.
    QString path(const QString &name) const
    {
        return m_dir->filePath(name);
    }

    // Owns the folder on disk: assigning a new one in init() deletes the previous folder with all
    // its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void JoinEngineTest::initTestCase_data()
{
    // Supplies the "method" column that QFETCH_GLOBAL(CopyMethod, method) reads.
    addCopyMethodRows();
}

void JoinEngineTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A failed check in init() makes Qt Test skip the test body, so no test writes to a folder
    // that was not created.
    QVERIFY(m_dir->isValid());
}

void JoinEngineTest::concatenatesInListOrder_data()
{
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<QList<int>>("order"); // indexes into sizes; a repeated index lists that file twice

    QTest::newRow("one file") << QList<qint64>{5000} << QList<int>{0};
    // Lengths on 1024 and 2048 and one byte either side of 1024, plus an empty file: 5121 bytes in
    // all. The reversed row puts the empty file last instead of first.
    QTest::newRow("chunk edges") << QList<qint64>{0, 1, 1023, 1024, 1025, 2048} << QList<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("chunk edges reversed")
        << QList<qint64>{0, 1, 1023, 1024, 1025, 2048} << QList<int>{5, 4, 3, 2, 1, 0};
    // Three entries from two files: 1500 + 700 + 1500 = 3700 bytes, so the first file has to be
    // read from its start again for the third entry.
    QTest::newRow("same file twice") << QList<qint64>{1500, 700} << QList<int>{0, 1, 0};
    // Joined in the order 2, 1, 0, which is 300001 + 3 + 700000 = 1000004 bytes, with a tiny file
    // between two large ones.
    QTest::newRow("beyond one block") << QList<qint64>{700000, 3, 300001} << QList<int>{2, 1, 0};
}

// Builds the expected bytes in memory from the same index list that fills the table, then compares
// them with the file on disk.
void JoinEngineTest::concatenatesInListOrder()
{
    QFETCH_GLOBAL(CopyMethod, method);
    QFETCH(QList<qint64>, sizes);
    QFETCH(QList<int>, order);

    QList<QByteArray> contents;
    for (int i = 0; i < sizes.size(); ++i) {
        contents.append(patternBytes(sizes[i], quint32(i + 1)));
        writeFile(path(QStringLiteral("in%1.mp3").arg(i)), contents.last());
    }
    JoinTable table;
    QByteArray expected;
    // Walks order, not sizes: for {0, 1, 0} slots 0 and 2 both name in0.mp3, and its contents are
    // added to expected twice.
    for (int slot = 0; slot < order.size(); ++slot) {
        table[slot] = path(QStringLiteral("in%1.mp3").arg(order[slot]));
        expected += contents[order[slot]];
    }

    RecordingProgress progress;
    const Outcome failure = JoinFiles(table, int(order.size()), path(QStringLiteral("out.mp3")), progress, method);

    // The message may be evaluated even when the check passes, so failure is dereferenced only if
    // it holds something.
    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), expected);
    // Compares the whole sequence of steps, so a missing, doubled or misplaced step fails as much
    // as a wrong last value.
    QCOMPARE(progress.steps, progressSteps(int(order.size())));
    for (int i = 0; i < sizes.size(); ++i)
        QCOMPARE(readFile(path(QStringLiteral("in%1.mp3").arg(i))), contents[i]);
}

#ifdef Q_OS_WIN
// Paths as Windows writes them: a drive letter, backslashes, and folders named in any case.
void JoinEngineTest::joinsNativePaths()
{
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Music")));
    writeFile(path(QStringLiteral("Music/One.mp3")), "one ");
    writeFile(path(QStringLiteral("Music/Two.mp3")), "two");
    // Native separators are needed here because the parts appended below start with a backslash,
    // and the path should not mix both kinds.
    const QString folder = QDir::toNativeSeparators(path(QStringLiteral("Music")));
    // Makes sure that the test exercises a drive letter; a temporary folder on a network share
    // would start with two backslashes instead.
    QVERIFY2(folder.at(1) == QLatin1Char(':'), qPrintable(folder));
    RecordingProgress progress;

    const Outcome failure =
        JoinNow({folder + QStringLiteral("\\One.mp3"), folder.toUpper() + QStringLiteral("\\two.MP3")},
                folder.toLower() + QStringLiteral("\\Both.mp3"), progress);

    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    // Read back through the folder's real spelling: the output was named through the lower-case
    // folder and the second input through an upper-case one, yet all must meet in the same Music
    // folder.
    QCOMPARE(readFile(path(QStringLiteral("Music/Both.mp3"))), QByteArray("one two"));
}
#endif

void JoinEngineTest::emptyListJoinsNothing()
{
    writeFile(path(QStringLiteral("out.mp3")), "an older, longer file");
    RecordingProgress progress;

    const Outcome failure = JoinNow({}, path(QStringLiteral("out.mp3")), progress);

    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::NothingToJoin);
    QCOMPARE(failure->description, QStringLiteral("The list is empty: add the files to join first."));
    QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), QByteArray("an older, longer file"));
    QCOMPARE(progress.steps, QStringList());
}

void JoinEngineTest::replacingAsksFirst_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QByteArray>("afterwards");
    QTest::addColumn<int>("failure"); // 0: none
    QTest::newRow("existing output, Cancel")
        << QStringLiteral("out.mp3") << false << true << QByteArray("old") << int(FailureCode::ReplaceDeclined);
    QTest::newRow("existing output, Replace") << QStringLiteral("out.mp3") << true << true << QByteArray("a b") << 0;
    QTest::newRow("new output") << QStringLiteral("new.mp3") << false << false << QByteArray("a b") << 0;
    // Refused as before, without a question that could only be answered in vain.
    QTest::newRow("output is an input") << QStringLiteral("b.mp3") << true << false << QByteArray(" b")
                                        << int(FailureCode::OutputIsInput);
}

void JoinEngineTest::replacingAsksFirst()
{
    QFETCH(QString, output);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(QByteArray, afterwards);
    QFETCH(int, failure);
    writeFile(path(QStringLiteral("a.mp3")), "a");
    writeFile(path(QStringLiteral("b.mp3")), " b");
    writeFile(path(QStringLiteral("out.mp3")), "old");
    AnsweringProgress progress(answer);

    const Outcome outcome =
        JoinNow({path(QStringLiteral("a.mp3")), path(QStringLiteral("b.mp3"))}, path(output), progress);

    QCOMPARE(outcome ? int(outcome->code) : 0, failure);
    QCOMPARE(progress.questions, asked ? 1 : 0);
    if (asked) {
        QCOMPARE(progress.asked, QStringList{path(output)});
        QCOMPARE(progress.askedOutputs, 1);
    }
    QCOMPARE(readFile(path(output)), afterwards);
    QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), output == QLatin1String("out.mp3") ? afterwards : "old");
    // Nothing else was left in the folder.
    QStringList expected{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("out.mp3")};
    if (output == QLatin1String("new.mp3"))
        expected.insert(2, output);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), expected);
}

// The old output has 10000 bytes and the new one 5, so any tail of the old file that survived
// would show in the comparison.
void JoinEngineTest::replacesLongerOutputExactly()
{
    QFETCH_GLOBAL(CopyMethod, method);
    writeFile(path(QStringLiteral("out.mp3")), patternBytes(10000, 9));
    writeFile(path(QStringLiteral("a.mp3")), "short");
    JoinTable table;
    table[0] = path(QStringLiteral("a.mp3"));
    NoProgress progress;

    QVERIFY(!JoinFiles(table, 1, path(QStringLiteral("out.mp3")), progress, method));

    QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), QByteArray("short"));
    // The exact listing also shows that no temporary file stays behind after a successful join.
    QCOMPARE(folderContents(m_dir->path()), QStringList({QStringLiteral("a.mp3"), QStringLiteral("out.mp3")}));
}

// Checks both sides of the table's limit: 201 entries fit, 202 are refused. The numbers are
// written out in the checks below, so a change of kJoinTableSlots needs them changed as well.
void JoinEngineTest::joinsFullTableAndRefusesOneMore()
{
    QStringList entries;
    QByteArray expected;
    for (int i = 0; i < kJoinTableSlots; ++i) {
        // Each file holds its own index, such as "<0>" or "<200>", with brackets so that
        // neighbouring numbers cannot run together and hide a swap or a gap.
        const QByteArray bytes = "<" + QByteArray::number(i) + ">";
        entries.append(path(QStringLiteral("in%1.mp3").arg(i)));
        writeFile(entries.last(), bytes);
        expected += bytes;
    }
    RecordingProgress progress;
    QVERIFY(!JoinNow(entries, path(QStringLiteral("all.mp3")), progress));
    QCOMPARE(readFile(path(QStringLiteral("all.mp3"))), expected);
    QCOMPARE(progress.steps.last(), QStringLiteral("value 201"));

    // Repeats the first file, which is allowed in a list, so the count is the only thing wrong
    // with the 202 entries.
    entries.append(entries.first());
    RecordingProgress refused;
    const Outcome failure = JoinNow(entries, path(QStringLiteral("more.mp3")), refused);
    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::TooManyEntries);
    QVERIFY2(failure->description.contains(QLatin1String("202")) && failure->description.contains(QLatin1String("201")),
             qPrintable(failure->description));
    // The count is checked before anything starts: no progress step is made and, as the next check
    // shows, no output file is created.
    QVERIFY(refused.steps.isEmpty());
    QVERIFY(!QFile::exists(path(QStringLiteral("more.mp3"))));
}

void JoinEngineTest::failuresLeaveFilesAlone_data()
{
    QTest::addColumn<QStringList>("entries"); // names in the test folder; "" is an empty entry
    QTest::addColumn<QString>("output");      // likewise
    QTest::addColumn<FailureCode>("code");
    QTest::addColumn<QString>("named");  // the file the message must name
    QTest::addColumn<QString>("reason"); // the system's words the message must carry
    QTest::addColumn<int>("reached");    // the bar's last value, or kBarUntouched

    const QString out = QStringLiteral("out.mp3");
    QTest::newRow("missing input") << QStringList{QStringLiteral("a.mp3"), QStringLiteral("gone.mp3")} << out
                                   << FailureCode::FileNotFound << QStringLiteral("gone.mp3") << missingReason() << 2;
    QTest::newRow("folder as input") << QStringList{QStringLiteral("folder")} << out << FailureCode::IsADirectory
                                     << QStringLiteral("folder") << folderReason() << 1;
    QTest::newRow("empty entry") << QStringList{QStringLiteral("a.mp3"), QString()} << out << FailureCode::CannotOpen
                                 << QString() << QStringLiteral("no file name") << 2;
    QTest::newRow("folder as output") << QStringList{QStringLiteral("a.mp3")} << QStringLiteral("folder")
                                      << FailureCode::IsADirectory << QStringLiteral("folder") << folderReason()
                                      << kBarUntouched;
    QTest::newRow("output in missing folder")
        << QStringList{QStringLiteral("a.mp3")} << QStringLiteral("nowhere/out.mp3") << FailureCode::FileNotFound
        << QStringLiteral("nowhere") << missingReason(Missing::Folder) << kBarUntouched;
    QTest::newRow("empty output") << QStringList{QStringLiteral("a.mp3")} << QString() << FailureCode::CannotOpen
                                  << QString() << QStringLiteral("no file name") << kBarUntouched;
#ifdef Q_OS_WIN
    // A reason only the system can give, in the system's own words.
    QTest::newRow("name Windows refuses")
        << QStringList{QStringLiteral("a.mp3")} << QStringLiteral("out<1>.mp3") << FailureCode::CannotOpen
        << QStringLiteral("out<1>.mp3") << qt_error_string(ERROR_INVALID_NAME) << kBarUntouched;
#endif
}

// Takes a snapshot of the folder before the join and requires the same names and bytes after it: a
// failed join leaves the old output, the input and the listing as they were.
void JoinEngineTest::failuresLeaveFilesAlone()
{
    QFETCH_GLOBAL(CopyMethod, method);
    QFETCH(QStringList, entries);
    QFETCH(QString, output);
    QFETCH(FailureCode, code);
    QFETCH(QString, named);
    QFETCH(QString, reason);
    QFETCH(int, reached);

    const QByteArray oldOutput = "the output as it was before";
    writeFile(path(QStringLiteral("a.mp3")), patternBytes(3000));
    writeFile(path(QStringLiteral("out.mp3")), oldOutput);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    // Taken after all the setup, including the folder named "folder", so any difference later is
    // the join's doing.
    const QStringList before = folderContents(m_dir->path());

    // An empty entry stays an empty string in the table, since path() would turn it into the
    // folder's own path and test a different failure.
    JoinTable table;
    for (int i = 0; i < entries.size(); ++i)
        table[i] = entries[i].isEmpty() ? QString() : path(entries[i]);
    RecordingProgress progress;
    const Outcome failure =
        JoinFiles(table, int(entries.size()), output.isEmpty() ? QString() : path(output), progress, method);

    QVERIFY(failure);
    QCOMPARE(failure->code, code);
    QVERIFY2(failure->description.contains(named), qPrintable(failure->description));
    // Compared without regard to case, because the system's words may be capitalised differently
    // from the text in the row.
    QVERIFY2(failure->description.contains(reason, Qt::CaseInsensitive), qPrintable(failure->description));
    // For kBarUntouched no step at all is expected; otherwise the steps for that many entries up
    // to the value reached. The "missing input" row, for example, expects progressSteps(2, 2).
    QCOMPARE(progress.steps, reached == kBarUntouched ? QStringList() : progressSteps(int(entries.size()), reached));
    QCOMPARE(folderContents(m_dir->path()), before);
    QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), oldOutput);
    QCOMPARE(readFile(path(QStringLiteral("a.mp3"))), patternBytes(3000));
}

// Different ways to name one file as the output. The words "relative" and "native" are not file
// names but markers: their real paths depend on the run's folder and are worked out in the test.
void JoinEngineTest::refusesOutputThatIsAnInput_data()
{
    QTest::addColumn<QString>("spelling"); // how the output names b.mp3

    QTest::newRow("same path") << QStringLiteral("b.mp3");
    QTest::newRow("dot slash") << QStringLiteral("./b.mp3");
    QTest::newRow("through a folder") << QStringLiteral("sub/../b.mp3");
    QTest::newRow("relative") << QStringLiteral("relative");
#ifdef Q_OS_UNIX
    QTest::newRow("symbolic link") << QStringLiteral("link.mp3");
#endif
    QTest::newRow("hard link") << QStringLiteral("hard.mp3");
#ifdef Q_OS_WIN
    QTest::newRow("backslashes") << QStringLiteral("sub\\..\\b.mp3");
    QTest::newRow("other case") << QStringLiteral("B.MP3");
    QTest::newRow("drive and backslashes") << QStringLiteral("native");
#endif
}

void JoinEngineTest::refusesOutputThatIsAnInput()
{
    QFETCH_GLOBAL(CopyMethod, method);
    QFETCH(QString, spelling);

    const QByteArray b = patternBytes(5000, 2);
    writeFile(path(QStringLiteral("a.mp3")), "a");
    writeFile(path(QStringLiteral("b.mp3")), b);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
#ifdef Q_OS_UNIX
    QVERIFY(QFile::link(path(QStringLiteral("b.mp3")), path(QStringLiteral("link.mp3"))));
    QVERIFY(::link(QFile::encodeName(path(QStringLiteral("b.mp3"))).constData(),
                   QFile::encodeName(path(QStringLiteral("hard.mp3"))).constData()) == 0);
#endif
#ifdef Q_OS_WIN
    // Only the file index tells a hard link apart from another file with the same bytes.
    const auto native = [this](const char *name) {
        return QDir::toNativeSeparators(path(QLatin1String(name))).toStdWString();
    };
    QVERIFY(CreateHardLinkW(native("hard.mp3").c_str(), native("b.mp3").c_str(), nullptr));
#endif
    QString output = m_dir->path() + QLatin1Char('/') + spelling;
    if (spelling == QLatin1String("relative"))
        output = QDir::current().relativeFilePath(path(QStringLiteral("b.mp3")));
    else if (spelling == QLatin1String("native"))
        output = QDir::toNativeSeparators(path(QStringLiteral("b.mp3")));

    JoinTable table;
    table[0] = path(QStringLiteral("a.mp3"));
    table[1] = path(QStringLiteral("b.mp3"));
    RecordingProgress progress;
    const Outcome failure = JoinFiles(table, 2, output, progress, method);

    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::OutputIsInput);
    QVERIFY2(failure->description.contains(QLatin1String("entry 2")), qPrintable(failure->description));
    QVERIFY(progress.steps.isEmpty());
    QCOMPARE(readFile(path(QStringLiteral("b.mp3"))), b);
}

void JoinEngineTest::inputReplacedMeanwhileIsNotRead_data()
{
    QTest::addColumn<QString>("swap"); // what becomes of b.mp3's name once a.mp3 is copied
    QTest::addColumn<bool>("replaced");

    QTest::newRow("another file renamed over it") << QStringLiteral("rename") << true;
#ifdef Q_OS_UNIX
    QTest::newRow("a link to another file renamed over it") << QStringLiteral("link") << true;
#endif
    QTest::newRow("no file at the start, one meanwhile") << QStringLiteral("appear") << true;
    QTest::newRow("the same file rewritten") << QStringLiteral("rewrite") << false;
}

// Another user swaps an input for a file of theirs, or for a link to one only the joining user may read, once the
// check is made: the join reads the files that were checked, or none.
void JoinEngineTest::inputReplacedMeanwhileIsNotRead()
{
    QFETCH_GLOBAL(CopyMethod, method);
    QFETCH(QString, swap);
    QFETCH(bool, replaced);

    const QString b = path(QStringLiteral("b.mp3"));
    const QString out = path(QStringLiteral("out.mp3"));
    const QByteArray other = "another user's secret";
    writeFile(path(QStringLiteral("a.mp3")), patternBytes(300000, 1));
    if (swap != QLatin1String("appear"))
        writeFile(b, patternBytes(3000, 2));
    writeFile(out, "the output as it was before");
    const auto renameOver = [](const QString &from, const QString &to) {
        std::error_code error;
        std::filesystem::rename(from.toStdU16String(), to.toStdU16String(), error);
        QVERIFY2(!error, error.message().c_str());
    };
    QStringList after;
    bool otherRead = false;
    ActingProgress progress(2, [&] {
        if (swap == QLatin1String("rewrite")) {
            writeFile(b, other);
        } else if (swap == QLatin1String("link")) {
            writeFile(path(QStringLiteral("secret")), other);
            QVERIFY(QFile::link(path(QStringLiteral("secret")), path(QStringLiteral("link"))));
            renameOver(path(QStringLiteral("link")), b);
        } else {
            writeFile(path(QStringLiteral("new")), other);
            renameOver(path(QStringLiteral("new")), b);
        }
        // Less the output's temporary file, where it has a name.
        after = folderContents(m_dir->path()).filter(QRegularExpression(QStringLiteral("^(?!\\.cv-)")));
#ifdef CORVANE_SYSTEM_SEAM
        beforeNextRead([&] { otherRead = true; });
#endif
    });

    const Outcome failure = JoinNow({path(QStringLiteral("a.mp3")), b}, out, progress, method);
#ifdef CORVANE_SYSTEM_SEAM
    beforeNextRead(nullptr);
#endif

    if (!replaced) {
        QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
        QCOMPARE(readFile(out), patternBytes(300000, 1) + other);
        return;
    }
    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::InputChanged);
    QCOMPARE(failure->description,
             QStringLiteral("Cannot read %1: the input was replaced while the action ran").arg(displayPath(b)));
    QVERIFY(!otherRead);
    QCOMPARE(folderContents(m_dir->path()), after);
    QCOMPARE(readFile(out), QByteArray("the output as it was before"));
}

#ifdef CORVANE_SYSTEM_SEAM
void JoinEngineTest::inputThatChangesWhileReadFails_data()
{
    QTest::addColumn<qint64>("newLength"); // what b.mp3 holds once its copy has begun
    QTest::addColumn<QString>("reason");

    QTest::newRow("shrinks") << qint64(1000) << QStringLiteral("it ended before the 300000 bytes");
    QTest::newRow("emptied") << qint64(0) << QStringLiteral("it ended before the 300000 bytes");
    QTest::newRow("grows") << qint64(300100) << QStringLiteral("it holds more than the 300000 bytes");
}

// The changed file is the second entry, which is the 2 given to ActingProgress. Its action only
// arms the read hook, and the hook's own action then rewrites the file. Both lambdas refer to
// locals of this function, so they must not run after it returns.
void JoinEngineTest::inputThatChangesWhileReadFails()
{
    QFETCH_GLOBAL(CopyMethod, method);
    QFETCH(qint64, newLength);
    QFETCH(QString, reason);

    const QString b = path(QStringLiteral("b.mp3"));
    writeFile(path(QStringLiteral("a.mp3")), patternBytes(3000, 1));
    writeFile(b, patternBytes(300000, 2));
    writeFile(path(QStringLiteral("out.mp3")), "the output as it was before");
    const QStringList before = folderContents(m_dir->path());
    // Once b.mp3 is open, with the length it had then, and before its first byte is read.
    ActingProgress progress(2, [&] { beforeNextRead([&] { writeFile(b, patternBytes(newLength, 3)); }); });

    const Outcome failure =
        JoinNow({path(QStringLiteral("a.mp3")), b}, path(QStringLiteral("out.mp3")), progress, method);

    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::InputChanged);
    // The message must name the file that changed, not the output or the first input.
    QVERIFY2(failure->description.contains(displayPath(b) + QStringLiteral(": the input changed while it was read")),
             qPrintable(failure->description));
    QVERIFY2(failure->description.contains(reason), qPrintable(failure->description));
    // The failure comes in the middle of the join, so this also shows that a half-written result
    // is not left in the folder.
    QCOMPARE(folderContents(m_dir->path()), before);
    QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), QByteArray("the output as it was before"));
}

// Says which side of the kernel's copy is at fault and what the join must then report. The
// messages hold {input} and {output} because the run's folder does not exist yet when the rows are
// built.
void JoinEngineTest::failedKernelCopyNamesItsFile_data()
{
    QTest::addColumn<FaultySide>("side");
    QTest::addColumn<FailureCode>("code"); // or Unexpected for a join that comes out right
    QTest::addColumn<QString>("message");

    QTest::newRow("neither side: the plain copy finishes")
        << FaultySide::Neither << FailureCode::Unexpected << QString();
    QTest::newRow("input") << FaultySide::Input << FailureCode::ReadFailed
                           << QStringLiteral("Cannot read \"{input}\": Input/output error");
    QTest::newRow("output") << FaultySide::Output << FailureCode::WriteFailed
                            << QStringLiteral("Cannot write \"{output}\": Input/output error");
}

void JoinEngineTest::failedKernelCopyNamesItsFile()
{
    QFETCH_GLOBAL(CopyMethod, method);
    QFETCH(FaultySide, side);
    QFETCH(FailureCode, code);
    QFETCH(QString, message);
    if (method != CopyMethod::Kernel || forcedFallback() == Fallback::PlainCopy)
        QSKIP("Only the kernel's copy fails here");

    const QString a = path(QStringLiteral("a.mp3"));
    const QString out = path(QStringLiteral("out.mp3"));
    writeFile(a, patternBytes(300000, 1));
    writeFile(out, "the output as it was before");
    failKernelCopies(side);
    NoProgress progress;

    const Outcome failure = JoinNow({a}, out, progress, method);
    failKernelCopies(FaultySide::None);

    if (code == FailureCode::Unexpected) {
        QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
        QCOMPARE(readFile(out), patternBytes(300000, 1));
        return;
    }
    QVERIFY(failure);
    QCOMPARE(failure->code, code);
    message.replace(QStringLiteral("{input}"), a).replace(QStringLiteral("{output}"), out);
    QCOMPARE(failure->description, message);
    QCOMPARE(readFile(out), QByteArray("the output as it was before"));
    QCOMPARE(folderContents(m_dir->path()), QStringList({QStringLiteral("a.mp3"), QStringLiteral("out.mp3")}));
}
#endif

#ifdef Q_OS_WIN
void JoinEngineTest::windowsNamesRefusedOrExact_data()
{
    QTest::addColumn<QStringList>("inputs"); // names in the test folder; "\\?\\" before one spells it verbatim
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("code");        // the FailureCode, or 0 for done
    QTest::addColumn<QString>("reason");  // words the message must hold
    QTest::addColumn<QString>("written"); // the one name that changes, with the inputs' bytes

    const QString v = QStringLiteral("\\\\?\\");
    const QString dropped = QStringLiteral("drops the space or dot at the end");
    const QString device = QStringLiteral("for a device");
    const int cannotOpen = int(FailureCode::CannotOpen);
    const int notRegular = int(FailureCode::NotARegularFile);
    const QStringList a{QStringLiteral("a.mp3")};

    // Windows would take "x.mp3 " for "x.mp3" on the way: refused, unless spelled verbatim, where it is one file.
    QTest::newRow("trailing space, input and output")
        << QStringList{QStringLiteral("x.mp3 ")} << QStringLiteral("x.mp3 ") << cannotOpen << dropped << QString();
    QTest::newRow("trailing dot output") << a << QStringLiteral("out.mp3.") << cannotOpen << dropped << QString();
    QTest::newRow("trailing dot in a folder")
        << a << QStringLiteral("sub./out.mp3") << cannotOpen << dropped << QString();
    QTest::newRow("trailing space, verbatim, is the input")
        << QStringList{v + QStringLiteral("x.mp3 ")} << v + QStringLiteral("x.mp3 ") << int(FailureCode::OutputIsInput)
        << QStringLiteral("entry 1") << QString();
    QTest::newRow("verbatim output") << a << v + QStringLiteral("out.mp3") << 0 << QString()
                                     << QStringLiteral("out.mp3");
    QTest::newRow("verbatim trailing space written exactly")
        << a << v + QStringLiteral("new.mp3 ") << 0 << QString() << QStringLiteral("new.mp3 ");
    // An output that is a shortcut is a file like any other: the join replaces it, and the file it points to stays as
    // it was. (Shortcuts as inputs are read as their targets: tst_hostilepaths.)
    QTest::newRow("shortcut to an input as output")
        << QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3")} << QStringLiteral("b-shortcut.mp3.lnk") << 0
        << QString() << QStringLiteral("b-shortcut.mp3.lnk");
    QTest::newRow("device name as output") << a << QStringLiteral("aux.mp3") << notRegular << device << QString();
    QTest::newRow("device name with spaces") << a << QStringLiteral("COM1 .mp3") << notRegular << device << QString();
    // Only the last name of a path goes through Windows' own device rules: a folder's is this program's to refuse.
    QTest::newRow("device name with spaces as a folder")
        << a << QStringLiteral("LPT1 .d/out.mp3") << notRegular << device << QString();
    QTest::newRow("console as input") << QStringList{QStringLiteral("CONIN$")} << QStringLiteral("out.mp3")
                                      << notRegular << device << QString();
    // What Windows itself resolves into the device namespace, beyond the names above.
    QTest::newRow("device name with a colon") << a << QStringLiteral("NUL:") << notRegular << device << QString();
    QTest::newRow("device name with a colon as input")
        << QStringList{QStringLiteral("COM1:")} << QStringLiteral("out.mp3") << notRegular << device << QString();
    QTest::newRow("read-only output") << a << QStringLiteral("read-only.mp3") << cannotOpen
                                      << qt_error_string(ERROR_ACCESS_DENIED) << QString();
    QTest::newRow("missing folder named")
        << a << QStringLiteral("gone/deeper/out.mp3") << int(FailureCode::FileNotFound)
        << QStringLiteral("no folder \"") << QString();
    // A drive that is not there, as a stick pulled out: the walk up to the missing folder ends at its root.
    QTest::newRow("folder on a missing drive")
        << a << QStringLiteral("%1:/Music/Live/out.mp3").arg(missingDrive()) << int(FailureCode::FileNotFound)
        << QStringLiteral("there is no drive %1: (").arg(missingDrive()) << QString();
    QTest::newRow("folder that is a file") << a << QStringLiteral("a.mp3/out.mp3") << int(FailureCode::FileNotFound)
                                           << QStringLiteral("\\a.mp3\" (") << QString();
}

void JoinEngineTest::windowsNamesRefusedOrExact()
{
    QFETCH(QStringList, inputs);
    QFETCH(QString, output);
    QFETCH(int, code);
    QFETCH(QString, reason);
    QFETCH(QString, written);

    writeFile(path(QStringLiteral("a.mp3")), "AAAA");
    writeFile(path(QStringLiteral("b.mp3")), "BBBB");
    writeExactly(path(QStringLiteral("x.mp3 ")), "old x");
    writeFile(path(QStringLiteral("read-only.mp3")), "kept");
    QVERIFY(SetFileAttributesW(verbatim(path(QStringLiteral("read-only.mp3"))).toStdWString().c_str(),
                               FILE_ATTRIBUTE_READONLY));
    makeShortcut(path(QStringLiteral("b-shortcut.mp3.lnk")), path(QStringLiteral("b.mp3")));
    QMap<QString, QByteArray> expected = exactContents(m_dir->path());
    QVERIFY(expected.contains(QStringLiteral("x.mp3 ")));

    const auto spelled = [this](const QString &name) {
        if (name.size() > 1 && name.at(1) == u':')
            return name; // on a drive of its own
        return name.startsWith(QLatin1String("\\\\?\\")) ? verbatim(path(name.mid(4))) : path(name);
    };
    QStringList entries;
    QByteArray joined;
    for (const QString &input : std::as_const(inputs)) {
        entries.append(spelled(input));
        joined += expected.value(input.startsWith(QLatin1String("\\\\?\\")) ? input.mid(4) : input);
    }
    RecordingProgress progress;
    const Outcome failure = JoinNow(entries, spelled(output), progress);

    if (code == 0) {
        QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
        expected[written] = joined;
    } else {
        QVERIFY(failure);
        QVERIFY2(failure->number() == code, qPrintable(failure->description));
        QVERIFY2(failure->description.contains(reason), qPrintable(failure->description));
    }
    SetFileAttributesW(verbatim(path(QStringLiteral("read-only.mp3"))).toStdWString().c_str(), FILE_ATTRIBUTE_NORMAL);
    QCOMPARE(exactContents(m_dir->path()), expected);
}

// The longest names leave no room for a temporary name that adds to them: it is short, and the output is written,
// then replaced.
void JoinEngineTest::longNamesWrittenTwice()
{
    // 246 + 4 = 250 characters, where a name may have at most 255: a temporary name made by adding
    // more than 5 characters to this one could not be created.
    const QString name = QString(246, u'n') + QStringLiteral(".mp3");
    writeFile(path(QStringLiteral("a.mp3")), "AAAA");
    writeFile(path(QStringLiteral("b.mp3")), "BB");
    RecordingProgress progress;

    // The first round creates the file with AAAA, the second replaces it with BB followed by AAAA,
    // so both ways of putting the output in place meet the long name.
    for (const QStringList &inputs : {QStringList{path(QStringLiteral("a.mp3"))},
                                      QStringList{path(QStringLiteral("b.mp3")), path(QStringLiteral("a.mp3"))}}) {
        const Outcome failure = JoinNow(inputs, path(name), progress);
        QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    }
    const QMap<QString, QByteArray> contents = exactContents(m_dir->path());
    // The map sorts its keys, so the list can be compared in a fixed order. A temporary file left
    // over from either round would be an extra key.
    QCOMPARE(contents.keys(), (QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), name}));
    QCOMPARE(contents.value(name), QByteArray("BBAAAA"));
}

void JoinEngineTest::replacedFileKeepsHiddenAndSystem_data()
{
    QTest::addColumn<int>("attributes"); // of the file that is replaced

    QTest::newRow("hidden") << int(FILE_ATTRIBUTE_HIDDEN);
    QTest::newRow("system") << int(FILE_ATTRIBUTE_SYSTEM);
    QTest::newRow("hidden and system") << int(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

// As on Linux, where a replaced file keeps its permissions: what the user set in its properties stays set.
void JoinEngineTest::replacedFileKeepsHiddenAndSystem()
{
    QFETCH(int, attributes);

    writeFile(path(QStringLiteral("a.mp3")), "AAAA");
    writeFile(path(QStringLiteral("out.mp3")), "old");
    const std::wstring out = verbatim(path(QStringLiteral("out.mp3"))).toStdWString();
    // Sets the attributes as a whole, so the old file has just those of the row when the join
    // replaces it.
    QVERIFY(SetFileAttributesW(out.c_str(), DWORD(attributes)));
    RecordingProgress progress;

    const Outcome failure = JoinNow({path(QStringLiteral("a.mp3"))}, path(QStringLiteral("out.mp3")), progress);

    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    // Only the two bits in question are compared, since the system may set others, such as the
    // archive bit, on a newly written file.
    QCOMPARE(int(GetFileAttributesW(out.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)), attributes);
    SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_NORMAL);
    QCOMPARE(exactContents(m_dir->path()),
             (QMap<QString, QByteArray>{{QStringLiteral("a.mp3"), "AAAA"}, {QStringLiteral("out.mp3"), "AAAA"}}));
}

// The writer's own waiting time has to lie between these two values, so a change to it may need
// new rows. The time counts from when the helper takes the file, so a little of it has passed
// before the join starts.
void JoinEngineTest::outputHeldByAnotherProgram_data()
{
    QTest::addColumn<int>("heldFor"); // ms
    QTest::addColumn<bool>("written");

    QTest::newRow("for a moment, then let go") << 400 << true;
    QTest::newRow("for longer than the writer waits") << 3500 << false;
}

// An indexer or a virus scanner holds a file for a moment: the writer waits for it, a little, then gives up with the
// system's reason and leaves nothing of its own behind.
void JoinEngineTest::outputHeldByAnotherProgram()
{
    QFETCH(int, heldFor);
    QFETCH(bool, written);

    writeFile(path(QStringLiteral("a.mp3")), "AAAA");
    writeFile(path(QStringLiteral("out.mp3")), "old");
    QProcess holder;
    holder.start(helper(), {QStringLiteral("hold"), QDir::toNativeSeparators(path(QStringLiteral("out.mp3"))),
                            QString::number(heldFor)});
    // The helper reports "held" once it has the file. Joining before that could finish before the
    // file is taken, and the test would then prove nothing.
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readAll().trimmed(), QByteArray("held"));
    RecordingProgress progress;

    const Outcome failure = JoinNow({path(QStringLiteral("a.mp3"))}, path(QStringLiteral("out.mp3")), progress);

    if (written) {
        QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    } else {
        QVERIFY(failure);
        // Which of the two errors Windows gives depends on the call that meets the held file, so
        // either is accepted.
        QVERIFY2(failure->description.contains(qt_error_string(ERROR_SHARING_VIOLATION)) ||
                     failure->description.contains(qt_error_string(ERROR_ACCESS_DENIED)),
                 qPrintable(failure->description));
    }
    // The file must be free again before it is read: exactContents() would list a file it cannot
    // open with empty bytes, and the comparison would fail for the wrong reason.
    QVERIFY(holder.waitForFinished(20000));
    QCOMPARE(exactContents(m_dir->path()),
             (QMap<QString, QByteArray>{{QStringLiteral("a.mp3"), "AAAA"},
                                        {QStringLiteral("out.mp3"), written ? "AAAA" : "old"}}));
}
#endif

// Creates a QCoreApplication without a GUI, which helper() and QProcess rely on. The .moc file has
// to be included because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(JoinEngineTest)
#include "tst_joinengine.moc"
