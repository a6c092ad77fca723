/*
 * Builds the failures that file actions report, and helps with checking and making file names. A
 * builder pairs a fixed code with a sentence that shows the path through displayPath(); where the
 * cause is an errno value, systemReason() supplies the wording. Nothing is thrown or logged here:
 * the caller passes the Failure on, so errno has to be read before other calls can change it.
 */
#include "files/fileio.h"

#include <QDir>
#include <QRandomGenerator>

#include <cerrno>
#include <system_error>

namespace corvane {

QString displayPath(const QString &path)
{
    // Separators change only in the shown text: "C:/a/b" reads "C:\a\b" on Windows, and elsewhere
    // the path stays as it is.
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

QString systemReason(int errnoValue)
{
    return QString::fromStdString(std::generic_category().message(errnoValue));
}

Failure systemFailure(const QString &verb, const QString &path, int errnoValue)
{
    // Only these two errors have codes of their own. EACCES, for one, gives CannotOpen whatever
    // the verb says, so a caller that needs another code builds its Failure itself.
    const FailureCode code = errnoValue == ENOENT   ? FailureCode::FileNotFound
                             : errnoValue == EISDIR ? FailureCode::IsADirectory
                                                    : FailureCode::CannotOpen;
    // One arg() call with all three texts fills the places in a single pass, so a path that itself
    // holds "%3" is shown unchanged. Chained calls would replace it.
    return {code, QStringLiteral("Cannot %1 %2: %3").arg(verb, displayPath(path), systemReason(errnoValue))};
}

Failure noFileName()
{
    return {FailureCode::CannotOpen, QStringLiteral("Cannot open a file with an empty name: no file name specified")};
}

Failure isADirectory(const QString &path)
{
    // EISDIR makes systemFailure() choose IsADirectory as the code.
    return systemFailure(QStringLiteral("open"), path, EISDIR);
}

Failure notARegularFile(const QString &verb, const QString &path)
{
    return {FailureCode::NotARegularFile,
            QStringLiteral("Cannot %1 %2: not a regular file").arg(verb, displayPath(path))};
}

Failure nameNotUtf8(const QString &path)
{
    QString shown = displayPath(path);
    // Works on the quoted copy, so the caller's path keeps its U+FFFD. A name with one bad byte
    // after "caf" is shown as "caf?".
    shown.replace(QChar::ReplacementCharacter, QLatin1Char('?'));
    return {FailureCode::NameNotUtf8,
            QStringLiteral("%1: its name is not valid UTF-8; rename the file to use it").arg(shown)};
}

Failure readFailure(const QFileDevice &file, const QString &reason)
{
    return {FailureCode::ReadFailed, QStringLiteral("Cannot read %1: %2").arg(displayPath(file.fileName()), reason)};
}

Failure writeFailure(const QFileDevice &file, const QString &reason)
{
    return {FailureCode::WriteFailed, QStringLiteral("Cannot write %1: %2").arg(displayPath(file.fileName()), reason)};
}

Failure outOfMemory(const QString &verb, const QString &path)
{
    // Built here because systemFailure() would give ENOMEM the code CannotOpen.
    return {FailureCode::OutOfMemory,
            QStringLiteral("Cannot %1 %2: %3").arg(verb, displayPath(path), systemReason(ENOMEM))};
}

Failure notPermitted(const QString &verb, const QString &path, const QString &why)
{
    // The reason in brackets tells what the bare EPERM text cannot, as in: Cannot create "/d/x":
    // Operation not permitted (its folder is append-only).
    return {FailureCode::CannotOpen,
            QStringLiteral("Cannot %1 %2: %3 (%4)").arg(verb, displayPath(path), systemReason(EPERM), why)};
}

Failure deletedFile(const QString &verb, const QString &path)
{
    return {FailureCode::FileNotFound,
            QStringLiteral("Cannot %1 %2: the file it leads to was deleted").arg(verb, displayPath(path))};
}

Failure noNameReaches(const QString &path)
{
    return {
        FailureCode::CannotOpen,
        QStringLiteral("Cannot replace %1: the file it leads to has no name that reaches it").arg(displayPath(path))};
}

Failure outputAppeared(const QString &path)
{
    return {FailureCode::SaveFailed,
            QStringLiteral("Cannot save %1: a file of that name appeared while the action ran, and was left as it was")
                .arg(displayPath(path))};
}

Failure inputChanged(const QFileDevice &file, qint64 length, InputChange change)
{
    const QString how = change == InputChange::Shrank
                            ? QStringLiteral("it ended before the %1 bytes it held when it was opened")
                            : QStringLiteral("it holds more than the %1 bytes it held when it was opened");
    // The length goes into `how` first, so 4096 gives "it ended before the 4096 bytes". The outer
    // arg() then places path and text together, and a "%2" in the path is left alone.
    return {FailureCode::InputChanged, QStringLiteral("Cannot read %1: the input changed while it was read; %2")
                                           .arg(displayPath(file.fileName()), how.arg(length))};
}

Failure inputReplaced(const QString &path)
{
    // Shares its code with inputChanged(), so both show the user number 13; only the text tells
    // them apart.
    return {FailureCode::InputChanged,
            QStringLiteral("Cannot read %1: the input was replaced while the action ran").arg(displayPath(path))};
}

bool isValidUtf8(const QByteArray &bytes)
{
    // Decoding puts U+FFFD for every bad sequence, so only valid bytes come back unchanged.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

QByteArray temporaryName()
{
#ifdef Q_OS_WIN
    // Lower case only: names that differ only in case are one name there.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
#else
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
#endif
    // The name is random but not checked against the folder. A caller has to create it in a way
    // that fails if the name exists, and try again with a new one.
    QByteArray name(".cv-XXXXXX");
    // Index 4 is the first X after ".cv-", so six letters are drawn. The array's size counts its
    // closing NUL, hence the - 1; bounded() excludes its limit, so with 62 letters the index runs
    // from 0 to 61.
    for (qsizetype i = 4; i < name.size(); ++i)
        name[i] = kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))];
    return name;
}

} // namespace corvane
