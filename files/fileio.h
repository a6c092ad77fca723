#pragma once

#include "files/failure.h"

#include <QFile>
#include <QSaveFile>

namespace corvane {

// The path as a user should read it in a message.
QString displayPath(const QString &path);

// The system's wording for an errno value ("No such file or directory").
QString systemReason(int errnoValue);

// Opens an input for reading only, so read-only inputs work and no input is ever created or changed.
[[nodiscard]] Outcome openInput(QFile &file);

// Output goes to a temporary file beside the target and only replaces it on commitOutput(), so a failed
// write never leaves a truncated file where the user expects a whole one.
[[nodiscard]] Outcome openOutput(QSaveFile &file);
[[nodiscard]] Outcome commitOutput(QSaveFile &file);

[[nodiscard]] Failure readFailure(const QFileDevice &file, const QString &reason);
[[nodiscard]] Failure writeFailure(const QFileDevice &file, const QString &reason);

// Size in bytes of an existing regular file, without opening it.
Expected<qint64> fileLength(const QString &path);

// Whether both paths name one existing file, however they are spelled (relative, "./", symbolic or hard links).
bool isSameFile(const QString &first, const QString &second);

} // namespace corvane
