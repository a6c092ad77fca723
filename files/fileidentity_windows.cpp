// Which file a handle or a full path leads to on Windows, as the system tells files apart, and a new file's name as
// NTFS compares names.
#include "files/fileidentity_windows.h"
#include "files/fileio.h"
#include "files/handles_windows.h"
#include "files/reasons_windows.h"
#include "files/widepath_windows.h"

#include <cstring>

namespace corvane {

bool identityOfHandle(HANDLE handle, FileIdentity &identity)
{
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        static_assert(sizeof id.FileId.Identifier == 2 * sizeof(quint64));
        quint64 halves[2];
        // The ID is an array of 16 bytes, so it is copied rather than cast. The first eight bytes
        // become `index` and the last eight `indexHigh`, and equal IDs give equal halves.
        std::memcpy(halves, id.FileId.Identifier, sizeof halves);
        identity = {quint64(id.VolumeSerialNumber), halves[0], halves[1], {}};
    } else {
        // Only errors that mean this query is not offered lead on to the older call. Another
        // error, such as access denied, is returned with the last error still set for the caller.
        const DWORD error = GetLastError();
        if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION &&
            error != ERROR_CALL_NOT_IMPLEMENTED)
            return false;
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle, &info))
            return false;
        // The two 32-bit halves make one index: high 0x1 and low 0x2 give 0x100000002.
        identity = {
            quint64(info.dwVolumeSerialNumber), (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow, 0, {}};
    }
    if (identity.index == 0 && identity.indexHigh == 0) {
        // The query itself succeeded, so the last error would be stale; it is set here because
        // callers turn it into their message.
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

Expected<FileIdentity> identityAt(const QString &fullPath, const QString &verb, const QString &path)
{
    const HANDLE handle = openForAttributes(fullPath);
    if (handle == INVALID_HANDLE_VALUE)
        return windowsFailure(verb, path, GetLastError());
    Expected<FileIdentity> identity = identityThrough(handle, verb, path);
    // Closed only after the failure text, if there is one, has been built, so CloseHandle() cannot
    // disturb the error it reports.
    CloseHandle(handle);
    return identity;
}

Expected<FileIdentity> identityThrough(HANDLE handle, const QString &verb, const QString &path)
{
    FileIdentity identity;
    const bool isDisk = GetFileType(handle) == FILE_TYPE_DISK;
    const bool known = isDisk && identityOfHandle(handle, identity);
    // Read at once, before building a message can make calls that change it. The value counts only
    // when `isDisk` is true and `known` is false.
    const DWORD error = GetLastError();
    if (!isDisk)
        return notARegularFile(verb, path);
    if (!known)
        return windowsFailure(verb, path, error);
    return identity;
}

QByteArray caseFolded(const QString &name)
{
    QString upper(name.size(), Qt::Uninitialized);
    // This mapping turns each UTF-16 unit into one unit, so a buffer of the name's own length is
    // enough: "Report.txt" becomes "REPORT.TXT".
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide(name), int(name.size()),
                                     reinterpret_cast<wchar_t *>(upper.data()), int(upper.size()), nullptr, nullptr, 0);
    // A failed mapping returns 0, and the name is then used with its case unchanged.
    return (length == int(name.size()) ? upper : name).toUtf8();
}

} // namespace corvane
