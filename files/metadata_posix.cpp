// A replaced file's owner, group, access list and other extended attributes, carried over to its replacement. The
// access list is an extended attribute too (system.posix_acl_access), so copying the attributes copies it without
// a library of its own.
#include "files/metadata_posix.h"
#include "files/fileio.h"
#include "files/volume_posix.h"

#include <QScopeGuard>
#include <QtEndian>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace corvane {

namespace {

constexpr char kAccessList[] = "system.posix_acl_access";

// What a call on the old file by name gives: its size in `buffer`, or -1 with errno set. Most files have no
// attributes, or a few short ones, so one call usually does.
template <typename Call> ssize_t readAll(QByteArray &buffer, Call call)
{
    for (;;) {
        ssize_t size = call(buffer.data(), size_t(buffer.size()));
        if (size >= 0 || errno != ERANGE)
            return size;
        size = call(nullptr, 0);
        if (size < 0)
            return size;
        buffer.resize(size + 1);
    }
}

// Cuts the permissions of an access list's group class (its mask, or where it has none its owning group's entry) down
// to those of others. The list is in the kernel's form: a version, then entries of tag, permissions and id.
void narrowGroupClass(char *list, qsizetype size)
{
    constexpr qsizetype kHeader = 4, kEntry = 8;
    constexpr quint16 kGroupObject = 0x04, kMask = 0x10, kOther = 0x20;
    qsizetype groupClass = -1;
    quint16 others = 0;
    for (qsizetype at = kHeader; at + kEntry <= size; at += kEntry) { // sorted by tag: the mask after the group
        const quint16 tag = qFromLittleEndian<quint16>(list + at);
        if (tag == kGroupObject || tag == kMask)
            groupClass = at;
        else if (tag == kOther)
            others = qFromLittleEndian<quint16>(list + at + 2);
    }
    if (groupClass >= 0)
        qToLittleEndian<quint16>(qFromLittleEndian<quint16>(list + groupClass + 2) & others, list + groupClass + 2);
}

Failure metadataFailure(const QString &shownPath, int error)
{
    return systemFailure(QStringLiteral("replace"), shownPath, error);
}

} // namespace

bool hasDefaultAccessList(int folder)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(folder);
    // Where it cannot be told, the new file's list is removed all the same.
    return ::getxattr(self.constData(), "system.posix_acl_default", nullptr, 0) > 0 ||
           (errno != ENODATA && errno != ENOTSUP);
}

Outcome copyMetadata(int descriptor, int folder, const QByteArray &name, const ReplacedMetadata &metadata,
                     const QString &shownPath)
{
    mode_t mode = metadata.mode & 0777;
    bool narrowed = false;
    const uid_t self = ::geteuid();
    // Compared with what the new file has, not with the writer's own group: in a set-group-ID folder it has the
    // folder's.
    struct stat created {};
    if (::fstat(descriptor, &created) != 0)
        return metadataFailure(shownPath, errno);
    if (metadata.owner != created.st_uid || metadata.group != created.st_gid) {
        // Only root may give a file away; anyone may give their own file a group they belong to.
        const uid_t owner = self == 0 ? metadata.owner : uid_t(-1);
        if (::fchown(descriptor, owner, metadata.group) != 0 &&
            (owner == uid_t(-1) || ::fchown(descriptor, uid_t(-1), metadata.group) != 0)) {
            // The file keeps the writer's group: that group may do no more with it than everyone else.
            mode &= ~mode_t(070) | ((mode & 07) << 3);
            narrowed = true;
        }
    }

    // The old file by name, through its folder: it may be one the writer cannot open for reading. Without /proc there
    // is no such name, and the file is read through a descriptor of its own.
    const QByteArray oldFile = "/proc/self/fd/" + QByteArray::number(folder) + '/' + name;
    const bool byName = hasDescriptorLinks();
    const int opened =
        byName ? -1 : ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (!byName && opened < 0)
        return metadataFailure(shownPath, errno);
    const auto closeOld = qScopeGuard([opened] {
        if (opened >= 0)
            ::close(opened);
    });
    QByteArray names(1024, Qt::Uninitialized);
    const ssize_t listed = readAll(names, [&](char *data, size_t size) {
        return opened >= 0 ? ::flistxattr(opened, data, size) : ::llistxattr(oldFile.constData(), data, size);
    });
    if (listed < 0 && errno != ENOTSUP)
        return metadataFailure(shownPath, errno);

    bool hasAccessList = false;
    QByteArray value(256, Qt::Uninitialized);
    for (qsizetype at = 0; at < listed;) {
        const char *attribute = names.constData() + at;
        at += qsizetype(qstrlen(attribute)) + 1;
        const ssize_t size = readAll(value, [&](char *data, size_t capacity) {
            return opened >= 0 ? ::fgetxattr(opened, attribute, data, capacity)
                               : ::lgetxattr(oldFile.constData(), attribute, data, capacity);
        });
        if (size < 0 && errno == ENODATA)
            continue; // removed in the meantime
        // User attributes are for those who may read the file; the access list is for everyone to read.
        if (size < 0 && (errno == EACCES || errno == EPERM) && qstrcmp(attribute, kAccessList) != 0)
            continue;
        const bool security = qstrncmp(attribute, "security.", 9) == 0;
        const bool accessList = qstrcmp(attribute, kAccessList) == 0;
        if (size > 0 && accessList && narrowed)
            narrowGroupClass(value.data(), size); // the list sets the group's bits: never for a moment the old ones
        if (size < 0 || ::fsetxattr(descriptor, attribute, value.constData(), size_t(size), 0) != 0) {
            if (security)
                continue; // labels and capabilities are the system's to set, or not
            return metadataFailure(shownPath, errno);
        }
        hasAccessList = hasAccessList || accessList;
    }
    // A default access list of the folder gives the new file one of its own, which the old file did not have.
    if (!hasAccessList && metadata.folderHasDefaultAccessList && ::fremovexattr(descriptor, kAccessList) != 0 &&
        errno != ENODATA && errno != ENOTSUP)
        return metadataFailure(shownPath, errno);
    if (::fchmod(descriptor, mode) != 0)
        return metadataFailure(shownPath, errno);
    return {};
}

} // namespace corvane
