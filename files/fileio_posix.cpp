// The atomic writer on POSIX systems, on the system calls themselves: Qt's file classes ignore errors of sync and
// close.
#include "files/filestatus_linux.h"
#include "files/fileio.h"
#include "files/folder_linux.h"
#include "files/metadata_linux.h"
#include "files/outputfile.h"
#include "files/temporarynames.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

const QString kCreate = QStringLiteral("create");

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
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(descriptor);
    return ::linkat(AT_FDCWD, self.constData(), folder, name.constData(), AT_SYMLINK_FOLLOW);
}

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

int closeDescriptor(int descriptor)
{
    // Linux frees the descriptor even when close() fails, so it is never retried.
    return ::close(descriptor);
}

} // namespace

OutputFile::~OutputFile()
{
    discard();
}

QFileDevice &OutputFile::device()
{
    return m_file;
}

Outcome OutputFile::open(const ResolvedOutput &target)
{
    discard();
    installInterruptCleanup();
    m_target = target;
    if (target.exists) {
        if (auto failure = openOldFile())
            return failure;
    }
    const int folder = target.folder->descriptor;
    // A file that replaces another starts open to its writer alone, and takes on the old one's access below.
    const mode_t mode = m_target.exists ? 0600 : 0666;
    // A file without a name until it is complete: nothing to clean up after a crash. Without /proc an ordinary user
    // may have no way to give it a name in the end (as on Debian 12's kernel), so there it has one from the start.
    const bool anonymous = hasDescriptorLinks();
    m_descriptor = anonymous ? ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode) : -1;
    if (!anonymous || (m_descriptor < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))) {
        // A name that the folder would never let go of again is not given.
        if (target.folder->volume.appendOnly) {
            discard();
            return notPermitted(kCreate, target.path, QStringLiteral("its folder is append-only"));
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_temporaryName = temporaryName();
            m_descriptor = createListed(folder, m_temporaryName, m_listedName, [&] {
                return ::openat(folder, m_temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            });
            if (m_descriptor >= 0 || errno != EEXIST)
                break;
        }
        if (m_descriptor < 0)
            m_temporaryName.clear();
    }
    if (m_descriptor < 0) {
        const Failure failure = systemFailure(kCreate, target.path, errno);
        discard();
        return failure;
    }

    Outcome failure = takeOverMetadata();
    m_file.setShownName(target.path);
    if (!failure &&
        !m_file.open(m_descriptor, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        failure = Failure{FailureCode::CannotOpen,
                          QStringLiteral("Cannot create %1: %2").arg(displayPath(target.path), m_file.errorString())};
    }
    if (failure)
        discard();
    return failure;
}

// The file to be replaced, held so that its metadata can be read again at the rename, whatever its name leads to by
// then; opened for reading where it may be (the attributes are read faster so), else by O_PATH. One that is gone
// already makes the output a new one.
Outcome OutputFile::openOldFile()
{
    const int folder = m_target.folder->descriptor;
    const char *name = m_target.name.constData();
    m_oldFile = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    m_oldFileByPath = m_oldFile < 0;
    if (m_oldFileByPath)
        m_oldFile = ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (m_oldFile >= 0)
        return {};
    if (errno != ENOENT)
        return systemFailure(QStringLiteral("replace"), m_target.path, errno);
    m_target.exists = false;
    return {};
}

// Gives the replacement what the old file holds now: once as it is created, and again just before the rename,
// where the old file's owner may have changed it meanwhile.
Outcome OutputFile::takeOverMetadata()
{
    if (m_oldFile < 0)
        return {};
    Expected<FileMetadata> metadata = readMetadata(m_oldFile, m_oldFileByPath, m_target.path);
    if (!metadata)
        return metadata.failure();
    if (m_applied && *m_applied == metadata.value())
        return {};
    if (auto failure = applyMetadata(m_descriptor, metadata.value(), m_applied.get(),
                                     m_target.folder->defaultAccessList, m_target.path))
        return failure;
    m_applied = std::make_shared<const FileMetadata>(metadata.value());
    return {};
}

void OutputFile::startWriteback()
{
#ifdef Q_OS_LINUX
    // Only a request: an error here shows again in sync().
    if (m_descriptor >= 0)
        ::sync_file_range(m_descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

Failure OutputFile::saveFailure(int error)
{
    const Failure failure{FailureCode::SaveFailed,
                          QStringLiteral("Cannot save %1: %2").arg(displayPath(m_target.path), systemReason(error))};
    discard();
    return failure;
}

Outcome OutputFile::sync()
{
    if (m_descriptor < 0)
        return saveFailure(EBADF);
    if (!m_synced && ::fdatasync(m_descriptor) != 0)
        return saveFailure(errno);
    m_synced = true;
    return {};
}

Outcome OutputFile::commit()
{
    if (auto failure = sync())
        return failure;
    m_file.close();
    if (auto failure = takeOverMetadata()) {
        discard();
        return failure;
    }
    const int folder = m_target.folder->descriptor;

    if (m_temporaryName.isEmpty()) {
        if (!m_target.exists) {
            if (linkAnonymous(m_descriptor, folder, m_target.name) == 0) {
                const int closed = closeDescriptor(m_descriptor);
                m_descriptor = -1;
                if (closed == 0)
                    return {};
                const int error = errno;
                ::unlinkat(folder, m_target.name.constData(), 0); // it was not there before
                return saveFailure(error);
            }
            return errno == EEXIST ? nameTaken() : saveFailure(errno);
        }
        // A link cannot replace a name: the file takes a temporary one first, then the rename replaces.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = temporaryName();
            if (createListed(folder, name, m_listedName, [&] { return linkAnonymous(m_descriptor, folder, name); }) ==
                0) {
                m_temporaryName = name;
                break;
            }
            if (errno != EEXIST)
                return saveFailure(errno);
        }
        if (m_temporaryName.isEmpty())
            return saveFailure(EEXIST);
    }

    const int closed = closeDescriptor(m_descriptor);
    m_descriptor = -1;
    if (closed != 0)
        return saveFailure(errno);
    if (m_target.exists) {
        if (::renameat(folder, m_temporaryName.constData(), folder, m_target.name.constData()) != 0)
            return saveFailure(errno);
    } else if (publishNew() != 0) {
        return errno == EEXIST ? nameTaken() : saveFailure(errno);
    }
    m_temporaryName.clear();
    unlistName(m_listedName);
    m_listedName = -1;
    return {};
}

// Gives a new output's temporary file the output's name only where no file has it.
int OutputFile::publishNew()
{
    const int folder = m_target.folder->descriptor;
    const char *temporary = m_temporaryName.constData();
    const char *name = m_target.name.constData();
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

Failure OutputFile::nameTaken()
{
    const Failure failure = outputAppeared(m_target.path);
    discard();
    return failure;
}

bool OutputFile::isWriting(const FileIdentity &file) const
{
    struct stat status {};
    return m_descriptor >= 0 && ::fstat(m_descriptor, &status) == 0 && identityOf(status) == file;
}

void OutputFile::discard()
{
    m_synced = false;
    m_file.close();
    if (m_oldFile >= 0)
        ::close(m_oldFile);
    m_oldFile = -1;
    m_applied.reset();
    if (m_descriptor >= 0)
        closeDescriptor(m_descriptor);
    m_descriptor = -1;
    if (!m_temporaryName.isEmpty() && m_target.folder)
        ::unlinkat(m_target.folder->descriptor, m_temporaryName.constData(), 0);
    m_temporaryName.clear();
    unlistName(m_listedName);
    m_listedName = -1;
}

} // namespace corvane
