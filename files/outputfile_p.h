#pragma once

#include "files/failure.h"
#include "files/outputfile.h"

#include <QByteArray>

#include <memory>

namespace corvane::native {

// The writer's steps, each on one system's own calls (outputfile_linux.cpp); outputfile.cpp holds the rules they
// follow. A step that returns an int gives 0, or the system's error.

// Opens the file that `target` names to be replaced, held so that its metadata can be read again at the rename,
// whatever the name leads to by then. ENOENT where it is gone already.
int openOldFile(const ResolvedOutput &target, int &oldFile, bool &byPath);
void closeOldFile(int &oldFile);

// Creates the file the bytes are written to in the output's folder, open for writing, and no more open than the new
// output may be, or than its writer alone where it replaces a file. It has no name where the system can give it one
// later; else `temporaryName` is the one it has, and `listed` its entry in the names a signal removes.
[[nodiscard]] Outcome createTemporary(const ResolvedOutput &target, int &descriptor, QByteArray &temporaryName,
                                      int &listed);

// Gives the replacement what the old file holds now, where that is not what it was given before (`applied`, null
// the first time), so that it is never more open than the old file.
[[nodiscard]] Outcome takeOverMetadata(const ResolvedOutput &target, int oldFile, bool byPath, int descriptor,
                                       std::shared_ptr<const FileMetadata> &applied);

// Lets the disk start on the bytes written so far; only a request.
void startWriteback(int descriptor);
// Waits until the bytes are on the disk.
int flush(int descriptor);
int closeFile(int descriptor);

// Gives the file without a name the output's name, which never replaces another file.
int nameNew(int descriptor, const ResolvedOutput &target);
// Gives the file without a name a temporary name beside the output, listed as createTemporary() lists it.
int nameTemporarily(int descriptor, const ResolvedOutput &target, QByteArray &temporaryName, int &listed);

enum class Publish {
    New,     // takes the name only where no file has it: EEXIST where one appeared meanwhile
    Replace, // takes the place of the file that has it, whole, in one step
};
// Gives the temporary file the output's name.
int publish(const ResolvedOutput &target, const QByteArray &temporaryName, Publish how);

// Removes a name that the writer gave, and forgets its entry in the names a signal removes.
void removeName(const ResolvedOutput &target, const QByteArray &name);
void unlist(int &listed);

// Whether the open file `descriptor` is `file`.
bool isFile(int descriptor, const FileIdentity &file);

} // namespace corvane::native
