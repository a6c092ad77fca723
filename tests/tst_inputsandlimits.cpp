/*
 * Runs the join and split engines against real files while the kernel, another process or the test
 * itself gets in their way, then checks the reported failure and what is left on disk. Rows start
 * from a fresh temporary folder that holds two inputs and an existing output, so a refused action
 * can be shown to have left that output alone. Conditions that affect the whole process, such as a
 * resource limit, a refused allocation or a mount, are set just before the action and undone
 * before the checks, because a failing check returns from the test at once. Where that is not
 * enough, a forked child holds the condition and answers through a pipe or its exit code.
 */
#include "files/fileio.h"
#include "join/joinfiles.h"
#include "split/splitfile.h"
#include "systemseam.h"
#include "testsupport.h"

#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <new>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// Read by the replaced allocator below, so it acts on the whole program. It is true just while an
// action runs.
bool g_refuseCopyBuffers = false;

} // namespace

// The copy buffer's allocation as the engines see it; fails where a test asks, as under a small `ulimit -v`.
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    // A request of 65,536 bytes is refused and one of 65,535 is served, so small allocations still
    // work while the action fails and reports.
    if (g_refuseCopyBuffers && size >= 64 * 1024)
        return nullptr;
    // The function is noexcept: a std::bad_alloc that left it would end the program, so it becomes
    // the null pointer that nothrow callers test for.
    try {
        // The throwing form is not replaced here, so memory from this function can be released
        // with the usual operator delete[].
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

// What the system and other programs do to the files and to the program while an action runs: limits, leases, and
// the links that the kernel makes up for open descriptors.
class InputsAndLimitsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each row, so rows share no files or
    // descriptors.
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // per row and reads it with QFETCH.
    void fileSizeLimitIsAWriteFailure_data();
    void fileSizeLimitIsAWriteFailure();
    void copyBufferThatCannotBeHad_data();
    void copyBufferThatCannotBeHad();
    void leasedInputIsWaitedFor();
    void linksTheKernelMakesUp_data();
    void linksTheKernelMakesUp();
    void madeUpLinkWhoseNameLeadsElsewhere();
    void writesWithoutProc_data();
    void writesWithoutProc();
    void inputThatIsTheFileBeingWritten_data();
    void inputThatIsTheFileBeingWritten();

private:
    // Valid between init() and cleanup(); outside them m_dir is null.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    Outcome run(const QString &action, ProgressSink &progress, CopyMethod method = defaultCopyMethod());

    // Resetting it deletes the folder with everything an action left in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QList<int> m_descriptors; // opened by a row, closed after it
};

// The inputs are 204,800 and 102,400 bytes, both above the 64 KiB that the file size test allows.
// The short text in out.mp3 is what later checks compare with to see that a failed action did not
// touch it.
void InputsAndLimitsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    writeFile(path(QStringLiteral("a.mp3")), patternBytes(200 * 1024, 1));
    writeFile(path(QStringLiteral("b.mp3")), patternBytes(100 * 1024, 2));
    writeFile(path(QStringLiteral("out.mp3")), "the output as it was before");
}

// Also runs after a row that failed or was skipped halfway, so what a row may leave set, its
// descriptors and the forced fallback, is undone here and not at the end of the test.
void InputsAndLimitsTest::cleanup()
{
    for (const int descriptor : std::as_const(m_descriptors))
        ::close(descriptor);
    m_descriptors.clear();
    forceFallback(Fallback::None);
    m_dir.reset();
}

// "join": a.mp3 and b.mp3 into out.mp3; "split": a.mp3 into 3 segments named after "part".
Outcome InputsAndLimitsTest::run(const QString &action, ProgressSink &progress, CopyMethod method)
{
    if (action == QLatin1String("join"))
        return JoinNow({path(QStringLiteral("a.mp3")), path(QStringLiteral("b.mp3"))}, path(QStringLiteral("out.mp3")),
                       progress, method);
    return SplitFile(path(QStringLiteral("a.mp3")), 3, path(QStringLiteral("part")), progress, method);
}

// Both actions run with both copy methods, which gives four rows.
void InputsAndLimitsTest::fileSizeLimitIsAWriteFailure_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<CopyMethod>("method");
    QTest::addColumn<QString>("named"); // the file the message names
    QTest::addColumn<QStringList>("left");

    // The expected folder is the same for join and split: no segment, whole or partial, and no
    // temporary file may stay behind.
    const QStringList inputs{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("out.mp3")};
    // 200 KiB in 3 gives segments of 68,608 bytes: the first already meets the limit.
    for (const auto &[name, method] :
         {std::pair{"kernel", CopyMethod::Kernel}, std::pair{"portable", CopyMethod::Portable}}) {
        QTest::addRow("join, %s", name) << QStringLiteral("join") << method << QStringLiteral("out.mp3") << inputs;
        // The first segment is the one named, as the split cannot get past it.
        QTest::addRow("split, %s", name) << QStringLiteral("split") << method << QStringLiteral("part - s001of003.mp3")
                                         << inputs;
    }
}

void InputsAndLimitsTest::fileSizeLimitIsAWriteFailure()
{
    QFETCH(QString, action);
    QFETCH(CopyMethod, method);
    QFETCH(QString, named);
    QFETCH(QStringList, left);

    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // Copied so that the hard limit stays as it is: an unprivileged process may raise its soft
    // limit again, but just up to the hard one.
    rlimit small = saved;
    // 65,536 bytes is less than a 68,608 byte segment and less than the 307,200 byte joined file,
    // so both actions hit the limit partway through a file.
    small.rlim_cur = 64 * 1024;
    // Writing past the limit raises SIGXFSZ, which by default ends the process. The signal must be
    // ignored or blocked for the write to return EFBIG, the "File too large" expected below.
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    NoProgress progress;
    const Outcome failure = run(action, progress, method);
    // Put back before the outcome is checked, or a failed check would leave the small limit in
    // force for the rows that follow.
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &saved) == 0);

    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::WriteFailed);
    QCOMPARE(failure->description, QStringLiteral("Cannot write %1: File too large").arg(displayPath(path(named))));
    QCOMPARE(folderContents(m_dir->path()), left);
    QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), QByteArray("the output as it was before"));
}

// %1 stands for the output and %2 for the input. The paths are filled in by the test, since the
// temporary folder does not exist yet when the table is built.
void InputsAndLimitsTest::copyBufferThatCannotBeHad_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");

    QTest::newRow("join") << QStringLiteral("join") << QStringLiteral("Cannot join into %1: Cannot allocate memory");
    QTest::newRow("split") << QStringLiteral("split") << QStringLiteral("Cannot split %2: Cannot allocate memory");
}

void InputsAndLimitsTest::copyBufferThatCannotBeHad()
{
    QFETCH(QString, action);
    QFETCH(QString, message);
    const QStringList before = folderContents(m_dir->path());
    RecordingProgress progress;

    // Nothing between the two assignments can return early, so the refusal cannot leak into the
    // checks or the next row.
    g_refuseCopyBuffers = true;
    const Outcome failure = run(action, progress);
    g_refuseCopyBuffers = false;

    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::OutOfMemory);
    // replace() rather than arg(): arg() fills the lowest-numbered marker present, so a first call
    // with the output's path would land in the split message's %2.
    message.replace(QStringLiteral("%1"), displayPath(path(QStringLiteral("out.mp3"))))
        .replace(QStringLiteral("%2"), displayPath(path(QStringLiteral("a.mp3"))));
    QCOMPARE(failure->description, message);
    // The failure has to come before any step is reported.
    QVERIFY(progress.steps.isEmpty());
    QCOMPARE(folderContents(m_dir->path()), before);
    QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), QByteArray("the output as it was before"));
}

namespace {

// A signal handler receives just the signal number, so the descriptor has to be global. It is set
// in the forked child; the parent's copy stays -1.
int g_leased = -1;

// Runs on SIGIO, which the kernel sends to a lease holder when someone else opens the file. Giving
// the lease up lets that blocked open go on.
void letLeaseGo(int)
{
    ::fcntl(g_leased, F_SETLEASE, F_UNLCK);
}

} // namespace

// The ready pipe carries one byte that says whether the child got its lease. The done pipe never
// carries data: the parent closing its write end is the sign for the child to exit.
void InputsAndLimitsTest::leasedInputIsWaitedFor()
{
    int ready[2];
    int done[2];
    QVERIFY(::pipe(ready) == 0 && ::pipe(done) == 0);
    const QByteArray leased = QFile::encodeName(path(QStringLiteral("b.mp3")));
    // The child leaves through _exit(), so it neither runs the rest of the tests nor deletes the
    // temporary folder the parent still uses.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Another program that holds a write lease on b.mp3 and lets it go when the kernel asks, as it must.
        ::close(ready[0]);
        ::close(done[1]);
        // Installed before the lease is taken, because the default action of SIGIO ends the
        // process.
        struct sigaction onBreak {};
        onBreak.sa_handler = letLeaseGo;
        // SIGIO arrives while the child waits in read(); with SA_RESTART that read resumes instead
        // of failing with EINTR and ending the child early.
        onBreak.sa_flags = SA_RESTART;
        ::sigaction(SIGIO, &onBreak, nullptr);
        g_leased = ::open(leased.constData(), O_RDONLY);
        // A write lease is broken by an opening for reading too, which is what the join does with
        // its input. It is granted just while nobody else has the file open, so the parent must
        // not open b.mp3 before this byte arrives.
        const char held = g_leased >= 0 && ::fcntl(g_leased, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
        ssize_t ignored = ::write(ready[1], &held, 1);
        char end;
        // Returns 0 once the last write end is closed. That is why the child closed its own copy
        // of done[1] first; otherwise it would wait for itself.
        ignored = ::read(done[0], &end, 1);
        Q_UNUSED(ignored);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char held = 'n';
    // With the parent's copy of ready[1] closed, a child that died without answering gives 0 here
    // instead of a read that never returns.
    QCOMPARE(::read(ready[0], &held, 1), ssize_t(1));
    ::close(ready[0]);
    NoProgress progress;

    // Without a lease the join is left out, but the child is still released and collected before
    // the skip below.
    const Outcome failure = held == 'y' ? run(QStringLiteral("join"), progress) : Outcome();

    ::close(done[1]);
    int status = 0;
    // Must follow the closing of done[1], or parent and child would wait for each other.
    QCOMPARE(::waitpid(child, &status, 0), child);
    if (held != 'y')
        QSKIP("This file system takes no leases");
    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), patternBytes(200 * 1024, 1) + patternBytes(100 * 1024, 2));
}

// Six cases for two folders give twelve rows. On Linux /dev/fd is usually itself a link to
// /proc/self/fd, so its rows add one more link to follow.
void InputsAndLimitsTest::linksTheKernelMakesUp_data()
{
    QTest::addColumn<QString>("opened"); // what the descriptor is: "deleted", "pipe", "generated" or "file"
    QTest::addColumn<QString>("folder"); // where its link is: "/proc/self/fd", "/dev/fd"
    QTest::addColumn<bool>("asOutput");  // the link is the output, or the one input
    QTest::addColumn<int>("code");       // or 0 for done
    QTest::addColumn<QString>("reason");

    for (const QString &folder : {QStringLiteral("/proc/self/fd"), QStringLiteral("/dev/fd")}) {
        const QByteArray at = folder.toLatin1();
        QTest::addRow("deleted file as output, %s", at.constData())
            << QStringLiteral("deleted") << folder << true << int(FailureCode::FileNotFound)
            << QStringLiteral("the file it leads to was deleted");
        QTest::addRow("deleted file as input, %s", at.constData())
            << QStringLiteral("deleted") << folder << false << int(FailureCode::FileNotFound)
            << QStringLiteral("the file it leads to was deleted");
        QTest::addRow("pipe as output, %s", at.constData())
            << QStringLiteral("pipe") << folder << true << int(FailureCode::NotARegularFile)
            << QStringLiteral("not a regular file");
        QTest::addRow("pipe as input, %s", at.constData())
            << QStringLiteral("pipe") << folder << false << int(FailureCode::NotARegularFile)
            << QStringLiteral("not a regular file");
        // /proc/self/status calls itself a regular file when asked with stat(), so its type alone
        // does not give it away.
        QTest::addRow("file the kernel makes up as output, %s", at.constData())
            << QStringLiteral("generated") << folder << true << int(FailureCode::NotARegularFile)
            << QStringLiteral("not a regular file");
        // The one case that must succeed: the link leads to a file that still has its name, and
        // that file gets the joined bytes.
        QTest::addRow("open file as output, %s", at.constData())
            << QStringLiteral("file") << folder << true << 0 << QString();
    }
}

void InputsAndLimitsTest::linksTheKernelMakesUp()
{
    QFETCH(QString, opened);
    QFETCH(QString, folder);
    QFETCH(bool, asOutput);
    QFETCH(int, code);
    QFETCH(QString, reason);

    // A deleted file's link reads ".../victim.mp3 (deleted)": a file of that name must stay as it is.
    writeFile(path(QStringLiteral("victim.mp3")), "the victim");
    writeFile(path(QStringLiteral("victim.mp3 (deleted)")), "an unrelated file");
    int descriptor = -1;
    if (opened == QLatin1String("pipe")) {
        int ends[2];
        QVERIFY(::pipe(ends) == 0);
        // Both ends are kept for cleanup(), also the one the row does not use.
        m_descriptors << ends[0] << ends[1];
        descriptor = asOutput ? ends[1] : ends[0];
    } else if (opened == QLatin1String("generated")) {
        descriptor = ::open("/proc/self/status", O_RDONLY);
        QVERIFY(descriptor >= 0);
        m_descriptors << descriptor;
    } else {
        // Opened before the removal below, so in the "deleted" rows the descriptor keeps alive a
        // file that no longer has a name.
        descriptor = ::open(QFile::encodeName(path(QStringLiteral("victim.mp3"))).constData(), O_RDONLY);
        QVERIFY(descriptor >= 0);
        m_descriptors << descriptor;
        if (opened == QLatin1String("deleted"))
            QVERIFY(QFile::remove(path(QStringLiteral("victim.mp3"))));
    }
    // For descriptor 7 this is "/proc/self/fd/7". It means the right file because JoinNow runs in
    // this same process.
    const QString link = folder + u'/' + QString::number(descriptor);
    // Taken after the removal, so in the "deleted" rows it lacks victim.mp3, and an action that
    // created that file anew would be noticed.
    const QStringList before = folderContents(m_dir->path());
    NoProgress progress;

    const Outcome failure = asOutput ? JoinNow({path(QStringLiteral("b.mp3"))}, link, progress)
                                     : JoinNow({link}, path(QStringLiteral("out.mp3")), progress);

    if (code == 0) {
        QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
        // The 10 bytes of "the victim" have given way to the 102,400 bytes of b.mp3.
        QCOMPARE(readFile(path(QStringLiteral("victim.mp3"))), patternBytes(100 * 1024, 2));
    } else {
        QVERIFY(failure);
        QCOMPARE(failure->number(), code);
        // The message must name the link as it was passed in, followed by a colon and the reason,
        // and not the path the link leads to.
        QVERIFY2(failure->description.contains(displayPath(link) + u':'), qPrintable(failure->description));
        QVERIFY2(failure->description.contains(reason), qPrintable(failure->description));
        QCOMPARE(folderContents(m_dir->path()), before);
        QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), QByteArray("the output as it was before"));
    }
    QCOMPARE(readFile(path(QStringLiteral("victim.mp3 (deleted)"))), QByteArray("an unrelated file"));
}

void InputsAndLimitsTest::madeUpLinkWhoseNameLeadsElsewhere()
{
    if (::geteuid() != 0)
        QSKIP("Mounting over a folder needs root");
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("d")));
    const QString victim = path(QStringLiteral("d/victim.mp3"));
    writeFile(victim, "the victim");
    // Opened before the mount, so it refers to the file underneath, which no path reaches while
    // the mount covers the folder.
    const int descriptor = ::open(QFile::encodeName(victim).constData(), O_RDONLY);
    QVERIFY(descriptor >= 0);
    m_descriptors << descriptor;
    // The link's text still reads ".../d/victim.mp3", but that name now leads to another file.
    const QByteArray over = QFile::encodeName(path(QStringLiteral("d")));
    QVERIFY2(::mount("corvane-test", over.constData(), "tmpfs", 0, "size=1m") == 0, strerror(errno));
    writeFile(victim, "an unrelated file");
    NoProgress progress;

    const Outcome failure =
        JoinNow({path(QStringLiteral("b.mp3"))}, QStringLiteral("/proc/self/fd/%1").arg(descriptor), progress);
    // Read while still mounted, as the tmpfs and its files are gone after the unmount.
    const QByteArray unrelated = readFile(victim);
    // Comes before the checks on the outcome, since the temporary folder cannot be deleted with a
    // mount inside it. From here on the same path leads to the first file again.
    QVERIFY(::umount(over.constData()) == 0);

    QVERIFY(failure);
    QVERIFY2(failure->description.endsWith(QLatin1String("the file it leads to has no name that reaches it")),
             qPrintable(failure->description));
    QCOMPARE(unrelated, QByteArray("an unrelated file"));
    QCOMPARE(readFile(victim), QByteArray("the victim"));
}

void InputsAndLimitsTest::writesWithoutProc_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("linkRefused"); // a file cannot be linked by its descriptor, as for a user on Linux 6.1

    for (const bool refused : {false, true}) {
        const char *linking = refused ? "linking by descriptor refused" : "linking by descriptor allowed";
        QTest::addRow("new output, %s", linking) << QStringLiteral("new.mp3") << refused;
        QTest::addRow("replaced output, %s", linking) << QStringLiteral("out.mp3") << refused;
    }
}

// As in a container without /proc, or after `umount -l /proc`.
void InputsAndLimitsTest::writesWithoutProc()
{
    QFETCH(QString, output);
    QFETCH(bool, linkRefused);
    if (::geteuid() != 0)
        QSKIP("Unmounting /proc in a mount namespace of its own needs root");
    // The mode and the extended attribute are marks on the old output, looked for again at the end
    // to see that a replacement took them over.
    const QByteArray out = QFile::encodeName(path(QStringLiteral("out.mp3")));
    QVERIFY(::chmod(out.constData(), 0640) == 0);
    QVERIFY(::setxattr(out.constData(), "user.corvane", "kept", 4, 0) == 0);
    const QStringList before = folderContents(m_dir->path());

    // The unmount needs a process of its own: the child moves to a new mount namespace, and the
    // parent keeps its /proc for the checks.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // Exit code 5 means that /proc could not be taken away, 3 that the join failed, and 0 that it
    // succeeded. The last test in the condition catches a /proc that is still reachable after the
    // unmount.
    if (child == 0) {
        // Private first, so that the unmount stays in this namespace.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::umount2("/proc", MNT_DETACH) != 0 || ::access("/proc/self", F_OK) == 0)
            ::_exit(5);
        // Forced after the fork, so it changes the child's memory and not the parent's.
        if (linkRefused)
            forceFallback(Fallback::ProcLink);
        NoProgress progress;
        const Outcome failure =
            JoinNow({path(QStringLiteral("a.mp3")), path(QStringLiteral("b.mp3"))}, path(output), progress);
        // Printed here because the parent sees the exit code and not the description.
        if (failure)
            qWarning("%s", qPrintable(failure->description));
        ::_exit(failure ? 3 : 0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);

    // Checked first, so that a missing precondition or a child killed by a signal is not taken for
    // a failed join.
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) != 5, "/proc could not be unmounted in a namespace");
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(readFile(path(output)), patternBytes(200 * 1024, 1) + patternBytes(100 * 1024, 2));
    // A replaced output leaves the list of names as it was; a new one adds new.mp3 between b.mp3
    // and out.mp3. In both cases a leftover temporary file would show.
    QStringList after = before;
    if (output == QLatin1String("new.mp3"))
        after = QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), output, QStringLiteral("out.mp3")};
    QCOMPARE(folderContents(m_dir->path()), after);
    if (output == QLatin1String("out.mp3")) {
        struct stat replaced {};
        QVERIFY(::stat(out.constData(), &replaced) == 0);
        // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
        // sticky bits.
        QCOMPARE(replaced.st_mode & 07777, mode_t(0640));
        // Zeroed and larger than the 4 stored bytes, which have no terminator of their own, so the
        // value can be read as a C string below.
        char value[8] = {};
        QCOMPARE(::getxattr(out.constData(), "user.corvane", value, sizeof value), ssize_t(4));
        QCOMPARE(QByteArray(value), QByteArray("kept"));
    }
}

void InputsAndLimitsTest::inputThatIsTheFileBeingWritten_data()
{
    QTest::addColumn<bool>("named"); // the temporary file has a name: there is no O_TMPFILE
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("reason");

    for (const QString &folder : {QStringLiteral("/proc/self/fd"), QStringLiteral("/dev/fd")}) {
        const QByteArray at = folder.toLatin1();
        // A file made with O_TMPFILE has no directory entry, so the kernel shows it as deleted and
        // the join gives that reason.
        QTest::addRow("file without a name, %s", at.constData())
            << false << folder << QStringLiteral("the file it leads to was deleted");
        QTest::addRow("named temporary file, %s", at.constData())
            << true << folder << QStringLiteral("list entry 2, \"%1\", is the file being written");
    }
}

void InputsAndLimitsTest::inputThatIsTheFileBeingWritten()
{
    QFETCH(bool, named);
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    if (named)
        forceFallback(Fallback::NamedTemporary);
    const QStringList before = folderContents(m_dir->path());
    const QString dir = m_dir->path();
    // Once the output's temporary file is open, entry 2 is made a link to its descriptor.
    ActingProgress progress(1, [&] {
        // The callback runs in the joining process, so this folder lists the descriptors the join
        // has open at that moment.
        DIR *open = ::opendir("/proc/self/fd");
        QVERIFY(open);
        QString found;
        while (const dirent *entry = ::readdir(open)) {
            const QString target =
                QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + QLatin1String(entry->d_name));
            // Two forms to look for: ".cv-" begins the name of a named temporary file, and "#"
            // with a number is how the kernel shows one without a name. The open a.mp3 matches
            // neither.
            if (target.startsWith(dir + QStringLiteral("/.cv-")) || target.startsWith(dir + QStringLiteral("/#")))
                found = folder + u'/' + QLatin1String(entry->d_name);
        }
        ::closedir(open);
        QVERIFY(!found.isEmpty());
        QVERIFY(QFile::link(found, path(QStringLiteral("temp.mp3"))));
    });

    // temp.mp3 does not exist yet when the call starts; the callback makes it while the join is
    // under way.
    const Outcome failure = JoinNow({path(QStringLiteral("a.mp3")), path(QStringLiteral("temp.mp3"))},
                                    path(QStringLiteral("out.mp3")), progress);

    QVERIFY(failure);
    // The reason for a file without a name has no %1, so arg() is kept to the named rows.
    if (named)
        reason = reason.arg(path(QStringLiteral("temp.mp3")));
    QVERIFY2(failure->description.contains(reason), qPrintable(failure->description));
    // The link made by the callback is the one addition, and it sorts last; the temporary file
    // itself must be gone.
    QCOMPARE(folderContents(m_dir->path()), before + QStringList{QStringLiteral("temp.mp3")});
    QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), QByteArray("the output as it was before"));
}

// Supplies a main() with a QCoreApplication, so no display is needed. The moc output is included
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(InputsAndLimitsTest)
#include "tst_inputsandlimits.moc"
