// The writer's steps on Windows: a hidden temporary file beside the output, as open as the file it replaces from its
// creation on, given the output's name through its own handle once its bytes are on the disk. Qt's temporary names
// do not fit beside long ones.
#include "files/fileio.h"
#include "files/handles_windows.h"
#include "files/outputfile_p.h"
#include "files/reasons_windows.h"
#include "files/widepath_windows.h"

#include <fcntl.h>
#include <io.h>

namespace corvane::native {

namespace {

// The attributes the output shows once it has its name: new content, for backups to take.
DWORD setAttributes(HANDLE file, DWORD attributes)
{
    FILE_BASIC_INFO basic{}; // times of zero are left as they are
    basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE | attributes;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) ? ERROR_SUCCESS : GetLastError();
}

} // namespace

// A rename that finds the name taken keeps Windows' own words, with the temporary file named where it is left.
bool isNameTaken(int)
{
    return false;
}

// Its security, read through a handle that waits a little for a program that holds the file for a moment.
int openOldFile(const ResolvedOutput &target, std::unique_ptr<OldFile> &old)
{
    auto file = std::make_unique<OldFile>();
    if (const DWORD error = readSecurity(target.fullPath, file->security))
        return int(error);
    if (!describeAccessList(file->security, file->accessList))
        return int(GetLastError());
    file->attributes = target.attributes;
    old = std::move(file);
    return 0;
}

// The old access list is the replacement's own from the start, and the old owner's before its first byte.
Outcome createTemporary(const ResolvedOutput &target, OldFile *old, int &descriptor, QByteArray &temporaryName, int &)
{
    SECURITY_ATTRIBUTES attributes{sizeof attributes, old ? &old->accessList : nullptr, FALSE};
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_FILE_EXISTS;
    // Hidden until it has the output's name, and open until then, so that it is renamed or removed through its handle.
    const DWORD access = GENERIC_WRITE | DELETE | (old ? WRITE_OWNER | WRITE_DAC : 0);
    for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
        temporaryName = corvane::temporaryName();
        handle = CreateFileW(wide(besideIt(target.fullPath, temporaryName)), access, FILE_SHARE_READ, &attributes,
                             CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | target.attributes, nullptr);
        error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        temporaryName.clear();
        return windowsFailure(kCreate, target.path, error);
    }
    descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        removeOpen(handle);
        CloseHandle(handle);
        temporaryName.clear();
        return windowsFailure(kCreate, target.path, ERROR_TOO_MANY_OPEN_FILES);
    }
    return {};
}

// First the owner read as the file was created; at the rename, what the old file holds by then, where it is there.
Outcome takeOverMetadata(const ResolvedOutput &target, OldFile &old, int descriptor)
{
    const HANDLE handle = handleOf(descriptor);
    if (!old.ownerGiven) {
        old.ownerGiven = true;
        const DWORD error = old.security.owner ? keepOwner(handle, old.security) : ERROR_SUCCESS;
        return error ? Outcome(windowsFailure(kReplace, target.path, error)) : Outcome();
    }
    Security security;
    DWORD error = readSecurity(target.fullPath, security, &old.attributes);
    if (error == ERROR_SUCCESS && !(error = keepAccessList(handle, security)))
        error = keepOwner(handle, security);
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
        return cannotSave(target.path, int(error));
    return {};
}

void startWriteback(int) {}

int flush(int descriptor)
{
    return FlushFileBuffers(handleOf(descriptor)) ? 0 : int(GetLastError());
}

int closeFile(int descriptor)
{
    return _close(descriptor) == 0 ? 0 : int(GetLastError());
}

// Through its own handle, which is closed only once the file has its name: closing it then can lose nothing.
int publish(int &descriptor, const ResolvedOutput &target, const OldFile *old, QByteArray &, int &, Publish how)
{
    const HANDLE handle = handleOf(descriptor);
    if (const DWORD error = setAttributes(handle, old ? old->attributes : target.attributes))
        return int(error);
    if (const DWORD error = renameOpen(handle, target.fullPath, how == Publish::Replace))
        return int(error);
    closeFile(descriptor);
    descriptor = -1;
    return 0;
}

// Through its handle, so that the file removed is the one written, whoever renames names in its folder meanwhile.
void removeTemporary(int descriptor, const ResolvedOutput &target, const QByteArray &temporaryName, Failure *reported)
{
    if (descriptor < 0 || temporaryName.isEmpty())
        return;
    const DWORD error = removeOpen(handleOf(descriptor));
    if (error && reported) {
        reported->description +=
            QStringLiteral("; its temporary file %1 is left, as it cannot be removed: %2")
                .arg(displayPath(shownFullPath(besideIt(target.fullPath, temporaryName))), windowsReason(error));
    }
}

void unlist(int &) {}

} // namespace corvane::native
