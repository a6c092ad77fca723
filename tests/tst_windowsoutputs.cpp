// How the writer publishes outputs on Windows: a new output takes only a free name, a replacement is no more open
// than the file it replaces, and the temporary file stays out of sight.
#include "files/fileio.h"
#include "files/outputfile.h"
#include "join/joinfiles.h"
#include "split/splitfile.h"
#include "testsupport.h"
#include "windowsseam.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sddl.h>

using namespace corvane;
using namespace corvane::test;

namespace {

std::wstring verbatim(const QString &path)
{
    return (QStringLiteral("\\\\?\\") + QDir::toNativeSeparators(path)).toStdWString();
}

// Owner and access list as Windows writes them down ("O:S-1-5-21-...D:P(A;;FA;;;S-1-5-21-...)").
QString securityText(const QString &path, SECURITY_INFORMATION parts)
{
    DWORD size = 0;
    GetFileSecurityW(verbatim(path).c_str(), parts, nullptr, 0, &size);
    QByteArray block(qsizetype(size), '\0');
    wchar_t *text = nullptr;
    if (!size || !GetFileSecurityW(verbatim(path).c_str(), parts, block.data(), size, &size) ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorW(block.data(), SDDL_REVISION_1, parts, &text, nullptr))
        return QStringLiteral("<unreadable>");
    const QString shown = QString::fromWCharArray(text);
    LocalFree(text);
    return shown;
}

bool setSecurityText(const QString &path, const QString &text)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.toStdWString().c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return false;
    const bool set = SetFileSecurityW(verbatim(path).c_str(), DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    return set;
}

DWORD attributesOf(const QString &path)
{
    return GetFileAttributesW(verbatim(path).c_str());
}

// A symbolic link in `folder` to `target`, a path relative to it. Wine makes nothing with CreateSymbolicLinkW and
// shows Unix links as the files they lead to: there the link is a Unix one, made by ln.
bool makeLink(const QString &folder, const QString &link, const QString &target)
{
    const QString linkPath = folder + u'/' + link;
    if (CreateSymbolicLinkW(verbatim(linkPath).c_str(), QDir::toNativeSeparators(target).toStdWString().c_str(),
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        attributesOf(linkPath) != INVALID_FILE_ATTRIBUTES)
        return true;
    // Wine never signals the end of a Unix program: the link is awaited instead.
    return QProcess::startDetached(QStringLiteral("Z:/bin/ln"), {QStringLiteral("-s"), target, link}, folder) &&
           QTest::qWaitFor([&] { return QFileInfo::exists(linkPath); }, 10000);
}

} // namespace

class WindowsOutputsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newOutputNeverReplaces_data();
    void newOutputNeverReplaces();
    void newSegmentNeverReplaces();
    void replacementNoMoreOpen_data();
    void replacementNoMoreOpen();
    void temporaryFileHidden_data();
    void temporaryFileHidden();
    void failedPublishLeavesNothingUnnamed_data();
    void failedPublishLeavesNothingUnnamed();
    void ownerKeptOrRefused_data();
    void ownerKeptOrRefused();
    void outputThroughLink_data();
    void outputThroughLink();
    void newFileKnownByItsNameInAnyCase_data();
    void newFileKnownByItsNameInAnyCase();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void WindowsOutputsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Wine removes neither a Unix link nor, once its file is gone, its folder: the link goes first, by rm.
void WindowsOutputsTest::cleanup()
{
    for (const Call call : {Call::Rename, Call::Remove, Call::SetOwner})
        failCalls(call, ERROR_SUCCESS);
    const QString link = path(QStringLiteral("link.mp3"));
    if (QFileInfo::exists(link) && !(attributesOf(link) & FILE_ATTRIBUTE_REPARSE_POINT) &&
        QProcess::startDetached(QStringLiteral("Z:/bin/rm"), {QStringLiteral("link.mp3")}, m_dir->path()))
        QVERIFY(QTest::qWaitFor([&] { return !QFileInfo::exists(link); }, 10000));
}

void WindowsOutputsTest::newOutputNeverReplaces_data()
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

void WindowsOutputsTest::newOutputNeverReplaces()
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

// Segments are named in order: those before the one whose name was taken meanwhile are complete, none after it.
void WindowsOutputsTest::newSegmentNeverReplaces()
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

void WindowsOutputsTest::replacementNoMoreOpen_data()
{
    QTest::addColumn<QString>("accessList"); // of the old file; %1 is its owner

    QTest::newRow("its owner alone") << QStringLiteral("D:P(A;;FA;;;%1)");
    QTest::newRow("its owner, and everyone reading") << QStringLiteral("D:P(A;;FA;;;%1)(A;;FR;;;WD)");
    QTest::newRow("its owner, as its folder hands down") << QStringLiteral("D:(A;;FA;;;%1)");
}

// A replaced file keeps who may use it: not the access a new file in its folder would get. (Wine keeps what a Unix
// mode can hold: the test compares what it reads back, which is less than a real NTFS keeps.)
void WindowsOutputsTest::replacementNoMoreOpen()
{
    QFETCH(QString, accessList);

    const QString out = path(QStringLiteral("out.mp3"));
    writeFile(path(QStringLiteral("a.mp3")), "AAAA");
    writeFile(out, "old");
    const QString owner = securityText(out, OWNER_SECURITY_INFORMATION);
    QVERIFY2(owner.startsWith(QLatin1String("O:")), qPrintable(owner));
    QVERIFY(setSecurityText(out, accessList.arg(owner.mid(2))));
    const QString before = securityText(out, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
    QVERIFY2(!before.contains(QLatin1String(";;;WD)")) || accessList.contains(QLatin1String("WD")), qPrintable(before));
    NoProgress progress;

    const Outcome failure = JoinNow({path(QStringLiteral("a.mp3"))}, out, progress);

    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    QCOMPARE(readFile(out), QByteArray("AAAA"));
    QCOMPARE(securityText(out, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION), before);
}

void WindowsOutputsTest::temporaryFileHidden_data()
{
    QTest::addColumn<DWORD>("oldAttributes"); // of out.mp3, or INVALID_FILE_ATTRIBUTES for none

    QTest::newRow("new output") << DWORD(INVALID_FILE_ATTRIBUTES);
    QTest::newRow("replaced output") << DWORD(FILE_ATTRIBUTE_NORMAL);
    QTest::newRow("replaced hidden output") << DWORD(FILE_ATTRIBUTE_HIDDEN);
}

// A leading dot hides nothing on Windows: the file being written is hidden until it takes the output's name, and
// the output is then as visible as the file it replaces.
void WindowsOutputsTest::temporaryFileHidden()
{
    QFETCH(DWORD, oldAttributes);

    const QString out = path(QStringLiteral("out.mp3"));
    writeFile(path(QStringLiteral("a.mp3")), "AAAA");
    if (oldAttributes != INVALID_FILE_ATTRIBUTES) {
        writeFile(out, "old");
        QVERIFY(SetFileAttributesW(verbatim(out).c_str(), oldAttributes));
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
    SetFileAttributesW(verbatim(out).c_str(), FILE_ATTRIBUTE_NORMAL);
    QCOMPARE(folderContents(m_dir->path()), QStringList({QStringLiteral("a.mp3"), QStringLiteral("out.mp3")}));
}

void WindowsOutputsTest::failedPublishLeavesNothingUnnamed_data()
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
void WindowsOutputsTest::failedPublishLeavesNothingUnnamed()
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
        SetFileAttributesW(verbatim(path(left.first())).c_str(), FILE_ATTRIBUTE_NORMAL);
        QVERIFY(QFile::remove(path(left.first())));
    }
}

void WindowsOutputsTest::ownerKeptOrRefused_data()
{
    QTest::addColumn<DWORD>("error"); // what giving the replacement the old file's owner gives
    QTest::addColumn<bool>("joined");

    // Only an administrator may give a file away: the writer owns the replacement, with the old access list.
    QTest::newRow("not allowed to give the file away") << DWORD(ERROR_INVALID_OWNER) << true;
    QTest::newRow("privilege not held") << DWORD(ERROR_PRIVILEGE_NOT_HELD) << true;
    // Any other error fails the replace, with the old file as it was.
    QTest::newRow("access denied") << DWORD(ERROR_ACCESS_DENIED) << false;
    QTest::newRow("device error") << DWORD(ERROR_GEN_FAILURE) << false;
}

void WindowsOutputsTest::ownerKeptOrRefused()
{
    QFETCH(DWORD, error);
    QFETCH(bool, joined);

    const QString out = path(QStringLiteral("out.mp3"));
    writeFile(path(QStringLiteral("a.mp3")), "AAAA");
    writeFile(out, "old");
    failCalls(Call::SetOwner, error);
    NoProgress progress;

    const Outcome failure = JoinNow({path(QStringLiteral("a.mp3"))}, out, progress);

    if (joined) {
        QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    } else {
        QVERIFY(failure);
        QCOMPARE(failure->description,
                 QStringLiteral("Cannot replace %1: %2").arg(displayPath(out), qt_error_string(error)));
    }
    QCOMPARE(readFile(out), joined ? QByteArray("AAAA") : QByteArray("old"));
    QCOMPARE(folderContents(m_dir->path()), QStringList({QStringLiteral("a.mp3"), QStringLiteral("out.mp3")}));
}

void WindowsOutputsTest::outputThroughLink_data()
{
    QTest::addColumn<QString>("target"); // where link.mp3 leads
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<int>("code"); // the FailureCode, or 0 for done

    const QStringList a{QStringLiteral("a.mp3")};
    QTest::newRow("link to an older file") << QStringLiteral("target.mp3") << a << 0;
    QTest::newRow("link into another folder") << QStringLiteral("sub/target.mp3") << a << 0;
    QTest::newRow("link to an input") << QStringLiteral("target.mp3") << QStringList{QStringLiteral("target.mp3")}
                                      << int(FailureCode::OutputIsInput);
}

// An output that is a symbolic link is written where the link leads, and the link stays: the file it leads to is
// the one checked against the inputs, and the one replaced.
void WindowsOutputsTest::outputThroughLink()
{
    QFETCH(QString, target);
    QFETCH(QStringList, inputs);
    QFETCH(int, code);

    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
    writeFile(path(QStringLiteral("a.mp3")), "AAAA");
    writeFile(path(target), "old");
    if (!makeLink(m_dir->path(), QStringLiteral("link.mp3"), target))
        QSKIP("This system makes no symbolic links for this user (Windows: developer mode)");
    QStringList entries;
    for (const QString &input : std::as_const(inputs))
        entries.append(path(input));
    NoProgress progress;

    const Outcome failure = JoinNow(entries, path(QStringLiteral("link.mp3")), progress);

    if (code == 0) {
        QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    } else {
        QVERIFY(failure);
        QVERIFY2(failure->number() == code, qPrintable(failure->description));
    }
    const QByteArray written = code == 0 ? "AAAA" : "old";
    QCOMPARE(readFile(path(target)), written);
    QCOMPARE(readFile(path(QStringLiteral("link.mp3"))), written); // still a link, to the same file
    QStringList names{QStringLiteral("a.mp3"), QStringLiteral("link.mp3"), QStringLiteral("sub")};
    if (!target.contains(u'/'))
        names.append(target);
    QCOMPARE(folderContents(m_dir->path()), names);
    QCOMPARE(folderContents(path(QStringLiteral("sub"))),
             target.contains(u'/') ? QStringList{QStringLiteral("target.mp3")} : QStringList());
}

void WindowsOutputsTest::newFileKnownByItsNameInAnyCase_data()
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
void WindowsOutputsTest::newFileKnownByItsNameInAnyCase()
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

QTEST_GUILESS_MAIN(WindowsOutputsTest)
#include "tst_windowsoutputs.moc"
