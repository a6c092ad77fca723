#pragma once

#include "files/failure.h"
#include "files/fileidentity.h"
#include "files/systemerror_p.h"

#include <QString>

namespace corvane::native {

// The steps of opening an input, each on one system's own calls (inputfile_linux.cpp, inputs_windows.cpp);
// inputfile.cpp holds the rules they follow. A step that returns an int gives 0, or the system's error
// (systemerror_p.h). The file is read on a C runtime descriptor on every system, as QFile opens on one.

enum class FileKind {
    Regular,
    Folder,
    Other, // a device, a FIFO, a socket, or a file whose bytes the system makes up as they are read
};

// Refuses what `path` names where the system can tell without opening it that it is not a regular file; Windows
// says here too what else is wrong with the path. `opened` is what is to be opened: the path itself, or on Windows
// the file that a shell shortcut points to.
[[nodiscard]] Outcome checkBeforeOpening(const QString &path, const QString &verb, QString &opened);

// Opens `path` for reading, never waiting on a FIFO without a writer, but waiting as a plain open does for a regular
// file that another process holds for a moment.
int openForReading(const QString &path, int &descriptor);

// What the open file is, from the file itself.
struct OpenedStatus {
    FileKind kind = FileKind::Other;
    bool deleted = false; // no name leads to it any more
    qint64 length = 0;
    FileIdentity identity; // as far as the status tells it
};
int statusOf(int descriptor, OpenedStatus &status);

// Adds to `identity` what the open file's volume needs to tell it apart from the others, where inodes do not.
int completeIdentity(int descriptor, FileIdentity &identity);

// Makes the reads of the open regular file wait for its bytes as usual.
int waitOnReads(int descriptor);

void closeInput(int descriptor);

// What an input that is a folder gives, in the system's words.
[[nodiscard]] Failure isAFolder(const QString &verb, const QString &path);

} // namespace corvane::native
