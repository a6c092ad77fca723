#pragma once

#include "files/failure.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

#include <sys/types.h>

namespace corvane {

// Who may use a file: what a replacement takes over from the file it replaces.
struct FileMetadata {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0; // the permission bits
    // Extended attributes by name, the access list (system.posix_acl_access) among them, in the order listed.
    std::vector<std::pair<QByteArray, QByteArray>> attributes;

    friend bool operator==(const FileMetadata &, const FileMetadata &) = default;
};

// Whether new files in the folder open as `folder` take on an access list of its own.
bool hasDefaultAccessList(int folder);

// What the old file open as `oldFile` (for reading, or O_PATH where `pathOnly`) holds now, as far as a replacement may
// take it over: capabilities, which the kernel grants a program by, are never taken, as set-user-ID bits are not, and
// neither are user attributes that the writer may not read. Any other error is a failure.
[[nodiscard]] Expected<FileMetadata> readMetadata(int oldFile, bool pathOnly, const QString &shownPath);

// Gives the replacement `descriptor` the owner, group, attributes and mode of `wanted`, as far as the system lets
// this process keep them, narrowed where it does not so that nobody may do more with it than with the old file.
// `applied` is what it was given before, or null for a file just created 0600: then an access list that it took on
// from its folder is removed first. At no moment is the file more open than 0600 or than `wanted`. A security.*
// attribute that the system refuses to set with EPERM or ENOTSUP is left out; any other error is a failure.
[[nodiscard]] Outcome applyMetadata(int descriptor, const FileMetadata &wanted, const FileMetadata *applied,
                                    bool inheritedAccessList, const QString &shownPath);

} // namespace corvane
