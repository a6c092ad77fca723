// What a path leads to, looked at without opening it for reading: whether its name can be reached, its length and
// its identity.
#include "files/fileio.h"
#include "files/filestatus_linux.h"

#include <QStringList>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace corvane {

Outcome checkNameReachable(const QString &path)
{
    if (!path.contains(QChar::ReplacementCharacter))
        return {};
    const QStringList parts = path.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!parts[i].contains(QChar::ReplacementCharacter))
            continue;
        // The added slash turns the empty part before a leading "/" into the root: for "/a", part
        // 1 gives "" + "/".
        const QString folderPath = i == 0 ? QStringLiteral(".") : parts.mid(0, i).join(QLatin1Char('/')) + u'/';
        DIR *folder = ::opendir(nativeName(folderPath).constData());
        if (!folder)
            continue; // then the path reaches no file through this folder at all
        bool ambiguous = false;
        while (const dirent *entry = ::readdir(folder)) {
            const QByteArray name(entry->d_name);
            // A valid name that really contains U+FFFD is no obstacle. One undecodable name that
            // reads the same is enough to refuse, even beside a valid one.
            if (!isValidUtf8(name) && QString::fromUtf8(name) == parts[i]) {
                ambiguous = true;
                break;
            }
        }
        ::closedir(folder);
        if (ambiguous)
            return nameNotUtf8(path);
    }
    return {};
}

Expected<qint64> fileLength(const QString &path)
{
    if (path.isEmpty())
        return noFileName();
    if (auto failure = checkNameReachable(path))
        return *failure;
    struct stat status {};
    if (::stat(nativeName(path).constData(), &status) != 0)
        return systemFailure(QStringLiteral("open"), path, errno);
    if (S_ISDIR(status.st_mode))
        return isADirectory(path);
    if (!S_ISREG(status.st_mode))
        return notARegularFile(QStringLiteral("read"), path);
    // Files under /proc pass as regular, yet commonly give a size of 0 whatever they hold. Where
    // statfs itself fails, the size from stat still stands.
    struct statfs fs {};
    if (::statfs(nativeName(path).constData(), &fs) == 0 && isGeneratedFileSystem(fs))
        return notARegularFile(QStringLiteral("read"), path);
    return qint64(status.st_size);
}

Expected<FileIdentity> identityOf(const QString &path)
{
    struct stat status {};
    if (path.isEmpty())
        return noFileName();
    const int descriptor = ::open(nativeName(path).constData(), O_PATH | O_CLOEXEC);
    FileIdentity identity;
    // The order matters: the identity is taken from a status that fstat has filled, and gets its
    // volume key while the descriptor is still open.
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 ||
        !addVolumeKey(descriptor, identity = identityOf(status))) {
        // Built before the close, which may change errno.
        const Failure failure = systemFailure(QStringLiteral("open"), path, errno);
        if (descriptor >= 0)
            ::close(descriptor);
        return failure;
    }
    ::close(descriptor);
    return identity;
}

} // namespace corvane
