// The stand-ins must define the C library's own symbols, not the aliases that the build's 64-bit offsets and
// checked calls would rename them to.
#undef _FILE_OFFSET_BITS
#undef _FORTIFY_SOURCE

#include "systemseam.h"
#include "systemseam_p.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <utility>

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>

// The seam's half for what the kernel tells of a folder's volume and of a file's owner, mode and attributes, and the
// calls that change those.
namespace corvane::test {

namespace {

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

bool isStandInFolder(int descriptor)
{
    struct stat status {};
    return g_standIn.active && ::fstat(descriptor, &status) == 0 && status.st_dev == g_standIn.device &&
           status.st_ino == g_standIn.inode;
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
