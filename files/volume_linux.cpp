// What a volume tells of its names: whether it ignores case, whether its inodes tell files apart, and which folders
// keep every name they are given. Linux only says some of it outright; the rest is asked of the file system's type.
#include "files/volume_linux.h"
#include "files/proclinks_linux.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <linux/fs.h>
#include <linux/magic.h>

namespace corvane {

namespace {

// Types that linux/magic.h does not name.
constexpr unsigned long kNtfsMagic = 0x5346544e;
constexpr unsigned long kNtfs3Magic = 0x7366746e;
constexpr unsigned long kHfsMagic = 0x4244;
constexpr unsigned long kHfsPlusMagic = 0x482b;
constexpr unsigned long kBcachefsMagic = 0xca451a4e;

// Folders of these file systems ignore case where their casefold flag is set.
bool folderCaseFolds(int folder)
{
    const int opened = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0)
        return true; // cannot tell
    int flags = 0;
    const int error = ::ioctl(opened, FS_IOC_GETFLAGS, &flags) == 0 ? 0 : errno;
    ::close(opened);
    if (error != 0)
        return error != ENOTTY && error != EOPNOTSUPP; // without flags there is no casefold
    return (flags & FS_CASEFOLD_FL) != 0;
}

// The octal escapes of /proc/self/mountinfo ("\040" for a space) as the bytes they stand for.
QByteArray unescapeMountField(const QByteArray &field)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                bytes.append(char(value));
                i += 3;
                continue;
            }
        }
        bytes.append(field[i]);
    }
    return bytes;
}

bool startsWithFolder(const QByteArray &path, const QByteArray &folder)
{
    return folder == "/" || path == folder || (path.startsWith(folder) && path[folder.size()] == '/');
}

} // namespace

VolumeTraits volumeTraits(int folder)
{
    VolumeTraits traits;
    struct statx status {};
    if (::statx(folder, "", AT_EMPTY_PATH, 0, &status) == 0) {
        traits.appendOnly = (status.stx_attributes & STATX_ATTR_APPEND) != 0;
        traits.immutable = (status.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
    }
    struct statfs fs {};
    if (::fstatfs(folder, &fs) != 0) {
        traits.ignoresCase = traits.inodesPerName = true; // cannot tell
        return traits;
    }
    switch (static_cast<unsigned long>(fs.f_type)) {
    case FUSE_SUPER_MAGIC:
        // FUSE does not say what the volume behind it does: exFAT and NTFS there ignore case, and exFAT gives each
        // spelling an inode of its own.
        traits.ignoresCase = traits.inodesPerName = true;
        traits.ignoresForm = false;
        break;
    // Their names are compared by a table of upper-case letters alone: "é" composed and decomposed are two names.
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case kNtfsMagic:
    case kNtfs3Magic:
        traits.ignoresCase = true;
        traits.ignoresForm = false;
        break;
    case kHfsMagic:
    case kHfsPlusMagic:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
        traits.ignoresCase = true;
        break;
    case EXT4_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case kBcachefsMagic:
        traits.ignoresCase = folderCaseFolds(folder);
        break;
    default:
        break;
    }
    return traits;
}

int statAt(int folder, const QByteArray &name, struct stat &status, quint64 &attributes)
{
    attributes = 0;
    struct statx extended {};
    if (::statx(folder, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &extended) == 0) {
        status.st_dev = makedev(extended.stx_dev_major, extended.stx_dev_minor);
        status.st_ino = extended.stx_ino;
        status.st_mode = extended.stx_mode;
        status.st_uid = extended.stx_uid;
        status.st_gid = extended.stx_gid;
        status.st_size = off_t(extended.stx_size);
        attributes = extended.stx_attributes;
        return 0;
    }
    // Kernels before 4.11 have no statx().
    if (errno != ENOSYS)
        return -1;
    return ::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW);
}

bool hasInodesPerName(int descriptor)
{
    struct statfs fs {};
    return ::fstatfs(descriptor, &fs) != 0 || static_cast<unsigned long>(fs.f_type) == FUSE_SUPER_MAGIC;
}

QByteArray foldedName(const QByteArray &name, bool ignoresForm)
{
    const QString text = QString::fromUtf8(name);
    return (ignoresForm ? text.normalized(QString::NormalizationForm_C) : text).toCaseFolded().toUtf8();
}

QByteArray volumePath(int descriptor, dev_t device)
{
    QByteArray path(PATH_MAX, Qt::Uninitialized);
    const ssize_t size = ::readlink(descriptorLink(descriptor).constData(), path.data(), size_t(path.size()));
    if (size < 0)
        return {};
    if (size >= path.size() || size == 0 || path[0] != '/') {
        errno = size >= path.size() ? ENAMETOOLONG : ENOENT;
        return {};
    }
    path.truncate(size);

    // Opened here, so that a failure keeps the system's reason (EMFILE, say).
    const int table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (table < 0)
        return {};
    QFile mounts;
    if (!mounts.open(table, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(table);
        errno = EIO;
        return {};
    }
    // The mount that holds the path is the last one listed on the longest folder of it.
    const QByteArray number = QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
    QByteArray root;
    QByteArray mountPoint;
    // All at once: the file's size is 0, so atEnd() holds before the first line is read.
    const QList<QByteArray> lines = mounts.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5 || fields[2] != number)
            continue;
        const QByteArray point = unescapeMountField(fields[4]);
        if (startsWithFolder(path, point) && point.size() >= mountPoint.size()) {
            mountPoint = point;
            root = unescapeMountField(fields[3]);
        }
    }
    if (mountPoint.isEmpty())
        return path; // then the whole path tells it apart
    const QByteArray rest = mountPoint == "/" ? path : path.mid(mountPoint.size());
    return root == "/" ? (rest.isEmpty() ? QByteArray("/") : rest) : root + rest;
}

bool addPathKey(FileIdentity &identity, const QByteArray &volumePath)
{
    if (volumePath.isEmpty())
        return false;
    identity.folded = "path:" + foldedName(volumePath, false);
    return true;
}

} // namespace corvane
