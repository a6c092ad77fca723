#pragma once

#include "files/failure.h"
#include "files/fileidentity.h"
#include "files/volume_linux.h"

#include <QByteArray>
#include <QString>

#include <memory>

#include <sys/stat.h>

namespace corvane {

// An open folder that outputs are created in, and what it tells once of itself and its volume.
struct Folder {
    int descriptor = -1; // O_PATH
    FileIdentity identity;
    uid_t owner = 0;
    mode_t mode = 0;
    VolumeTraits volume;
    bool defaultAccessList = false;
    QByteArray volumePath; // only where inodes cannot tell files apart

    Folder() = default;
    ~Folder();
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
};

// The folder `path` leads to from `base`; `shownPath` is the output's, for the message.
[[nodiscard]] Expected<std::shared_ptr<const Folder>> openFolder(int base, const QByteArray &path,
                                                                 const QString &shownPath);

// Where the volume ignores case, what tells the file `name` in `folder` apart from the others: its folded path where
// inodes do not, else its folded name in the folder.
void addCaseKey(FileIdentity &identity, const Folder &folder, const QByteArray &name);

// What makes the rename that replaces `file` (with its statx attributes) in `folder` fail, found before any byte is
// copied.
[[nodiscard]] Outcome checkReplaceable(const Folder &folder, const struct stat &file, quint64 attributes,
                                       const QString &path);

} // namespace corvane
