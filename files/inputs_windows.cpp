// Inputs on Windows: what a path names before anything is opened, a shell shortcut read as the file it points to, and
// the steps of the open that checks the file it got. Qt's file classes would follow a shortcut without saying so.
#include "files/fileidentity_windows.h"
#include "files/fileio.h"
#include "files/handles_windows.h"
#include "files/inputfile_p.h"
#include "files/reasons_windows.h"
#include "files/shortcut_windows.h"
#include "files/widepath_windows.h"

#include <fcntl.h>
#include <io.h>

namespace corvane {

Outcome checkNameReachable(const QString &)
{
    return {}; // Windows names are text already
}

namespace {

// "Cannot join "b.lnk": it is a shortcut to a folder, "C:\Music"".
Failure shortcutFailure(FailureCode code, const QString &verb, const QString &path, const QString &what,
                        const QString &target = {})
{
    return {code, QStringLiteral("Cannot %1 %2: it is a shortcut %3")
                      .arg(verb, displayPath(path), target.isEmpty() ? what : what.arg(displayPath(target)))};
}

// An input that is a shell shortcut is the file it points to, as Windows users take it: that file is read, and its
// identity is the one compared with the outputs'. What `data` then holds is the target's.
Expected<QString> followShortcut(const QString &link, const QString &verb, const QString &path,
                                 WIN32_FILE_ATTRIBUTE_DATA &data)
{
    QString target;
    const HRESULT read = readShortcut(link, target);
    if (FAILED(read)) {
        return shortcutFailure(FailureCode::CannotOpen, verb, path,
                               QStringLiteral("that cannot be read (%1)").arg(windowsReason(DWORD(read))));
    }
    if (read != S_OK) {
        return shortcutFailure(FailureCode::NotARegularFile, verb, path,
                               QStringLiteral("to something that is not a file"));
    }
    // What else is wrong with the target is said in its own words, with the shortcut that led there.
    const auto through = [&](const Failure &failure) {
        return Failure{failure.code,
                       QStringLiteral("%1 (through the shortcut %2)").arg(failure.description, displayPath(path))};
    };
    const Expected<QString> fullTarget = fullPathOf(target, verb);
    if (!fullTarget)
        return through(fullTarget.failure());
    if (!attributesOf(fullTarget.value(), data)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return shortcutFailure(FailureCode::FileNotFound, verb, path, QStringLiteral("to %1, which is not there"),
                                   target);
        return through(windowsFailure(kOpen, target, error));
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return shortcutFailure(FailureCode::IsADirectory, verb, path, QStringLiteral("to a folder, %1"), target);
    if (auto failure = refuseUnlessRegular(data, verb, target))
        return through(*failure);
    if (isShortcut(fullTarget.value())) {
        return shortcutFailure(FailureCode::NotARegularFile, verb, path, QStringLiteral("to another shortcut, %1"),
                               target);
    }
    return fullTarget;
}

// The full path of what its attributes say is a regular file, asked before anything is opened; for a shortcut, that
// of the file it points to.
Expected<QString> regularFileAt(const QString &path, const QString &verb, WIN32_FILE_ATTRIBUTE_DATA &data)
{
    const Expected<QString> fullPath = fullPathOf(path, verb);
    if (!fullPath)
        return fullPath.failure();
    if (auto failure = refuseFolderName(fullPath.value(), verb, path))
        return *failure;
    if (!attributesOf(fullPath.value(), data))
        return notFound(kOpen, path, fullPath.value(), GetLastError());
    if (auto failure = refuseUnlessRegular(data, verb, path))
        return *failure;
    if (isShortcut(fullPath.value()))
        return followShortcut(fullPath.value(), verb, path, data);
    return fullPath;
}

} // namespace

Expected<qint64> fileLength(const QString &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const Expected<QString> fullPath = regularFileAt(path, QStringLiteral("read"), data);
    if (!fullPath)
        return fullPath.failure();
    return (qint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

Expected<FileIdentity> identityOf(const QString &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const Expected<QString> fullPath = regularFileAt(path, kOpen, data);
    if (!fullPath)
        return fullPath.failure();
    return identityAt(fullPath.value(), kOpen, path);
}

namespace native {

Outcome checkBeforeOpening(const QString &path, const QString &verb, QString &opened)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const Expected<QString> fullPath = regularFileAt(path, verb, data);
    if (!fullPath)
        return fullPath.failure();
    opened = fullPath.value();
    return {};
}

int openForReading(const QString &fullPath, int &descriptor)
{
    const HANDLE handle =
        openShared(fullPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_FLAG_SEQUENTIAL_SCAN);
    if (handle == INVALID_HANDLE_VALUE)
        return int(GetLastError());
    descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return ERROR_TOO_MANY_OPEN_FILES;
    }
    return 0;
}

int statusOf(int descriptor, OpenedStatus &status)
{
    const HANDLE handle = handleOf(descriptor);
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        status.kind = FileKind::Other;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info) || !identityOfHandle(handle, status.identity))
        return int(GetLastError());
    status.kind = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? FileKind::Folder : FileKind::Regular;
    status.length = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return 0;
}

// A file ID tells files apart on every volume.
int completeIdentity(int, FileIdentity &)
{
    return 0;
}

// The handle was opened to wait on reads.
int waitOnReads(int)
{
    return 0;
}

void closeInput(int descriptor)
{
    _close(descriptor);
}

Failure isAFolder(const QString &verb, const QString &path)
{
    return corvane::isAFolder(verb, path);
}

} // namespace native

} // namespace corvane
