// The writer's rules, the same on every system: a new output never replaces a file, an existing one is replaced
// whole, and the replacement takes what the old file holds at the moment it takes its place. The steps are each
// system's (outputfile_p.h).
#include "files/outputfile.h"
#include "files/fileio.h"
#include "files/outputfile_p.h"

namespace corvane {

Failure cannotSave(const QString &path, int error)
{
    return {FailureCode::SaveFailed,
            QStringLiteral("Cannot save %1: %2").arg(displayPath(path), native::reason(error))};
}

OutputFile::OutputFile() = default;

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
    // A file that replaces another starts no more open than the old one, and takes on the rest of it below.
    if (auto failure =
            native::createTemporary(m_target, m_oldFile.get(), m_descriptor, m_temporaryName, m_listedName)) {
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
        return fail(*failure);
    return {};
}

// One that is gone already makes the output a new one.
Outcome OutputFile::openOldFile()
{
    const int error = native::openOldFile(m_target, m_oldFile);
    if (error == 0)
        return {};
    if (error != native::kGone)
        return native::failure(QStringLiteral("replace"), m_target.path, error);
    m_target.exists = false;
    return {};
}

// Once as the replacement is created, and again just before the rename, where the old file's owner may have changed
// it meanwhile.
Outcome OutputFile::takeOverMetadata()
{
    if (!m_oldFile)
        return {};
    return native::takeOverMetadata(m_target, *m_oldFile, m_descriptor);
}

void OutputFile::startWriteback()
{
    if (m_descriptor >= 0)
        native::startWriteback(m_descriptor);
}

Failure OutputFile::saveFailure(int error)
{
    return fail(cannotSave(m_target.path, error));
}

Outcome OutputFile::sync()
{
    if (m_descriptor < 0)
        return saveFailure(native::kNotOpen);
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
    if (auto failure = takeOverMetadata())
        return fail(*failure);

    const native::Publish how = m_target.exists ? native::Publish::Replace : native::Publish::New;
    if (const int error = native::publish(m_descriptor, m_target, m_oldFile.get(), m_temporaryName, m_listedName, how))
        return how == native::Publish::New && native::isNameTaken(error) ? nameTaken() : saveFailure(error);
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

#ifndef Q_OS_WIN
bool OutputFile::isWriting(const FileIdentity &file) const
{
    return m_descriptor >= 0 && native::isFile(m_descriptor, file);
}
#endif

Failure OutputFile::fail(Failure failure)
{
    discard(&failure);
    return failure;
}

void OutputFile::discard(Failure *reported)
{
    m_synced = false;
    m_file.close();
    m_oldFile.reset();
    native::removeTemporary(m_descriptor, m_target, m_temporaryName, reported);
    if (m_descriptor >= 0)
        native::closeFile(m_descriptor);
    m_descriptor = -1;
    m_temporaryName.clear();
    native::unlist(m_listedName);
}

} // namespace corvane
