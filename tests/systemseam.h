#pragma once

#include <functional>

// The system calls of the file layer as the tests see them: this program's own definitions stand in for the C
// library's, pass everything through by default, and take the ways a user's machine takes where a test asks.
namespace corvane::test {

// The ways the writer and the copier fall back, taken on purpose. CORVANE_TEST_FALLBACK names one for a whole run
// (CTest runs the engine and hostile-path suites once with each); a run that never took it fails at its end.
enum class Fallback {
    None,
    ProcLink,       // "proc-link": linking a file by its descriptor is refused, as for an ordinary user on Linux 6.1
    NamedTemporary, // "named-temporary": the file system has no O_TMPFILE, as exFAT and FAT
    PlainCopy,      // "plain-copy": copy_file_range() cannot copy between the two files
    // Named temporaries, and renameat2() takes no flags, as on NTFS through FUSE: "linked-publish". Nor does linkat()
    // link, as on exFAT through FUSE: "checked-publish".
    LinkedPublish,
    CheckedPublish,
};
Fallback forcedFallback();
void forceFallback(Fallback fallback);

// Which side of a kernel copy has a fault: every copy_file_range() fails with EIO, and so do the plain reads of its
// input or the plain writes to its output.
enum class FaultySide { None, Neither, Input, Output };
void failKernelCopies(FaultySide side);

// Runs `action` once, in the next openat() that creates a file by name (O_CREAT), before the file is created.
void beforeNextCreate(std::function<void()> action);
// Runs `action` once, just after the next linkat() gave a file a new name.
void afterNextLink(std::function<void()> action);
// Runs `action` once, in the next unlinkat(), before the name it was given is read.
void beforeNextRemoval(std::function<void()> action);

// Runs `action` once, just before the next read of a regular file's bytes (read() or copy_file_range()).
void beforeNextRead(std::function<void()> action);

// The folder at `path` (in the C library's encoding) as the kernel would show it on a volume that this one may lack:
// fstatfs() gives `magic` (linux/magic.h) for it, and where `casefold` holds, FS_IOC_GETFLAGS adds FS_CASEFOLD_FL to
// its flags. The files in it keep their own volume. An empty path ends it.
void standInVolume(const char *path, unsigned long magic, bool casefold);
// The calls by which a replacement takes over the old file's owner, mode and attributes: fchown, fchmod, the
// *listxattr, *getxattr, fsetxattr and fremovexattr calls, and ioctl. The `call`-th of them from now fails with
// `error` (0 for none); metadataCalls() counts those made since.
void failMetadataCall(int call, int error);
int metadataCalls();
// While one of these lives, the metadata calls (the test's own) are neither counted nor failed.
class UncountedMetadataCalls {
public:
    UncountedMetadataCalls();
    ~UncountedMetadataCalls();
    UncountedMetadataCalls(const UncountedMetadataCalls &) = delete;
    UncountedMetadataCalls &operator=(const UncountedMetadataCalls &) = delete;
};
// Whether the *listxattr calls leave out the access lists, which are read by name all the same, as lowntfs-3g does.
void unlistAccessLists(bool hide);
// Runs `action` with the descriptor after each of those calls that changes a file by its descriptor and succeeds,
// until it is cleared.
void afterMetadataCall(std::function<void(int descriptor)> action);

} // namespace corvane::test
