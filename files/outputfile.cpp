// The writer's rules, the same on every system: a new output never replaces a file, an existing one is replaced
// whole, and the replacement takes what the old file holds at the moment it takes its place. The steps are each
// system's (outputfile_p.h).
#include "files/outputfile.h"
#include "files/fileio.h"
#include "files/outputfile_p.h"

#include <cerrno>

namespace corvane {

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
    if (target.exists) {
        if (auto failure = openOldFile())
            return failure;
    }
    // A file that replaces another starts open to its writer alone, and takes on the old one's access below.
    if (auto failure = native::createTemporary(m_target, m_descriptor, m_temporaryName, m_listedName)) {
        discard();
        return failure;
    }

    Outcome failure = takeOverMetadata();
    m_file.setShownName(target.path);
    if (!failure &&
        !m_file.open(m_descriptor, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        failure = Failure{FailureCode::CannotOpen,
                          QStringLiteral("Cannot create %1: %2").arg(displayPath(target.path), m_file.errorString())};
    }
    if (failure)
        discard();
    return failure;
}

// One that is gone already makes the output a new one.
Outcome OutputFile::openOldFile()
{
    const int error = native::openOldFile(m_target, m_oldFile, m_oldFileByPath);
    if (error == 0)
        return {};
    if (error != ENOENT)
        return systemFailure(QStringLiteral("replace"), m_target.path, error);
    m_target.exists = false;
    return {};
}

// Once as the replacement is created, and again just before the rename, where the old file's owner may have changed
// it meanwhile.
Outcome OutputFile::takeOverMetadata()
{
    if (m_oldFile < 0)
        return {};
    return native::takeOverMetadata(m_target, m_oldFile, m_oldFileByPath, m_descriptor, m_applied);
}

void OutputFile::startWriteback()
{
    if (m_descriptor >= 0)
        native::startWriteback(m_descriptor);
}

Failure OutputFile::saveFailure(int error)
{
    const Failure failure{FailureCode::SaveFailed,
                          QStringLiteral("Cannot save %1: %2").arg(displayPath(m_target.path), systemReason(error))};
    discard();
    return failure;
}

Outcome OutputFile::sync()
{
    if (m_descriptor < 0)
        return saveFailure(EBADF);
    if (!m_synced) {
        if (const int error = native::flush(m_descriptor))
            return saveFailure(error);
    }
    m_synced = true;
    return {};
}

Outcome OutputFile::commit()
{
    if (auto failure = sync())
        return failure;
    m_file.close();
    if (auto failure = takeOverMetadata()) {
        discard();
        return failure;
    }

    if (m_temporaryName.isEmpty()) {
        if (!m_target.exists) {
            // A name given to a file that has none never takes another file's.
            if (const int error = native::nameNew(m_descriptor, m_target))
                return error == EEXIST ? nameTaken() : saveFailure(error);
            const int closed = native::closeFile(m_descriptor);
            m_descriptor = -1;
            if (closed == 0)
                return {};
            native::removeName(m_target, m_target.name); // it was not there before
            return saveFailure(closed);
        }
        // Such a name cannot replace one: the file takes a temporary one first, then the rename replaces.
        if (const int error = native::nameTemporarily(m_descriptor, m_target, m_temporaryName, m_listedName))
            return saveFailure(error);
    }

    const int closed = native::closeFile(m_descriptor);
    m_descriptor = -1;
    if (closed != 0)
        return saveFailure(closed);
    const native::Publish how = m_target.exists ? native::Publish::Replace : native::Publish::New;
    if (const int error = native::publish(m_target, m_temporaryName, how))
        return how == native::Publish::New && error == EEXIST ? nameTaken() : saveFailure(error);
    m_temporaryName.clear();
    native::unlist(m_listedName);
    return {};
}

Failure OutputFile::nameTaken()
{
    const Failure failure = outputAppeared(m_target.path);
    discard();
    return failure;
}

bool OutputFile::isWriting(const FileIdentity &file) const
{
    return m_descriptor >= 0 && native::isFile(m_descriptor, file);
}

void OutputFile::discard()
{
    m_synced = false;
    m_file.close();
    native::closeOldFile(m_oldFile);
    m_applied.reset();
    if (m_descriptor >= 0)
        native::closeFile(m_descriptor);
    m_descriptor = -1;
    native::removeName(m_target, m_temporaryName);
    m_temporaryName.clear();
    native::unlist(m_listedName);
}

} // namespace corvane
