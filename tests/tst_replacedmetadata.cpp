#include "fileaccess.h"
#include "files/fileio.h"
#include "join/joinfiles.h"
#include "systemseam.h"
#include "testsupport.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

// What a replacement takes from the old file: what that holds at the rename, an access list that the volume does not
// list or whose inherited copy would take the room, never its capabilities; and every call that reads or sets them
// fails the replace where it fails.
class ReplacedMetadataTest : public FolderFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { openFolder(); }
    void cleanup();

    void takesWhatTheOldFileHoldsAtTheRename_data();
    void takesWhatTheOldFileHoldsAtTheRename();
    void accessListThatIsNotListed();
    void capabilitiesAreNeverTaken();
    void inheritedAccessListTakesNoRoom();
    void metadataErrorsFailTheReplace_data();
    void metadataErrorsFailTheReplace();
};

void ReplacedMetadataTest::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("Giving files to other users, setting security attributes and acting as nobody need root");
    ::umask(022);
}

void ReplacedMetadataTest::cleanup()
{
    failMetadataCall(0, 0);
    unlistAccessLists(false);
    m_dir.reset();
}

void ReplacedMetadataTest::takesWhatTheOldFileHoldsAtTheRename_data()
{
    QTest::addColumn<bool>("asNobody"); // then the old file is nobody's, else another user's
    QTest::addColumn<QString>("change");

    for (const bool asNobody : {false, true}) {
        const QString who = asNobody ? QStringLiteral("nobody, ") : QStringLiteral("root, ");
        QTest::newRow(qPrintable(who + QStringLiteral("closed to all but the owner")))
            << asNobody << QStringLiteral("close");
        QTest::newRow(qPrintable(who + QStringLiteral("opened to others"))) << asNobody << QStringLiteral("open");
        QTest::newRow(qPrintable(who + QStringLiteral("attributes added, changed and removed")))
            << asNobody << QStringLiteral("attributes");
    }
    QTest::newRow("root, given to another user") << false << QStringLiteral("owner");
}

// The old file's owner changes who may use it while a join replaces it: the replacement is what the old file is at
// the rename.
void ReplacedMetadataTest::takesWhatTheOldFileHoldsAtTheRename()
{
    QFETCH(bool, asNobody);
    QFETCH(QString, change);

    const passwd *nobody = ::getpwnam("nobody");
    QVERIFY(nobody);
    const QByteArray input = patternBytes(5000);
    writeFile(path(QStringLiteral("a.mp3")), input);
    const QString output = path(QStringLiteral("out.mp3"));
    const QByteArray name = QFile::encodeName(output);
    writeFile(output, "old");
    QVERIFY(::setxattr(name.constData(), "user.comment", "live", 4, 0) == 0);
    QVERIFY(::setxattr(name.constData(), "user.take", "first", 5, 0) == 0);
    setAccessList(QStringLiteral("out.mp3"), QStringLiteral("u:%1:rw").arg(kSecondUser));
    QVERIFY(::chmod(name.constData(), 0664) == 0);
    const uid_t owner = asNobody ? nobody->pw_uid : kOtherUser;
    QVERIFY(::chown(name.constData(), owner, asNobody ? nobody->pw_gid : kOtherUser) == 0);

    Access expected;
    ActingProgress changing(1, [&] { // as the writer, who owns the old file where it is nobody
        if (change == QLatin1String("close")) {
            QVERIFY(::removexattr(name.constData(), "system.posix_acl_access") == 0);
            QVERIFY(::chmod(name.constData(), 0600) == 0);
        } else if (change == QLatin1String("open")) {
            QVERIFY(::chmod(name.constData(), 0666) == 0);
        } else if (change == QLatin1String("attributes")) {
            QVERIFY(::removexattr(name.constData(), "user.comment") == 0);
            QVERIFY(::setxattr(name.constData(), "user.take", "second", 6, 0) == 0);
            QVERIFY(::setxattr(name.constData(), "user.place", "hall", 4, 0) == 0);
        } else {
            QVERIFY(::chown(name.constData(), kSecondUser, uid_t(-1)) == 0);
        }
        expected = accessOf(output);
    });
    Outcome failure;
    {
        const AsNobody acting(asNobody);
        failure = JoinNow({path(QStringLiteral("a.mp3"))}, output, changing);
    }
    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    QCOMPARE(readFile(output), input);
    QCOMPARE(accessOf(output), expected);
}

// Some FUSE volumes keep an access list without listing it among the attributes (lowntfs-3g -o acl).
void ReplacedMetadataTest::accessListThatIsNotListed()
{
    writeFile(path(QStringLiteral("a.mp3")), patternBytes(5000));
    const QString output = path(QStringLiteral("out.mp3"));
    writeFile(output, "old");
    setAccessList(QStringLiteral("out.mp3"), QStringLiteral("u:%1:rw,g::r").arg(kSecondUser));
    const Access expected = accessOf(output);
    QVERIFY(expected.attributes.contains("system.posix_acl_access"));

    NoProgress progress;
    unlistAccessLists(true);
    const Outcome failure = JoinNow({path(QStringLiteral("a.mp3"))}, output, progress);
    unlistAccessLists(false);

    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    QCOMPARE(accessOf(output), expected);
}

// The kernel takes capabilities off a file at its first write, but an empty replacement is never written.
void ReplacedMetadataTest::capabilitiesAreNeverTaken()
{
    writeFile(path(QStringLiteral("empty.mp3")), {});
    const QString output = path(QStringLiteral("out.mp3"));
    writeFile(output, "old");
    const QByteArray name = QFile::encodeName(output);
    QVERIFY(::chmod(name.constData(), 0755) == 0);
    // cap_sys_admin, permitted and effective
    const QByteArray capability = QByteArray::fromHex("0100000200002000000000000000000000000000");
    QVERIFY2(
        ::setxattr(name.constData(), "security.capability", capability.constData(), size_t(capability.size()), 0) == 0,
        strerror(errno));
    Access expected = accessOf(output);
    QVERIFY(expected.attributes.remove("security.capability"));

    NoProgress progress;
    const Outcome failure = JoinNow({path(QStringLiteral("empty.mp3"))}, output, progress);

    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    QCOMPARE(readFile(output), QByteArray());
    QCOMPARE(accessOf(output), expected);
}

// The folder's default access list would leave no room for the old file's attributes, which fill what ext4 keeps
// for one file.
void ReplacedMetadataTest::inheritedAccessListTakesNoRoom()
{
    writeFile(path(QStringLiteral("a.mp3")), patternBytes(5000));
    const QString output = path(QStringLiteral("out.mp3"));
    const QByteArray name = QFile::encodeName(output);
    writeFile(output, "old");
    const QByteArray value(40, 'v');
    int count = 0;
    for (; count < 1000; ++count) {
        const QByteArray attribute = "user.a" + QByteArray::number(count);
        if (::setxattr(name.constData(), attribute.constData(), value.constData(), size_t(value.size()), 0) != 0) {
            QCOMPARE(errno, ENOSPC);
            break;
        }
    }
    if (count == 1000)
        QSKIP("This file system has room for any number of attributes");
    setAccessList(QString(), QStringLiteral("d:u:%1:rw").arg(kSecondUser));
    const Access before = accessOf(output);

    NoProgress progress;
    const Outcome failure = JoinNow({path(QStringLiteral("a.mp3"))}, output, progress);

    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    QCOMPARE(accessOf(output), before);
}

void ReplacedMetadataTest::metadataErrorsFailTheReplace_data()
{
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<uint>("owner"); // 0 for the writer
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("changed"); // the old file's mode and attributes, by the writer meanwhile: set at the rename

    for (const bool changed : {false, true}) {
        for (const int error : {EIO, ENOSPC}) {
            const QString how = QStringLiteral(", ") + systemReason(error) +
                                (changed ? QStringLiteral(", changed meanwhile") : QString());
            QTest::newRow(qPrintable(QStringLiteral("root, another user's file") + how))
                << false << uint(kOtherUser) << error << changed;
            QTest::newRow(qPrintable(QStringLiteral("nobody, its own file") + how)) << true << 0u << error << changed;
            if (!changed) // which nobody could not change
                QTest::newRow(qPrintable(QStringLiteral("nobody, another user's file") + how))
                    << true << uint(kOtherUser) << error << changed;
        }
    }
}

// Each call that reads or sets the old file's owner, mode and attributes fails in turn: the replace then fails with
// the system's reason and the old file as it was, or, where the call's result did not count, keeps who may use it.
void ReplacedMetadataTest::metadataErrorsFailTheReplace()
{
    QFETCH(bool, asNobody);
    QFETCH(uint, owner);
    QFETCH(int, error);
    QFETCH(bool, changed);

    const passwd *nobody = ::getpwnam("nobody");
    QVERIFY(nobody);
    const QByteArray input = patternBytes(5000);
    writeFile(path(QStringLiteral("a.mp3")), input);
    const QString output = path(QStringLiteral("out.mp3"));
    const QByteArray name = QFile::encodeName(output);
    const auto makeOldFile = [&] {
        QFile::remove(output);
        writeFile(output, "old");
        QVERIFY(::setxattr(name.constData(), "user.comment", "live", 4, 0) == 0);
        QVERIFY(::setxattr(name.constData(), "security.corvane", "label", 5, 0) == 0);
        // Others may write it, the group only read it: where the group is not kept, the replacement is narrowed.
        QVERIFY(::chmod(name.constData(), 0666) == 0);
        setAccessList(QStringLiteral("out.mp3"), QStringLiteral("u:%1:rw,g::r").arg(kSecondUser));
        QVERIFY(::chown(name.constData(), owner ? uid_t(owner) : nobody->pw_uid,
                        owner ? gid_t(owner) : nobody->pw_gid) == 0);
    };
    Access before; // the old file as the replace should leave it where it fails
    const auto join = [&] {
        const auto seen = [&] {
            const UncountedMetadataCalls uncounted;
            before = accessOf(output);
        };
        seen();
        ActingProgress changing(1, [&] {
            if (!changed)
                return;
            QVERIFY(::setxattr(name.constData(), "user.comment", "second take", 11, 0) == 0);
            QVERIFY(::chmod(name.constData(), 0646) == 0);
            seen();
        });
        const AsNobody acting(asNobody);
        return JoinNow({path(QStringLiteral("a.mp3"))}, output, changing);
    };
    makeOldFile();
    Outcome failure = join();
    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    const Access expected = accessOf(output);

    for (int call = 1;; ++call) {
        makeOldFile();
        failMetadataCall(call, error);
        failure = join();
        const int made = metadataCalls();
        failMetadataCall(0, 0);
        if (made < call)
            break; // every call has failed once
        const QByteArray where = "call " + QByteArray::number(call);
        if (failure) {
            QVERIFY2(failure->description.endsWith(systemReason(error)), qPrintable(failure->description));
            QVERIFY2(readFile(output) == "old", where.constData());
            QVERIFY2(accessOf(output) == before, where.constData());
        } else {
            QVERIFY2(readFile(output) == input, where.constData());
            if (const Access after = accessOf(output); after != expected) {
                const std::unique_ptr<char[]> shown(toString(after));
                QFAIL(QByteArray(where + ": " + shown.get()).constData());
            }
        }
        QVERIFY2(folderContents(m_dir->path()) == QStringList({QStringLiteral("a.mp3"), QStringLiteral("out.mp3")}),
                 where.constData());
    }
}

QTEST_GUILESS_MAIN(ReplacedMetadataTest)
#include "tst_replacedmetadata.moc"
