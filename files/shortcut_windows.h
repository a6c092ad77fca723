#pragma once

#include <QString>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace corvane {

// Whether a full path names a shell shortcut: Explorer takes a file for one by its ".lnk" extension alone.
bool isShortcut(const QString &fullPath);

// Reads the path that the shell shortcut at `fullPath` points to into `target`, as the shortcut holds it: S_OK, the
// reason it cannot be read, or S_FALSE where it points to something that is not on a disk (a printer, a control
// panel).
HRESULT readShortcut(const QString &fullPath, QString &target);

} // namespace corvane
