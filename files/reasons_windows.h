#pragma once

#include "files/failure.h"

#include <QString>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace corvane {

// What the messages say was to be done with a file.
inline const QString kCreate = QStringLiteral("create");
inline const QString kOpen = QStringLiteral("open");
inline const QString kReplace = QStringLiteral("replace");

// Windows' own wording for an error.
QString windowsReason(DWORD error);

// A call on `path` failed with `error`: "Cannot <verb> "path": <Windows' reason>".
[[nodiscard]] Failure windowsFailure(const QString &verb, const QString &path, DWORD error);

// In Windows' words, and with what was to be done: "Cannot create "...\Sub": it is a folder".
[[nodiscard]] Failure isAFolder(const QString &verb, const QString &path);

// A path that leads nowhere: where the file is missing the system's reason says so; where a folder is missing, the
// message names the first one that is, or the drive by its letter.
[[nodiscard]] Failure notFound(const QString &verb, const QString &path, const QString &fullPath, DWORD error);

// "Music\" names a folder for Windows, whether or not there is one, never a file.
[[nodiscard]] Outcome refuseFolderName(const QString &fullPath, const QString &verb, const QString &path);

// A name in `path` that Windows keeps for a device.
[[nodiscard]] Failure deviceName(const QString &verb, const QString &path, const QString &name);

// Asked by attributes, before anything is opened: what is not a regular file is refused unopened.
[[nodiscard]] Outcome refuseUnlessRegular(const WIN32_FILE_ATTRIBUTE_DATA &data, const QString &verb,
                                          const QString &path);

} // namespace corvane
