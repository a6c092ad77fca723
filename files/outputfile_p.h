#pragma once

#include "files/failure.h"
#include "files/outputfile.h"
#include "files/systemerror_p.h"

#include <QByteArray>

#include <memory>

#ifdef Q_OS_WIN
#include "files/security_windows.h"
#endif

namespace corvane::native {

// The writer's steps, each on one system's own calls (outputfile_linux.cpp, outputfile_windows.cpp); outputfile.cpp
// holds the rules they follow. The file is written on a C runtime descriptor on every system, as QFile opens on one.
// A step that returns an int gives 0, or the system's error (systemerror_p.h).

#ifdef Q_OS_WIN
// The file an output replaces, as its security was read when the replacement was created.
struct OldFile {
    Security security;
    SECURITY_DESCRIPTOR accessList{}; // the old file's, for the replacement to be created with
    bool ownerGiven = false;          // the replacement was given the old file's owner
    DWORD attributes = 0;             // the hidden and system attributes it holds now
};
#else
// The file an output replaces, held so that its metadata can be read again at the rename, whatever the name leads to
// by then.
struct OldFile {
    OldFile() = default;
    OldFile(const OldFile &) = delete;
    OldFile &operator=(const OldFile &) = delete;
    ~OldFile();

    int descriptor = -1;
    bool byPath = false;                         // open as O_PATH only, where it may not be read
    std::shared_ptr<const FileMetadata> applied; // what the replacement took from it so far
};
#endif

// Whether publish()'s `error` says that a file took a new output's name meanwhile.
bool isNameTaken(int error);

// Opens the file that `target` names to be replaced; kGone where it is gone already.
int openOldFile(const ResolvedOutput &target, std::unique_ptr<OldFile> &old);

// Creates the file the bytes are written to in the output's folder, open for writing, and no more open than the new
// output may be, or than `old` where it replaces a file. It has no name where the system can give it one later; else
// `temporaryName` is the one it has, and `listed` its entry in the names a signal removes.
[[nodiscard]] Outcome createTemporary(const ResolvedOutput &target, OldFile *old, int &descriptor,
                                      QByteArray &temporaryName, int &listed);

// Gives the replacement what the old file holds now, where that is not what it was given before, so that it is
// never more open than the old file.
[[nodiscard]] Outcome takeOverMetadata(const ResolvedOutput &target, OldFile &old, int descriptor);

// Lets the disk start on the bytes written so far; only a request.
void startWriteback(int descriptor);
// Waits until the bytes are on the disk.
int flush(int descriptor);
int closeFile(int descriptor);

enum class Publish {
    New,     // takes the name only where no file has it
    Replace, // takes the place of the file that has it, whole, in one step
};
// Gives the file being written the output's name, and closes `descriptor` (-1 once it is closed).
int publish(int &descriptor, const ResolvedOutput &target, const OldFile *old, QByteArray &temporaryName, int &listed,
            Publish how);

// Removes the temporary file, named `temporaryName` and open on `descriptor`. Where it cannot be removed, and a
// failure is being reported, the system that can tell says so in `reported`.
void removeTemporary(int descriptor, const ResolvedOutput &target, const QByteArray &temporaryName, Failure *reported);
// Forgets a temporary name's entry in the names a signal removes.
void unlist(int &listed);

#ifndef Q_OS_WIN
// Whether the open file `descriptor` is `file`.
bool isFile(int descriptor, const FileIdentity &file);
#endif

} // namespace corvane::native

namespace corvane {

// "Cannot save "path": <the system's reason>".
[[nodiscard]] Failure cannotSave(const QString &path, int error);

} // namespace corvane
