#include "files/fileio.h"
#include "join/joinfiles.h"
#include "split/segmentset.h"
#include "split/splitfile.h"
#include "testsupport.h"

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// A volume made from a small image: how to make it and how to mount it.
struct VolumeKind {
    QString name;
    QStringList format;           // the image's path is appended
    QStringList mount;            // the loop device and the mount point are appended
    bool casefoldFolder = false;  // names ignore case only in a folder flagged so (ext4)
    bool formsAreOneName = false; // composed and decomposed spellings ("é" as one code point or two) are one name
};

const QList<VolumeKind> &volumeKinds()
{
    static const QList<VolumeKind> kinds{
        // FUSE: each spelling of a name gets an inode of its own.
        {QStringLiteral("exfat-fuse"), {QStringLiteral("mkfs.exfat")}, {QStringLiteral("mount.exfat-fuse")}},
        {QStringLiteral("ntfs-3g ignore_case"),
         {QStringLiteral("mkntfs"), QStringLiteral("-F"), QStringLiteral("-q")},
         {QStringLiteral("lowntfs-3g"), QStringLiteral("-o"), QStringLiteral("ignore_case")}},
        // The kernel's own, where it has them.
        {QStringLiteral("vfat"),
         {QStringLiteral("mkfs.vfat")},
         {QStringLiteral("mount"), QStringLiteral("-t"), QStringLiteral("vfat")}},
        {QStringLiteral("ext4 casefold"),
         {QStringLiteral("mkfs.ext4"), QStringLiteral("-q"), QStringLiteral("-O"), QStringLiteral("casefold")},
         {QStringLiteral("mount"), QStringLiteral("-t"), QStringLiteral("ext4")},
         true,
         true},
    };
    return kinds;
}

const VolumeKind &volumeKind(const QString &name)
{
    const QList<VolumeKind> &kinds = volumeKinds();
    return *std::find_if(kinds.cbegin(), kinds.cend(), [&](const VolumeKind &kind) { return kind.name == name; });
}

struct Mounted {
    QString folder;     // where the tests write: the mount point, or its casefold folder
    QString mountPoint; // empty where it could not be mounted
    QString loop;
    QString skipReason;
};

// Runs a command; its error output where it fails.
QString run(const QStringList &command, QString *output = nullptr)
{
    if (QStandardPaths::findExecutable(command.first()).isEmpty() &&
        QStandardPaths::findExecutable(command.first(), {QStringLiteral("/sbin"), QStringLiteral("/usr/sbin")})
            .isEmpty())
        return command.first() + QStringLiteral(" is not installed");
    QProcess process;
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed().section(u'\n', 0, 0);
        return command.join(u' ') + QStringLiteral(" failed: ") + (error.isEmpty() ? process.errorString() : error);
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return {};
}

} // namespace

// Volumes that ignore case, mounted from images: each spelling of a name is one file there, also where FUSE gives
// each its own inode and where the file does not exist yet, and nothing is lost to a name that differs only in case.
class VolumesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data();
    void initTestCase();
    void cleanupTestCase();
    void init();

    void outputSpelledOtherwise_data();
    void outputSpelledOtherwise();
    void outputIsInputThroughBindMount_data();
    void outputIsInputThroughBindMount();
    void inputWhosePathCannotBeHad();
    void descriptorLimitGivesItsReason();
    void segmentIsInputByCase_data();
    void segmentIsInputByCase();
    void segmentsOneFileByCase_data();
    void segmentsOneFileByCase();
    void distinctNamesStillWork();
    void segmentSetFoundByCase();

private:
    QString on(const QString &name) const { return m_folder + u'/' + name; }
    void make(const QString &name, const QByteArray &bytes);

    QTemporaryDir m_dir;
    QHash<QString, Mounted> m_mounted;
    QString m_folder; // a fresh folder on the row's volume
    QString m_links;  // a fresh folder beside the images, on a volume that tells case apart
    int m_runs = 0;
};

void VolumesTest::initTestCase_data()
{
    QTest::addColumn<QString>("volume");
    for (const VolumeKind &kind : volumeKinds())
        QTest::newRow(qPrintable(kind.name)) << kind.name;
}

void VolumesTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString common;
    if (::geteuid() != 0)
        common = QStringLiteral("mounting an image needs root");
    else if (::access("/dev/loop-control", R_OK | W_OK) != 0)
        common = QStringLiteral("no loop devices (/dev/loop-control)");
    for (const VolumeKind &kind : volumeKinds()) {
        Mounted &mounted = m_mounted[kind.name];
        mounted.skipReason = common;
        if (!common.isEmpty())
            continue;
        const bool fuse = !kind.mount.startsWith(QStringLiteral("mount"));
        if (fuse && ::access("/dev/fuse", R_OK | W_OK) != 0) {
            mounted.skipReason = QStringLiteral("no /dev/fuse");
            continue;
        }
        const QString image = m_dir.filePath(kind.name + QStringLiteral(".img"));
        const QString point = m_dir.filePath(kind.name);
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(16 << 20) || !QDir().mkpath(point)) {
            mounted.skipReason = image + QStringLiteral(": ") + file.errorString();
            continue;
        }
        file.close();
        QString loop;
        if (QString error = run(kind.format + QStringList{image});
            !error.isEmpty() ||
            !(error = run({QStringLiteral("losetup"), QStringLiteral("-f"), QStringLiteral("--show"), image}, &loop))
                 .isEmpty()) {
            mounted.skipReason = error;
            continue;
        }
        mounted.loop = loop;
        if (const QString error = run(kind.mount + QStringList{loop, point}); !error.isEmpty()) {
            mounted.skipReason = error;
            continue;
        }
        mounted.mountPoint = point;
        mounted.folder = point;
        if (kind.casefoldFolder) {
            mounted.folder = point + QStringLiteral("/casefold");
            if (!QDir().mkpath(mounted.folder) || !setInodeFlags(mounted.folder, FS_CASEFOLD_FL, true))
                mounted.skipReason = QStringLiteral("the kernel cannot make an ext4 folder ignore case");
        }
    }
}

void VolumesTest::cleanupTestCase()
{
    for (const Mounted &mounted : std::as_const(m_mounted)) {
        if (!mounted.mountPoint.isEmpty())
            run({QStringLiteral("umount"), mounted.mountPoint});
        if (!mounted.loop.isEmpty())
            run({QStringLiteral("losetup"), QStringLiteral("-d"), mounted.loop});
    }
}

void VolumesTest::init()
{
    QFETCH_GLOBAL(QString, volume);
    const Mounted &mounted = m_mounted.value(volume);
    if (!mounted.skipReason.isEmpty())
        QSKIP(qPrintable(volume + QStringLiteral(": ") + mounted.skipReason));
    ++m_runs;
    m_folder = mounted.folder + QStringLiteral("/run%1").arg(m_runs);
    m_links = m_dir.filePath(QStringLiteral("links%1").arg(m_runs));
    QVERIFY(QDir().mkpath(m_folder));
    QVERIFY(QDir().mkpath(m_links));
}

void VolumesTest::make(const QString &name, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(on(name)).path()));
    writeFile(on(name), bytes);
}

void VolumesTest::outputSpelledOtherwise_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("byForm"); // the spellings differ only in how "é" is written: one code point or two
    const QString composed = QStringLiteral("caf\u00e9.mp3");
    const QString decomposed = QStringLiteral("cafe\u0301.mp3");
    QTest::newRow("name") << QStringLiteral("x.mp3") << QStringLiteral("X.MP3") << false;
    QTest::newRow("folder") << QStringLiteral("Dir/x.mp3") << QStringLiteral("DIR/x.mp3") << false;
    QTest::newRow("folder and name") << QStringLiteral("Dir/x.mp3") << QStringLiteral("dir/X.mp3") << false;
    QTest::newRow("composed input, decomposed output") << composed << decomposed << true;
    QTest::newRow("decomposed input, composed output") << decomposed << composed << true;
}

// Another spelling of the input is the input, refused; exFAT, FAT and NTFS keep both forms of "é" apart, so there
// the join writes the other one.
void VolumesTest::outputSpelledOtherwise()
{
    QFETCH_GLOBAL(QString, volume);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(bool, byForm);
    const QByteArray bytes = patternBytes(5000);
    make(input, bytes);
    make(QStringLiteral("b.mp3"), patternBytes(3000, 2));

    NoProgress progress;
    const Outcome failure = JoinNow({on(input), on(QStringLiteral("b.mp3"))}, on(output), progress);

    QCOMPARE(readFile(on(input)), bytes);
    if (byForm && !volumeKind(volume).formsAreOneName) {
        QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
        QCOMPARE(readFile(on(output)), bytes + patternBytes(3000, 2));
        QCOMPARE(folderContents(m_folder).size(), 3);
        return;
    }
    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::OutputIsInput);
    QVERIFY2(failure->description.contains(on(output)), qPrintable(failure->description));
}

void VolumesTest::outputIsInputThroughBindMount_data()
{
    QTest::addColumn<bool>("outputThroughMount");
    QTest::newRow("output through the mount") << true;
    QTest::newRow("input through the mount") << false;
}

// A folder of the volume bound beside the images: the kernel gives its files another path, the mount table the same.
void VolumesTest::outputIsInputThroughBindMount()
{
    QFETCH(bool, outputThroughMount);
    const QByteArray bytes = patternBytes(5000);
    make(QStringLiteral("Dir/x.mp3"), bytes);
    make(QStringLiteral("b.mp3"), patternBytes(3000, 2));
    const QString bound = m_links + QStringLiteral("/bound");
    QVERIFY(QDir().mkpath(bound));
    if (const QString error =
            run({QStringLiteral("mount"), QStringLiteral("--bind"), on(QStringLiteral("Dir")), bound});
        !error.isEmpty())
        QSKIP(qPrintable(error));
    const auto unmount = qScopeGuard([&] { run({QStringLiteral("umount"), bound}); });

    const QString input = outputThroughMount ? on(QStringLiteral("Dir/x.mp3")) : bound + QStringLiteral("/x.mp3");
    const QString output = outputThroughMount ? bound + QStringLiteral("/X.MP3") : on(QStringLiteral("DIR/X.mp3"));
    NoProgress progress;
    const Outcome failure = JoinNow({input, on(QStringLiteral("b.mp3"))}, output, progress);
    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::OutputIsInput);
    QCOMPARE(readFile(on(QStringLiteral("Dir/x.mp3"))), bytes);
}

// An input deeper than a path the kernel gives (PATH_MAX), and an output that reaches its folder by a bind mount
// with a short path: the input's path from the volume's root cannot be had, so it cannot be told from the output.
void VolumesTest::inputWhosePathCannotBeHad()
{
    const int top = ::open(QFile::encodeName(m_folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(top >= 0);
    int deep = top;
    const QByteArray name(250, 'd');
    for (int depth = 0; depth < 17; ++depth) { // 17 names of 250 bytes: longer than PATH_MAX on their own
        QVERIFY2(::mkdirat(deep, name.constData(), 0777) == 0, strerror(errno));
        const int next = ::openat(deep, name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(deep);
        QVERIFY(next >= 0);
        deep = next;
    }
    const auto closeDeep = qScopeGuard([&] { ::close(deep); });
    const QString bound = m_links + QStringLiteral("/bound");
    QVERIFY(QDir().mkpath(bound));
    const QString here = QDir::currentPath();
    QVERIFY(::fchdir(deep) == 0);
    const auto back = qScopeGuard([&] { QDir::setCurrent(here); });
    if (::mount(".", QFile::encodeName(bound).constData(), nullptr, MS_BIND, nullptr) != 0)
        QSKIP(qPrintable(QStringLiteral("bind mount: ") + QString::fromLocal8Bit(strerror(errno))));
    const auto unmount = qScopeGuard([&] { ::umount(QFile::encodeName(bound).constData()); });
    const QByteArray bytes = patternBytes(3000);
    writeFile(QStringLiteral("x.mp3"), bytes);
    writeFile(m_links + QStringLiteral("/b.mp3"), patternBytes(2000, 2));

    NoProgress progress;
    const Outcome failure = JoinNow({QStringLiteral("x.mp3"), m_links + QStringLiteral("/b.mp3")},
                                    bound + QStringLiteral("/X.MP3"), progress);
    QVERIFY(failure);
    QCOMPARE(readFile(QStringLiteral("x.mp3")), bytes);
    QCOMPARE(folderContents(QStringLiteral(".")), QStringList{QStringLiteral("x.mp3")});
}

// The output's folder is the last descriptor the limit allows, so the mount table that gives its path cannot be
// opened: the message gives that reason, not another.
void VolumesTest::descriptorLimitGivesItsReason()
{
    struct statfs fs {};
    QVERIFY(::statfs(QFile::encodeName(m_folder).constData(), &fs) == 0);
    if (fs.f_type != FUSE_SUPER_MAGIC)
        QSKIP("only FUSE volumes take paths from the mount table");
    make(QStringLiteral("a.mp3"), patternBytes(3000));
    const int lowest = ::dup(0);
    QVERIFY(lowest >= 0);
    ::close(lowest);
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
    rlimit small = saved;
    small.rlim_cur = rlim_t(lowest) + 1;
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &small) == 0);
    NoProgress progress;
    const Outcome failure = JoinNow({on(QStringLiteral("a.mp3"))}, on(QStringLiteral("out.mp3")), progress);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &saved) == 0);

    QVERIFY(failure);
    QCOMPARE(
        failure->description,
        QStringLiteral("Cannot create %1: %2").arg(displayPath(on(QStringLiteral("out.mp3"))), systemReason(EMFILE)));
}

void VolumesTest::segmentIsInputByCase_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("base");
    QTest::newRow("first segment") << QStringLiteral("A - s001of002.mp3") << QStringLiteral("a");
    QTest::newRow("last segment, folder by case") << QStringLiteral("Sub/B - S002OF002.MP3") << QStringLiteral("SUB/b");
}

void VolumesTest::segmentIsInputByCase()
{
    QFETCH(QString, input);
    QFETCH(QString, base);
    const QByteArray bytes = patternBytes(10000);
    make(input, bytes);
    const QStringList before = folderContents(QFileInfo(on(input)).path());

    NoProgress progress;
    const Outcome failure = SplitFile(on(input), 2, on(base), progress);
    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::OutputIsInput);
    QCOMPARE(readFile(on(input)), bytes);
    QCOMPARE(folderContents(QFileInfo(on(input)).path()), before);
}

void VolumesTest::segmentsOneFileByCase_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("firstExists");
    QTest::newRow("neither exists") << QStringLiteral("T.mp3") << QStringLiteral("t.mp3") << false;
    QTest::newRow("folders by case") << QStringLiteral("Dir/t.mp3") << QStringLiteral("DIR/T.mp3") << false;
    QTest::newRow("one exists") << QStringLiteral("T.mp3") << QStringLiteral("t.MP3") << true;
}

// The segments are links beside the images, to names on the volume.
void VolumesTest::segmentsOneFileByCase()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, firstExists);
    QVERIFY(QDir().mkpath(on(QStringLiteral("Dir"))));
    const QByteArray old = patternBytes(700, 3);
    if (firstExists)
        make(first, old);
    const QString base = m_links + QStringLiteral("/s");
    QVERIFY(QFile::link(on(first), SegmentName(base, 1, 2)));
    QVERIFY(QFile::link(on(second), SegmentName(base, 2, 2)));
    const QString input = m_links + QStringLiteral("/input.mp3");
    writeFile(input, patternBytes(4000));
    const QStringList before = folderContents(m_folder);

    NoProgress progress;
    const Outcome failure = SplitFile(input, 2, base, progress);
    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::OutputsCollide);
    QCOMPARE(folderContents(m_folder), before);
    if (firstExists)
        QCOMPARE(readFile(on(first)), old);
}

// Names that differ in more than case are still told apart: joins and splits there run, and replace as elsewhere.
void VolumesTest::distinctNamesStillWork()
{
    const QByteArray input = patternBytes(10000);
    make(QStringLiteral("Song.mp3"), input);
    make(QStringLiteral("song - s002of003.mp3"), "old");
    NoProgress progress;
    Outcome failure = SplitFile(on(QStringLiteral("Song.mp3")), 3, on(QStringLiteral("song")), progress);
    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    QByteArray joined;
    for (int i = 1; i <= 3; ++i)
        joined += readFile(SegmentName(on(QStringLiteral("song")), i, 3));
    QCOMPARE(joined, input);

    make(QStringLiteral("Other.mp3"), "old");
    failure = JoinNow({SegmentName(on(QStringLiteral("song")), 1, 3), SegmentName(on(QStringLiteral("song")), 2, 3),
                       SegmentName(on(QStringLiteral("song")), 3, 3)},
                      on(QStringLiteral("OTHER.MP3")), progress);
    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    QCOMPARE(readFile(on(QStringLiteral("other.mp3"))), input);
    QCOMPARE(folderContents(m_folder).size(), 5); // the input, three segments and the joined file
}

void VolumesTest::segmentSetFoundByCase()
{
    // Copied back from a stick that changed the case of some: the volume finds them all, the list shows its names.
    const QStringList names{QStringLiteral("Live - s001of003.mp3"), QStringLiteral("LIVE - s002of003.mp3"),
                            QStringLiteral("live - S003OF003.MP3")};
    for (const QString &name : names)
        make(name, "part");
    const std::optional<SegmentSet> set = segmentSetOf(on(names[0]));
    QVERIFY(set);
    QCOMPARE(set->missing, QList<int>());
    QCOMPARE(set->paths.size(), 3);
    QCOMPARE(set->paths[0], on(names[0]));
    // Each as the folder lists it: some volumes list every name in lower case.
    for (int i = 1; i < 3; ++i) {
        QCOMPARE(QFileInfo(set->paths[i]).fileName().compare(names[i], Qt::CaseInsensitive), 0);
        QVERIFY2(QDir(m_folder).entryList().contains(QFileInfo(set->paths[i]).fileName()), qPrintable(set->paths[i]));
    }
    QCOMPARE(set->joinedPath(), on(QStringLiteral("Live.mp3")));
}

QTEST_GUILESS_MAIN(VolumesTest)
#include "tst_volumes.moc"
