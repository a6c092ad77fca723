// The rules an input follows on every system: only a regular file opens, the checks are made on the open file itself,
// and its identity is the open file's, so that the file read is the file checked. The steps are each system's
// (inputfile_p.h).
#include "files/inputfile.h"
#include "files/fileio.h"
#include "files/inputfile_p.h"

namespace corvane {

Outcome InputFile::open(const QString &path, const QString &verb)
{
    if (path.isEmpty())
        return noFileName();
    if (auto failure = checkNameReachable(path))
        return failure;
    // Opening a device can act on it (a tape rewinds, a watchdog arms), so what is plainly not a regular file is
    // refused unopened; the check on the open file below is the one that counts.
    QString opened;
    if (auto failure = native::checkBeforeOpening(path, verb, opened))
        return failure;
    int descriptor = -1;
    if (const int error = native::openForReading(opened, descriptor))
        return native::failure(QStringLiteral("open"), path, error);

    native::OpenedStatus status;
    Outcome failure;
    if (const int error = native::statusOf(descriptor, status))
        failure = native::failure(QStringLiteral("open"), path, error);
    else if (status.kind == native::FileKind::Folder)
        failure = native::isAFolder(verb, path);
    else if (status.kind != native::FileKind::Regular)
        failure = notARegularFile(verb, path);
    else if (status.deleted) // an output's temporary file, say
        failure = deletedFile(QStringLiteral("open"), path);
    else if (const int identityError = native::completeIdentity(descriptor, status.identity))
        failure = native::failure(QStringLiteral("open"), path, identityError);
    else if (const int readsError = native::waitOnReads(descriptor))
        failure = native::failure(QStringLiteral("open"), path, readsError);
    if (failure) {
        native::closeInput(descriptor);
        return failure;
    }

    m_identity = status.identity;
    m_length = status.length;
    m_file.setShownName(path);
    if (!m_file.open(descriptor, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        native::closeInput(descriptor);
        return Failure{FailureCode::CannotOpen,
                       QStringLiteral("Cannot open %1: %2").arg(displayPath(path), m_file.errorString())};
    }
    return {};
}

} // namespace corvane
