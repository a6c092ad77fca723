#include "join/joinfiles.h"
#include "split/splitfile.h"
#include "testsupport.h"

#include <QSet>
#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include "systemseam.h"

#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace corvane;
using namespace corvane::test;

#ifdef Q_OS_LINUX

// fdatasync() and close() as the engines see them: this program's own definitions stand in for the C library's, and
// fail with EIO where a test asks, the way a disk that loses a write-back reports it.
namespace {

// 0 works as "none" because the counters are raised before they are compared, so the first call is
// already compared as 1.
int g_failingSync = 0;  // which fdatasync() call fails, counting from 1; 0 for none
int g_failingClose = 0; // which close() of a file just synced fails, counting from 1; 0 for none
int g_syncs = 0;
int g_syncedCloses = 0;
// Lets close() tell an output that was just synced from the inputs and other descriptors, whose
// closing would otherwise shift the count.
QSet<int> g_synced; // descriptors synced and not closed yet

// RTLD_NEXT starts the search after the object that asks, so it finds the C library's function.
// Calling the function by its plain name would come back to the definitions below and recurse
// without end.
template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

// C linkage gives this the very symbol name that the engines call. The real function is looked up
// once, at the first call.
extern "C" int fdatasync(int descriptor)
{
    static const auto real = next<int (*)(int)>("fdatasync");
    // A call made to fail syncs nothing and leaves its descriptor out of g_synced, so the close
    // that follows it is not counted.
    if (++g_syncs == g_failingSync) {
        errno = EIO;
        return -1;
    }
    g_synced.insert(descriptor);
    return real(descriptor);
}

extern "C" int close(int descriptor)
{
    static const auto real = next<int (*)(int)>("close");
    // The real close comes first, whatever is reported afterwards: a failure made up below still
    // frees the descriptor, so no test leaks one.
    const int result = real(descriptor);
    // An ordinary descriptor ends here with the real result and errno. Removing the number also
    // matters because the system soon gives it to another file, which must not pass for a synced
    // one.
    if (!g_synced.remove(descriptor))
        return result;
    if (++g_syncedCloses == g_failingClose) {
        errno = EIO;
        return -1;
    }
    return result;
}

#endif

class SaveFailuresTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void joinKeepsOldOutput_data();
    void joinKeepsOldOutput();
    void splitKeepsEarlierSegmentsOnly_data();
    void splitKeepsEarlierSegmentsOnly();
    void newOutputKeepsAFileThatAppeared_data();
    void newOutputKeepsAFileThatAppeared();
    void replacedOutputThatWentIsCreated_data();
    void replacedOutputThatWentIsCreated();
    void replacedOutputThatBecameAFifoIsKept();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void SaveFailuresTest::initTestCase()
{
#ifndef Q_OS_LINUX
    // A skip here skips the whole class, so the test bodies that are empty on other systems never
    // count as passed.
    QSKIP("The failing system calls are stood in for on Linux only");
#endif
}

void SaveFailuresTest::init()
{
    // Assigning the new folder deletes the one of the test before, with its files; the last goes
    // with the test object.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void SaveFailuresTest::cleanup()
{
#ifdef Q_OS_LINUX
    // Both the wish to fail and the counts have to go: with a count left at 1, the next test's
    // first sync would be number 2 and a failure set for 1 would never come.
    g_failingSync = g_failingClose = g_syncs = g_syncedCloses = 0;
    g_synced.clear();
    forceFallback(Fallback::None);
#endif
}

void SaveFailuresTest::joinKeepsOldOutput_data()
{
    QTest::addColumn<bool>("syncFails"); // or else the close after it
    QTest::addColumn<bool>("replacing"); // an older output is there

    QTest::newRow("sync, new output") << true << false;
    QTest::newRow("sync, replacing") << true << true;
    QTest::newRow("close, new output") << false << false;
    QTest::newRow("close, replacing") << false << true;
}

// The one output is synced and closed once, so call 1 is the one to fail in both columns.
void SaveFailuresTest::joinKeepsOldOutput()
{
#ifdef Q_OS_LINUX
    QFETCH(bool, syncFails);
    QFETCH(bool, replacing);
    writeFile(path(QStringLiteral("a.mp3")), patternBytes(5000));
    if (replacing)
        writeFile(path(QStringLiteral("out.mp3")), "the output as it was");
    // Taken after the older output is written, so one comparison serves both cases: a.mp3 alone
    // for a new output, both files when replacing. A temporary file left behind would show up as
    // well.
    const QStringList before = folderContents(m_dir->path());
    (syncFails ? g_failingSync : g_failingClose) = 1;
    NoProgress progress;

    const Outcome failure = JoinNow({path(QStringLiteral("a.mp3"))}, path(QStringLiteral("out.mp3")), progress);

    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::SaveFailed);
    // The message has to name the output that the caller asked for, followed by the system's text
    // for EIO.
    QVERIFY2(failure->description.contains(QLatin1String("out.mp3\": Input/output error")),
             qPrintable(failure->description));
    QCOMPARE(folderContents(m_dir->path()), before);
    if (replacing)
        QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), QByteArray("the output as it was"));
#endif
}

void SaveFailuresTest::splitKeepsEarlierSegmentsOnly_data()
{
    QTest::addColumn<bool>("syncFails");

    QTest::newRow("sync") << true;
    QTest::newRow("close") << false;
}

// Segments are saved one after another. Call 1 succeeds and segment 1 stays; call 2 fails, so
// segment 2 leaves nothing behind and segment 3 is not there either.
void SaveFailuresTest::splitKeepsEarlierSegmentsOnly()
{
#ifdef Q_OS_LINUX
    QFETCH(bool, syncFails);
    const QByteArray input = patternBytes(3000);
    writeFile(path(QStringLiteral("in.mp3")), input);
    const QString base = path(QStringLiteral("part"));
    (syncFails ? g_failingSync : g_failingClose) = 2; // segment 2's
    RecordingProgress progress;

    const Outcome failure = SplitFile(path(QStringLiteral("in.mp3")), 3, base, progress);

    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::SaveFailed);
    QVERIFY2(failure->description.contains(QLatin1String("part - s002of003.mp3\": Input/output error")),
             qPrintable(failure->description));
    QCOMPARE(folderContents(m_dir->path()),
             QStringList({QStringLiteral("in.mp3"), QStringLiteral("part - s001of003.mp3")}));
    // The first segment holds 1024 bytes, not 3000 / 3 = 1000.
    QCOMPARE(readFile(SegmentName(base, 1, 3)), input.left(1024));
    QCOMPARE(progress.steps.first(), QStringLiteral("max 3"));
#endif
}

#ifdef Q_OS_LINUX
// Lets the enum be stored in a test table's column and fetched from it.
Q_DECLARE_METATYPE(corvane::test::Fallback)

// Each way the writer gives a new output its name.
static void addPublishRows()
{
    // Both tests that use these rows fetch the column by this name, so it must match their
    // variable.
    QTest::addColumn<Fallback>("fallback");
    QTest::newRow("file without a name, linked") << Fallback::None;
    QTest::newRow("named temporary, renamed without replacing") << Fallback::NamedTemporary;
    QTest::newRow("named temporary, linked (NTFS through FUSE)") << Fallback::LinkedPublish;
    QTest::newRow("named temporary, name looked at (exFAT through FUSE)") << Fallback::CheckedPublish;
}
#endif

void SaveFailuresTest::newOutputKeepsAFileThatAppeared_data()
{
#ifdef Q_OS_LINUX
    addPublishRows();
#endif
}

// Another program writes the output's name while a join into a new output runs: its file is kept.
void SaveFailuresTest::newOutputKeepsAFileThatAppeared()
{
#ifdef Q_OS_LINUX
    QFETCH(Fallback, fallback);
    forceFallback(fallback);
    writeFile(path(QStringLiteral("a.mp3")), patternBytes(5000));
    const QString output = path(QStringLiteral("out.mp3"));
    // The file comes only after the join has started, so the name is still free at the beginning.
    // A QVERIFY that fails inside the callback returns from the callback alone; the join runs on,
    // and the test is still marked as failed.
    ActingProgress theirs(1, [&] {
        writeFile(output, "their own");
        // A mode set outright does not depend on the umask, and the check below can tell whether
        // the join changed it.
        QVERIFY(::chmod(QFile::encodeName(output).constData(), 0600) == 0);
    });

    const Outcome failure = JoinNow({path(QStringLiteral("a.mp3"))}, output, theirs);

    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::SaveFailed);
    QCOMPARE(failure->description,
             QStringLiteral("Cannot save \"%1\": a file of that name appeared while the action ran, and was left as it "
                            "was")
                 .arg(output));
    QCOMPARE(readFile(output), QByteArray("their own"));
    // Qt reports the owner's bits a second time as those of the current user, who owns this file,
    // so 0600 reads as four flags.
    QCOMPARE(QFileInfo(output).permissions(),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    QCOMPARE(folderContents(m_dir->path()), QStringList({QStringLiteral("a.mp3"), QStringLiteral("out.mp3")}));
#endif
}

void SaveFailuresTest::replacedOutputThatWentIsCreated_data()
{
#ifdef Q_OS_LINUX
    addPublishRows();
#endif
}

// An output that existed at the start and is removed meanwhile, before or after the writer took hold of it.
void SaveFailuresTest::replacedOutputThatWentIsCreated()
{
#ifdef Q_OS_LINUX
    QFETCH(Fallback, fallback);
    forceFallback(fallback);
    const QByteArray input = patternBytes(5000);
    writeFile(path(QStringLiteral("a.mp3")), input);
    const QString output = path(QStringLiteral("out.mp3"));
    writeFile(output, "old");
    ActingProgress removing(1, [&] { QVERIFY(QFile::remove(output)); });

    const Outcome failure = JoinNow({path(QStringLiteral("a.mp3"))}, output, removing);

    // A missing old file is no failure: with nothing left to replace, the join must create the
    // output under the same name, in all four ways of publishing.
    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    QCOMPARE(readFile(output), input);
    QCOMPARE(folderContents(m_dir->path()), QStringList({QStringLiteral("a.mp3"), QStringLiteral("out.mp3")}));
#endif
}

// An output that was a file when it was checked and is a FIFO by the time the writer opens it: the FIFO is kept.
void SaveFailuresTest::replacedOutputThatBecameAFifoIsKept()
{
#ifdef Q_OS_LINUX
    writeFile(path(QStringLiteral("a.mp3")), patternBytes(5000));
    const QString output = path(QStringLiteral("out.mp3"));
    writeFile(output, "old");
    // Step 0 rather than 1, so that the swap is done before the writer opens the output. The file
    // is removed first because mkfifo() refuses a name that exists.
    ActingProgress swapping(0, [&] {
        QVERIFY(QFile::remove(output));
        QVERIFY(::mkfifo(QFile::encodeName(output).constData(), 0644) == 0);
    });

    const Outcome failure = JoinNow({path(QStringLiteral("a.mp3"))}, output, swapping);

    QVERIFY(failure);
    // This is refused for what the output is, not as a failed save, hence another code than in the
    // tests above.
    QCOMPARE(failure->code, FailureCode::NotARegularFile);
    QCOMPARE(failure->description, QStringLiteral("Cannot replace \"%1\": not a regular file").arg(output));
    struct stat kept {};
    // lstat() looks at the name without opening it; reading the FIFO to check it would wait for a
    // writer that never comes.
    QVERIFY(::lstat(QFile::encodeName(output).constData(), &kept) == 0 && S_ISFIFO(kept.st_mode));
    QCOMPARE(folderContents(m_dir->path()), QStringList({QStringLiteral("a.mp3"), QStringLiteral("out.mp3")}));
#endif
}

QTEST_GUILESS_MAIN(SaveFailuresTest)
#include "tst_savefailures.moc"
