// Inputs on Linux, on the system calls themselves: Qt's file classes take a missing file's reason from a guess, and
// would wait on a FIFO or act on a device they open.
#include "files/fileio.h"
#include "files/filestatus_linux.h"
#include "files/inputfile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

static_assert(sizeof(off_t) == 8, "inputs of 2 GiB and more need a 64-bit off_t (_FILE_OFFSET_BITS=64)");

namespace corvane {

namespace {

int openNonBlocking(const QByteArray &name)
{
    int descriptor;
    do
        descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// Where another process holds a lease on a regular file, the non-blocking open fails at once; cat's open waits until
// the holder lets go. The file is opened again through the one just found, so what waits is never a FIFO.
int openAfterLease(const QByteArray &name)
{
    const int found = ::open(name.constData(), O_PATH | O_CLOEXEC);
    if (found < 0)
        return -1;
    int descriptor = -1;
    struct stat status {};
    if (::fstat(found, &status) == 0 && S_ISREG(status.st_mode)) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(found);
        do
            descriptor = ::open(self.constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        while (descriptor < 0 && errno == EINTR);
    } else {
        errno = EWOULDBLOCK;
    }
    const int error = errno;
    ::close(found);
    errno = error;
    return descriptor;
}

} // namespace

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
    int descriptor = openNonBlocking(nativeName(path));
    if (descriptor < 0 && errno == EWOULDBLOCK)
        descriptor = openAfterLease(nativeName(path));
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
    else if (isDeleted(status, fs)) // an output's temporary file, say
        failure = deletedFile(QStringLiteral("open"), path);
    else if (!identityOf(descriptor, status, m_identity))
        failure = systemFailure(QStringLiteral("open"), path, errno);
    else if (::fcntl(descriptor, F_SETFL, 0) != 0) // reads of a regular file wait as usual
        failure = systemFailure(QStringLiteral("open"), path, errno);
    if (failure) {
        ::close(descriptor);
        return failure;
    }

    m_length = qint64(status.st_size);
    m_file.setShownName(path);
    if (!m_file.open(descriptor, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return Failure{FailureCode::CannotOpen,
                       QStringLiteral("Cannot open %1: %2").arg(displayPath(path), m_file.errorString())};
    }
    return {};
}

} // namespace corvane
