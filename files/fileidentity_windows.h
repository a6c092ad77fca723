#pragma once

#include "files/failure.h"
#include "files/fileidentity.h"

#include <QByteArray>
#include <QString>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace corvane {

// The handle's file as the system tells files apart, false with GetLastError() set where it cannot say. The 128-bit
// ID where the file system has one, else the 64-bit index; an ID of zero tells nothing apart and is refused.
bool identityOfHandle(HANDLE handle, FileIdentity &identity);

// The identity of a file or folder that is known to be there, asked through a handle for attributes only.
Expected<FileIdentity> identityAt(const QString &fullPath, const QString &verb, const QString &path);
// The same through a handle already open; what is no file on a disk is refused.
Expected<FileIdentity> identityThrough(HANDLE handle, const QString &verb, const QString &path);

// Names that differ only in case are one name here, as NTFS compares them: letter by letter, without the
// expansions of full case mapping ("ß" stays "ß").
QByteArray caseFolded(const QString &name);

} // namespace corvane
