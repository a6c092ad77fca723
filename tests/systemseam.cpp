// The stand-ins must define the C library's own symbols, not the aliases that the build's 64-bit offsets and
// checked calls would rename them to.
#undef _FILE_OFFSET_BITS
#undef _FORTIFY_SOURCE

#include "systemseam.h"

#include <QByteArray>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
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

    ~FallbackRun()
    {
        if (fallback != Fallback::None && fromEnvironment && taken == 0) {
            std::fprintf(stderr, "CORVANE_TEST_FALLBACK=%s was never taken\n", qgetenv("CORVANE_TEST_FALLBACK").data());
            std::_Exit(1);
        }
    }
    bool fromEnvironment = fallback != Fallback::None;
};

FallbackRun &run()
{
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

struct StandIn {
    bool active = false;
    dev_t device = 0;
    ino_t inode = 0;
    unsigned long magic = 0;
    bool casefold = false;
};
StandIn g_standIn;
int g_failingMetadataCall = 0;
int g_metadataError = 0;
int g_metadataCalls = 0;
int g_uncounted = 0;
std::function<void(int)> g_afterMetadataCall;
bool g_hideAccessLists = false;

template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool taking(Fallback fallback)
{
    if (run().fallback != fallback)
        return false;
    ++run().taken;
    return true;
}

void runOnce(std::function<void()> &action)
{
    if (action)
        std::exchange(action, nullptr)();
}

void runBeforeRead(int descriptor)
{
    if (!g_beforeRead)
        return;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return;
    const std::function<void()> action = std::move(g_beforeRead);
    g_beforeRead = nullptr;
    action();
}

bool isStandInFolder(int descriptor)
{
    struct stat status {};
    return g_standIn.active && ::fstat(descriptor, &status) == 0 && status.st_dev == g_standIn.device &&
           status.st_ino == g_standIn.inode;
}

bool isTemporaryFileOpen(int flags)
{
    return (flags & O_TMPFILE) == O_TMPFILE;
}

// Whether this metadata call is the one to fail: then errno is set.
bool failingMetadataCall()
{
    if (g_uncounted > 0 || ++g_metadataCalls != g_failingMetadataCall || g_metadataError == 0)
        return false;
    errno = g_metadataError;
    return true;
}

// A list of attribute names of `size` bytes without the access lists, where a test hides them: its new size.
ssize_t hideAccessLists(char *list, ssize_t size)
{
    if (!g_hideAccessLists || !list || size <= 0)
        return size;
    ssize_t kept = 0;
    for (ssize_t at = 0; at < size;) {
        const size_t length = std::strlen(list + at) + 1;
        if (std::strncmp(list + at, "system.posix_acl_", 17) != 0) {
            std::memmove(list + kept, list + at, length);
            kept += ssize_t(length);
        }
        at += ssize_t(length);
    }
    return kept;
}

// What a call gives, without the names that a test hides where it lists them in `list`.
template <typename Result> Result withoutHidden(Result result, char *list)
{
    return list ? Result(hideAccessLists(list, ssize_t(result))) : result;
}

// The result of a metadata call that changes the file open as `descriptor` (-1 for others), once the test has seen
// the file after it.
template <typename Result> Result watched(int descriptor, Result result)
{
    if (result >= 0 && descriptor >= 0 && g_afterMetadataCall) {
        const int error = errno;
        const std::function<void(int)> action = std::exchange(g_afterMetadataCall, nullptr);
        action(descriptor);
        g_afterMetadataCall = action;
        errno = error;
    }
    return result;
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

void standInVolume(const char *path, unsigned long magic, bool casefold)
{
    g_standIn = {};
    struct stat status {};
    if (*path == 0 || ::stat(path, &status) != 0)
        return;
    g_standIn = {true, status.st_dev, status.st_ino, magic, casefold};
}

void failMetadataCall(int call, int error)
{
    g_failingMetadataCall = call;
    g_metadataError = error;
    g_metadataCalls = 0;
}

int metadataCalls()
{
    return g_metadataCalls;
}

UncountedMetadataCalls::UncountedMetadataCalls()
{
    ++g_uncounted;
}

UncountedMetadataCalls::~UncountedMetadataCalls()
{
    --g_uncounted;
}

void unlistAccessLists(bool hide)
{
    g_hideAccessLists = hide;
}

void afterMetadataCall(std::function<void(int descriptor)> action)
{
    g_afterMetadataCall = std::move(action);
}

} // namespace corvane::test

using namespace corvane::test;

extern "C" int linkat(int oldFolder, const char *oldPath, int newFolder, const char *newPath, int flags)
{
    static const auto real = next<int (*)(int, const char *, int, const char *, int)>("linkat");
    if ((flags & AT_EMPTY_PATH) && taking(Fallback::ProcLink)) {
        errno = ENOENT;
        return -1;
    }
    if (taking(Fallback::CheckedPublish)) {
        errno = EPERM;
        return -1;
    }
    const int result = real(oldFolder, oldPath, newFolder, newPath, flags);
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
    const mode_t mode = (flags & O_CREAT) || isTemporaryFileOpen(flags) ? mode_t(va_arg(arguments, int)) : 0;
    if (isTemporaryFileOpen(flags) &&
        (taking(Fallback::NamedTemporary) || taking(Fallback::LinkedPublish) || taking(Fallback::CheckedPublish))) {
        errno = EOPNOTSUPP;
        return -1;
    }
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
    runBeforeRead(in);
    if (taking(Fallback::PlainCopy)) {
        errno = EXDEV;
        return -1;
    }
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
    if (g_faultySide == FaultySide::Input && descriptor == g_faultyInput) {
        errno = EIO;
        return -1;
    }
    return real(descriptor, buffer, size);
}

extern "C" ssize_t write(int descriptor, const void *buffer, size_t size)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    if (g_faultySide == FaultySide::Output && descriptor == g_faultyOutput) {
        errno = EIO;
        return -1;
    }
    return real(descriptor, buffer, size);
}

namespace {

template <typename Status> int statFileSystem(const char *name, int descriptor, Status *status)
{
    static const auto real = next<int (*)(int, Status *)>(name);
    const int result = real(descriptor, status);
    if (result == 0 && isStandInFolder(descriptor))
        status->f_type = static_cast<decltype(status->f_type)>(g_standIn.magic);
    return result;
}

} // namespace

extern "C" int fstatfs(int descriptor, struct statfs *status)
{
    return statFileSystem("fstatfs", descriptor, status);
}

extern "C" int fstatfs64(int descriptor, struct statfs64 *status)
{
    return statFileSystem("fstatfs64", descriptor, status);
}

// The metadata calls, each with its own signature.
#define CORVANE_METADATA_CALL(name, Result, parameters, arguments, descriptor, list)                                   \
    extern "C" Result name parameters                                                                                  \
    {                                                                                                                  \
        static const auto real = next<Result(*) parameters>(#name);                                                    \
        if (failingMetadataCall())                                                                                     \
            return -1;                                                                                                 \
        return withoutHidden(watched(descriptor, real arguments), list);                                               \
    }

CORVANE_METADATA_CALL(fchown, int, (int file, uid_t owner, gid_t group), (file, owner, group), file, nullptr)
CORVANE_METADATA_CALL(fchmod, int, (int file, mode_t mode), (file, mode), file, nullptr)
CORVANE_METADATA_CALL(listxattr, ssize_t, (const char *path, char *list, size_t size), (path, list, size), -1, list)
CORVANE_METADATA_CALL(llistxattr, ssize_t, (const char *path, char *list, size_t size), (path, list, size), -1, list)
CORVANE_METADATA_CALL(flistxattr, ssize_t, (int file, char *list, size_t size), (file, list, size), -1, list)
CORVANE_METADATA_CALL(getxattr, ssize_t, (const char *path, const char *name, void *value, size_t size),
                      (path, name, value, size), -1, nullptr)
CORVANE_METADATA_CALL(lgetxattr, ssize_t, (const char *path, const char *name, void *value, size_t size),
                      (path, name, value, size), -1, nullptr)
CORVANE_METADATA_CALL(fgetxattr, ssize_t, (int file, const char *name, void *value, size_t size),
                      (file, name, value, size), -1, nullptr)
CORVANE_METADATA_CALL(fsetxattr, int, (int file, const char *name, const void *value, size_t size, int flags),
                      (file, name, value, size, flags), file, nullptr)
CORVANE_METADATA_CALL(fremovexattr, int, (int file, const char *name), (file, name), file, nullptr)

#undef CORVANE_METADATA_CALL

extern "C" int ioctl(int descriptor, unsigned long request, ...)
{
    static const auto real = next<int (*)(int, unsigned long, ...)>("ioctl");
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    if (failingMetadataCall())
        return -1;
    if (request != FS_IOC_GETFLAGS || !g_standIn.casefold || !isStandInFolder(descriptor))
        return real(descriptor, request, argument);
    // Where this volume has no flags at all, the stand-in's are the casefold flag alone.
    int *flags = static_cast<int *>(argument);
    if (real(descriptor, request, argument) != 0)
        *flags = 0;
    *flags |= FS_CASEFOLD_FL;
    return 0;
}
