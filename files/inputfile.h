#pragma once

#include "files/failure.h"
#include "files/fileidentity.h"

#include "files/openedfile.h"

namespace corvane {

// An input, open for reading only, so read-only inputs work and no input is ever created or changed. Only regular
// files open: the check never waits (a FIFO without a writer does not block it) and is made on the open file itself.
// On Windows a shell shortcut opens the file it points to, as Explorer would.
class InputFile {
public:
    // `verb` ("join", "split") says what was refused in the message for a file that is not a regular one.
    [[nodiscard]] Outcome open(const QString &path, const QString &verb);

    QFile &file() { return m_file; }
    const FileIdentity &identity() const { return m_identity; }
    // The length the system reported when the file was opened.
    qint64 length() const { return m_length; }

private:
    OpenedFile m_file;
    FileIdentity m_identity;
    qint64 m_length = 0;
};

} // namespace corvane
