// Outputs resolved on Linux as the kernel would resolve them, one link at a time, so that the file written is the one
// found, wherever the path's links lead meanwhile.
#include "files/fileio.h"
#include "files/filestatus_linux.h"
#include "files/folder_linux.h"
#include "files/outputfile.h"
#include "files/proclinks_linux.h"

#include <cerrno>
#include <climits>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace corvane {

namespace {

const QString kCreate = QStringLiteral("create");

// As many links as Linux follows in one lookup.
constexpr int kMaxLinks = 40;

// Splits "a/b/c" into "a/b" and "c"; "c" into "." and "c"; "/c" into "/" and "c".
std::pair<QByteArray, QByteArray> splitLast(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArray("."), path};
    return {slash == 0 ? QByteArray("/") : path.left(slash), path.mid(slash + 1)};
}

bool namesAFolder(const QByteArray &name)
{
    return name.isEmpty() || name == "." || name == "..";
}

QByteArray readLink(int folder, const QByteArray &name, int &error)
{
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t size = ::readlinkat(folder, name.constData(), target.data(), size_t(target.size()));
    if (size < 0) {
        error = errno;
        return {};
    }
    if (size >= target.size()) {
        error = ENAMETOOLONG;
        return {};
    }
    target.truncate(size);
    return target;
}

} // namespace

OutputResolver::OutputResolver() = default;
OutputResolver::~OutputResolver() = default;

Expected<ResolvedOutput> OutputResolver::resolve(const QString &path)
{
    if (path.isEmpty())
        return noFileName();
    if (auto failure = checkNameReachable(path))
        return *failure;

    ResolvedOutput output;
    output.path = path;
    const QByteArray bytes = nativeName(path);
    auto [folderPath, name] = splitLast(bytes);
    // "a.mp3/", "." and ".." name folders: the system says whether there is one.
    if (namesAFolder(name)) {
        const int folder = ::open(bytes.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            return systemFailure(kCreate, path, errno);
        ::close(folder);
        return isADirectory(path);
    }

    std::shared_ptr<const Folder> folder = m_folders.value(folderPath);
    if (!folder) {
        auto opened = openFolder(AT_FDCWD, folderPath, path);
        if (!opened)
            return opened.failure();
        folder = opened.value();
        m_folders.insert(folderPath, folder);
    }

    // The folders on the way are the kernel's to resolve; links in the last place are followed here, one at a time,
    // so that the file is created where the last link points and replaced there, never in place of the link.
    std::optional<FileIdentity> madeUpTarget; // the file that a link under /proc leads to, as the kernel says
    for (int links = 0;; ++links) {
        struct stat status {};
        quint64 attributes = 0;
        if (statAt(folder->descriptor, name, status, attributes) != 0) {
            if (errno != ENOENT)
                return systemFailure(kCreate, path, errno);
            if (folder->volume.immutable)
                return notPermitted(kCreate, path, QStringLiteral("its folder is immutable"));
            output.identity = folder->identity;
            output.identity.name = name;
            addCaseKey(output.identity, *folder, name);
            break;
        }
        if (!S_ISLNK(status.st_mode)) {
            if (S_ISDIR(status.st_mode))
                return isADirectory(path);
            if (!S_ISREG(status.st_mode))
                return notARegularFile(QStringLiteral("replace"), path);
            // The folder's permissions would let the rename replace a file that its own forbid writing.
            if (::faccessat(folder->descriptor, name.constData(), W_OK, AT_EACCESS) != 0)
                return systemFailure(QStringLiteral("replace"), path, errno);
            if (auto failure = checkReplaceable(*folder, status, attributes, path))
                return *failure;
            output.exists = true;
            output.identity = identityOf(status);
            if (folder->volume.inodesPerName)
                addCaseKey(output.identity, *folder, name);
            break;
        }
        if (links == kMaxLinks)
            return systemFailure(kCreate, path, ELOOP);
        // The text of such a link only says where to look: the name found there must be the file the kernel reached.
        if (holdsMadeUpLinks(folder->descriptor)) {
            const Expected<FileIdentity> reached = followMadeUpLink(folder->descriptor, name, path);
            if (!reached)
                return reached.failure();
            madeUpTarget = reached.value();
        }
        int error = 0;
        const QByteArray target = readLink(folder->descriptor, name, error);
        if (target.isEmpty())
            return systemFailure(kCreate, path, error ? error : ENOENT);
        auto [targetFolder, targetName] = splitLast(target);
        if (namesAFolder(targetName)) {
            const int opened = ::openat(folder->descriptor, target.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (opened < 0)
                return systemFailure(kCreate, path, errno);
            ::close(opened);
            return isADirectory(path);
        }
        if (targetFolder != ".") {
            auto opened = openFolder(folder->descriptor, targetFolder, path);
            if (!opened)
                return opened.failure();
            folder = opened.value();
        }
        name = targetName;
    }
    if (madeUpTarget && (!output.exists || output.identity != *madeUpTarget))
        return noNameReaches(path);
    // The kernel counts the links of the whole path, those it met in the folders too: where it gives up, so does this.
    if (struct stat whole{}; ::stat(bytes.constData(), &whole) != 0 && errno != ENOENT)
        return systemFailure(kCreate, path, errno);
    output.folder = folder;
    output.name = name;
    return output;
}

} // namespace corvane
