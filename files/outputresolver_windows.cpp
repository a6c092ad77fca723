// Outputs on Windows, resolved once before anything is written: the one spelling of the path, the file its links
// lead to, and the identity that the inputs are compared with.
#include "files/fileidentity_windows.h"
#include "files/fileio.h"
#include "files/handles_windows.h"
#include "files/outputfile.h"
#include "files/reasons_windows.h"
#include "files/widepath_windows.h"

#include <string>

namespace corvane {

namespace {

// The path of the file that an output's path leads to, through symbolic links: it is written there, as the system
// would write through a link, and the link stays as it was. Asked of every file, links or not: Wine shows Unix links
// as plain files. Where the file system cannot say, a file that is no link is where its path is.
Expected<QString> pathLedTo(HANDLE handle, const QString &fullPath, const QString &path, bool isLink)
{
    std::wstring target(MAX_PATH, L'\0');
    DWORD length = 0;
    for (;;) {
        length = GetFinalPathNameByHandleW(handle, target.data(), DWORD(target.size()), FILE_NAME_NORMALIZED);
        if (length < target.size())
            break;
        target.resize(length);
    }
    const DWORD error = GetLastError();
    if (length == 0)
        return isLink ? Expected<QString>(windowsFailure(kReplace, path, error)) : fullPath;
    target.resize(length);
    return QString::fromStdWString(target);
}

} // namespace

OutputResolver::OutputResolver() = default;
OutputResolver::~OutputResolver() = default;

Expected<ResolvedOutput> OutputResolver::resolve(const QString &path)
{
    const Expected<QString> fullPath = fullPathOf(path, kCreate);
    if (!fullPath)
        return fullPath.failure();
    if (auto failure = refuseFolderName(fullPath.value(), kCreate, path))
        return *failure;
    ResolvedOutput output;
    output.path = path;
    output.fullPath = fullPath.value();
    const QString name = output.fullPath.mid(output.fullPath.lastIndexOf(QLatin1Char('\\')) + 1);

    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!attributesOf(output.fullPath, data)) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND || name.isEmpty())
            return notFound(kCreate, path, output.fullPath, error);
        // A new file, known by its folder and its name. A name in the root of a drive that is not there is "not
        // found" too.
        if (!attributesOf(parentOf(output.fullPath), data))
            return notFound(kCreate, path, output.fullPath, GetLastError());
        auto folder = identityAt(parentOf(output.fullPath), kCreate, path);
        if (!folder)
            return folder.failure();
        output.identity = folder.value();
        output.identity.name = caseFolded(name);
        return output;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return isAFolder(kCreate, path);
    if (auto failure = refuseUnlessRegular(data, kReplace, path))
        return *failure;
    // The file checked is the one its links lead to, both asked through one handle; a link that leads nowhere is
    // refused with the system's reason.
    const HANDLE handle = openForAttributes(output.fullPath);
    if (handle == INVALID_HANDLE_VALUE)
        return windowsFailure(kReplace, path, GetLastError());
    const Expected<FileIdentity> identity = identityThrough(handle, kReplace, path);
    const Expected<QString> target =
        identity ? pathLedTo(handle, output.fullPath, path, data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                 : Expected<QString>(identity.failure());
    CloseHandle(handle);
    if (!target)
        return target.failure();
    // Taken only where it names the file checked: Wine spells some names wrongly there (without a trailing space).
    WIN32_FILE_ATTRIBUTE_DATA ledTo{};
    if (target.value() != output.fullPath && attributesOf(target.value(), ledTo)) {
        const auto same = identityAt(target.value(), kReplace, path);
        if (same && same.value() == identity.value()) {
            output.fullPath = target.value();
            data = ledTo;
            if (auto failure = refuseUnlessRegular(data, kReplace, path))
                return *failure;
        }
    }
    // Refused now rather than when the rename fails, after the outputs before it were written.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        return windowsFailure(kReplace, path, ERROR_ACCESS_DENIED);
    output.exists = true;
    output.identity = identity.value();
    // What the user set in the file's properties; the rest of its attributes belong to the new content.
    output.attributes = data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    return output;
}

} // namespace corvane
