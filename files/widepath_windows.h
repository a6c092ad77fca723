#pragma once

#include "files/failure.h"

#include <QByteArray>
#include <QString>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace corvane {

// The text as the wide string that Win32 calls take.
const wchar_t *wide(const QString &text);

// The one spelling of a path that every call on it takes: the full path as Windows resolves the user's text (either
// separator, "." and "..", the current folder and drive), with the "\\?\" prefix so that nothing changes it again
// and any length works. A name that Windows would change on the way, a trailing space or dot dropped or a device
// taken for the file, is refused: the check and the write could otherwise name two files. A path that already has
// the prefix asks for every name exactly as it is, and gets it.
Expected<QString> fullPathOf(const QString &path, const QString &verb);

// The full path as a user reads it: without the prefix that only tells Windows to take it as it is.
QString shownFullPath(const QString &fullPath);

// The folder a full path's last name is in; a drive's root keeps its backslash, without which it names the volume.
QString parentOf(const QString &fullPath);

// Another name in the folder of a full path.
QString besideIt(const QString &fullPath, const QByteArray &name);

bool attributesOf(const QString &fullPath, WIN32_FILE_ATTRIBUTE_DATA &data);

} // namespace corvane
