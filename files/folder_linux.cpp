/*
 * Opens an output folder once and keeps its descriptor, owner, mode and volume traits, so that
 * later questions about names in it need no further look at the folder. The case keys and the
 * replace check work from that record alone, as it stood when the folder was opened. The record is
 * shared and const once handed out, and the descriptor closes with its last holder.
 */
#include "files/folder_linux.h"
#include "files/fileio.h"
#include "files/filestatus_linux.h"
#include "files/metadata_linux.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace corvane {

Folder::~Folder()
{
    // Still -1 where the open failed; the failure returns after it leave the closing to this.
    if (descriptor >= 0)
        ::close(descriptor);
}

Expected<std::shared_ptr<const Folder>> openFolder(int base, const QByteArray &path, const QString &shownPath)
{
    const QString create = QStringLiteral("create");
    auto folder = std::make_shared<Folder>();
    // O_PATH needs no read permission on the folder itself, and O_DIRECTORY fails on anything
    // else.
    folder->descriptor = ::openat(base, path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder->descriptor < 0)
        return systemFailure(create, shownPath, errno);
    struct stat status {};
    if (::fstat(folder->descriptor, &status) != 0)
        return systemFailure(create, shownPath, errno);
    folder->identity = identityOf(status);
    folder->owner = status.st_uid;
    folder->mode = status.st_mode;
    folder->volume = volumeTraits(folder->descriptor);
    folder->defaultAccessList = hasDefaultAccessList(folder->descriptor);
    if (folder->volume.inodesPerName) {
        folder->volumePath = volumePath(folder->descriptor, status.st_dev);
        if (folder->volumePath.isEmpty())
            return systemFailure(create, shownPath, errno);
        // Names are appended directly: "/music" becomes "/music/", while "/" stays as it is.
        if (!folder->volumePath.endsWith('/'))
            folder->volumePath += '/';
    }
    return std::shared_ptr<const Folder>(std::move(folder));
}

void addCaseKey(FileIdentity &identity, const Folder &folder, const QByteArray &name)
{
    // The full path takes precedence, since the other key is built on the folder's inode number:
    // in folder 42 it starts "name:42/", which keeps equal names in two folders apart. Without
    // either trait the identity is unchanged.
    if (folder.volume.inodesPerName)
        addPathKey(identity, folder.volumePath + name);
    else if (folder.volume.ignoresCase)
        identity.folded =
            "name:" + QByteArray::number(folder.identity.index) + '/' + foldedName(name, folder.volume.ignoresForm);
}

Outcome checkReplaceable(const Folder &folder, const struct stat &file, quint64 attributes, const QString &path)
{
    const QString replace = QStringLiteral("replace");
    if (folder.volume.appendOnly || folder.volume.immutable) {
        return notPermitted(replace, path,
                            folder.volume.immutable ? QStringLiteral("its folder is immutable")
                                                    : QStringLiteral("its folder is append-only"));
    }
    if ((attributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0)
        return notPermitted(replace, path, QStringLiteral("the file is append-only or immutable"));
    // The kernel's rule for sticky folders; root is taken to hold the capability that overrides it.
    if (folder.mode & S_ISVTX) {
        const uid_t self = ::geteuid();
        // In a folder of mode 01777 owned by root, user 1000 is refused a file of user 1001, who
        // may replace it.
        if (self != 0 && self != file.st_uid && self != folder.owner)
            return notPermitted(replace, path, QStringLiteral("in this folder only its owner may replace it"));
    }
    return {};
}

} // namespace corvane
