#include "files/chunkcopy.h"

#include "files/fileio.h"

#include <algorithm>
#include <new>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <unistd.h>
#endif

namespace corvane {

namespace {

// Large enough that system calls cost nothing next to the copying, small enough to stay in cache.
constexpr qint64 kBlockSize = 256 * 1024;
// What the kernel moves in one call: about a tenth of a second on a slow USB stick, so that the bar moves and a stop
// is seen in time, and still large enough that the calls cost nothing on a fast disk.
constexpr qint64 kKernelPiece = qint64(1) << 20;

Failure stopped()
{
    return {FailureCode::Stopped, QStringLiteral("Stopped")};
}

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

bool ChunkCopier::reserve()
{
    if (!m_buffer)
        m_buffer.reset(new (std::nothrow) char[kBlockSize]);
    return m_buffer != nullptr;
}

char *ChunkCopier::buffer()
{
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(kBlockSize);
    return m_buffer.get();
}

void ChunkCopier::reportTo(ProgressSink &progress, qint64 bytes)
{
    m_progress = &progress;
    m_total = bytes;
}

void ChunkCopier::reportNamed()
{
    if (m_progress)
        m_progress->setBytes(m_total + 1, m_total + 1);
}

Outcome ChunkCopier::countPiece(qint64 bytes)
{
    if (!m_progress)
        return {};
    m_copied += bytes;
    // An input that grew gives more than was planned: the count waits at the end for the naming.
    m_progress->setBytes(std::min(m_copied, m_total), m_total + 1);
    if (m_progress->stopRequested())
        return stopped();
    return {};
}

Expected<qint64> ChunkCopier::copy(QFile &input, QFileDevice &output, qint64 limit)
{
    if (m_progress && m_progress->stopRequested())
        return stopped();
#ifdef Q_OS_LINUX
    if (m_method == CopyMethod::Kernel)
        return copyKernel(input, output, limit);
#endif
    return copyPortable(input, output, limit);
}

Outcome ChunkCopier::copyExactly(InputFile &input, QFileDevice &output, qint64 count)
{
    const Expected<qint64> moved = copy(input.file(), output, count);
    if (!moved)
        return moved.failure();
    if (moved.value() < count)
        return inputChanged(input.file(), input.length(), InputChange::Shrank);
    return {};
}

Outcome checkInputEnds(InputFile &input)
{
    char probe = 0;
    const qint64 more = input.file().read(&probe, 1);
    if (more < 0)
        return readFailure(input.file(), input.file().errorString());
    if (more > 0)
        return inputChanged(input.file(), input.length(), InputChange::Grew);
    return {};
}

Expected<qint64> ChunkCopier::copyPortable(QFile &input, QFileDevice &output, qint64 limit)
{
    char *block = buffer();
    qint64 moved = 0;
    while (moved < limit) {
        const qint64 got = input.read(block, std::min(limit - moved, kBlockSize));
        if (got < 0)
            return readFailure(input, input.errorString());
        if (got == 0)
            break;
        // A short write is not yet a failure: the next one tells why it stopped (a full disk, say).
        for (qint64 written = 0; written < got;) {
            const qint64 put = output.write(block + written, got - written);
            if (put <= 0)
                return writeFailure(output, output.errorString());
            written += put;
        }
        moved += got;
        if (auto failure = countPiece(got))
            return *failure;
    }
    return moved;
}

#ifdef Q_OS_LINUX

Expected<qint64> ChunkCopier::copyKernel(QFile &input, QFileDevice &output, qint64 limit)
{
    const int in = input.handle();
    const int out = output.handle();
    qint64 moved = 0;
    while (moved < limit) {
        const ssize_t step =
            ::copy_file_range(in, nullptr, out, nullptr, size_t(std::min(limit - moved, kKernelPiece)), 0);
        if (step > 0) {
            moved += step;
            if (auto failure = countPiece(step))
                return *failure;
            continue;
        }
        if (step < 0 && errno == EINTR)
            continue;
        // A 0 may be a real end or a file whose size the kernel does not know (/proc, some network file systems).
        // An error may mean "not for these two files" (EXDEV, EINVAL, ...), or it may belong to either side, and the
        // kernel does not say which: the plain copy goes on from where this one stopped, and a read or a write that
        // fails there names its own file.
        const Expected<qint64> rest = copyDescriptors(input, output, limit - moved);
        if (!rest)
            return rest;
        return moved + rest.value();
    }
    return moved;
}

// The same as copyPortable() but on the descriptors, whose positions copy_file_range() has moved.
Expected<qint64> ChunkCopier::copyDescriptors(QFile &input, QFileDevice &output, qint64 limit)
{
    const int in = input.handle();
    const int out = output.handle();
    char *block = buffer();
    qint64 moved = 0;
    while (moved < limit) {
        const ssize_t got = ::read(in, block, size_t(std::min(limit - moved, kBlockSize)));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return readFailure(input, systemReason(errno));
        }
        if (got == 0)
            break;
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(out, block + written, size_t(got - written));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return writeFailure(output, systemReason(errno));
            }
            written += put;
        }
        moved += got;
        if (auto failure = countPiece(got))
            return *failure;
    }
    return moved;
}

#endif

} // namespace corvane
