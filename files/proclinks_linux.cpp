/*
 * Tells whether a folder lies on /proc and identifies the file that a link there reaches, by
 * letting the kernel follow the link instead of reading its text. The checks and the identity come
 * from one descriptor, so they describe the same file.
 */
#include "files/proclinks_linux.h"
#include "files/fileio.h"
#include "files/filestatus_linux.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <linux/magic.h>

namespace corvane {

bool hasDescriptorLinks()
{
    return ::access("/proc/self/fd", F_OK) == 0;
}

bool holdsMadeUpLinks(int folder)
{
    struct statfs fs {};
    // A failed fstatfs counts as no, so the links are then treated as ordinary ones.
    return ::fstatfs(folder, &fs) == 0 && static_cast<unsigned long>(fs.f_type) == PROC_SUPER_MAGIC;
}

Expected<FileIdentity> followMadeUpLink(int folder, const QByteArray &name, const QString &path)
{
    // Without O_NOFOLLOW the descriptor is the link's target, not the link.
    const int reached = ::openat(folder, name.constData(), O_PATH | O_CLOEXEC);
    if (reached < 0)
        return systemFailure(QStringLiteral("create"), path, errno);
    struct stat status {};
    struct statfs fs {};
    const bool known = ::fstat(reached, &status) == 0 && ::fstatfs(reached, &fs) == 0;
    // Kept before the close, which may overwrite it; it means something only when a call failed.
    const int error = errno;
    ::close(reached);
    if (!known)
        return systemFailure(QStringLiteral("create"), path, error);
    if (S_ISDIR(status.st_mode))
        return isADirectory(path);
    if (!S_ISREG(status.st_mode) || isGeneratedFileSystem(fs))
        return notARegularFile(QStringLiteral("replace"), path);
    if (isDeleted(status, fs))
        return deletedFile(QStringLiteral("replace"), path);
    return identityOf(status);
}

} // namespace corvane
