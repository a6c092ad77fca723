#pragma once

#include <QString>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace corvane {

// Opens, waiting a little for a program that holds the file for a moment; INVALID_HANDLE_VALUE with GetLastError()
// set where it cannot.
HANDLE openShared(const QString &fullPath, DWORD access, DWORD share, DWORD flags);

// Opens a file or folder for its attributes only, so that files held open by others can be asked too. A shortcut
// (.lnk) is a file like any other here: only the shell, and the inputs' followShortcut(), follow those.
HANDLE openForAttributes(const QString &fullPath);

// Renames or removes a file through the handle it is written on, so that the file acted on is the one written,
// whoever opens or renames names in its folder meanwhile. ERROR_SUCCESS, or the last error.
DWORD renameOpen(HANDLE file, const QString &fullPath, bool replace);
DWORD removeOpen(HANDLE file);

// The handle under a C runtime descriptor.
HANDLE handleOf(int descriptor);

} // namespace corvane
