/*
 * Sets up awkward files in a fresh temporary folder, runs one join or split there, and then checks
 * the message, the failure code and the whole folder. On POSIX systems build() lays out the files
 * from short text steps and snapshot() describes what lies on the disk; a row passes only if the
 * snapshot afterwards equals the one before plus the changes the row lists. A refused action must
 * therefore leave nothing behind, not even a temporary file. init() and cleanup() run around each
 * data row, so rows share no files. Rows for volumes that compare names differently need the
 * system seam, and those for shortcuts and drive letters need Windows.
 */
#include "files/fileio.h"
#include "join/joinfiles.h"
#include "split/splitfile.h"
#include "testsupport.h"

#include <QTemporaryDir>

#ifdef CORVANE_SYSTEM_SEAM
#include "systemseam.h"

#include <linux/magic.h>
#endif

#include <algorithm>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace corvane;
using namespace corvane::test;

namespace {

// Names as the system stores them: "caf\xe9" is Latin-1, "caf\xef\xbf\xbd" holds U+FFFD in UTF-8.
const QByteArray kLatin1Name = "caf\xe9.mp3";
// Decoding the Latin-1 name turns its lone byte e9 into U+FFFD, and encoding that again gives ef
// bf bd, which are the bytes of this name. A program that goes from text back to bytes would thus
// open this file when the user chose the other one.
const QByteArray kDecoyName = "caf\xef\xbf\xbd.mp3";
// Built from the constant above, which works because objects at namespace scope in one source file
// are initialised in the order of their definitions. Keep it below kLatin1Name.
const QString kDecodedName = QString::fromUtf8(kLatin1Name); // what a file dialog or argv gives back for both

// 251 letters and the four bytes of ".mp3" make 255. The name is plain ASCII, so rows may turn it
// into text with fromLatin1() and it still encodes to the same 255 bytes.
QByteArray longName()
{
    return QByteArray(251, 'n') + ".mp3"; // 255 bytes, the longest a name may be
}

} // namespace

// Paths and files that a user's disk or an attacker may present. Every row is refused, or done right, and no file but
// the named output changes.
class HostilePathsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with the slot of the same name ending in _data, calls that one first to
    // fill the table, and then runs the test once for each row.
    void refusedOrDoneRight_data();
    void refusedOrDoneRight();
    void reasonsAreTheSystems_data();
    void reasonsAreTheSystems();
#ifdef CORVANE_SYSTEM_SEAM
    void newNamesAsTheKernelsVolumesCompareThem_data();
    void newNamesAsTheKernelsVolumesCompareThem();
#endif
#ifdef Q_OS_WIN
    void windowsShortcutsAndFolders_data();
    void windowsShortcutsAndFolders();
#endif

private:
    // Joins bytes, not text, because a name that is not UTF-8 would not survive a trip through
    // QString. The name may hold slashes, and an empty one gives the test folder itself with a
    // slash at its end, which snapshot() starts from.
    QByteArray at(const QByteArray &name) const
    {
        return QFile::encodeName(m_dir->path()) + '/' + name;
    }
    // An absolute name such as /proc/cpuinfo passes through unchanged, since
    // QTemporaryDir::filePath() takes relative names only. Everything else lands in the test
    // folder.
    QString path(const QString &name) const
    {
        return name.startsWith(u'/') ? name : m_dir->filePath(name);
    }
    void build(const QByteArrayList &steps);
    QMap<QByteArray, QByteArray> snapshot() const;

    // Null between rows, and also where init() skips a row before it makes the folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The mask belongs to the process, so setting it once is enough. A new file asked for with 0666
// then gets 0666 & ~022 = 0644, the "644" that refusedOrDoneRight() expects of a new output
// whatever mask the tests were started with.
void HostilePathsTest::initTestCase()
{
#ifdef Q_OS_UNIX
    ::umask(022); // the permissions that new outputs are expected with
#endif
}

void HostilePathsTest::init()
{
#ifndef Q_OS_UNIX
    // Skipping here, before the folder is made, keeps the test function from running for the row.
    // The Windows test is the one exception, as it sets up its files without build().
    if (QByteArray(QTest::currentTestFunction()) != "windowsShortcutsAndFolders")
        QSKIP("Links, FIFOs and device nodes are set up on POSIX systems only");
#endif
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void HostilePathsTest::cleanup()
{
#ifdef Q_OS_UNIX
    // Without a folder, at() would dereference a null pointer.
    if (!m_dir)
        return;
    // QTemporaryDir cannot name what is not UTF-8: everything goes by its bytes, the deepest first, once every folder
    // can be searched again.
    for (const QByteArray &name : snapshot().keys())
        ::chmod(at(name).constData(), 0700); // follows links, to files of this folder only
    // The second snapshot sees what the first could not. With "locked" at mode 600 its owner can
    // list the folder, but lstat() on locked/c.mp3 fails and the entry is passed over; after the
    // chmod to 0700 it turns up and can be deleted.
    const QMap<QByteArray, QByteArray> entries = snapshot();
    QByteArrayList names = entries.keys();
    // Sorting by length is enough to get children before their folders, because the path of an
    // entry is longer than the path of the folder that holds it: "d1/d2" (5 bytes) goes before
    // "d1" (2 bytes). rmdir() would fail on a folder that still has entries.
    std::sort(names.begin(), names.end(), [](const QByteArray &x, const QByteArray &y) { return x.size() > y.size(); });
    for (const QByteArray &name : names) {
        // A folder is described as, for example, "755 dir". A link to a folder has "link" and its
        // target there instead, so it goes to unlink(), which removes the link and not what it
        // leads to.
        if (entries[name].endsWith(" dir"))
            ::rmdir(at(name).constData());
        else
            ::unlink(at(name).constData());
    }
#endif
    // The destructor removes the folder itself, which is empty by now on POSIX systems.
    m_dir.reset();
}

// Steps "kind|name|argument": file (with content), link (to target), chain (count links ending at target), dir,
// fifo, socket, null (a character device like /dev/null), mode (octal).
void HostilePathsTest::build(const QByteArrayList &steps)
{
#ifdef Q_OS_UNIX
    // Steps run in the order given, so a folder must come before what it holds, and a "mode" that
    // closes a folder must come after the files in it. A failed check returns from this function
    // only; a caller that must not go on has to ask QTest::currentTestFailed().
    for (const QByteArray &step : steps) {
        // The bar is the only separator and cannot be escaped, so names, contents and link targets
        // must not contain one. An empty content still needs its bar, as part[2] is read without a
        // check.
        const QByteArrayList part = step.split('|');
        const QByteArray &kind = part[0];
        const QByteArray name = at(part[1]);
        if (kind == "file") {
            // Opened by its bytes through the system call, so that a name that is not UTF-8 is
            // created exactly as written. The umask set in initTestCase() leaves 0644 as it is.
            const int descriptor = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            QVERIFY2(descriptor >= 0, strerror(errno));
            QCOMPARE(::write(descriptor, part[2].constData(), size_t(part[2].size())), ssize_t(part[2].size()));
            ::close(descriptor);
        } else if (kind == "link") {
            // The target is stored as given and need not exist, which is how rows make dangling
            // links. A relative target counts from the folder that holds the link: d1/t.mp3
            // pointing to ../g30/u.mp3 leads to g30 in the test folder.
            QVERIFY2(::symlink(part[2].constData(), name.constData()) == 0, strerror(errno));
        } else if (kind == "chain") {
            // name1 -> target, name2 -> name1, ...: the last one, nameN, is N links away from the target.
            QByteArray target = part[3];
            // With "chain|l|41|a.mp3" the loop makes l1 to l41, and opening l41 passes through 41
            // links before it reaches a.mp3. The number is part of the name, so a row picks the
            // depth it wants by naming that link.
            for (int i = 1; i <= part[2].toInt(); ++i) {
                // Kept as the bare name, without at(), since it becomes the target of the next
                // link and has to be relative to the test folder.
                const QByteArray link = part[1] + QByteArray::number(i);
                QVERIFY2(::symlink(target.constData(), at(link).constData()) == 0, strerror(errno));
                target = link;
            }
        } else if (kind == "dir") {
            QVERIFY2(::mkdir(name.constData(), 0755) == 0, strerror(errno));
        } else if (kind == "fifo") {
            QVERIFY2(::mkfifo(name.constData(), 0644) == 0, strerror(errno));
        } else if (kind == "socket") {
            // Zeroed first, so that the path copied in below ends in a zero byte. That is also why
            // the length check asks for strictly less than the size of the array.
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            QVERIFY(size_t(name.size()) < sizeof address.sun_path);
            std::copy(name.cbegin(), name.cend(), address.sun_path);
            const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY2(listener >= 0, strerror(errno));
            const int bound = ::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address);
            ::close(listener); // the name stays behind, which is all a row needs
            QVERIFY2(bound == 0, strerror(errno));
        } else if (kind == "null") {
            QVERIFY2(::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0, strerror(errno));
        } else if (kind == "mode") {
            // The argument is read as octal, so "604" becomes 0604. Unlike the mode given to
            // open() or mkdir(), this one is not reduced by the umask.
            QVERIFY2(::chmod(name.constData(), mode_t(part[2].toUInt(nullptr, 8))) == 0, strerror(errno));
        } else {
            // A misspelt kind fails the row at once; otherwise the row would run without the entry
            // it is about.
            QFAIL(step.constData());
        }
    }
#else
    Q_UNUSED(steps);
#endif
}

// Every entry below the test folder, by its bytes: kind, permissions and content, or where a link points.
QMap<QByteArray, QByteArray> HostilePathsTest::snapshot() const
{
    // A map keyed by path makes the result independent of the order in which readdir() gives the
    // entries, so two snapshots can be compared as they are.
    QMap<QByteArray, QByteArray> entries;
#ifdef Q_OS_UNIX
    // Folders still to be listed, taken from the front and added at the back. The empty name
    // stands for the test folder, which gets no entry of its own: its own permissions are not part
    // of a snapshot.
    QByteArrayList folders{QByteArray()};
    while (!folders.isEmpty()) {
        const QByteArray folder = folders.takeFirst();
        // A folder that cannot be opened keeps the entry made for it when its parent was listed;
        // only what lies below it is left out.
        DIR *listing = ::opendir(at(folder).constData());
        if (!listing)
            continue;
        while (const dirent *entry = ::readdir(listing)) {
            const QByteArray name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const QByteArray relative = folder.isEmpty() ? name : folder + '/' + name;
            // lstat() looks at a link itself and does not follow it. A link to a folder is thus
            // recorded as a link and never entered, so links that lead in a circle cannot keep the
            // walk going.
            struct stat status {};
            if (::lstat(at(relative).constData(), &status) != 0)
                continue;
            QByteArray &description = entries[relative];
            // The permission bits come first, in octal and followed by a space, so a plain file
            // reads "644 file AAAA". refusedOrDoneRight() takes the mode back out by cutting at
            // the first space.
            description = QByteArray::number(status.st_mode & 07777, 8) + ' ';
            if (S_ISREG(status.st_mode)) {
                QFile file(QFile::decodeName(at(relative)));
                description += "file " + (file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>");
            } else if (S_ISLNK(status.st_mode)) {
                char target[4096];
                // readlink() writes no zero byte at the end, so the length it returns is what
                // bounds the text. On failure it returns -1, which is turned into an empty target.
                const ssize_t size = ::readlink(at(relative).constData(), target, sizeof target);
                description += "link " + QByteArray(target, size < 0 ? 0 : size);
            } else if (S_ISDIR(status.st_mode)) {
                description += "dir";
                folders.append(relative);
            } else {
                // FIFOs, sockets and devices are described by their full mode, type bits included,
                // and never opened: opening a FIFO for reading would wait for a writer. A FIFO
                // with permissions 644 gives "other 10644".
                description += "other " + QByteArray::number(status.st_mode, 8);
            }
        }
        ::closedir(listing);
    }
#endif
    // On systems other than POSIX ones the map is empty, as the walk is not compiled there.
    return entries;
}

// A refused row gives a code, words from the message and no changes; a done row gives code 0, no
// words, and the content of each file it writes. A change names the file that really receives the
// bytes, not the link that leads to it.
void HostilePathsTest::refusedOrDoneRight_data()
{
    QTest::addColumn<QByteArrayList>("steps");   // what the test folder holds before
    QTest::addColumn<QString>("action");         // "join" or "split"
    QTest::addColumn<QStringList>("inputs");     // the list, or the file to split; relative to the test folder
    QTest::addColumn<QString>("output");         // the output, or the split's output text
    QTest::addColumn<int>("code");               // the FailureCode, or 0 for done
    QTest::addColumn<QString>("reason");         // words the message must hold
    QTest::addColumn<QByteArrayList>("changes"); // "name|content" of the files a done action writes

    const QByteArrayList ab{"file|a.mp3|AAAA", "file|b.mp3|BBBB"};
    const QString join = QStringLiteral("join");
    const QString split = QStringLiteral("split");
    const QStringList a{QStringLiteral("a.mp3")};
    // The reverse order shows that the list is followed and not the names: a join gives BBBBAAAA,
    // and a.mp3 is "entry 2" in messages.
    const QStringList ba{QStringLiteral("b.mp3"), QStringLiteral("a.mp3")};
    const int refusedAsInput = int(FailureCode::OutputIsInput);
    const int notRegular = int(FailureCode::NotARegularFile);
    const int notUtf8 = int(FailureCode::NameNotUtf8);
    const QString notRegularText = QStringLiteral("not a regular file");
    const QString notUtf8Text = QStringLiteral("caf?.mp3\": its name is not valid UTF-8; rename the file to use it");

    // Chains of links: past what the system follows, ending at an input; and a chain it does follow.
    const QString loop = QStringLiteral("Too many levels of symbolic links");
    // Linux follows at most 40 links in one path lookup, so l41 fails with this error although the
    // chain ends at an existing file. The row expects that reason and not a claim that the output
    // is an input, since the system would not get to a.mp3 by this path either.
    QTest::newRow("join into a chain of 41 links")
        << (ab + QByteArrayList{"chain|l|41|a.mp3"}) << join << ba << QStringLiteral("l41")
        << int(FailureCode::CannotOpen) << loop << QByteArrayList();
    // The segment's own name is one more link in front of l41, so 42 links lie before a.mp3, which
    // is also the file being split.
    QTest::newRow("segment named by a chain of 41 links")
        << (ab + QByteArrayList{"chain|l|41|a.mp3", "link|x - s001of002.mp3|l41"}) << split << a
        << QStringLiteral("x.mp3") << int(FailureCode::CannotOpen) << loop << QByteArrayList();
    // Each part within the limit, the whole path past it: the links met in the folders count too.
    QTest::newRow("links in the folders and the name past the limit")
        << (ab + QByteArrayList{"dir|d1", "dir|d2", "chain|f|30|d1", "chain|g|30|d2", "file|d2/u.mp3|old",
                                "link|d1/t.mp3|../g30/u.mp3", "link|out.mp3|f30/t.mp3"})
        << join << a << QStringLiteral("out.mp3") << int(FailureCode::CannotOpen) << loop << QByteArrayList();
    // Within the limit of 40, so the system does reach a.mp3. Writing would destroy an input, and
    // the refusal has to name it as entry 2 of the list.
    QTest::newRow("join into a chain of 39 links")
        << (ab + QByteArrayList{"chain|l|39|a.mp3"}) << join << ba << QStringLiteral("l39") << refusedAsInput
        << QStringLiteral("entry 2") << QByteArrayList();

    // Dot-dot after a link: ".." is taken after the link before it, so sub/.. is d1, not the test folder.
    const QByteArrayList dotDot =
        ab + QByteArrayList{"dir|d1", "dir|d1/d2", "file|d1/a.mp3|D1A", "link|sub|d1/d2", "link|out.mp3|sub/../a.mp3"};
    // out.mp3 leads to sub/../a.mp3, sub leads to d1/d2, and the parent of that is d1, so the
    // output is d1/a.mp3, the second input. Cutting "sub/.." out of the text would give a.mp3,
    // which is not in this list, and the clash would be missed.
    QTest::newRow("dot-dot after a link, into an input")
        << dotDot << join << QStringList{QStringLiteral("b.mp3"), QStringLiteral("d1/a.mp3")}
        << QStringLiteral("out.mp3") << refusedAsInput << QStringLiteral("entry 2") << QByteArrayList();
    // The counterpart: shortening the text would find a.mp3, an input here, and refuse for no
    // reason. The bytes belong in d1/a.mp3, and the link out.mp3 must still be a link afterwards.
    QTest::newRow("dot-dot after a link, written where it leads")
        << dotDot << join << ba << QStringLiteral("out.mp3") << 0 << QString() << QByteArrayList{"d1/a.mp3|BBBBAAAA"};

    // Outputs that are not regular files.
    QTest::newRow("device node as output") << (ab + QByteArrayList{"null|null"}) << join << a << QStringLiteral("null")
                                           << notRegular << notRegularText << QByteArrayList();
    // Opening a FIFO for writing waits for a reader, and there is none, so the kind of the file
    // has to be known before it is opened that way.
    QTest::newRow("FIFO as output") << (ab + QByteArrayList{"fifo|out.mp3"}) << join << a << QStringLiteral("out.mp3")
                                    << notRegular << notRegularText << QByteArrayList();
    // The second segment is the bad one. The folder must be unchanged afterwards, so the first
    // segment may not be left behind when the second is refused.
    QTest::newRow("FIFO as segment") << (ab + QByteArrayList{"fifo|x - s002of002.mp3"}) << split << a
                                     << QStringLiteral("x.mp3") << notRegular << notRegularText << QByteArrayList();

    // Inputs that are not regular files: those whose length says nothing of their bytes, a FIFO that nobody writes
    // to, a socket.
    QTest::newRow("split of /proc") << ab << split << QStringList{QStringLiteral("/proc/self/status")}
                                    << QStringLiteral("x.mp3") << notRegular
                                    << QStringLiteral("Cannot split \"/proc/self/status\": not a regular file")
                                    << QByteArrayList();
    QTest::newRow("join of /proc") << ab << join
                                   << QStringList{QStringLiteral("a.mp3"), QStringLiteral("/proc/cpuinfo")}
                                   << QStringLiteral("out.mp3") << notRegular << notRegularText << QByteArrayList();
    // Nobody writes to this FIFO, so an ordinary blocking open for reading would never return and
    // the test would hang instead of failing.
    QTest::newRow("split of a FIFO") << (ab + QByteArrayList{"fifo|f.mp3"}) << split
                                     << QStringList{QStringLiteral("f.mp3")} << QStringLiteral("x.mp3") << notRegular
                                     << notRegularText << QByteArrayList();
    // Opening a socket fails with a reason about devices; it is refused for what it is, unopened.
    QTest::newRow("join of a socket") << (ab + QByteArrayList{"socket|s.mp3"}) << join
                                      << QStringList{QStringLiteral("s.mp3")} << QStringLiteral("out.mp3") << notRegular
                                      << QStringLiteral("/s.mp3\": not a regular file") << QByteArrayList();
    QTest::newRow("join of a FIFO") << (ab + QByteArrayList{"fifo|f.mp3"}) << join
                                    << QStringList{QStringLiteral("f.mp3")} << QStringLiteral("out.mp3") << notRegular
                                    << notRegularText << QByteArrayList();

    // Names that are not UTF-8: a Latin-1 name beside a decoy whose name really holds U+FFFD; the text stands for both.
    const QByteArrayList latin1 =
        ab + QByteArrayList{"file|" + kLatin1Name + "|LATIN", "file|" + kDecoyName + "|DECOY"};
    // Both files are there and the text fits both. It encodes to the decoy's name, so reading on
    // would quietly take DECOY in place of LATIN; the row expects a refusal.
    QTest::newRow("Latin-1 input") << latin1 << join << QStringList{kDecodedName} << QStringLiteral("out.mp3")
                                   << notUtf8 << notUtf8Text << QByteArrayList();
    // As an output the same text would replace the decoy, a file the user may not have meant. The
    // unchanged snapshot shows that it was left alone.
    QTest::newRow("Latin-1 output") << latin1 << join << a << kDecodedName << notUtf8 << notUtf8Text
                                    << QByteArrayList();
    QTest::newRow("Latin-1 split output text")
        << latin1 << split << a << kDecodedName << notUtf8 << notUtf8Text << QByteArrayList();
    QTest::newRow("Latin-1 file to split") << latin1 << split << QStringList{kDecodedName} << QStringLiteral("x.mp3")
                                           << notUtf8 << notUtf8Text << QByteArrayList();
    // Here the decoy stands alone, so its text is unambiguous and is not refused for its encoding.
    // It is both entry 1 and the output, and that is the reason expected.
    QTest::newRow("U+FFFD that is the real name") << (ab + QByteArrayList{"file|" + kDecoyName + "|DECOY"}) << join
                                                  << QStringList{kDecodedName, QStringLiteral("a.mp3")} << kDecodedName
                                                  << refusedAsInput << QStringLiteral("entry 1") << QByteArrayList();
    // Together with "Latin-1 input" this pins down the rule: the same text is accepted or refused
    // depending on whether the folder also holds the Latin-1 name.
    QTest::newRow("U+FFFD name read exactly")
        << (ab + QByteArrayList{"file|" + kDecoyName + "|DECOY"}) << join << QStringList{kDecodedName}
        << QStringLiteral("out.mp3") << 0 << QString() << QByteArrayList{"out.mp3|DECOY"};

    // Long names: the longest name there is, written, then replaced with its permissions kept.
    QTest::newRow("255-byte name written")
        << ab << join << a << QString::fromLatin1(longName()) << 0 << QString() << QByteArrayList{longName() + "|AAAA"};
    // Mode 604 differs from the 644 of a new file, so lost permissions would show. The old content
    // has 21 bytes and the new one 8, so a file written over without being shortened would show as
    // well.
    QTest::newRow("255-byte name replaced")
        << (ab + QByteArrayList{"file|" + longName() + "|an older, longer file", "mode|" + longName() + "|604"}) << join
        << ba << QString::fromLatin1(longName()) << 0 << QString() << QByteArrayList{longName() + "|BBBBAAAA"};

    // Outputs that are one file.
    QTest::newRow("segment 1 linked to segment 2")
        << (ab + QByteArrayList{"file|x - s002of002.mp3|old", "link|x - s001of002.mp3|x - s002of002.mp3"}) << split << a
        << QStringLiteral("x.mp3") << int(FailureCode::OutputsCollide) << QStringLiteral("same file")
        << QByteArrayList();
    // Neither link has a file behind it yet, so there is no existing file to compare; "t.mp3" and
    // "./t.mp3" have to be recognised as one name before anything is created.
    QTest::newRow("two segments dangling to one name")
        << (ab + QByteArrayList{"link|x - s001of002.mp3|t.mp3", "link|x - s002of002.mp3|./t.mp3"}) << split << a
        << QStringLiteral("x.mp3") << int(FailureCode::OutputsCollide) << QStringLiteral("same file")
        << QByteArrayList();
    // The four bytes of a.mp3 all go to the first segment and the second is empty. It still has to
    // be created, at d/t.mp3 where the link leads, and the link itself stays in place.
    QTest::newRow("dangling segment created where it leads")
        << (ab + QByteArrayList{"dir|d", "link|x - s002of002.mp3|d/t.mp3"}) << split
        << QStringList{QStringLiteral("a.mp3")} << QStringLiteral("x.mp3") << 0 << QString()
        << QByteArrayList{"x - s001of002.mp3|AAAA", "d/t.mp3|"};
}

void HostilePathsTest::refusedOrDoneRight()
{
    QFETCH(QByteArrayList, steps);
    QFETCH(QString, action);
    QFETCH(QStringList, inputs);
    QFETCH(QString, output);
    QFETCH(int, code);
    QFETCH(QString, reason);
    QFETCH(QByteArrayList, changes);

#ifdef Q_OS_UNIX
    // The steps are joined into one text to look for the kind "null", since mknod() of a device is
    // reserved to privileged users.
    if (steps.join().contains("null|") && ::geteuid() != 0)
        QSKIP("Making a device node needs root");
#endif
    build(steps);
    // A failed check in build() ended only build(), so without this the action would run on a
    // half-made folder.
    if (QTest::currentTestFailed())
        return;
    // Expectations start from what is really on the disk after the set-up, so a row lists only
    // what changes.
    QMap<QByteArray, QByteArray> expected = snapshot();
    for (const QByteArray &change : changes) {
        const qsizetype bar = change.indexOf('|');
        const QByteArray name = change.left(bar);
        // A replaced file keeps its permissions; a new one gets the usual ones.
        const QByteArray mode = expected.contains(name) ? expected[name].split(' ').first() : QByteArray("644");
        // For "d1/a.mp3|BBBBAAAA" over an existing file of mode 644 this gives "644 file
        // BBBBAAAA". Only the first bar separates, so the rest of the change is content as it
        // stands.
        expected[name] = mode + " file " + change.mid(bar + 1);
    }
    for (QString &input : inputs)
        input = path(input);

    RecordingProgress progress;
    // SplitNow() takes the output text before the input, the other way round from JoinNow(). The 2
    // is the number of segments, which is why the rows name their files "s001of002" and
    // "s002of002".
    const Outcome failure = action == QLatin1String("join") ? JoinNow(inputs, path(output), progress)
                                                            : SplitNow(path(output), inputs.value(0), 2, progress);

    if (code == 0) {
        QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    } else {
        QVERIFY(failure);
        QVERIFY2(failure->description.contains(reason), qPrintable(failure->description));
        // Compared as numbers, so that a row can hold 0 for done in the same column as the codes.
        QCOMPARE(failure->number(), code);
    }
    // Runs for refused and done rows alike. It catches a forgotten temporary file, a replaced link
    // or a changed permission, as each of these alters the map.
    QCOMPARE(snapshot(), expected);
}

void HostilePathsTest::reasonsAreTheSystems_data()
{
    QTest::addColumn<QByteArrayList>("steps");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("inputNamed"); // whether the message names the input rather than the output

    const QByteArrayList ab{"file|a.mp3|AAAA", "file|b.mp3|BBBB"};
    // One byte more than the 255 a single name may have.
    const QString tooLong = QString(256, u'n');
    // 20 names of 250 letters, 19 slashes between them and the 6 bytes of "/a.mp3" make 5025
    // bytes, past the 4096 of PATH_MAX on Linux. Each name alone is short enough, so only the
    // length of the whole path can be the reason.
    const QString deep = QStringList(20, QString(250, u'd')).join(u'/') + QStringLiteral("/a.mp3"); // beyond PATH_MAX
    const QString denied = QStringLiteral("Permission denied");
    // Mode 600 lets the owner list the folder but not reach anything in it. The mode is the last
    // step because c.mp3 could otherwise not be created by an ordinary user.
    const QByteArrayList locked = ab + QByteArrayList{"dir|locked", "file|locked/c.mp3|C", "mode|locked|600"};

    QTest::newRow("input in a folder without search permission")
        << locked << QStringLiteral("locked/c.mp3") << QStringLiteral("out.mp3") << denied << true;
    QTest::newRow("output in a folder without search permission")
        << locked << QStringLiteral("a.mp3") << QStringLiteral("locked/out.mp3") << denied << false;
    // A slash after a name asks for a folder, so the system refuses a.mp3/ although a.mp3 exists.
    // Dropping the slash on the way would make the join succeed and the row fail.
    QTest::newRow("input with a slash after a file")
        << ab << QStringLiteral("a.mp3/") << QStringLiteral("out.mp3") << QStringLiteral("Not a directory") << true;
    QTest::newRow("output with a slash after a file")
        << ab << QStringLiteral("a.mp3") << QStringLiteral("b.mp3/") << QStringLiteral("Not a directory") << false;
    QTest::newRow("input name too long") << ab << tooLong << QStringLiteral("out.mp3")
                                         << QStringLiteral("File name too long") << true;
    QTest::newRow("output name too long")
        << ab << QStringLiteral("a.mp3") << tooLong << QStringLiteral("File name too long") << false;
    QTest::newRow("output path too long")
        << ab << QStringLiteral("a.mp3") << deep << QStringLiteral("File name too long") << false;
    // The folder may be written, the file may not: it is refused, as writing to it would be.
    QTest::newRow("write-protected output") << (ab + QByteArrayList{"mode|b.mp3|444"}) << QStringLiteral("a.mp3")
                                            << QStringLiteral("b.mp3") << denied << false;
}

void HostilePathsTest::reasonsAreTheSystems()
{
    QFETCH(QByteArrayList, steps);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, reason);
    QFETCH(bool, inputNamed);
    build(steps);
    const QMap<QByteArray, QByteArray> before = snapshot();
    NoProgress progress;

#ifdef Q_OS_UNIX
    // QTemporaryDir gives its folder to the owner alone, so another user could not even enter it
    // and would meet the wrong error. The folder's own mode is not in the snapshot, so this does
    // not disturb the comparison at the end.
    if (::geteuid() == 0) // for nobody, who acts in it below
        QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777) == 0);
#endif
    // Declared outside the block so that the result outlives the guard object in it. The checks
    // and the second snapshot come after that object is gone.
    Outcome failure;
    {
        [[maybe_unused]] const AsNobody nobody;
        failure = JoinNow({path(input)}, path(output), progress);
    }

    QVERIFY(failure);
    QVERIFY2(failure->description.contains(reason), qPrintable(failure->description));
    // The system's reason alone does not tell which file it is about, so the message must also
    // hold the path that caused it, in the spelling it was given.
    QVERIFY2(failure->description.contains(path(inputNamed ? input : output)), qPrintable(failure->description));
    QCOMPARE(snapshot(), before);
}

#ifdef CORVANE_SYSTEM_SEAM
void HostilePathsTest::newNamesAsTheKernelsVolumesCompareThem_data()
{
    QTest::addColumn<uint>("magic"); // the volume that the seam shows the folder on
    QTest::addColumn<bool>("casefold");
    QTest::addColumn<QByteArray>("first"); // the names the two segments lead to, neither there yet
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("oneFile");

    // Three spellings of one word: the accented letter as the single character U+00E9 (c3 a9), as
    // a plain e followed by the combining accent U+0301 (cc 81), and as the capital U+00C9 (c3
    // 89). The first two look the same on screen but differ in their bytes.
    const QByteArray composed = "caf\xc3\xa9.mp3";
    const QByteArray decomposed = "cafe\xcc\x81.mp3";
    const QByteArray upper = "CAF\xc3\x89.mp3";
    QTest::newRow("vfat, case") << uint(MSDOS_SUPER_MAGIC) << false << upper << composed << true;
    // Ignoring case does not mean ignoring composition. These two names stay two files here, so
    // refusing them would be as wrong as letting the pair above through.
    QTest::newRow("vfat, composed and decomposed")
        << uint(MSDOS_SUPER_MAGIC) << false << composed << decomposed << false;
    QTest::newRow("exFAT, case") << uint(EXFAT_SUPER_MAGIC) << false << upper << composed << true;
    QTest::newRow("exFAT, composed and decomposed")
        << uint(EXFAT_SUPER_MAGIC) << false << decomposed << composed << false;
    // ext4 compares without case only in folders marked for it, so the file system's number alone
    // does not settle the question. This row and the plain ext4 row below use the same two names
    // and differ in that flag only.
    QTest::newRow("ext4 casefold, case") << uint(EXT4_SUPER_MAGIC) << true << upper << composed << true;
    // Such a folder also treats composed and decomposed forms as equal, which sets it apart from
    // the vfat and exFAT rows.
    QTest::newRow("ext4 casefold, composed and decomposed")
        << uint(EXT4_SUPER_MAGIC) << true << composed << decomposed << true;
    QTest::newRow("ext4, case") << uint(EXT4_SUPER_MAGIC) << false << upper << composed << false;
}

// The kernel's own volumes that ignore case, which this machine may lack, stood in for by a folder that the seam shows
// as one of them: two new names are one file where the volume compares them as one, and two files elsewhere.
void HostilePathsTest::newNamesAsTheKernelsVolumesCompareThem()
{
    QFETCH(uint, magic);
    QFETCH(bool, casefold);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, oneFile);
    // Both segment names are dangling links into the folder "volume", so the names that clash or
    // not are ones that do not exist yet. The real disk below cannot give the answer for them.
    build({"dir|volume", "link|x - s001of002.mp3|volume/" + first, "link|x - s002of002.mp3|volume/" + second});
    const QByteArray input = patternBytes(3000); // cut after two chunks
    writeFile(path(QStringLiteral("a.mp3")), input);
    const QMap<QByteArray, QByteArray> before = snapshot();
    NoProgress progress;

    // Switched on only after the set-up and the first snapshot, so that nothing but the split sees
    // the folder as that volume.
    standInVolume(at("volume").constData(), magic, casefold);
    const Outcome failure = SplitNow(path(QStringLiteral("x.mp3")), path(QStringLiteral("a.mp3")), 2, progress);
    standInVolume("", 0, false);

    if (oneFile) {
        QVERIFY(failure);
        QCOMPARE(failure->code, FailureCode::OutputsCollide);
        QCOMPARE(snapshot(), before);
    } else {
        QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
        // The 3000 bytes are cut into 2048 and 952. Reading by bytes through the final names also
        // shows that each link was followed to its own file.
        QCOMPARE(readFile(QFile::decodeName(at("volume/" + first))), input.left(2048));
        QCOMPARE(readFile(QFile::decodeName(at("volume/" + second))), input.mid(2048));
    }
}
#endif

#ifdef Q_OS_WIN
void HostilePathsTest::windowsShortcutsAndFolders_data()
{
    QTest::addColumn<QString>("action");      // "join", "split", or "measure" as the size line does
    QTest::addColumn<QStringList>("inputs");  // the list, or the file to split or measure; in the test folder
    QTest::addColumn<QString>("output");      // the output, or the split's output text
    QTest::addColumn<int>("code");            // the FailureCode, or 0 for done
    // The marks {dir}, {drive} and {no path} are filled in when the row runs, as the folder, the
    // free drive letter and the wording of Windows differ from one machine to the next.
    QTest::addColumn<QString>("said");        // the message, the length measured, or nothing; a final * ends a prefix
    QTest::addColumn<QStringList>("changes"); // "name|content" of the files a done action writes

    const QString join = QStringLiteral("join");
    const QString split = QStringLiteral("split");
    const QString measure = QStringLiteral("measure");
    const QString out = QStringLiteral("out.mp3");
    const QStringList a{QStringLiteral("a.mp3")};
    const int folder = int(FailureCode::IsADirectory);
    const int missing = int(FailureCode::FileNotFound);

    // A shortcut in the list is the file it points to: that is what is read and what the output is compared with.
    QTest::newRow("shortcut in the list, read as its target")
        << join << QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.lnk")} << out << 0 << QString()
        << QStringList{QStringLiteral("out.mp3|AAAABBBB")};
    // The output and entry 2 differ in name, yet joining would overwrite b.mp3 while it is being
    // read through its shortcut. The message names the shortcut, which is what the user sees in
    // the list.
    QTest::newRow("target as output, its shortcut in the list")
        << join << QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.lnk")} << QStringLiteral("b.mp3")
        << int(FailureCode::OutputIsInput)
        << QStringLiteral("Cannot join into \"{dir}\\b.mp3\": it is the same file as list entry 2, \"{dir}\\b.lnk\"")
        << QStringList();
    QTest::newRow("target in other case as output")
        << join << QStringList{QStringLiteral("b.lnk")} << QStringLiteral("B.MP3") << int(FailureCode::OutputIsInput)
        << QStringLiteral("Cannot join into *") << QStringList();
    // b.mp3 has four bytes, so the first segment holds them all and the second is empty. Splitting
    // the shortcut file itself would give other content.
    QTest::newRow("split of a shortcut") << split << QStringList{QStringLiteral("b.lnk")} << QStringLiteral("x.mp3")
                                         << 0 << QString()
                                         << QStringList{QStringLiteral("x - s001of002.mp3|BBBB"),
                                                        QStringLiteral("x - s002of002.mp3|")};
    // p.lnk points to "p - s001of002.mp3", which is just the name that the output text p.mp3 gives
    // to the first segment.
    QTest::newRow("split of a shortcut into its own target")
        << split << QStringList{QStringLiteral("p.lnk")} << QStringLiteral("p.mp3") << int(FailureCode::OutputIsInput)
        << QStringLiteral("Cannot split \"{dir}\\p.lnk\": segment \"{dir}\\p - s001of002.mp3\" is the input itself")
        << QStringList();
    // The 4 is the length of BBBB, the target's content, and not the size of the shortcut file.
    QTest::newRow("size of a shortcut's target")
        << measure << QStringList{QStringLiteral("b.lnk")} << QString() << 0 << QStringLiteral("4") << QStringList();
    QTest::newRow("shortcut to a folder")
        << join << QStringList{QStringLiteral("sub.lnk")} << out << folder
        << QStringLiteral("Cannot join \"{dir}\\sub.lnk\": it is a shortcut to a folder, \"{dir}\\Sub\"")
        << QStringList();
    QTest::newRow("shortcut to a folder, measured")
        << measure << QStringList{QStringLiteral("sub.lnk")} << QString() << folder
        << QStringLiteral("Cannot read \"{dir}\\sub.lnk\": it is a shortcut to a folder, \"{dir}\\Sub\"")
        << QStringList();
    // The target exists while the shortcut is made and is deleted before the action runs, so the
    // shortcut itself is sound and only leads nowhere.
    QTest::newRow("shortcut to a missing file")
        << split << QStringList{QStringLiteral("gone.lnk")} << QStringLiteral("x.mp3") << missing
        << QStringLiteral(
               "Cannot split \"{dir}\\gone.lnk\": it is a shortcut to \"{dir}\\gone.mp3\", which is not there")
        << QStringList();
    QTest::newRow("shortcut that cannot be read")
        << join << QStringList{QStringLiteral("bad.lnk")} << out << int(FailureCode::CannotOpen)
        << QStringLiteral("Cannot join \"{dir}\\bad.lnk\": it is a shortcut that cannot be read (*") << QStringList();
    // Shortcuts are followed one step only: bb.lnk leads to b.lnk, and the row expects a refusal
    // there although b.lnk leads on to a good file.
    QTest::newRow("shortcut to a shortcut")
        << join << QStringList{QStringLiteral("bb.lnk")} << out << int(FailureCode::NotARegularFile)
        << QStringLiteral("Cannot join \"{dir}\\bb.lnk\": it is a shortcut to another shortcut, \"{dir}\\b.lnk\"")
        << QStringList();

    // A folder where a file is wanted, in Windows' words and with what was to be done.
    QTest::newRow("folder as output") << join << a << QStringLiteral("Sub") << folder
                                      << QStringLiteral("Cannot create \"{dir}\\Sub\": it is a folder")
                                      << QStringList();
    QTest::newRow("folder as input") << join << QStringList{QStringLiteral("Sub")} << out << folder
                                     << QStringLiteral("Cannot join \"{dir}\\Sub\": it is a folder") << QStringList();
    QTest::newRow("folder to split") << split << QStringList{QStringLiteral("Sub")} << QStringLiteral("x.mp3") << folder
                                     << QStringLiteral("Cannot split \"{dir}\\Sub\": it is a folder") << QStringList();
    QTest::newRow("folder measured") << measure << QStringList{QStringLiteral("Sub")} << QString() << folder
                                     << QStringLiteral("Cannot read \"{dir}\\Sub\": it is a folder") << QStringList();
    // A path that ends in a separator names a folder, whether there is one, a file, or nothing.
    QTest::newRow("output ending in a separator") << join << a << QStringLiteral("New/") << folder
                                                  << QStringLiteral("Cannot create \"{dir}\\New\\\": a path that "
                                                                    "ends in \"\\\" names a folder")
                                                  << QStringList();
    // Sub exists and New above does not, yet the wording is the same: the separator at the end
    // decides, before anyone looks at the disk entry.
    QTest::newRow("folder ending in a separator as output")
        << join << a << QStringLiteral("Sub\\") << folder
        << QStringLiteral("Cannot create \"{dir}\\Sub\\\": a path that ends in \"\\\" names a folder") << QStringList();
    QTest::newRow("input ending in a separator")
        << join << QStringList{QStringLiteral("a.mp3\\")} << out << folder
        << QStringLiteral("Cannot join \"{dir}\\a.mp3\\\": a path that ends in \"\\\" names a folder") << QStringList();
    // A drive that is not there is named, however deep the path.
    QTest::newRow("output in the root of a missing drive")
        << join << a << QStringLiteral("{drive}:\\o.mp3") << missing
        << QStringLiteral("Cannot create \"{drive}:\\o.mp3\": there is no drive {drive}: ({no path})") << QStringList();
    // The path is given with forward slashes and shown with backslashes. The missing drive is the
    // reason to give, not the first folder below it.
    QTest::newRow("output deep on a missing drive")
        << join << a << QStringLiteral("{drive}:/Music/Live/o.mp3") << missing
        << QStringLiteral("Cannot create \"{drive}:\\Music\\Live\\o.mp3\": there is no drive {drive}: ({no path})")
        << QStringList();
    QTest::newRow("input in the root of a missing drive")
        << join << QStringList{QStringLiteral("{drive}:\\a.mp3")} << out << missing
        << QStringLiteral("Cannot open \"{drive}:\\a.mp3\": there is no drive {drive}: ({no path})") << QStringList();
}

void HostilePathsTest::windowsShortcutsAndFolders()
{
    QFETCH(QString, action);
    QFETCH(QStringList, inputs);
    QFETCH(QString, output);
    QFETCH(int, code);
    QFETCH(QString, said);
    QFETCH(QStringList, changes);

    writeFile(path(QStringLiteral("a.mp3")), "AAAA");
    writeFile(path(QStringLiteral("b.mp3")), "BBBB");
    writeFile(path(QStringLiteral("p - s001of002.mp3")), "PPPP");
    writeFile(path(QStringLiteral("gone.mp3")), "GONE");
    writeFile(path(QStringLiteral("bad.lnk")), "not a shortcut");
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Sub")));
    // Each entry is "shortcut|target". b.lnk comes before bb.lnk, whose target it is.
    const QStringList links{QStringLiteral("b.lnk|b.mp3"), QStringLiteral("sub.lnk|Sub"),
                            QStringLiteral("gone.lnk|gone.mp3"), QStringLiteral("bb.lnk|b.lnk"),
                            QStringLiteral("p.lnk|p - s001of002.mp3")};
    for (const QString &link : links) {
        makeShortcut(path(link.section(u'|', 0, 0)), path(link.section(u'|', 1)));
        if (QTest::currentTestFailed())
            return;
    }
    // Done after the shortcuts are made and before the expected contents are read, so gone.mp3
    // counts as absent in both.
    QVERIFY(QFile::remove(path(QStringLiteral("gone.mp3"))));
    QMap<QString, QByteArray> expected = exactContents(m_dir->path());
    for (const QString &change : std::as_const(changes))
        expected[change.section(u'|', 0, 0)] = change.section(u'|', 1).toUtf8();

    const QString drive = missingDrive();
    // A name on the missing drive gets its letter and is otherwise left as it is; any other name
    // is placed in the test folder.
    const auto spelled = [&](const QString &name) {
        return name.startsWith(QLatin1String("{drive}")) ? QString(name).replace(QStringLiteral("{drive}"), drive)
                                                         : path(name);
    };
    QStringList entries;
    for (const QString &input : std::as_const(inputs))
        entries.append(spelled(input));
    RecordingProgress progress;
    Outcome failure;
    // Holds the message of a failure or the measured length as text, and stays empty after a join
    // or split that succeeded. One column can thus cover all three actions.
    QString result;
    if (action == QLatin1String("join")) {
        failure = JoinNow(entries, spelled(output), progress);
    } else if (action == QLatin1String("split")) {
        failure = SplitNow(spelled(output), entries.value(0), 2, progress);
    } else {
        const Expected<qint64> length = fileLength(entries.value(0));
        if (length)
            result = QString::number(length.value());
        else
            failure = length.failure();
    }
    if (failure)
        result = failure->description;

    // Messages show paths with backslashes, so the folder is converted to the same form before it
    // is compared. The text for a path that is not found is asked of Windows, as it depends on the
    // system's language.
    said.replace(QStringLiteral("{dir}"), QDir::toNativeSeparators(m_dir->path()))
        .replace(QStringLiteral("{drive}"), drive)
        .replace(QStringLiteral("{no path}"), qt_error_string(ERROR_PATH_NOT_FOUND));
    // A star stands for a rest that the row does not fix; only the part before it is compared.
    if (said.endsWith(u'*'))
        QVERIFY2(result.startsWith(said.chopped(1)), qPrintable(result));
    else
        QCOMPARE(result, said);
    QCOMPARE(failure ? failure->number() : 0, code);
    // Also run after a refusal, where it shows that the shortcuts, their targets and the other
    // files are as they were and that nothing was added.
    QCOMPARE(exactContents(m_dir->path()), expected);
}
#endif

QTEST_GUILESS_MAIN(HostilePathsTest)
#include "tst_hostilepaths.moc"
