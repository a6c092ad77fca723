// Inputs and outputs on Windows. QSaveFile writes the outputs: there it replaces a file in one step and reports the
// errors of flushing. File identities come from the file's own handle.
#include "files/fileio.h"
#include "files/inputfile.h"
#include "files/outputfile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace corvane {

namespace {

QString windowsReason(DWORD error)
{
    return qt_error_string(int(error)).trimmed();
}

Failure windowsFailure(const QString &verb, const QString &path, DWORD error)
{
    // A missing file or folder reads the same on every system.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return systemFailure(verb, path, ENOENT);
    return {FailureCode::CannotOpen,
            QStringLiteral("Cannot %1 %2: %3").arg(verb, displayPath(path), windowsReason(error))};
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION &info)
{
    return {quint64(info.dwVolumeSerialNumber), (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow, {}};
}

// What the handle's file is; false with GetLastError() set where the system cannot say.
bool describe(HANDLE handle, BY_HANDLE_FILE_INFORMATION &info, bool &isDisk)
{
    isDisk = GetFileType(handle) == FILE_TYPE_DISK;
    return !isDisk || GetFileInformationByHandle(handle, &info);
}

// Opens for attributes only, so that files held open by others, and folders, can be asked too.
HANDLE openForAttributes(const QString &path)
{
    return CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// What the file a path leads to is, asked through a handle for attributes only: 0, or the system's error.
DWORD describePath(const QString &path, BY_HANDLE_FILE_INFORMATION &info, bool &isDisk)
{
    const HANDLE handle = openForAttributes(path);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError();
    const DWORD error = describe(handle, info, isDisk) ? ERROR_SUCCESS : GetLastError();
    CloseHandle(handle);
    return error;
}

} // namespace

Outcome checkNameReachable(const QString &)
{
    return {}; // Windows names are text already
}

Expected<qint64> fileLength(const QString &path)
{
    if (path.isEmpty())
        return noFileName();
    const QFileInfo info(path);
    if (info.isDir())
        return isADirectory(path);
    if (!info.exists())
        return systemFailure(QStringLiteral("open"), path, ENOENT);
    return info.size();
}

Expected<FileIdentity> identityOf(const QString &path)
{
    if (path.isEmpty())
        return noFileName();
    BY_HANDLE_FILE_INFORMATION info{};
    bool isDisk = false;
    if (const DWORD error = describePath(path, info, isDisk))
        return windowsFailure(QStringLiteral("open"), path, error);
    if (!isDisk)
        return notARegularFile(QStringLiteral("open"), path);
    return identityOf(info);
}

Outcome InputFile::open(const QString &path, const QString &verb)
{
    if (path.isEmpty())
        return noFileName();
    m_file.setFileName(path);
    m_file.setShownName(path);
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        const QFileInfo info(path);
        if (info.isDir())
            return isADirectory(path);
        if (!info.exists())
            return systemFailure(QStringLiteral("open"), path, ENOENT);
        return Failure{FailureCode::CannotOpen,
                       QStringLiteral("Cannot open %1: %2").arg(displayPath(path), m_file.errorString())};
    }
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(m_file.handle()));
    BY_HANDLE_FILE_INFORMATION info{};
    bool isDisk = false;
    if (!describe(handle, info, isDisk)) {
        const DWORD error = GetLastError();
        m_file.close();
        return windowsFailure(QStringLiteral("open"), path, error);
    }
    if (!isDisk || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        m_file.close();
        return notARegularFile(verb, path);
    }
    m_identity = identityOf(info);
    m_length = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return {};
}

OutputResolver::OutputResolver() = default;
OutputResolver::~OutputResolver() = default;

Expected<ResolvedOutput> OutputResolver::resolve(const QString &path)
{
    if (path.isEmpty())
        return noFileName();
    ResolvedOutput output;
    output.path = path;
    BY_HANDLE_FILE_INFORMATION info{};
    bool isDisk = false;
    if (const DWORD error = describePath(path, info, isDisk)) {
        if (error != ERROR_FILE_NOT_FOUND)
            return windowsFailure(QStringLiteral("create"), path, error);
        // Names compare without case here.
        output.identity.name = QFileInfo(path).absoluteFilePath().toLower().toUtf8();
        return output;
    }
    if (isDisk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return isADirectory(path);
    if (!isDisk)
        return notARegularFile(QStringLiteral("replace"), path);
    output.exists = true;
    output.identity = identityOf(info);
    return output;
}

OutputFile::~OutputFile() = default; // QSaveFile drops its temporary file unless committed

QFileDevice &OutputFile::device()
{
    return m_file;
}

Outcome OutputFile::open(const ResolvedOutput &target)
{
    m_target = target;
    m_file.setFileName(target.path);
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {};
    return Failure{FailureCode::CannotOpen,
                   QStringLiteral("Cannot create %1: %2").arg(displayPath(target.path), m_file.errorString())};
}

void OutputFile::startWriteback() {}

Outcome OutputFile::sync()
{
    return {}; // commit() flushes
}

Failure OutputFile::saveFailure(int error)
{
    discard();
    return systemFailure(QStringLiteral("save"), m_target.path, error);
}

Outcome OutputFile::commit()
{
    if (m_file.commit())
        return {};
    return Failure{FailureCode::SaveFailed,
                   QStringLiteral("Cannot save %1: %2").arg(displayPath(m_target.path), m_file.errorString())};
}

void OutputFile::discard()
{
    m_file.cancelWriting();
}

} // namespace corvane
