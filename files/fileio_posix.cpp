// Outputs and the atomic writer on POSIX systems, on the system calls themselves: Qt's file classes resolve
// links as text, take a missing file's reason from a guess, and ignore errors of sync and close.
#include "files/filestatus_linux.h"
#include "files/fileio.h"
#include "files/metadata_linux.h"
#include "files/outputfile.h"
#include "files/temporarynames.h"
#include "files/volume_linux.h"

#include <cerrno>
#include <climits>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <linux/magic.h>
#include <sys/vfs.h>
#else
#include <sys/mount.h>
#include <sys/param.h>
#endif

namespace corvane {

struct Folder {
    int descriptor = -1;
    FileIdentity identity;
    uid_t owner = 0;
    mode_t mode = 0;
    VolumeTraits volume;
    bool defaultAccessList = false;
    QByteArray volumePath; // only where inodes cannot tell files apart

    ~Folder()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
};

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

Expected<std::shared_ptr<const Folder>> openFolder(int base, const QByteArray &path, const QString &shownPath)
{
    auto folder = std::make_shared<Folder>();
    folder->descriptor = ::openat(base, path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder->descriptor < 0)
        return systemFailure(kCreate, shownPath, errno);
    struct stat status {};
    if (::fstat(folder->descriptor, &status) != 0)
        return systemFailure(kCreate, shownPath, errno);
    folder->identity = identityOf(status);
    folder->owner = status.st_uid;
    folder->mode = status.st_mode;
    folder->volume = volumeTraits(folder->descriptor);
    folder->defaultAccessList = hasDefaultAccessList(folder->descriptor);
    if (folder->volume.inodesPerName) {
        folder->volumePath = volumePath(folder->descriptor, status.st_dev);
        if (folder->volumePath.isEmpty())
            return systemFailure(kCreate, shownPath, errno);
        if (!folder->volumePath.endsWith('/'))
            folder->volumePath += '/';
    }
    return std::shared_ptr<const Folder>(std::move(folder));
}

// Where the volume ignores case, what tells the file `name` in `folder` apart from the others: its folded path where
// inodes do not, else its folded name in the folder.
void addCaseKey(FileIdentity &identity, const Folder &folder, const QByteArray &name)
{
    if (folder.volume.inodesPerName)
        addPathKey(identity, folder.volumePath + name);
    else if (folder.volume.ignoresCase)
        identity.folded =
            "name:" + QByteArray::number(folder.identity.index) + '/' + foldedName(name, folder.volume.ignoresForm);
}

// What makes the rename that replaces a file fail, found before any byte is copied.
Outcome checkReplaceable(const Folder &folder, const struct stat &file, quint64 attributes, const QString &path)
{
    const QString replace = QStringLiteral("replace");
    if (folder.volume.appendOnly || folder.volume.immutable) {
        return notPermitted(replace, path,
                            folder.volume.immutable ? QStringLiteral("its folder is immutable")
                                                    : QStringLiteral("its folder is append-only"));
    }
#ifdef Q_OS_LINUX
    if ((attributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0)
        return notPermitted(replace, path, QStringLiteral("the file is append-only or immutable"));
#else
    Q_UNUSED(attributes);
#endif
    // The kernel's rule for sticky folders; root is taken to hold the capability that overrides it.
    if (folder.mode & S_ISVTX) {
        const uid_t self = ::geteuid();
        if (self != 0 && self != file.st_uid && self != folder.owner)
            return notPermitted(replace, path, QStringLiteral("in this folder only its owner may replace it"));
    }
    return {};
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

// The kernel makes up the links under /proc (/proc/PID/fd/N, which /dev/fd/N and /dev/stdout lead to): their text
// describes a file and need not be a path to it ("pipe:[4026]", "/music/a.mp3 (deleted)").
bool holdsMadeUpLinks([[maybe_unused]] int folder)
{
#ifdef Q_OS_LINUX
    struct statfs fs {};
    return ::fstatfs(folder, &fs) == 0 && static_cast<unsigned long>(fs.f_type) == PROC_SUPER_MAGIC;
#else
    return false;
#endif
}

// The file such a link leads to, as the kernel follows it. Only a regular file that still has a name may be replaced.
Expected<FileIdentity> followMadeUpLink(int folder, const QByteArray &name, const QString &path)
{
    const int reached = ::openat(folder, name.constData(), O_PATH | O_CLOEXEC);
    if (reached < 0)
        return systemFailure(kCreate, path, errno);
    struct stat status {};
    struct statfs fs {};
    const bool known = ::fstat(reached, &status) == 0 && ::fstatfs(reached, &fs) == 0;
    const int error = errno;
    ::close(reached);
    if (!known)
        return systemFailure(kCreate, path, error);
    if (S_ISDIR(status.st_mode))
        return isADirectory(path);
    if (!S_ISREG(status.st_mode) || isGeneratedFileSystem(fs))
        return notARegularFile(QStringLiteral("replace"), path);
    if (isDeleted(status, fs))
        return deletedFile(QStringLiteral("replace"), path);
    return identityOf(status);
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
