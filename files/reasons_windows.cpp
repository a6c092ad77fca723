// The Windows file layer's failures in words: Windows' own reason for an error, and the refusals of what is no file.
#include "files/reasons_windows.h"
#include "files/fileio.h"
#include "files/widepath_windows.h"

namespace corvane {

QString windowsReason(DWORD error)
{
    wchar_t *text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString reason =
        length ? QString::fromWCharArray(text, int(length)).trimmed() : QStringLiteral("Windows error %1").arg(error);
    LocalFree(text);
    return reason;
}

Failure windowsFailure(const QString &verb, const QString &path, DWORD error)
{
    const FailureCode code = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FailureCode::FileNotFound
                                                                                            : FailureCode::CannotOpen;
    return {code, QStringLiteral("Cannot %1 %2: %3").arg(verb, displayPath(path), windowsReason(error))};
}

Failure isAFolder(const QString &verb, const QString &path)
{
    return {FailureCode::IsADirectory, QStringLiteral("Cannot %1 %2: it is a folder").arg(verb, displayPath(path))};
}

Failure notFound(const QString &verb, const QString &path, const QString &fullPath, DWORD error)
{
    // Windows says "file not found" for a name in the root of a drive that is not there.
    if (error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND)
        return windowsFailure(verb, path, error);
    QString missing;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Up to the drive's root, which is its own parent: a drive that is not there (a stick pulled out) is missing too.
    for (QString folder = parentOf(fullPath); folder.count(QLatin1Char('\\')) > 3 && folder != missing;
         folder = parentOf(folder)) {
        if (attributesOf(folder, data)) {
            // A file where a folder should be: that is the folder there is none of.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                missing = folder;
            break;
        }
        missing = folder;
    }
    if (missing.isEmpty())
        return windowsFailure(verb, path, error);
    const QString shown = shownFullPath(missing);
    const QString reason = windowsReason(ERROR_PATH_NOT_FOUND);
    if (shown.size() == 3 && shown.endsWith(QLatin1String(":\\"))) {
        return {FailureCode::FileNotFound, QStringLiteral("Cannot %1 %2: there is no drive %3 (%4)")
                                               .arg(verb, displayPath(path), shown.left(2), reason)};
    }
    return {FailureCode::FileNotFound, QStringLiteral("Cannot %1 %2: there is no folder %3 (%4)")
                                           .arg(verb, displayPath(path), displayPath(shown), reason)};
}

Outcome refuseFolderName(const QString &fullPath, const QString &verb, const QString &path)
{
    if (!fullPath.endsWith(QLatin1Char('\\')))
        return {};
    return Failure{
        FailureCode::IsADirectory,
        QStringLiteral("Cannot %1 %2: a path that ends in \"\\\" names a folder").arg(verb, displayPath(path))};
}

Failure deviceName(const QString &verb, const QString &path, const QString &name)
{
    Failure failure = notARegularFile(verb, path);
    failure.description += QStringLiteral(" (Windows keeps the name %1 for a device)").arg(displayPath(name));
    return failure;
}

Outcome refuseUnlessRegular(const WIN32_FILE_ATTRIBUTE_DATA &data, const QString &verb, const QString &path)
{
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return isAFolder(verb, path);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
        return notARegularFile(verb, path);
    return {};
}

} // namespace corvane
