// The stand-ins must define the C library's own symbols, not the aliases that the build's 64-bit offsets and
// checked calls would rename them to.
#undef _FILE_OFFSET_BITS
#undef _FORTIFY_SOURCE

#include "systemseam.h"
#include "systemseam_p.h"

#include <QByteArray>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::test {

namespace {

Fallback fallbackFromEnvironment()
{
    const QByteArray name = qgetenv("CORVANE_TEST_FALLBACK");
    if (name == "proc-link")
        return Fallback::ProcLink;
    if (name == "named-temporary")
        return Fallback::NamedTemporary;
    if (name == "plain-copy")
        return Fallback::PlainCopy;
    if (name == "linked-publish")
        return Fallback::LinkedPublish;
    if (name == "checked-publish")
        return Fallback::CheckedPublish;
    // An unset variable reads as empty and means no fallback. A misspelt name ends the run with
    // status 2, or it would pass as an ordinary run.
    if (!name.isEmpty()) {
        std::fprintf(stderr, "Unknown CORVANE_TEST_FALLBACK=%s\n", name.constData());
        std::exit(2);
    }
    return Fallback::None;
}

// A run asked to take a fallback that it never took tests nothing of it.
struct FallbackRun {
    Fallback fallback = fallbackFromEnvironment();
    int taken = 0;

    // Runs as the process exits. A fallback that a test forced itself is exempt, as
    // forceFallback() clears fromEnvironment.
    ~FallbackRun()
    {
        if (fallback != Fallback::None && fromEnvironment && taken == 0) {
            std::fprintf(stderr, "CORVANE_TEST_FALLBACK=%s was never taken\n", qgetenv("CORVANE_TEST_FALLBACK").data());
            // Calling exit() again while exit handlers run is undefined, so _Exit() sets the
            // failing status and ends the process at once.
            std::_Exit(1);
        }
    }
    // Must stay declared after `fallback`: members are initialised in order of declaration, and
    // this one reads it.
    bool fromEnvironment = fallback != Fallback::None;
};

FallbackRun &run()
{
    // Made at the first call, so it is ready even for a C call that comes before this file's
    // globals are initialised.
    static FallbackRun instance;
    return instance;
}

FaultySide g_faultySide = FaultySide::None;
int g_faultyInput = -1;
int g_faultyOutput = -1;
std::function<void()> g_beforeRead;
std::function<void()> g_beforeCreate;
std::function<void()> g_afterLink;
std::function<void()> g_beforeRemoval;

// Counts as well as asks, so callers test the flags first and call this last. In a chain of these
// calls at most one counts, as a single fallback is in force at a time.
bool taking(Fallback fallback)
{
    if (run().fallback != fallback)
        return false;
    ++run().taken;
    return true;
}

void runOnce(std::function<void()> &action)
{
    // The action is taken out before it runs, so file calls it makes itself do not start it again,
    // and it may set a new one for the next call.
    if (action)
        std::exchange(action, nullptr)();
}

// Reads of pipes, sockets and devices leave the action waiting for a regular file.
void runBeforeRead(int descriptor)
{
    struct stat status {};
    if (g_beforeRead && ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
        runOnce(g_beforeRead);
}

bool isTemporaryFileOpen(int flags)
{
    // O_TMPFILE contains the O_DIRECTORY bit, so testing for any common bit would also catch the
    // plain opening of a folder.
    return (flags & O_TMPFILE) == O_TMPFILE;
}

} // namespace

Fallback forcedFallback()
{
    return run().fallback;
}

void forceFallback(Fallback fallback)
{
    run().fallback = fallback;
    run().fromEnvironment = false;
}

void failKernelCopies(FaultySide side)
{
    g_faultySide = side;
    // The system reuses descriptor numbers: those of an earlier copy could by now belong to
    // another file.
    g_faultyInput = g_faultyOutput = -1;
}

void beforeNextCreate(std::function<void()> action)
{
    g_beforeCreate = std::move(action);
}

void afterNextLink(std::function<void()> action)
{
    g_afterLink = std::move(action);
}

void beforeNextRemoval(std::function<void()> action)
{
    g_beforeRemoval = std::move(action);
}

void beforeNextRead(std::function<void()> action)
{
    g_beforeRead = std::move(action);
}

} // namespace corvane::test

using namespace corvane::test;

extern "C" int linkat(int oldFolder, const char *oldPath, int newFolder, const char *newPath, int flags)
{
    static const auto real = next<int (*)(int, const char *, int, const char *, int)>("linkat");
    // ENOENT is also the kernel's answer to a caller without the privilege to link a bare
    // descriptor. Links without this flag still go through under this fallback.
    if ((flags & AT_EMPTY_PATH) && taking(Fallback::ProcLink)) {
        errno = ENOENT;
        return -1;
    }
    // EPERM is what a file system without hard links gives. Here every link is refused.
    if (taking(Fallback::CheckedPublish)) {
        errno = EPERM;
        return -1;
    }
    const int result = real(oldFolder, oldPath, newFolder, newPath, flags);
    // A failed link leaves the action waiting for one that succeeds.
    if (result == 0)
        runOnce(g_afterLink);
    return result;
}

extern "C" int unlinkat(int folder, const char *path, int flags)
{
    static const auto real = next<int (*)(int, const char *, int)>("unlinkat");
    runOnce(g_beforeRemoval);
    return real(folder, path, flags);
}

extern "C" int renameat2(int oldFolder, const char *oldPath, int newFolder, const char *newPath, unsigned flags)
{
    static const auto real = next<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
    // A file system that does not know a rename flag answers EINVAL; plain renames pass.
    // LinkedPublish still leaves linkat() working, while CheckedPublish refuses that too.
    if (flags != 0 && (taking(Fallback::LinkedPublish) || taking(Fallback::CheckedPublish))) {
        errno = EINVAL;
        return -1;
    }
    return real(oldFolder, oldPath, newFolder, newPath, flags);
}

namespace {

template <typename Real> int openAt(const char *name, int folder, const char *path, int flags, va_list arguments)
{
    static const auto real = next<Real>(name);
    // The caller passes a mode only with these flags; reading an argument that was not passed is
    // undefined.
    const mode_t mode = (flags & O_CREAT) || isTemporaryFileOpen(flags) ? mode_t(va_arg(arguments, int)) : 0;
    // EOPNOTSUPP stands for a file system without unnamed temporary files. All three fallbacks
    // begin with this refusal.
    if (isTemporaryFileOpen(flags) &&
        (taking(Fallback::NamedTemporary) || taking(Fallback::LinkedPublish) || taking(Fallback::CheckedPublish))) {
        errno = EOPNOTSUPP;
        return -1;
    }
    // Runs for any open that may create, even where the file already exists, but not for an
    // unnamed temporary file.
    if (flags & O_CREAT)
        runOnce(g_beforeCreate);
    return real(folder, path, flags, mode);
}

} // namespace

extern "C" int openat(int folder, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int result = openAt<int (*)(int, const char *, int, ...)>("openat", folder, path, flags, arguments);
    va_end(arguments);
    return result;
}

// Code built with 64-bit offsets calls openat() by this name, so both names need the same
// treatment.
extern "C" int openat64(int folder, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int result = openAt<int (*)(int, const char *, int, ...)>("openat64", folder, path, flags, arguments);
    va_end(arguments);
    return result;
}

extern "C" ssize_t copy_file_range(int in, off64_t *inOffset, int out, off64_t *outOffset, size_t length,
                                   unsigned int flags)
{
    static const auto real = next<ssize_t (*)(int, off64_t *, int, off64_t *, size_t, unsigned int)>("copy_file_range");
    // A kernel copy reads its input without read(), so the action has to be offered here too.
    runBeforeRead(in);
    if (taking(Fallback::PlainCopy)) {
        errno = EXDEV;
        return -1;
    }
    // Notes both ends, so that the plain calls afterwards fail on one side alone. With
    // FaultySide::Input, in 7 and out 9, this copy fails, then read(7) fails as well, while
    // write(9) goes through.
    if (g_faultySide != FaultySide::None) {
        g_faultyInput = in;
        g_faultyOutput = out;
        errno = EIO;
        return -1;
    }
    return real(in, inOffset, out, outOffset, length, flags);
}

extern "C" ssize_t read(int descriptor, void *buffer, size_t size)
{
    static const auto real = next<ssize_t (*)(int, void *, size_t)>("read");
    runBeforeRead(descriptor);
    // Until a kernel copy has been refused, g_faultyInput is -1 and matches no open file. After
    // that, reads of that descriptor fail until failKernelCopies() is called again.
    if (g_faultySide == FaultySide::Input && descriptor == g_faultyInput) {
        errno = EIO;
        return -1;
    }
    return real(descriptor, buffer, size);
}

extern "C" ssize_t write(int descriptor, const void *buffer, size_t size)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    // Only the output of the refused copy fails; writes to other descriptors, such as a log, go
    // through.
    if (g_faultySide == FaultySide::Output && descriptor == g_faultyOutput) {
        errno = EIO;
        return -1;
    }
    return real(descriptor, buffer, size);
}
