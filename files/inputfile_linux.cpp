// The steps of opening an input on Linux, on the system calls themselves: Qt's file classes take a missing file's
// reason from a guess, and would wait on a FIFO or act on a device they open.
#include "files/fileio.h"
#include "files/filestatus_linux.h"
#include "files/inputfile_p.h"
#include "files/proclinks_linux.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

static_assert(sizeof(off_t) == 8, "inputs of 2 GiB and more need a 64-bit off_t (_FILE_OFFSET_BITS=64)");

namespace corvane::native {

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
        const QByteArray self = descriptorLink(found);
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

FileKind kindOf(mode_t mode)
{
    return S_ISREG(mode) ? FileKind::Regular : S_ISDIR(mode) ? FileKind::Folder : FileKind::Other;
}

} // namespace

// Where the name cannot be asked, the open decides.
Outcome checkBeforeOpening(const QString &path, const QString &verb, QString &opened)
{
    opened = path;
    struct stat named {};
    if (::stat(nativeName(path).constData(), &named) == 0 && kindOf(named.st_mode) == FileKind::Other)
        return notARegularFile(verb, path);
    return {};
}

int openForReading(const QString &path, int &descriptor)
{
    descriptor = openNonBlocking(nativeName(path));
    if (descriptor < 0 && errno == EWOULDBLOCK)
        descriptor = openAfterLease(nativeName(path));
    return descriptor >= 0 ? 0 : errno;
}

int statusOf(int descriptor, OpenedStatus &status)
{
    struct stat file {};
    if (::fstat(descriptor, &file) != 0)
        return errno;
    status.kind = kindOf(file.st_mode);
    if (status.kind == FileKind::Regular) {
        // Where the volume cannot be asked, the file is taken as it says it is.
        struct statfs fs {};
        if (::fstatfs(descriptor, &fs) == 0 && isGeneratedFileSystem(fs))
            status.kind = FileKind::Other;
        else
            status.deleted = isDeleted(file, fs);
    }
    status.length = qint64(file.st_size);
    status.identity = identityOf(file);
    return 0;
}

int completeIdentity(int descriptor, FileIdentity &identity)
{
    return addVolumeKey(descriptor, identity) ? 0 : errno;
}

int waitOnReads(int descriptor)
{
    return ::fcntl(descriptor, F_SETFL, 0) == 0 ? 0 : errno;
}

void closeInput(int descriptor)
{
    ::close(descriptor);
}

Failure isAFolder(const QString &, const QString &path)
{
    return isADirectory(path);
}

} // namespace corvane::native
