// Inputs, outputs and the atomic writer on POSIX systems, on the system calls themselves: Qt's file classes resolve
// links as text, take a missing file's reason from a guess, and ignore errors of sync and close.
#include "files/fileio.h"
#include "files/inputfile.h"
#include "files/outputfile.h"

#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <climits>

#include <dirent.h>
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

static_assert(sizeof(off_t) == 8, "inputs of 2 GiB and more need a 64-bit off_t (_FILE_OFFSET_BITS=64)");

namespace corvane {

struct Folder {
    int descriptor = -1;
    FileIdentity identity;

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

QByteArray nativeName(const QString &path)
{
    return path.toUtf8();
}

FileIdentity identityOf(const struct stat &status)
{
    return {quint64(status.st_dev), quint64(status.st_ino), {}};
}

// File systems whose files the kernel makes up as they are read: their length says nothing of what a read gives.
bool isGeneratedFileSystem([[maybe_unused]] const struct statfs &fs)
{
#ifdef Q_OS_LINUX
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
        return true;
    default:
        return false;
    }
#else
    return false;
#endif
}

int openNonBlocking(const QByteArray &name)
{
    int descriptor;
    do
        descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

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
    return std::shared_ptr<const Folder>(std::move(folder));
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

QByteArray temporaryName()
{
    // Short, so that it fits beside any name the system allows; hidden, so that it stays out of the way.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name(".cv-XXXXXX");
    for (qsizetype i = 4; i < name.size(); ++i)
        name[i] = kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))];
    return name;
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

int closeDescriptor(int descriptor)
{
    // Linux frees the descriptor even when close() fails, so it is never retried.
    return ::close(descriptor);
}

} // namespace

Outcome checkNameReachable(const QString &path)
{
    if (!path.contains(QChar::ReplacementCharacter))
        return {};
    const QStringList parts = path.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!parts[i].contains(QChar::ReplacementCharacter))
            continue;
        const QString folderPath = i == 0 ? QStringLiteral(".") : parts.mid(0, i).join(QLatin1Char('/')) + u'/';
        DIR *folder = ::opendir(nativeName(folderPath).constData());
        if (!folder)
            continue; // then the path reaches no file through this folder at all
        bool ambiguous = false;
        while (const dirent *entry = ::readdir(folder)) {
            const QByteArray name(entry->d_name);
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
    if (::stat(nativeName(path).constData(), &status) != 0)
        return systemFailure(QStringLiteral("open"), path, errno);
    return identityOf(status);
}

Outcome InputFile::open(const QString &path, const QString &verb)
{
    if (path.isEmpty())
        return noFileName();
    if (auto failure = checkNameReachable(path))
        return failure;
    // Opening a device can act on it (a tape rewinds, a watchdog arms), so what is plainly not a regular file is
    // refused unopened; the check on the open file below is the one that counts.
    if (struct stat named{};
        ::stat(nativeName(path).constData(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode))
        return notARegularFile(verb, path);
    const int descriptor = openNonBlocking(nativeName(path));
    if (descriptor < 0)
        return systemFailure(QStringLiteral("open"), path, errno);

    struct stat status {};
    Outcome failure;
    if (::fstat(descriptor, &status) != 0)
        failure = systemFailure(QStringLiteral("open"), path, errno);
    else if (S_ISDIR(status.st_mode))
        failure = isADirectory(path);
    else if (struct statfs fs{};
             !S_ISREG(status.st_mode) || (::fstatfs(descriptor, &fs) == 0 && isGeneratedFileSystem(fs)))
        failure = notARegularFile(verb, path);
    else if (::fcntl(descriptor, F_SETFL, 0) != 0) // reads of a regular file wait as usual
        failure = systemFailure(QStringLiteral("open"), path, errno);
    if (failure) {
        ::close(descriptor);
        return failure;
    }

    m_identity = identityOf(status);
    m_length = qint64(status.st_size);
    m_file.setShownName(path);
    if (!m_file.open(descriptor, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return Failure{FailureCode::CannotOpen,
                       QStringLiteral("Cannot open %1: %2").arg(displayPath(path), m_file.errorString())};
    }
    return {};
}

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
    for (int links = 0;; ++links) {
        struct stat status {};
        if (::fstatat(folder->descriptor, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return systemFailure(kCreate, path, errno);
            output.identity = folder->identity;
            output.identity.name = name;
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
            output.exists = true;
            output.identity = identityOf(status);
            output.mode = status.st_mode & 0777;
            break;
        }
        if (links == kMaxLinks)
            return systemFailure(kCreate, path, ELOOP);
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
    m_target = target;
    const int folder = target.folder->descriptor;
    // A file without a name until it is complete: nothing to clean up after a crash.
    m_descriptor = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (m_descriptor < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_temporaryName = temporaryName();
            m_descriptor = ::openat(folder, m_temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_descriptor >= 0 || errno != EEXIST)
                break;
        }
        if (m_descriptor < 0)
            m_temporaryName.clear();
    }
    if (m_descriptor < 0)
        return systemFailure(kCreate, target.path, errno);

    Outcome failure;
    if (target.exists && ::fchmod(m_descriptor, mode_t(target.mode)) != 0)
        failure = systemFailure(kCreate, target.path, errno);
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
            if (errno != EEXIST)
                return saveFailure(errno);
        }
        // A link cannot replace a name: the file takes a temporary one first, then the rename replaces.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = temporaryName();
            if (linkAnonymous(m_descriptor, folder, name) == 0) {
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
    if (::renameat(folder, m_temporaryName.constData(), folder, m_target.name.constData()) != 0)
        return saveFailure(errno);
    m_temporaryName.clear();
    return {};
}

void OutputFile::discard()
{
    m_synced = false;
    m_file.close();
    if (m_descriptor >= 0)
        closeDescriptor(m_descriptor);
    m_descriptor = -1;
    if (!m_temporaryName.isEmpty() && m_target.folder)
        ::unlinkat(m_target.folder->descriptor, m_temporaryName.constData(), 0);
    m_temporaryName.clear();
}

} // namespace corvane
