// A replaced file's owner, group, access list and other extended attributes, carried over to its replacement. The
// access list is an extended attribute too (system.posix_acl_access), so copying the attributes copies it without
// a library of its own.
#include "files/metadata_linux.h"
#include "files/accessnarrowing.h"
#include "files/fileio.h"
#include "files/proclinks_linux.h"

#include <QtEndian>

#include <cerrno>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace corvane {

namespace {

constexpr char kAccessList[] = "system.posix_acl_access";

using Attributes = std::vector<std::pair<QByteArray, QByteArray>>;

// What a call on the old file gives: its size in `buffer`, or -1 with errno set. Most files have no attributes, or a
// few short ones, so one call usually does.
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

const QByteArray *find(const Attributes &attributes, const QByteArray &name)
{
    for (const auto &[key, value] : attributes) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

bool isSecurityLabel(const QByteArray &name)
{
    return name.startsWith("security.");
}

// An access list in the kernel's form: a version, then entries of tag, permissions and id, sorted by tag.
constexpr qsizetype kListHeader = 4, kListEntry = 8;
constexpr quint16 kOwnerEntry = 0x01, kGroupEntry = 0x04, kMaskEntry = 0x10, kOthersEntry = 0x20;

// The permissions that the owner, the owning group and others have through `list`.
void readClasses(const QByteArray &list, unsigned &owner, unsigned &group, unsigned &others)
{
    unsigned mask = 7;
    for (qsizetype at = kListHeader; at + kListEntry <= list.size(); at += kListEntry) {
        const quint16 tag = qFromLittleEndian<quint16>(list.constData() + at);
        const unsigned permissions = qFromLittleEndian<quint16>(list.constData() + at + 2) & 7;
        if (tag == kOwnerEntry)
            owner = permissions;
        else if (tag == kGroupEntry)
            group = permissions;
        else if (tag == kMaskEntry)
            mask = permissions;
        else if (tag == kOthersEntry)
            others = permissions;
    }
    group &= mask;
}

// Cuts the permissions of an access list's group class (its mask, or where it has none its owning group's entry)
// and of others down to `limit`.
void narrowGroupClass(QByteArray &list, unsigned limit)
{
    const auto narrow = [&](qsizetype entry) {
        char *permissions = list.data() + entry + 2;
        qToLittleEndian<quint16>(quint16(qFromLittleEndian<quint16>(permissions) & limit), permissions);
    };
    qsizetype groupClass = -1;
    for (qsizetype at = kListHeader; at + kListEntry <= list.size(); at += kListEntry) {
        const quint16 tag = qFromLittleEndian<quint16>(list.constData() + at);
        if (tag == kGroupEntry || tag == kMaskEntry)
            groupClass = at;
        else if (tag == kOthersEntry)
            narrow(at);
    }
    if (groupClass >= 0)
        narrow(groupClass);
}

// The classes of the old file, read from its access list where it has one, and the limit that follows from them.
unsigned narrowingLimit(const FileMetadata &wanted, const QByteArray *list, bool keptOwner, bool keptGroup)
{
    unsigned owner = (wanted.mode >> 6) & 7, group = (wanted.mode >> 3) & 7, others = wanted.mode & 7;
    if (list)
        readClasses(*list, owner, group, others);
    return groupAndOthersLimit(owner, group, others, keptOwner, keptGroup);
}

Failure metadataFailure(const QString &shownPath, int error)
{
    return systemFailure(QStringLiteral("replace"), shownPath, error);
}

// Only root may give a file away, where the system lets it (a root that NFS squashes may not); anyone may give their
// own file a group they belong to. What the system refuses with EPERM is left as it is, and narrowed afterwards.
Outcome changeOwner(int descriptor, const struct stat &now, const FileMetadata &wanted, const QString &shownPath)
{
    if (::geteuid() == 0) {
        if (::fchown(descriptor, wanted.owner, wanted.group) == 0)
            return {};
        if (errno != EPERM)
            return metadataFailure(shownPath, errno);
    }
    if (now.st_gid == wanted.group || ::fchown(descriptor, uid_t(-1), wanted.group) == 0 || errno == EPERM)
        return {};
    return metadataFailure(shownPath, errno);
}

} // namespace

bool hasDefaultAccessList(int folder)
{
    // Where it cannot be told, the new file's list is removed all the same.
    return ::getxattr(descriptorLink(folder).constData(), "system.posix_acl_default", nullptr, 0) > 0 ||
           (errno != ENODATA && errno != ENOTSUP);
}

Expected<FileMetadata> readMetadata(int oldFile, bool pathOnly, const QString &shownPath)
{
    struct stat status {};
    if (::fstat(oldFile, &status) != 0)
        return metadataFailure(shownPath, errno);
    if (!S_ISREG(status.st_mode)) // its name was given to something else meanwhile
        return notARegularFile(QStringLiteral("replace"), shownPath);
    FileMetadata metadata{status.st_uid, status.st_gid, mode_t(status.st_mode & 0777), {}};

    // The attribute calls take no O_PATH descriptor, but they follow the kernel's link to one.
    const QByteArray self = pathOnly ? descriptorLink(oldFile) : QByteArray();
    const auto list = [&](char *data, size_t size) {
        return pathOnly ? ::listxattr(self.constData(), data, size) : ::flistxattr(oldFile, data, size);
    };
    const auto get = [&](const char *name, char *data, size_t size) {
        return pathOnly ? ::getxattr(self.constData(), name, data, size) : ::fgetxattr(oldFile, name, data, size);
    };
    QByteArray names(1024, Qt::Uninitialized);
    const ssize_t listed = readAll(names, list);
    if (listed < 0 && errno != ENOTSUP)
        return metadataFailure(shownPath, errno);
    names.truncate(qMax<ssize_t>(listed, 0));
    QByteArrayList attributes = names.split('\0');
    attributes.removeAll(QByteArray());
    // Some FUSE volumes keep the access list without listing it (lowntfs-3g). A regular file has no default list.
    if (!attributes.contains(kAccessList))
        attributes.append(kAccessList);

    QByteArray value(256, Qt::Uninitialized);
    for (const QByteArray &attribute : std::as_const(attributes)) {
        // The kernel grants a program capabilities by this one: never taken over, as set-user-ID bits are not.
        if (attribute == "security.capability")
            continue;
        const ssize_t size =
            readAll(value, [&](char *data, size_t capacity) { return get(attribute.constData(), data, capacity); });
        if (size < 0) {
            if (errno == ENODATA || errno == ENOTSUP)
                continue; // removed meanwhile, or a volume without access lists
            // User attributes are for those who may read the file.
            if ((errno == EACCES || errno == EPERM) && attribute.startsWith("user."))
                continue;
            return metadataFailure(shownPath, errno);
        }
        metadata.attributes.emplace_back(attribute, QByteArray(value.constData(), size));
    }
    return metadata;
}

Outcome applyMetadata(int descriptor, const FileMetadata &wanted, const FileMetadata *applied, bool inheritedAccessList,
                      const QString &shownPath)
{
    // The list that the folder's default gave takes room that the old file's attributes may need.
    if (!applied && inheritedAccessList && ::fremovexattr(descriptor, kAccessList) != 0 && errno != ENODATA &&
        errno != ENOTSUP)
        return metadataFailure(shownPath, errno);
    struct stat now {};
    if (::fstat(descriptor, &now) != 0)
        return metadataFailure(shownPath, errno);
    // While the rest changes, the file is open to its owner alone, and to no more than the old file's owner may do:
    // it may be about to become theirs.
    if ((now.st_mode & 0777 & ~(wanted.mode & 0600)) != 0 && ::fchmod(descriptor, wanted.mode & 0600) != 0)
        return metadataFailure(shownPath, errno);
    if (now.st_uid != wanted.owner || now.st_gid != wanted.group) {
        if (auto failure = changeOwner(descriptor, now, wanted, shownPath))
            return failure;
        if (::fstat(descriptor, &now) != 0)
            return metadataFailure(shownPath, errno);
    }

    // Labels are the system's to set, or not; any other attribute that cannot be copied fails the replace.
    const auto refused = [](const QByteArray &name) {
        return isSecurityLabel(name) && (errno == EPERM || errno == ENOTSUP);
    };
    if (applied) {
        for (const auto &[name, value] : applied->attributes) {
            if (!find(wanted.attributes, name) && ::fremovexattr(descriptor, name.constData()) != 0 &&
                errno != ENODATA && !refused(name))
                return metadataFailure(shownPath, errno);
        }
    }
    const QByteArray *accessList = nullptr;
    for (const auto &[name, value] : wanted.attributes) {
        if (name == kAccessList) {
            accessList = &value;
            continue;
        }
        if (const QByteArray *before = applied ? find(applied->attributes, name) : nullptr; before && *before == value)
            continue;
        if (::fsetxattr(descriptor, name.constData(), value.constData(), size_t(value.size()), 0) != 0 &&
            !refused(name))
            return metadataFailure(shownPath, errno);
    }

    const unsigned limit = narrowingLimit(wanted, accessList, now.st_uid == wanted.owner, now.st_gid == wanted.group);
    const mode_t mode = wanted.mode & (0700 | limit << 3 | limit);
    // The mode before the access list, so that the list's mask is the old file's; until the list is there, the group
    // may do nothing.
    if (::fchmod(descriptor, accessList ? mode & ~mode_t(070) : mode) != 0)
        return metadataFailure(shownPath, errno);
    if (accessList) {
        QByteArray list = *accessList;
        narrowGroupClass(list, limit);
        if (::fsetxattr(descriptor, kAccessList, list.constData(), size_t(list.size()), 0) != 0)
            return metadataFailure(shownPath, errno);
    }
    return {};
}

} // namespace corvane
