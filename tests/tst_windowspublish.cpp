// How the writer publishes outputs on Windows: a new output takes only a free name, the temporary file stays out of
// sight and is never left unnamed.
#include "files/fileio.h"
#include "files/outputfile.h"
#include "join/joinfiles.h"
#include "split/splitfile.h"
#include "testsupport.h"
#include "windowsfiles.h"
#include "windowsseam.h"

#include <QTemporaryDir>

using namespace corvane;
using namespace corvane::test;

class WindowsPublishTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newOutputNeverReplaces_data();
    void newOutputNeverReplaces();
    void outputGoneBeforeItsReplacementIsNew();
    void newSegmentNeverReplaces();
    void temporaryFileHidden_data();
    void temporaryFileHidden();
    void failedPublishLeavesNothingUnnamed_data();
    void failedPublishLeavesNothingUnnamed();
    void newFileKnownByItsNameInAnyCase_data();
    void newFileKnownByItsNameInAnyCase();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void WindowsPublishTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void WindowsPublishTest::cleanup()
{
    for (const Call call : {Call::Rename, Call::Remove})
        failCalls(call, ERROR_SUCCESS);
}

void WindowsPublishTest::newOutputNeverReplaces_data()
{
    QTest::addColumn<QByteArray>("before");    // out.mp3 when the join starts, or "" for none
    QTest::addColumn<QByteArray>("meanwhile"); // what another program leaves at out.mp3 during it, or "" for none
    QTest::addColumn<QByteArray>("after");     // out.mp3 afterwards
    QTest::addColumn<bool>("joined");

    // Another program's file, written while the join ran, is kept, and the join fails naming its output.
    QTest::newRow("a file appears at the new output's name")
        << QByteArray() << QByteArray("theirs") << QByteArray("theirs") << false;
    QTest::newRow("the old output is gone meanwhile")
        << QByteArray("old") << QByteArray() << QByteArray("AAAA") << true;
    QTest::newRow("the old output is replaced meanwhile")
        << QByteArray("old") << QByteArray("newer") << QByteArray("AAAA") << true;
}

void WindowsPublishTest::newOutputNeverReplaces()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, meanwhile);
    QFETCH(QByteArray, after);
    QFETCH(bool, joined);

    const QString out = path(QStringLiteral("out.mp3"));
    writeFile(path(QStringLiteral("a.mp3")), "AAAA");
    if (!before.isEmpty())
        writeFile(out, before);
    ActingProgress progress(1, [&] {
        QFile::remove(out);
        if (!meanwhile.isEmpty())
            writeFile(out, meanwhile);
    });

    const Outcome failure = JoinNow({path(QStringLiteral("a.mp3"))}, out, progress);

    if (joined) {
        QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    } else {
        QVERIFY(failure);
        QCOMPARE(failure->code, FailureCode::SaveFailed);
        QVERIFY2(failure->description.startsWith(QStringLiteral("Cannot save ") + displayPath(out)),
                 qPrintable(failure->description));
    }
    QCOMPARE(readFile(out), after);
    QCOMPARE(folderContents(m_dir->path()), QStringList({QStringLiteral("a.mp3"), QStringLiteral("out.mp3")}));
}

// An output that is gone by the time its replacement is created is a new one from there on: a file that another
// program writes at its name before the rename is kept.
void WindowsPublishTest::outputGoneBeforeItsReplacementIsNew()
{
    const QString out = path(QStringLiteral("out.mp3"));
    writeFile(out, "old");
    OutputResolver resolver;
    const Expected<ResolvedOutput> target = resolver.resolve(out);
    QVERIFY(target && target.value().exists);
    QVERIFY(QFile::remove(out));

    OutputFile output;
    const Outcome opened = output.open(target.value());
    QVERIFY2(!opened, opened ? qPrintable(opened->description) : "");
    QCOMPARE(output.device().write("AAAA"), qint64(4));
    writeFile(out, "theirs");
    const Outcome failure = output.commit();

    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::SaveFailed);
    QCOMPARE(readFile(out), QByteArray("theirs"));
    QCOMPARE(folderContents(m_dir->path()), QStringList({QStringLiteral("out.mp3")}));
}

// Segments are named in order: those before the one whose name was taken meanwhile are complete, none after it.
void WindowsPublishTest::newSegmentNeverReplaces()
{
    writeFile(path(QStringLiteral("in.mp3")), patternBytes(3000));
    const QString second = path(QStringLiteral("x - s002of003.mp3"));
    ActingProgress progress(3, [&] { writeFile(second, "theirs"); });

    const Outcome failure = SplitNow(path(QStringLiteral("x")), path(QStringLiteral("in.mp3")), 3, progress);

    QVERIFY(failure);
    QVERIFY2(failure->description.contains(displayPath(second)), qPrintable(failure->description));
    QCOMPARE(readFile(second), QByteArray("theirs"));
    QCOMPARE(readFile(path(QStringLiteral("x - s001of003.mp3"))), patternBytes(3000).left(1024));
    QCOMPARE(folderContents(m_dir->path()), QStringList({QStringLiteral("in.mp3"), QStringLiteral("x - s001of003.mp3"),
                                                         QStringLiteral("x - s002of003.mp3")}));
}

void WindowsPublishTest::temporaryFileHidden_data()
{
    QTest::addColumn<DWORD>("oldAttributes"); // of out.mp3, or INVALID_FILE_ATTRIBUTES for none

    QTest::newRow("new output") << DWORD(INVALID_FILE_ATTRIBUTES);
    QTest::newRow("replaced output") << DWORD(FILE_ATTRIBUTE_NORMAL);
    QTest::newRow("replaced hidden output") << DWORD(FILE_ATTRIBUTE_HIDDEN);
}

// A leading dot hides nothing on Windows: the file being written is hidden until it takes the output's name, and
// the output is then as visible as the file it replaces.
void WindowsPublishTest::temporaryFileHidden()
{
    QFETCH(DWORD, oldAttributes);

    const QString out = path(QStringLiteral("out.mp3"));
    writeFile(path(QStringLiteral("a.mp3")), "AAAA");
    if (oldAttributes != INVALID_FILE_ATTRIBUTES) {
        writeFile(out, "old");
        QVERIFY(setAttributes(out, oldAttributes));
    }
    QStringList temporary;
    DWORD whileWritten = 0;
    ActingProgress progress(1, [&] {
        temporary = QDir(m_dir->path()).entryList({QStringLiteral(".cv-*")}, QDir::Files | QDir::Hidden);
        if (temporary.size() == 1)
            whileWritten = attributesOf(path(temporary.first()));
    });

    const Outcome failure = JoinNow({path(QStringLiteral("a.mp3"))}, out, progress);

    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    QCOMPARE(temporary.size(), 1);
    QVERIFY2(whileWritten & FILE_ATTRIBUTE_HIDDEN, qPrintable(QString::number(whileWritten, 16)));
    const DWORD wasHidden = oldAttributes == INVALID_FILE_ATTRIBUTES ? 0 : oldAttributes & FILE_ATTRIBUTE_HIDDEN;
    QCOMPARE(attributesOf(out) & FILE_ATTRIBUTE_HIDDEN, wasHidden);
    QVERIFY(attributesOf(out) & FILE_ATTRIBUTE_ARCHIVE); // new content, for backups to take
    setAttributes(out, FILE_ATTRIBUTE_NORMAL);
    QCOMPARE(folderContents(m_dir->path()), QStringList({QStringLiteral("a.mp3"), QStringLiteral("out.mp3")}));
}

void WindowsPublishTest::failedPublishLeavesNothingUnnamed_data()
{
    QTest::addColumn<bool>("exists");    // whether out.mp3 is there when the join starts
    QTest::addColumn<DWORD>("renaming"); // what the rename gives; ERROR_SUCCESS for the system's own answer
    QTest::addColumn<DWORD>("removing"); // what the removal of the temporary file gives, likewise
    QTest::addColumn<QString>("reason");

    QTest::newRow("rename refused, temporary file removed")
        << true << DWORD(ERROR_WRITE_PROTECT) << DWORD(ERROR_SUCCESS) << qt_error_string(ERROR_WRITE_PROTECT);
    QTest::newRow("rename refused, temporary file kept")
        << true << DWORD(ERROR_WRITE_PROTECT) << DWORD(ERROR_WRITE_PROTECT) << qt_error_string(ERROR_WRITE_PROTECT);
    QTest::newRow("name taken meanwhile, temporary file kept")
        << false << DWORD(ERROR_SUCCESS) << DWORD(ERROR_ACCESS_DENIED) << qt_error_string(ERROR_ALREADY_EXISTS);
}

// Whatever stops an output on its way to its name, the old file stays, and the temporary file is removed or, where
// the system will not remove it, named in the message for the user to remove.
void WindowsPublishTest::failedPublishLeavesNothingUnnamed()
{
    QFETCH(bool, exists);
    QFETCH(DWORD, renaming);
    QFETCH(DWORD, removing);
    QFETCH(QString, reason);

    const QString out = path(QStringLiteral("out.mp3"));
    writeFile(path(QStringLiteral("a.mp3")), "AAAA");
    if (exists)
        writeFile(out, "old");
    ActingProgress progress(1, [&] {
        if (!exists)
            writeFile(out, "theirs");
        failCalls(Call::Rename, renaming);
        failCalls(Call::Remove, removing);
    });

    const Outcome failure = JoinNow({path(QStringLiteral("a.mp3"))}, out, progress);

    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::SaveFailed);
    QVERIFY2(failure->description.startsWith(QStringLiteral("Cannot save %1: %2").arg(displayPath(out), reason)),
             qPrintable(failure->description));
    QCOMPARE(readFile(out), exists ? QByteArray("old") : QByteArray("theirs"));
    const QStringList left = QDir(m_dir->path()).entryList({QStringLiteral(".cv-*")}, QDir::Files | QDir::Hidden);
    if (removing == ERROR_SUCCESS) {
        QVERIFY(left.isEmpty());
        QVERIFY2(!failure->description.contains(QLatin1String("temporary")), qPrintable(failure->description));
    } else {
        QCOMPARE(left.size(), 1);
        const QString named = QStringLiteral("; its temporary file %1 is left, as it cannot be removed: %2")
                                  .arg(displayPath(path(left.first())), qt_error_string(removing));
        QVERIFY2(failure->description.endsWith(named), qPrintable(failure->description));
        setAttributes(path(left.first()), FILE_ATTRIBUTE_NORMAL);
        QVERIFY(QFile::remove(path(left.first())));
    }
}

void WindowsPublishTest::newFileKnownByItsNameInAnyCase_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");

    QTest::newRow("other case") << QStringLiteral("New.mp3") << QStringLiteral("nEW.MP3") << true;
    QTest::newRow("accented letters") << QStringLiteral("été.mp3") << QStringLiteral("ÉTÉ.MP3") << true;
    // NTFS maps case letter by letter: "ß" is not "SS" there.
    QTest::newRow("sharp s") << QStringLiteral("straße.mp3") << QStringLiteral("STRASSE.mp3") << false;
    QTest::newRow("other name") << QStringLiteral("one.mp3") << QStringLiteral("two.mp3") << false;
}

// Two names of one file still to be created are one output, as NTFS compares names: a split whose segments lead
// there (through links) is refused, not written twice.
void WindowsPublishTest::newFileKnownByItsNameInAnyCase()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);

    OutputResolver resolver;
    const Expected<ResolvedOutput> one = resolver.resolve(path(first));
    const Expected<ResolvedOutput> other = resolver.resolve(path(second));

    QVERIFY(one && other);
    QVERIFY(!one.value().exists && !other.value().exists);
    QCOMPARE(one.value().identity == other.value().identity, same);
}

QTEST_GUILESS_MAIN(WindowsPublishTest)
#include "tst_windowspublish.moc"
