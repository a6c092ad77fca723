#pragma once

#include "files/failure.h"
#include "files/fileio.h"

#ifdef Q_OS_WIN
#include "files/reasons_windows.h"
#else
#include <cerrno>
#endif

namespace corvane::native {

// A system's error as the steps behind the private headers give it, 0 for none: errno on Linux, GetLastError()'s on
// Windows, and the few that the shared rules tell apart.
#ifdef Q_OS_WIN
inline constexpr int kGone = ERROR_FILE_NOT_FOUND;    // the file is not there (any more)
inline constexpr int kNotOpen = ERROR_INVALID_HANDLE; // the file being written is closed already
#else
inline constexpr int kGone = ENOENT;
inline constexpr int kNotOpen = EBADF;
#endif

// The system's wording for `error`.
inline QString reason(int error)
{
#ifdef Q_OS_WIN
    return windowsReason(DWORD(error));
#else
    return systemReason(error);
#endif
}

// "Cannot <verb> "path": <the system's wording for `error`>".
[[nodiscard]] inline Failure failure(const QString &verb, const QString &path, int error)
{
#ifdef Q_OS_WIN
    return windowsFailure(verb, path, DWORD(error));
#else
    return systemFailure(verb, path, error);
#endif
}

} // namespace corvane::native
