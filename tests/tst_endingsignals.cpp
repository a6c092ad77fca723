#include "files/temporarynames.h"
#include "join/joinfiles.h"
#include "split/splitfile.h"
#include "systemseam.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <array>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr std::array<std::pair<const char *, int>, 11> kEndingSignals{{
    {"SIGINT", SIGINT},
    {"SIGTERM", SIGTERM},
    {"SIGHUP", SIGHUP},
    {"SIGQUIT", SIGQUIT},
    {"SIGPIPE", SIGPIPE},
    {"SIGUSR1", SIGUSR1},
    {"SIGUSR2", SIGUSR2},
    {"SIGALRM", SIGALRM},
    {"SIGXCPU", SIGXCPU},
    {"SIGVTALRM", SIGVTALRM},
    {"SIGPROF", SIGPROF},
}};

// Names the folder of the run that signalsIgnoredOrHandledAreLeftAlone() starts afresh.
constexpr char kIgnoringRun[] = "CORVANE_TEST_IGNORING_RUN";

Outcome join(const QString &folder, ProgressSink &progress)
{
    return JoinNow({folder + QStringLiteral("/a.mp3"), folder + QStringLiteral("/b.mp3")},
                   folder + QStringLiteral("/out.mp3"), progress);
}

// Runs `body` in a child process, as the program it stands for, and gives how that ended: its wait status, or -1
// where it did not end within 10 s (then it is killed).
int statusOfChild(const std::function<void()> &body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit noCore{0, 0}; // SIGQUIT and SIGXCPU would leave one
        ::setrlimit(RLIMIT_CORE, &noCore);
        body();
        ::_exit(4); // the signal did not end it
    }
    if (child < 0)
        return -1;
    int status = 0;
    if (!QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    return status;
}

QByteArray describe(int status)
{
    if (status < 0)
        return "did not end";
    if (WIFSIGNALED(status))
        return "ended by signal " + QByteArray::number(WTERMSIG(status));
    return "exited with " + QByteArray::number(WEXITSTATUS(status));
}

int openFolder(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

// What the signals that end the program leave: none of its temporary files, whichever thread takes the signal and
// whatever the other threads do meanwhile with the list of names.
class EndingSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void endingSignalsRemoveTemporaryFiles_data();
    void endingSignalsRemoveTemporaryFiles();
    void signalsIgnoredOrHandledAreLeftAlone();
    void anotherThreadCreatingItsFile_data();
    void anotherThreadCreatingItsFile();
    void listChangedWhileNamesAreRemoved_data();
    void listChangedWhileNamesAreRemoved();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void EndingSignalsTest::initTestCase()
{
    // The program that signalsIgnoredOrHandledAreLeftAlone() starts with every one of these signals ignored, and that
    // handles SIGUSR1 itself.
    if (const QString folder = qEnvironmentVariable(kIgnoringRun); !folder.isEmpty()) {
        static volatile sig_atomic_t handled = 0;
        ::signal(SIGUSR1, [](int) { handled = 1; });
        ActingProgress progress(2, [] {
            for (const auto &[name, signal] : kEndingSignals)
                ::raise(signal);
        });
        const Outcome failure = join(folder, progress);
        ::_exit(failure ? 3 : handled ? 0 : 6);
    }
    struct sigaction current {};
    QVERIFY(::sigaction(SIGTERM, nullptr, &current) == 0);
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL)
        QSKIP("Signals must end the program as they do by default: run with -nocrashhandler");
}

void EndingSignalsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    writeFile(path(QStringLiteral("a.mp3")), patternBytes(200 * 1024, 1));
    writeFile(path(QStringLiteral("b.mp3")), patternBytes(100 * 1024, 2));
    writeFile(path(QStringLiteral("out.mp3")), "the output as it was before");
}

void EndingSignalsTest::cleanup()
{
    m_dir.reset();
}

void EndingSignalsTest::endingSignalsRemoveTemporaryFiles_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("named"); // there is no O_TMPFILE: every temporary file has a name from its first byte on
    QTest::addColumn<int>("step");   // the step as which the signal comes, or -1 for just after the link

    for (const auto &[name, signal] : kEndingSignals) {
        QTest::addRow("join, %s", name) << QStringLiteral("join") << signal << true << 2;
        // Segments 1 and 2 wait, complete, under temporary names; segment 3 is being written.
        QTest::addRow("split, %s", name) << QStringLiteral("split") << signal << true << 3;
        // A complete file without a name takes a temporary one, and then the rename replaces the older file.
        QTest::addRow("replace, %s between link and rename", name) << QStringLiteral("join") << signal << false << -1;
    }
}

void EndingSignalsTest::endingSignalsRemoveTemporaryFiles()
{
    QFETCH(QString, action);
    QFETCH(int, signal);
    QFETCH(bool, named);
    QFETCH(int, step);
    const QStringList before = folderContents(m_dir->path());

    const int status = statusOfChild([&] {
        if (named)
            forceFallback(Fallback::NamedTemporary);
        const auto send = [signal] { ::raise(signal); };
        if (step < 0)
            afterNextLink(send);
        ActingProgress progress(step, send);
        const Outcome failure = action == QLatin1String("join") ? join(m_dir->path(), progress)
                                                                : SplitFile(path(QStringLiteral("a.mp3")), 3,
                                                                            path(QStringLiteral("part")), progress);
        ::_exit(failure ? 3 : 4);
    });

    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == signal, describe(status));
    QCOMPARE(folderContents(m_dir->path()), before);
    QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), QByteArray("the output as it was before"));
}

void EndingSignalsTest::signalsIgnoredOrHandledAreLeftAlone()
{
    const QStringList before = folderContents(m_dir->path());

    // Started afresh, as nohup starts a program: ignored from the start, and handled before the first file is written.
    const int status = statusOfChild([&] {
        for (const auto &[name, signal] : kEndingSignals)
            ::signal(signal, SIG_IGN);
        qputenv(kIgnoringRun, QFile::encodeName(m_dir->path()));
        qputenv("CORVANE_TEST_FALLBACK", "named-temporary");
        const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
        ::execl(self.constData(), self.constData(), "-nocrashhandler", nullptr);
    });

    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, describe(status));
    QCOMPARE(folderContents(m_dir->path()), before);
    QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), patternBytes(200 * 1024, 1) + patternBytes(100 * 1024, 2));
}

void EndingSignalsTest::anotherThreadCreatingItsFile_data()
{
    QTest::addColumn<bool>("hangs"); // the creation never returns, as on a hung network or FUSE volume

    QTest::newRow("creates it meanwhile") << false;
    QTest::newRow("hangs in the creation") << true;
}

// A writer thread holds the signals off while it creates its temporary file; the main thread takes SIGTERM then.
void EndingSignalsTest::anotherThreadCreatingItsFile()
{
    QFETCH(bool, hangs);
    const QStringList before = folderContents(m_dir->path());

    const int status = statusOfChild([&] {
        forceFallback(Fallback::NamedTemporary);
        const int folder = openFolder(m_dir->path());
        int creating[2], reading[2];
        if (folder < 0 || ::pipe(creating) != 0 || ::pipe(reading) != 0)
            ::_exit(5);
        // The writer's file takes the entry freed here, before one that stays listed: where the handler removes that
        // one, it waits until the writer has listed its file and reads.
        ListedName first, second;
        const bool listed = first.begin(folder, "first");
        const int firstSlot = first.end(listed);
        const bool listedToo = second.begin(folder, "no such file");
        second.end(listedToo);
        unlistName(firstSlot);
        if (!listed || !listedToo)
            ::_exit(5);
        const auto note = [](int pipe) { [[maybe_unused]] const ssize_t written = ::write(pipe, "n", 1); };
        const auto await = [](int pipe) {
            char read;
            [[maybe_unused]] const ssize_t got = ::read(pipe, &read, 1);
        };
        if (!hangs)
            beforeNextRemoval([=] { await(reading[0]); });
        beforeNextCreate([=] {
            note(creating[1]);
            // Until the end is under way, which a new entry is then refused for.
            for (ListedName probe; probe.begin(folder, "probe"); probe.end(false)) {
            }
            if (hangs) {
                for (;;)
                    ::pause();
            }
            // Listed now, and then held before the rename could make the file the output.
            beforeNextRead([=] {
                note(reading[1]);
                for (;;)
                    ::pause();
            });
        });
        std::thread writer([&] {
            NoProgress progress;
            [[maybe_unused]] const Outcome failure = join(m_dir->path(), progress);
        });
        await(creating[0]);
        ::raise(SIGTERM);
        writer.join();
    });

    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM, describe(status));
    QCOMPARE(folderContents(m_dir->path()), before);
    QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), QByteArray("the output as it was before"));
}

void EndingSignalsTest::listChangedWhileNamesAreRemoved_data()
{
    QTest::addColumn<bool>("reused"); // its entry is freed and taken for another name, else a name is listed after

    QTest::newRow("entry freed and taken again") << true;
    QTest::newRow("name listed meanwhile") << false;
}

// While the handler removes a listed name, its thread frees the entry, or another thread lists a name.
void EndingSignalsTest::listChangedWhileNamesAreRemoved()
{
    QFETCH(bool, reused);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("t")));
    const QString dir = path(QStringLiteral("t"));
    writeFile(dir + QStringLiteral("/listed"), "a temporary file");
    writeFile(dir + QStringLiteral("/bystander"), "another program's file");

    const int status = statusOfChild([&] {
        const int folder = openFolder(dir);
        if (folder < 0)
            ::_exit(5);
        // Where a name is listed late, an entry before the listed one is free, behind the handler by then.
        ListedName earlier, entry;
        const bool listedEarlier = reused || earlier.begin(folder, "earlier");
        const int earlierSlot = reused ? -1 : earlier.end(listedEarlier);
        const bool listed = entry.begin(folder, "listed");
        const int slot = entry.end(listed);
        if (!listedEarlier || !listed)
            ::_exit(5);
        unlistName(earlierSlot);
        beforeNextRemoval([&] {
            if (reused)
                unlistName(slot);
            ListedName other;
            const char *name = reused ? "bystander" : "late";
            if (other.begin(folder, name)) {
                const int created = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                other.end(created >= 0);
            }
        });
        ::raise(SIGTERM);
    });

    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM, describe(status));
    QCOMPARE(folderContents(dir), QStringList{QStringLiteral("bystander")});
    QCOMPARE(readFile(dir + QStringLiteral("/bystander")), QByteArray("another program's file"));
}

QTEST_GUILESS_MAIN(EndingSignalsTest)
#include "tst_endingsignals.moc"
