// Calls on files that another program may hold for a moment: each waits a little for it, and a rename or a removal
// goes through the handle the file is written on.
#include "files/handles_windows.h"
#include "files/widepath_windows.h"

#include <cstring>
#include <string>
#include <vector>

#include <io.h>

namespace corvane {

namespace {

// How long a rename or a removal waits for a program that holds the file for a moment (an indexer, a virus scanner,
// a cloud sync) before the failure counts.
constexpr int kRetries = 40;
constexpr DWORD kRetryPause = 50; // ms

// What another program holding the file for a moment gives. A rename or a removal is also denied while the other
// program's handle stays open without sharing the right to delete.
bool isPassing(DWORD error, bool renaming)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           (renaming && error == ERROR_ACCESS_DENIED);
}

// Calls `step` until it succeeds, fails for good, or the retries are spent: 0, or the last error.
template <typename Step> DWORD retried(bool renaming, Step step)
{
    for (int attempt = 0;; ++attempt) {
        if (step())
            return ERROR_SUCCESS;
        const DWORD error = GetLastError();
        if (!isPassing(error, renaming) || attempt == kRetries)
            return error;
        Sleep(kRetryPause);
    }
}

} // namespace

HANDLE openShared(const QString &fullPath, DWORD access, DWORD share, DWORD flags)
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    const DWORD error = retried(false, [&] {
        handle = CreateFileW(wide(fullPath), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    });
    SetLastError(error);
    return handle;
}

HANDLE openForAttributes(const QString &fullPath)
{
    return openShared(fullPath, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      FILE_FLAG_BACKUP_SEMANTICS);
}

DWORD renameOpen(HANDLE file, const QString &fullPath, bool replace)
{
    // The name in the form the system's own layer takes: "\??\C:\..." for "\\?\C:\...".
    const std::wstring name = L"\\??\\" + fullPath.mid(4).toStdWString();
    std::vector<quint64> block((sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t)) / sizeof(quint64) + 1);
    auto *rename = reinterpret_cast<FILE_RENAME_INFO *>(block.data());
    rename->ReplaceIfExists = replace;
    rename->FileNameLength = DWORD(name.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, name.data(), rename->FileNameLength);
    return retried(true, [&] {
        return SetFileInformationByHandle(file, FileRenameInfo, rename, DWORD(block.size() * sizeof(quint64)));
    });
}

DWORD removeOpen(HANDLE file)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return retried(
        true, [&] { return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition); });
}

HANDLE handleOf(int descriptor)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

} // namespace corvane
