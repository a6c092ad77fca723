// The atomic writer on Windows: a hidden temporary file beside the output, as open as the file it replaces from its
// creation on, given the output's name through its own handle once its bytes are on the disk. Qt's temporary names
// do not fit beside long ones.
#include "files/fileio.h"
#include "files/handles_windows.h"
#include "files/outputfile.h"
#include "files/reasons_windows.h"
#include "files/security_windows.h"
#include "files/widepath_windows.h"

#include <fcntl.h>
#include <io.h>

namespace corvane {

namespace {

// A failure after the temporary file was created: the file is removed, or named in the message where it cannot be,
// so that the user can remove it.
Failure withoutTemporary(Failure failure, HANDLE file, const QString &temporary)
{
    if (const DWORD error = removeOpen(file)) {
        failure.description += QStringLiteral("; its temporary file %1 is left, as it cannot be removed: %2")
                                   .arg(displayPath(shownFullPath(temporary)), windowsReason(error));
    }
    return failure;
}

// The attributes the output shows once it has its name: new content, for backups to take.
DWORD setAttributes(HANDLE file, DWORD attributes)
{
    FILE_BASIC_INFO basic{}; // times of zero are left as they are
    basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE | attributes;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) ? ERROR_SUCCESS : GetLastError();
}

} // namespace

OutputFile::~OutputFile()
{
    discard();
}

QFileDevice &OutputFile::device()
{
    return m_file;
}

Outcome OutputFile::open(const ResolvedOutput &target)
{
    discard();
    m_target = target;
    // A replacement is as open as the old file from its creation on, not as its folder would make a new file: the
    // old access list is its own from the start, and the old owner's before its first byte.
    Security security;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    SECURITY_DESCRIPTOR descriptor{};
    if (target.exists) {
        const DWORD error = readSecurity(target.fullPath, security);
        // An old file that is gone by now leaves nothing to keep: the output is created as a new file would be.
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
            return windowsFailure(kReplace, target.path, error);
        if (error == ERROR_SUCCESS && !describeAccessList(security, descriptor))
            return windowsFailure(kReplace, target.path, GetLastError());
        if (error == ERROR_SUCCESS)
            attributes.lpSecurityDescriptor = &descriptor;
    }

    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_FILE_EXISTS;
    // Hidden until it has the output's name, and open until then, so that it is renamed or removed through its handle.
    const DWORD access = GENERIC_WRITE | DELETE | (target.exists ? WRITE_OWNER | WRITE_DAC : 0);
    for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
        m_temporaryName = temporaryName();
        handle = CreateFileW(wide(besideIt(target.fullPath, m_temporaryName)), access, FILE_SHARE_READ, &attributes,
                             CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | target.attributes, nullptr);
        error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        m_temporaryName.clear();
        return windowsFailure(kCreate, target.path, error);
    }
    m_descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (m_descriptor < 0) {
        removeOpen(handle);
        CloseHandle(handle);
        m_temporaryName.clear();
        return windowsFailure(kCreate, target.path, ERROR_TOO_MANY_OPEN_FILES);
    }
    Outcome failure;
    m_file.setShownName(target.path);
    if (const DWORD kept = security.owner ? keepOwner(handle, security) : ERROR_SUCCESS)
        failure = windowsFailure(kReplace, target.path, kept);
    else if (!m_file.open(m_descriptor, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        failure = Failure{FailureCode::CannotOpen,
                          QStringLiteral("Cannot create %1: %2").arg(displayPath(target.path), m_file.errorString())};
    if (failure) {
        failure = withoutTemporary(*failure, handle, besideIt(target.fullPath, m_temporaryName));
        m_temporaryName.clear();
        discard();
    }
    return failure;
}

void OutputFile::startWriteback() {}

Failure OutputFile::saveFailure(int error)
{
    Failure failure{FailureCode::SaveFailed,
                    QStringLiteral("Cannot save %1: %2").arg(displayPath(m_target.path), windowsReason(DWORD(error)))};
    if (m_descriptor >= 0 && !m_temporaryName.isEmpty()) {
        failure = withoutTemporary(failure, handleOf(m_descriptor), besideIt(m_target.fullPath, m_temporaryName));
        m_temporaryName.clear();
    }
    discard();
    return failure;
}

Outcome OutputFile::sync()
{
    if (m_descriptor < 0)
        return saveFailure(ERROR_INVALID_HANDLE);
    if (!m_synced && !FlushFileBuffers(handleOf(m_descriptor)))
        return saveFailure(int(GetLastError()));
    m_synced = true;
    return {};
}

// A new output takes a name that nothing has: a file that appeared there meanwhile is another program's, and is
// kept. An existing output is replaced, or created where it is gone by now, with what the old file holds at the
// rename: its owner may have changed its access or its attributes while it was written.
Outcome OutputFile::commit()
{
    if (auto failure = sync())
        return failure;
    const HANDLE handle = handleOf(m_descriptor);
    DWORD attributes = m_target.attributes;
    if (m_target.exists) {
        Security security;
        WIN32_FILE_ATTRIBUTE_DATA data{};
        DWORD error = readSecurity(m_target.fullPath, security);
        if (error == ERROR_SUCCESS && !(error = keepAccessList(handle, security)) &&
            !(error = keepOwner(handle, security)) && attributesOf(m_target.fullPath, data))
            attributes = data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
            return saveFailure(int(error));
    }
    if (const DWORD error = setAttributes(handle, attributes))
        return saveFailure(int(error));
    if (const DWORD error = renameOpen(handle, m_target.fullPath, m_target.exists))
        return saveFailure(int(error));
    // The file has its name and its bytes are on the disk: closing it can lose nothing.
    m_temporaryName.clear();
    discard();
    return {};
}

void OutputFile::discard()
{
    m_synced = false;
    m_file.close();
    if (m_descriptor >= 0) {
        if (!m_temporaryName.isEmpty())
            removeOpen(handleOf(m_descriptor));
        _close(m_descriptor);
    }
    m_descriptor = -1;
    m_temporaryName.clear();
}

} // namespace corvane
