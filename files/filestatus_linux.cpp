// What Linux tells of a file once it is found: which file it is, and whether its bytes are what a read gives.
#include "files/filestatus_linux.h"
#include "files/volume_linux.h"

#include <linux/magic.h>

namespace corvane {

FileIdentity identityOf(const struct stat &status)
{
    return {quint64(status.st_dev), quint64(status.st_ino), {}};
}

bool addVolumeKey(int descriptor, FileIdentity &identity)
{
    return !hasInodesPerName(descriptor) || addPathKey(identity, volumePath(descriptor, dev_t(identity.device)));
}

bool isGeneratedFileSystem(const struct statfs &fs)
{
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
        return true;
    default:
        return false;
    }
}

bool isDeleted(const struct stat &status, const struct statfs &fs)
{
    if (static_cast<unsigned long>(fs.f_type) == FUSE_SUPER_MAGIC)
        return false;
    return status.st_nlink == 0;
}

} // namespace corvane
