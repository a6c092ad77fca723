// The writer's steps on Linux: a file without a name until it is complete (O_TMPFILE), linked or renamed into place
// by the open folder, and the old file's metadata read from its own descriptor.
#include "files/fileio.h"
#include "files/filestatus_linux.h"
#include "files/folder_linux.h"
#include "files/metadata_linux.h"
#include "files/outputfile_p.h"
#include "files/proclinks_linux.h"
#include "files/temporarynames.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace corvane::native {

namespace {

// Makes a temporary name with `create`, listed, so that a signal that ends the program removes it again.
template <typename Create> int createListed(int folder, const QByteArray &name, int &listed, Create create)
{
    ListedName entry;
    if (!entry.begin(folder, name))
        return -1;
    const int result = create();
    listed = entry.end(result >= 0);
    return result;
}

// Gives the anonymous file behind `descriptor` a name. Linking by the descriptor itself needs a capability that an
// ordinary user lacks; its name under /proc works for everyone.
int linkAnonymous(int descriptor, int folder, const QByteArray &name)
{
    static bool byDescriptor = true;
    if (byDescriptor) {
        if (::linkat(descriptor, "", folder, name.constData(), AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT && errno != EPERM)
            return -1;
        byDescriptor = false;
    }
    return ::linkat(AT_FDCWD, descriptorLink(descriptor).constData(), folder, name.constData(), AT_SYMLINK_FOLLOW);
}

// A new output's name, given only where no file has it.
int publishNew(int folder, const char *temporary, const char *name)
{
    if (::renameat2(folder, temporary, folder, name, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
    // Volumes through FUSE cannot rename so; those that have hard links add the name, which never replaces.
    if (::linkat(folder, temporary, folder, name, 0) == 0)
        return ::unlinkat(folder, temporary, 0);
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS && errno != EMLINK)
        return -1;
    // Neither (exFAT through FUSE): the name is looked at just before the rename, which leaves only that moment.
    if (struct stat status{}; ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT)
        return -1;
    return ::renameat(folder, temporary, folder, name);
}

int errorOf(int result)
{
    return result == 0 ? 0 : errno;
}

// Gives the file without a name a temporary name beside the output, listed as createTemporary() lists it.
int nameTemporarily(int descriptor, int folder, QByteArray &temporaryName, int &listed)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = corvane::temporaryName();
        if (createListed(folder, name, listed, [&] { return linkAnonymous(descriptor, folder, name); }) == 0) {
            temporaryName = name;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

} // namespace

bool isNameTaken(int error)
{
    return error == EEXIST;
}

OldFile::~OldFile()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

// Opened for reading where it may be (the attributes are read faster so), else by O_PATH.
int openOldFile(const ResolvedOutput &target, std::unique_ptr<OldFile> &old)
{
    const int folder = target.folder->descriptor;
    const char *name = target.name.constData();
    auto file = std::make_unique<OldFile>();
    file->descriptor = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    file->byPath = file->descriptor < 0;
    if (file->byPath)
        file->descriptor = ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (file->descriptor < 0)
        return errno;
    old = std::move(file);
    return 0;
}

Outcome createTemporary(const ResolvedOutput &target, OldFile *, int &descriptor, QByteArray &temporaryName,
                        int &listed)
{
    installInterruptCleanup();
    const QString create = QStringLiteral("create");
    const int folder = target.folder->descriptor;
    const mode_t mode = target.exists ? 0600 : 0666;
    // A file without a name until it is complete: nothing to clean up after a crash. Without /proc an ordinary user
    // may have no way to give it a name in the end (as on Debian 12's kernel), so there it has one from the start.
    const bool anonymous = hasDescriptorLinks();
    descriptor = anonymous ? ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode) : -1;
    if (!anonymous || (descriptor < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))) {
        // A name that the folder would never let go of again is not given.
        if (target.folder->volume.appendOnly)
            return notPermitted(create, target.path, QStringLiteral("its folder is append-only"));
        for (int attempt = 0; attempt < 100; ++attempt) {
            temporaryName = corvane::temporaryName();
            descriptor = createListed(folder, temporaryName, listed, [&] {
                return ::openat(folder, temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            });
            if (descriptor >= 0 || errno != EEXIST)
                break;
        }
        if (descriptor < 0)
            temporaryName.clear();
    }
    if (descriptor < 0)
        return systemFailure(create, target.path, errno);
    return {};
}

Outcome takeOverMetadata(const ResolvedOutput &target, OldFile &old, int descriptor)
{
    std::shared_ptr<const FileMetadata> &applied = old.applied;
    Expected<FileMetadata> metadata = readMetadata(old.descriptor, old.byPath, target.path);
    if (!metadata)
        return metadata.failure();
    if (applied && *applied == metadata.value())
        return {};
    if (auto failure =
            applyMetadata(descriptor, metadata.value(), applied.get(), target.folder->defaultAccessList, target.path))
        return failure;
    applied = std::make_shared<const FileMetadata>(metadata.value());
    return {};
}

void startWriteback(int descriptor)
{
    // An error here shows again in flush().
    ::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int flush(int descriptor)
{
    return errorOf(::fdatasync(descriptor));
}

int closeFile(int descriptor)
{
    // Linux frees the descriptor even when close() fails, so it is never retried.
    return errorOf(::close(descriptor));
}

int publish(int &descriptor, const ResolvedOutput &target, const OldFile *, QByteArray &temporaryName, int &listed,
            Publish how)
{
    const int folder = target.folder->descriptor;
    if (temporaryName.isEmpty()) {
        if (how == Publish::New) {
            // A name given to a file that has none never takes another file's.
            if (linkAnonymous(descriptor, folder, target.name) != 0)
                return errno;
            const int closed = closeFile(descriptor);
            descriptor = -1;
            if (closed != 0)
                ::unlinkat(folder, target.name.constData(), 0); // it was not there before
            return closed;
        }
        // Such a name cannot replace one: the file takes a temporary one first, then the rename replaces.
        if (const int error = nameTemporarily(descriptor, folder, temporaryName, listed))
            return error;
    }
    const int closed = closeFile(descriptor);
    descriptor = -1;
    if (closed != 0)
        return closed;
    if (how == Publish::Replace)
        return errorOf(::renameat(folder, temporaryName.constData(), folder, target.name.constData()));
    return errorOf(publishNew(folder, temporaryName.constData(), target.name.constData()));
}

void removeTemporary(int, const ResolvedOutput &target, const QByteArray &temporaryName, Failure *)
{
    if (!temporaryName.isEmpty() && target.folder)
        ::unlinkat(target.folder->descriptor, temporaryName.constData(), 0);
}

void unlist(int &listed)
{
    unlistName(listed);
    listed = -1;
}

bool isFile(int descriptor, const FileIdentity &file)
{
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && identityOf(status) == file;
}

} // namespace corvane::native
