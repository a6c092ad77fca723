/*
 * Runs the join and split engines against a tiny file system and checks what a failed write leaves
 * behind. Inputs are written once, outside the mount, so they use none of its space. Each test
 * gets a freshly mounted, empty tmpfs, which is detached again afterwards, so no test sees
 * another's files. The tests then compare the failure code, the system's reason, the progress
 * steps and the folder's contents.
 */
#include "join/joinfiles.h"
#include "split/splitfile.h"
#include "testsupport.h"

#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#include <unistd.h>
#endif

using namespace corvane;
using namespace corvane::test;

// Writes onto a file system that fills up half-way. Needs root to mount a small tmpfs.
class FullDiskTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();

    void joinLeavesOldOutputWhole();
    void splitKeepsFinishedSegmentsOnly();
    void readOnlyFolderGivesItsReason();

private:
    QString full(const QString &name) const { return m_mountPoint.filePath(name); }
    QString input(const QString &name) const { return m_inputs.filePath(name); }

    QTemporaryDir m_inputs;
    // Outputs go here. The mount hides the real folder beneath, so it must be detached before this
    // object removes the folder.
    QTemporaryDir m_mountPoint;
    // Set only by a successful mount, so cleanup() never detaches something init() did not put
    // there.
    bool m_mounted = false;
};

void FullDiskTest::initTestCase_data()
{
    addCopyMethodRows();
}

void FullDiskTest::initTestCase()
{
#ifndef Q_OS_LINUX
    QSKIP("Filling a disk is only set up on Linux");
#else
    if (::geteuid() != 0)
        QSKIP("Mounting a small tmpfs needs root");
    QVERIFY(m_inputs.isValid());
    QVERIFY(m_mountPoint.isValid());
    // A different seed for each input gives different bytes, so a mix-up of files would show in a
    // comparison.
    writeFile(input(QStringLiteral("a.mp3")), patternBytes(200 * 1024, 1));
    writeFile(input(QStringLiteral("b.mp3")), patternBytes(200 * 1024, 2));
    writeFile(input(QStringLiteral("long.mp3")), patternBytes(600 * 1024, 3));
#endif
}

void FullDiskTest::init()
{
#ifdef Q_OS_LINUX
    // 256 KiB: room for one 200 KiB file, not for two.
    m_mounted = ::mount("tmpfs", QFile::encodeName(m_mountPoint.path()).constData(), "tmpfs", 0, "size=256k") == 0;
    QVERIFY2(m_mounted, strerror(errno));
#endif
}

void FullDiskTest::cleanup()
{
#ifdef Q_OS_LINUX
    // MNT_DETACH takes the mount out of the tree even while a descriptor on it is still open, so
    // the next init() starts with an empty one.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_mountPoint.path()).constData(), MNT_DETACH);
    m_mounted = false;
#endif
}

void FullDiskTest::joinLeavesOldOutputWhole()
{
    QFETCH_GLOBAL(CopyMethod, method);
    writeFile(full(QStringLiteral("out.mp3")), "the earlier join");
    JoinTable table;
    table[0] = input(QStringLiteral("a.mp3"));
    table[1] = input(QStringLiteral("b.mp3"));
    RecordingProgress progress;

    const Outcome failure = JoinFiles(table, 2, full(QStringLiteral("out.mp3")), progress, method);

    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::WriteFailed);
    QVERIFY2(failure->description.contains(QLatin1String("out.mp3")), qPrintable(failure->description));
    QVERIFY2(failure->description.contains(QLatin1String("No space left on device")), qPrintable(failure->description));
    // The first 200 KiB entry fits and the second does not, so the bar stops at "value 2".
    QCOMPARE(progress.steps, progressSteps(2, 2));
    // The listing includes hidden files, so a leftover temporary file would fail this too.
    QCOMPARE(folderContents(m_mountPoint.path()), QStringList{QStringLiteral("out.mp3")});
    QCOMPARE(readFile(full(QStringLiteral("out.mp3"))), QByteArray("the earlier join"));
    QCOMPARE(readFile(input(QStringLiteral("a.mp3"))), patternBytes(200 * 1024, 1));
}

void FullDiskTest::splitKeepsFinishedSegmentsOnly()
{
    QFETCH_GLOBAL(CopyMethod, method);
    const QString base = full(QStringLiteral("part"));
    RecordingProgress progress;

    const Outcome failure = SplitFile(input(QStringLiteral("long.mp3")), 3, base, progress, method);

    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::WriteFailed);
    QVERIFY2(failure->description.contains(QLatin1String("part - s002of003.mp3")), qPrintable(failure->description));
    QVERIFY2(failure->description.contains(QLatin1String("No space left on device")), qPrintable(failure->description));
    QCOMPARE(progress.steps, progressSteps(3, 2));
    QCOMPARE(folderContents(m_mountPoint.path()), QStringList{QStringLiteral("part - s001of003.mp3")});
    // Segment 1 holds 205,824 bytes, which leaves at most 56,320 of the 262,144 for segment 2.
    QCOMPARE(readFile(SegmentName(base, 1, 3)), patternBytes(600 * 1024, 3).left(200 * 1024 + 1024));
}

void FullDiskTest::readOnlyFolderGivesItsReason()
{
#ifdef Q_OS_LINUX
    // A remount changes the flags of the mount init() made; cleanup() discards it, so nothing has
    // to be set back.
    QVERIFY(::mount(nullptr, QFile::encodeName(m_mountPoint.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                    nullptr) == 0);
    RecordingProgress progress;

    const Outcome failure = JoinNow({input(QStringLiteral("a.mp3"))}, full(QStringLiteral("out.mp3")), progress);

    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::CannotOpen);
    QVERIFY2(failure->description.contains(QLatin1String("out.mp3")), qPrintable(failure->description));
    QVERIFY2(failure->description.contains(QLatin1String("Read-only file system")), qPrintable(failure->description));
    // The bar holds only "max 1" and "value 0": the output is refused before the first entry
    // starts.
    QCOMPARE(progress.steps, progressSteps(1, 0));
    QVERIFY(folderContents(m_mountPoint.path()).isEmpty());
#endif
}

QTEST_GUILESS_MAIN(FullDiskTest)
#include "tst_fulldisk.moc"
