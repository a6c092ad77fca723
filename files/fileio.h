#pragma once

#include "files/failure.h"
#include "files/fileidentity.h"

#include <QFileDevice>
#include <QString>

namespace corvane {

// The path as a user should read it in a message.
QString displayPath(const QString &path);

// The system's wording for an errno value ("No such file or directory").
QString systemReason(int errnoValue);

// A call on `path` failed with `errnoValue`: "Cannot <verb> "path": <the system's reason>".
[[nodiscard]] Failure systemFailure(const QString &verb, const QString &path, int errnoValue);

[[nodiscard]] Failure noFileName();
[[nodiscard]] Failure isADirectory(const QString &path);
[[nodiscard]] Failure notARegularFile(const QString &verb, const QString &path);
[[nodiscard]] Failure nameNotUtf8(const QString &path);
[[nodiscard]] Failure readFailure(const QFileDevice &file, const QString &reason);
[[nodiscard]] Failure writeFailure(const QFileDevice &file, const QString &reason);
// What an action that could not get the memory it needs says: "Cannot <verb> "path": Cannot allocate memory".
[[nodiscard]] Failure outOfMemory(const QString &verb, const QString &path);

// What the system does not permit, with why it does not: "Cannot <verb> "path": Operation not permitted (<why>)".
[[nodiscard]] Failure notPermitted(const QString &verb, const QString &path, const QString &why);
// A path that leads, through a link the kernel keeps for an open file, to a file that no name reaches any more.
[[nodiscard]] Failure deletedFile(const QString &verb, const QString &path);
// An output led to, by a link whose text only describes a file, to a file that no name reaches.
[[nodiscard]] Failure noNameReaches(const QString &path);

// A new output whose name another file took while the action ran: that file is kept.
[[nodiscard]] Failure outputAppeared(const QString &path);

enum class InputChange { Shrank, Grew };
// An input that holds other than the `length` it had when it was opened, found while it was read.
[[nodiscard]] Failure inputChanged(const QFileDevice &file, qint64 length, InputChange change);
// An input whose name, when its turn came, led to another file than the one checked when the action started.
[[nodiscard]] Failure inputReplaced(const QString &path);

// A short random hidden name for a temporary file beside an output (".cv-k3Xa9Q"): short, so that it fits beside
// any name the system allows.
QByteArray temporaryName();

// Whether the bytes are a name that text can hold exactly.
bool isValidUtf8(const QByteArray &bytes);

// A path reaches the file whose name is the UTF-8 of its text. Text that was decoded from a name that is not UTF-8
// holds U+FFFD in place of the bad bytes, and would reach another file, or none: such a path is refused when the
// folder holds a name that decodes to the same text.
[[nodiscard]] Outcome checkNameReachable(const QString &path);

// Size in bytes of an existing regular file, without opening it; on Windows, a shell shortcut's is its target's.
Expected<qint64> fileLength(const QString &path);

// The identity of the file a path leads to now, links followed by the system, and on Windows shell shortcuts, as
// inputs are read.
Expected<FileIdentity> identityOf(const QString &path);

} // namespace corvane
