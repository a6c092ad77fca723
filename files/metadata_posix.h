#pragma once

#include "files/failure.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace corvane {

// Who may use a file that is about to be replaced, as the replacement is to take it over.
struct ReplacedMetadata {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    bool folderHasDefaultAccessList = false; // which new files there take on
};

// Whether new files in the folder open as `folder` take on an access list of its own.
bool hasDefaultAccessList(int folder);

// Gives the new file `descriptor` the owner, group, extended attributes (its access list among them) and mode of
// `name` in `folder`, as far as the system lets this process set them, and never more access than the old file
// gave. A security.* attribute that may not be set is left out; any other that cannot be copied is a failure.
[[nodiscard]] Outcome copyMetadata(int descriptor, int folder, const QByteArray &name, const ReplacedMetadata &metadata,
                                   const QString &shownPath);

} // namespace corvane
