#include "fileaccess.h"
#include "join/joinfiles.h"
#include "systemseam.h"
#include "testsupport.h"

#include <QtEndian>

#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// What an access list in the kernel's form lets the owning group do by its own entry, or -1 where there is none.
int owningGroupEntry(const QByteArray &list)
{
    for (qsizetype at = 4; at + 8 <= list.size(); at += 8) {
        if (qFromLittleEndian<quint16>(list.constData() + at) == 0x04)
            return qFromLittleEndian<quint16>(list.constData() + at + 2) & 7;
    }
    return -1;
}

} // namespace

// A file that a join or a split replaces keeps who may use it, and a replace that the system would refuse in the
// end is refused before any byte is copied.
class ReplacedFilesTest : public FolderFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { openFolder(); }
    void cleanup();

    void keepsWhoMayUseIt_data();
    void keepsWhoMayUseIt();
    void refusedBeforeCopying_data();
    void refusedBeforeCopying();
    void appendOnlyFolderGivesNoTemporaryName();

private:
    QStringList m_flagged; // what cleanup() frees of append-only and immutable flags
};

// A skip here skips the test functions of the whole class. The umask is pinned so that the modes
// of files made later do not depend on the shell that starts the tests.
void ReplacedFilesTest::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("Giving files to other users, setting folder flags and acting as nobody need root");
    ::umask(022);
}

void ReplacedFilesTest::cleanup()
{
    afterMetadataCall(nullptr);
    forceFallback(Fallback::None);
    for (const QString &flagged : std::as_const(m_flagged))
        setInodeFlags(flagged, FS_APPEND_FL | FS_IMMUTABLE_FL, false);
    m_flagged.clear();
    m_dir.reset();
}

void ReplacedFilesTest::keepsWhoMayUseIt_data()
{
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<uint>("owner"); // 0 for the writer
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QString>("accessList");    // for setfacl -m, on the old file
    QTest::addColumn<QString>("folderDefault"); // for setfacl -m, on the folder, once the old file is there
    QTest::addColumn<QByteArrayList>("attributes");
    QTest::addColumn<QByteArrayList>("notKept"); // attributes that the writer may not set
    QTest::addColumn<uint>("modeAfter");         // 0 for the old file's
    QTest::addColumn<bool>("groupFolder");       // set-group-ID, of a group that is not the old file's

    const QString none;
    const QString second = QStringLiteral("u:%1:rw").arg(kSecondUser);
    QTest::newRow("root, another user's file that its owner may only read")
        << false << uint(kOtherUser) << 0440u << none << none << QByteArrayList{} << QByteArrayList{} << 0u << false;
    QTest::newRow("root, another user's 0640 file")
        << false << uint(kOtherUser) << 0640u << none << none << QByteArrayList{} << QByteArrayList{} << 0u << false;
    QTest::newRow("root, an access list that lets a second user write")
        << false << uint(kOtherUser) << 0640u << second << none << QByteArrayList{} << QByteArrayList{} << 0u << false;
    // Its owning group may do nothing, though the list's mask lets the second user write.
    QTest::newRow("root, an access list whose mask gives more than the owning group")
        << false << uint(kOtherUser) << 0660u << second + QStringLiteral(",g::-") << none << QByteArrayList{}
        << QByteArrayList{} << 0u << false;
    QTest::newRow("root, user and security attributes")
        << false << uint(kOtherUser) << 0644u << none << none
        << QByteArrayList{"user.comment=live take", "security.corvane=label"} << QByteArrayList{} << 0u << false;
    QTest::newRow("root, a folder's default access list that the old file lacks")
        << false << uint(kOtherUser) << 0664u << none << QStringLiteral("d:") + second << QByteArrayList{}
        << QByteArrayList{} << 0u << false;
    QTest::newRow("nobody, its own file with an access list and attributes")
        << true << 0u << 0640u << second << none << QByteArrayList{"user.comment=live take"} << QByteArrayList{} << 0u
        << false;
    QTest::newRow("nobody, a security attribute it may not set")
        << true << 0u << 0644u << none << none << QByteArrayList{"user.comment=live take", "security.corvane=label"}
        << QByteArrayList{"security.corvane"} << 0u << false;
    // The owner and group cannot be kept: the writer's group may then do no more than others. Nor can attributes
    // that the writer may not read.
    QTest::newRow("nobody, another user's file that others may write")
        << true << uint(kOtherUser) << 0662u << none << none << QByteArrayList{"user.comment=live take"}
        << QByteArrayList{"user.comment"} << 0622u << false;
    // Its group could read but not write it, and as others they would write the replacement.
    QTest::newRow("nobody, another user's file with an access list")
        << true << uint(kOtherUser) << 0662u << second << none << QByteArrayList{} << QByteArrayList{} << 0600u
        << false;
    // Its group could do nothing, and as others they would read and write the replacement.
    QTest::newRow("nobody, another user's 0606 file")
        << true << uint(kOtherUser) << 0606u << none << none << QByteArrayList{} << QByteArrayList{} << 0600u << false;
    QTest::newRow("nobody, another user's file that others may read and write")
        << true << uint(kOtherUser) << 0666u << none << none << QByteArrayList{"user.comment=live take"}
        << QByteArrayList{} << 0666u << false;
    // New files there take the folder's group, which the old file did not give its group's access to.
    QTest::newRow("root, its own file in a set-group-ID folder")
        << false << 0u << 0640u << none << none << QByteArrayList{} << QByteArrayList{} << 0u << true;
    QTest::newRow("nobody, its own file in a set-group-ID folder")
        << true << 0u << 0640u << none << none << QByteArrayList{} << QByteArrayList{} << 0u << true;
}

void ReplacedFilesTest::keepsWhoMayUseIt()
{
    QFETCH(bool, asNobody);
    QFETCH(uint, owner);
    QFETCH(uint, mode);
    QFETCH(QString, accessList);
    QFETCH(QString, folderDefault);
    QFETCH(QByteArrayList, attributes);
    QFETCH(QByteArrayList, notKept);
    QFETCH(uint, modeAfter);
    QFETCH(bool, groupFolder);

    if (groupFolder) {
        const QByteArray folder = QFile::encodeName(m_dir->path());
        QVERIFY(::chown(folder.constData(), uid_t(-1), gid_t(kSecondUser)) == 0);
        QVERIFY(::chmod(folder.constData(), 02777) == 0);
    }
    const passwd *nobody = ::getpwnam("nobody");
    QVERIFY(nobody);
    const uid_t writer = asNobody ? nobody->pw_uid : 0;
    const gid_t writerGroup = asNobody ? nobody->pw_gid : 0;
    const QByteArray input = patternBytes(5000);
    writeFile(path(QStringLiteral("a.mp3")), input);
    const QString output = path(QStringLiteral("out.mp3"));
    writeFile(output, "old");
    const QByteArray name = QFile::encodeName(output);
    // Given away first: a change of owner takes capabilities off the file.
    const uid_t oldOwner = owner ? uid_t(owner) : writer;
    const gid_t oldGroup = owner ? gid_t(owner) : writerGroup;
    QVERIFY(::chown(name.constData(), oldOwner, oldGroup) == 0);
    for (const QByteArray &attribute : std::as_const(attributes)) {
        const QByteArray key = attribute.left(attribute.indexOf('='));
        const QByteArray value = attribute.mid(key.size() + 1);
        QVERIFY2(::setxattr(name.constData(), key.constData(), value.constData(), size_t(value.size()), 0) == 0,
                 strerror(errno));
    }
    if (!accessList.isEmpty())
        setAccessList(QStringLiteral("out.mp3"), accessList);
    QVERIFY(::chmod(name.constData(), mode) == 0);
    if (!folderDefault.isEmpty())
        setAccessList(QString(), folderDefault);
    Access expected = accessOf(output);
    for (const QByteArray &attribute : std::as_const(notKept))
        expected.attributes.remove(attribute);
    if (modeAfter) {
        expected.owner = writer;
        expected.group = writerGroup;
        expected.mode = modeAfter;
        if (!accessList.isEmpty()) { // the access list's mask falls with the group's bits
            writeFile(path(QStringLiteral("reference")), {});
            setAccessList(QStringLiteral("reference"), accessList);
            QVERIFY(::chmod(QFile::encodeName(path(QStringLiteral("reference"))).constData(), modeAfter) == 0);
            expected.attributes = accessOf(path(QStringLiteral("reference"))).attributes;
        }
    }

    // At no moment may the group or others do more with the replacement than with the old file, nor its owner, where
    // that is the old file's. Until the replacement has its access list, its group bits are the owning group's own.
    const int groupEntry = owningGroupEntry(expected.attributes.value("system.posix_acl_access"));
    QStringList tooOpen;
    afterMetadataCall([&](int descriptor) {
        const UncountedMetadataCalls ours;
        struct stat status {};
        if (::fstat(descriptor, &status) != 0)
            return;
        mode_t allowed = status.st_uid == expected.owner ? expected.mode : expected.mode | 0700;
        if (groupEntry >= 0 && ::fgetxattr(descriptor, "system.posix_acl_access", nullptr, 0) < 0)
            allowed &= ~mode_t(070) | mode_t(groupEntry) << 3;
        if ((status.st_mode & 0777 & ~allowed) != 0)
            tooOpen.append(QString::number(status.st_mode & 0777, 8));
    });
    Outcome failure;
    NoProgress progress;
    {
        const AsNobody acting(asNobody);
        failure = JoinNow({path(QStringLiteral("a.mp3"))}, output, progress);
    }
    afterMetadataCall(nullptr);
    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    QCOMPARE(readFile(output), input);
    QCOMPARE(accessOf(output), expected);
    QCOMPARE(tooOpen, QStringList{});
}

void ReplacedFilesTest::refusedBeforeCopying_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("outputExists");
    QTest::addColumn<QString>("flagged"); // the file or folder made append-only or immutable
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("sticky");
    QTest::addColumn<QString>("writerOwns"); // in a sticky folder: "file", "folder" or neither
    QTest::addColumn<QString>("reason");     // empty where the join runs

    const QString out = QStringLiteral("d/out.mp3");
    const QString folder = QStringLiteral("d");
    const QString neither;
    QTest::newRow("sticky folder, another user's file")
        << out << true << QString() << 0 << true << neither
        << QStringLiteral("in this folder only its owner may replace it");
    QTest::newRow("sticky folder, the writer's own file")
        << out << true << QString() << 0 << true << QStringLiteral("file") << QString();
    QTest::newRow("the writer's own sticky folder, another user's file")
        << out << true << QString() << 0 << true << QStringLiteral("folder") << QString();
    QTest::newRow("append-only folder, a file to replace") << out << true << folder << int(FS_APPEND_FL) << false
                                                           << neither << QStringLiteral("its folder is append-only");
    QTest::newRow("append-only folder, a new file")
        << out << false << folder << int(FS_APPEND_FL) << false << neither << QString();
    QTest::newRow("immutable folder, a new file") << out << false << folder << int(FS_IMMUTABLE_FL) << false << neither
                                                  << QStringLiteral("its folder is immutable");
    QTest::newRow("append-only file") << out << true << out << int(FS_APPEND_FL) << false << neither
                                      << QStringLiteral("the file is append-only or immutable");
}

void ReplacedFilesTest::refusedBeforeCopying()
{
    QFETCH(QString, output);
    QFETCH(bool, outputExists);
    QFETCH(QString, flagged);
    QFETCH(int, flag);
    QFETCH(bool, sticky);
    QFETCH(QString, writerOwns);
    QFETCH(QString, reason);

    const passwd *nobody = ::getpwnam("nobody");
    QVERIFY(nobody);
    QVERIFY(QDir().mkpath(path(QStringLiteral("d"))));
    QVERIFY(::chmod(QFile::encodeName(path(QStringLiteral("d"))).constData(), sticky ? 01777 : 0777) == 0);
    if (writerOwns == QLatin1String("folder"))
        QVERIFY(::chown(QFile::encodeName(path(QStringLiteral("d"))).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    const QByteArray input = patternBytes(5000);
    writeFile(path(QStringLiteral("a.mp3")), input);
    if (outputExists) {
        writeFile(path(output), "old");
        QVERIFY(::chmod(QFile::encodeName(path(output)).constData(), 0666) == 0);
        if (writerOwns == QLatin1String("file"))
            QVERIFY(::chown(QFile::encodeName(path(output)).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    }
    if (!flagged.isEmpty()) {
        if (!setInodeFlags(path(flagged), flag, true))
            QSKIP("This file system has no append-only or immutable flag");
        m_flagged.append(path(flagged));
    }

    RecordingProgress progress;
    Outcome failure;
    {
        const AsNobody acting(sticky); // the file and the folder are root's
        failure = JoinNow({path(QStringLiteral("a.mp3"))}, path(output), progress);
    }
    if (reason.isEmpty()) {
        QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
        QCOMPARE(readFile(path(output)), input);
    } else {
        QVERIFY(failure);
        QCOMPARE(failure->description,
                 QStringLiteral("Cannot %1 \"%2\": Operation not permitted (%3)")
                     .arg(outputExists ? QStringLiteral("replace") : QStringLiteral("create"), path(output), reason));
        QCOMPARE(progress.steps, QStringList{}); // refused before the first input was opened
        QCOMPARE(readFile(path(output)), outputExists ? QByteArray("old") : QByteArray("<missing>"));
    }
    QCOMPARE(folderContents(path(QStringLiteral("d"))),
             outputExists || reason.isEmpty() ? QStringList{QStringLiteral("out.mp3")} : QStringList{});
}

// Where the volume has no O_TMPFILE, the temporary file would have a name that an append-only folder never lets go of.
void ReplacedFilesTest::appendOnlyFolderGivesNoTemporaryName()
{
    forceFallback(Fallback::NamedTemporary);
    writeFile(path(QStringLiteral("a.mp3")), patternBytes(5000));
    QVERIFY(QDir().mkpath(path(QStringLiteral("d"))));
    if (!setInodeFlags(path(QStringLiteral("d")), FS_APPEND_FL, true))
        QSKIP("This file system has no append-only flag");
    m_flagged.append(path(QStringLiteral("d")));
    const QString output = path(QStringLiteral("d/out.mp3"));

    NoProgress progress;
    const Outcome failure = JoinNow({path(QStringLiteral("a.mp3"))}, output, progress);

    QVERIFY(failure);
    QCOMPARE(failure->description,
             QStringLiteral("Cannot create \"%1\": Operation not permitted (its folder is append-only)").arg(output));
    QCOMPARE(folderContents(path(QStringLiteral("d"))), QStringList{});
}

QTEST_GUILESS_MAIN(ReplacedFilesTest)
#include "tst_replacedfiles.moc"
