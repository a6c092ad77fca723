#pragma once

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <sys/xattr.h>

// Who may use a file, as the tests of replaced files read and set it, and the folder they work in.
namespace corvane::test {

constexpr uid_t kOtherUser = 1234;
constexpr uid_t kSecondUser = 4321;

// Who may use a file, as the system keeps it.
struct Access {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    QMap<QByteArray, QByteArray> attributes; // the access list among them

    friend bool operator==(const Access &, const Access &) = default;
};

inline Access accessOf(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    Access access;
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0)
        return access;
    access.owner = status.st_uid;
    access.group = status.st_gid;
    access.mode = status.st_mode & 07777;
    QByteArray names(4096, '\0');
    const ssize_t listed = ::llistxattr(name.constData(), names.data(), size_t(names.size()));
    for (qsizetype at = 0; at < listed; at += qstrlen(names.constData() + at) + 1) {
        const char *attribute = names.constData() + at;
        QByteArray value(4096, '\0');
        const ssize_t size = ::lgetxattr(name.constData(), attribute, value.data(), size_t(value.size()));
        access.attributes.insert(attribute, value.left(qMax<ssize_t>(size, 0)));
    }
    return access;
}

inline char *toString(const Access &access)
{
    QByteArray text = QByteArray::number(access.owner) + ':' + QByteArray::number(access.group) + ' ' +
                      QByteArray::number(access.mode, 8);
    for (auto it = access.attributes.cbegin(); it != access.attributes.cend(); ++it)
        text += ' ' + it.key() + '=' + it.value().toHex();
    return qstrdup(text.constData());
}

// Adds entries to the access list of a file or folder, as `setfacl -m` does.
inline void setAccessListOf(const QString &path, const QString &entries)
{
    if (QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty())
        QSKIP("setfacl is not installed (Debian's acl)");
    QProcess setfacl;
    setfacl.start(QStringLiteral("setfacl"), {QStringLiteral("-m"), entries, path});
    QVERIFY(setfacl.waitForFinished());
    QVERIFY2(setfacl.exitCode() == 0, setfacl.readAllStandardError().constData());
}

// A test object whose every test works in a fresh folder that every user may write in, nobody too.
class FolderFixture : public QObject {
protected:
    void openFolder()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::Permissions(0x7777)));
    }
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // An empty name sets the folder's own list.
    void setAccessList(const QString &name, const QString &entries)
    {
        setAccessListOf(name.isEmpty() ? m_dir->path() : path(name), entries);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace corvane::test
