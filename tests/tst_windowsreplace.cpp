// What a replaced output keeps on Windows: the old file's owner and access list, never more open; and an output that
// is a symbolic link is written where it leads.
#include "files/fileio.h"
#include "join/joinfiles.h"
#include "testsupport.h"
#include "windowsfiles.h"
#include "windowsseam.h"

#include <QTemporaryDir>

using namespace corvane;
using namespace corvane::test;

class WindowsReplaceTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void replacementNoMoreOpen_data();
    void replacementNoMoreOpen();
    void metadataTakenAtTheRename_data();
    void metadataTakenAtTheRename();
    void ownerKeptOrRefused_data();
    void ownerKeptOrRefused();
    void outputThroughLink_data();
    void outputThroughLink();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void WindowsReplaceTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Wine removes neither a Unix link nor, once its file is gone, its folder: the link goes first, by rm.
void WindowsReplaceTest::cleanup()
{
    failCalls(Call::SetOwner, ERROR_SUCCESS);
    const QString link = path(QStringLiteral("link.mp3"));
    if (QFileInfo::exists(link) && !(attributesOf(link) & FILE_ATTRIBUTE_REPARSE_POINT) &&
        QProcess::startDetached(QStringLiteral("Z:/bin/rm"), {QStringLiteral("link.mp3")}, m_dir->path()))
        QVERIFY(QTest::qWaitFor([&] { return !QFileInfo::exists(link); }, 10000));
}

void WindowsReplaceTest::replacementNoMoreOpen_data()
{
    QTest::addColumn<QString>("accessList"); // of the old file; %1 is its owner

    QTest::newRow("its owner alone") << QStringLiteral("D:P(A;;FA;;;%1)");
    QTest::newRow("its owner, and everyone reading") << QStringLiteral("D:P(A;;FA;;;%1)(A;;FR;;;WD)");
    QTest::newRow("its owner, as its folder hands down") << QStringLiteral("D:(A;;FA;;;%1)");
}

// A replaced file keeps who may use it: not the access a new file in its folder would get. (Wine keeps what a Unix
// mode can hold: the test compares what it reads back, which is less than a real NTFS keeps.)
void WindowsReplaceTest::replacementNoMoreOpen()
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
    // The file being written is no more open than the old one while its bytes go in, not only once it is named.
    QString whileWritten;
    ActingProgress progress(1, [&] {
        const QStringList temporary =
            QDir(m_dir->path()).entryList({QStringLiteral(".cv-*")}, QDir::Files | QDir::Hidden);
        if (temporary.size() == 1)
            whileWritten =
                securityText(path(temporary.first()), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
    });

    const Outcome failure = JoinNow({path(QStringLiteral("a.mp3"))}, out, progress);

    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    QCOMPARE(readFile(out), QByteArray("AAAA"));
    QCOMPARE(whileWritten, before);
    QCOMPARE(securityText(out, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION), before);
}

void WindowsReplaceTest::metadataTakenAtTheRename_data()
{
    QTest::addColumn<QString>("accessList"); // what the old file's owner sets while it is replaced, or ""
    QTest::addColumn<DWORD>("before");       // the old file's attributes when the join starts
    QTest::addColumn<DWORD>("meanwhile");    // and once it has begun

    QTest::newRow("access narrowed") << QStringLiteral("D:P(A;;FA;;;%1)") << DWORD(FILE_ATTRIBUTE_NORMAL)
                                     << DWORD(FILE_ATTRIBUTE_NORMAL);
    QTest::newRow("hidden") << QString() << DWORD(FILE_ATTRIBUTE_NORMAL) << DWORD(FILE_ATTRIBUTE_HIDDEN);
    QTest::newRow("hidden no longer") << QString() << DWORD(FILE_ATTRIBUTE_HIDDEN) << DWORD(FILE_ATTRIBUTE_NORMAL);
}

// What the owner changes while a long join replaces the file is what the replacement gets, not undone.
void WindowsReplaceTest::metadataTakenAtTheRename()
{
    QFETCH(QString, accessList);
    QFETCH(DWORD, before);
    QFETCH(DWORD, meanwhile);

    const QString out = path(QStringLiteral("out.mp3"));
    writeFile(path(QStringLiteral("a.mp3")), "AAAA");
    writeFile(out, "old");
    QVERIFY(setAttributes(out, before));
    const QString owner = securityText(out, OWNER_SECURITY_INFORMATION).mid(2);
    QString expected;
    ActingProgress progress(1, [&] {
        if (!accessList.isEmpty())
            setSecurityText(out, accessList.arg(owner));
        setAttributes(out, meanwhile);
        expected = securityText(out, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
    });
    const QString atStart = securityText(out, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);

    const Outcome failure = JoinNow({path(QStringLiteral("a.mp3"))}, out, progress);

    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    QCOMPARE(readFile(out), QByteArray("AAAA"));
    QVERIFY(accessList.isEmpty() || expected != atStart);
    QCOMPARE(securityText(out, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION), expected);
    QCOMPARE(attributesOf(out) & FILE_ATTRIBUTE_HIDDEN, meanwhile & FILE_ATTRIBUTE_HIDDEN);
    setAttributes(out, FILE_ATTRIBUTE_NORMAL);
}

void WindowsReplaceTest::ownerKeptOrRefused_data()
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

void WindowsReplaceTest::ownerKeptOrRefused()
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

void WindowsReplaceTest::outputThroughLink_data()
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
void WindowsReplaceTest::outputThroughLink()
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

QTEST_GUILESS_MAIN(WindowsReplaceTest)
#include "tst_windowsreplace.moc"
