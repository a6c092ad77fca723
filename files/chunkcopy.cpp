#include "files/chunkcopy.h"

#include "files/fileio.h"

#include <algorithm>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <unistd.h>
#endif

namespace corvane {

namespace {

// Large enough that system calls cost nothing next to the copying, small enough to stay in cache.
constexpr qint64 kBlockSize = 256 * 1024;

#ifdef Q_OS_LINUX
// Errors of copy_file_range() that only mean "not for these two files": the plain copy still works.
bool kernelCopyUnsupported(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF ||
           error == EPERM || error == ETXTBSY;
}

// Errors that belong to the output side of a copy rather than the input.
bool isWriteError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS;
}
#endif

} // namespace

CopyMethod defaultCopyMethod()
{
#ifdef Q_OS_LINUX
    return CopyMethod::Kernel;
#else
    return CopyMethod::Portable;
#endif
}

ChunkCopier::ChunkCopier(CopyMethod method)
    : m_method(method)
{}

char *ChunkCopier::buffer()
{
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(kBlockSize);
    return m_buffer.get();
}

Outcome ChunkCopier::copy(QFile &input, QFileDevice &output, qint64 limit)
{
#ifdef Q_OS_LINUX
    if (m_method == CopyMethod::Kernel)
        return copyKernel(input, output, limit);
#endif
    return copyPortable(input, output, limit);
}

Outcome ChunkCopier::copyPortable(QFile &input, QFileDevice &output, qint64 limit)
{
    char *block = buffer();
    while (limit > 0) {
        const qint64 got = input.read(block, std::min(limit, kBlockSize));
        if (got < 0)
            return readFailure(input, input.errorString());
        if (got == 0)
            return {};
        // A short write is not yet a failure: the next one tells why it stopped (a full disk, say).
        for (qint64 written = 0; written < got;) {
            const qint64 put = output.write(block + written, got - written);
            if (put <= 0)
                return writeFailure(output, output.errorString());
            written += put;
        }
        limit -= got;
    }
    return {};
}

#ifdef Q_OS_LINUX

Outcome ChunkCopier::copyKernel(QFile &input, QFileDevice &output, qint64 limit)
{
    const int in = input.handle();
    const int out = output.handle();
    constexpr qint64 kMaxRequest = qint64(1) << 30;
    while (limit > 0) {
        const ssize_t moved = ::copy_file_range(in, nullptr, out, nullptr, size_t(std::min(limit, kMaxRequest)), 0);
        if (moved > 0) {
            limit -= moved;
            continue;
        }
        if (moved < 0 && errno == EINTR)
            continue;
        // A 0 may be a real end or a file whose size the kernel does not know (/proc, some network file systems):
        // plain reads tell the two apart.
        if (moved == 0 || kernelCopyUnsupported(errno))
            return copyDescriptors(input, output, limit);
        const int error = errno;
        return isWriteError(error) ? writeFailure(output, systemReason(error))
                                   : readFailure(input, systemReason(error));
    }
    return {};
}

// The same as copyPortable() but on the descriptors, whose positions copy_file_range() has moved.
Outcome ChunkCopier::copyDescriptors(QFile &input, QFileDevice &output, qint64 limit)
{
    const int in = input.handle();
    const int out = output.handle();
    char *block = buffer();
    while (limit > 0) {
        const ssize_t got = ::read(in, block, size_t(std::min(limit, kBlockSize)));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return readFailure(input, systemReason(errno));
        }
        if (got == 0)
            return {};
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(out, block + written, size_t(got - written));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return writeFailure(output, systemReason(errno));
            }
            written += put;
        }
        limit -= got;
    }
    return {};
}

#endif

} // namespace corvane
