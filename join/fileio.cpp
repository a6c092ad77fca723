/*
 * Opens inputs and outputs through Qt, commits finished outputs, and turns what goes wrong into a
 * Failure holding a code and a message that quotes the path. An empty Outcome means success, and
 * the caller keeps ownership of the QFile or QSaveFile it passes in. An output has to go through
 * openOutput(), then the writes, then commitOutput(), because QSaveFile gives the file its final
 * name only on commit. The path helpers at the end work on names alone and open nothing.
 */
#include "join/fileio.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <system_error>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace corvane {

namespace {

Failure noFileName()
{
    return {FailureCode::CannotOpen, QStringLiteral("Cannot open a file with an empty name: no file name specified")};
}

// Looks at the path again after the failure to choose the code, so a folder or a missing file is
// told apart whatever Qt's own text says. That text, `qtReason`, is used only when neither case
// fits.
Failure openFailure(const QString &path, const QString &qtReason)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        return {FailureCode::IsADirectory,
                QStringLiteral("Cannot open %1: %2").arg(displayPath(path), systemReason(EISDIR))};
    }
    if (!path.isEmpty() && !info.exists()) {
        // Also covers a missing folder on the way to an output.
        return {FailureCode::FileNotFound,
                QStringLiteral("Cannot open %1: %2").arg(displayPath(path), systemReason(ENOENT))};
    }
    return {FailureCode::CannotOpen, QStringLiteral("Cannot open %1: %2").arg(displayPath(path), qtReason)};
}

} // namespace

QString displayPath(const QString &path)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

QString systemReason(int errnoValue)
{
    return QString::fromStdString(std::generic_category().message(errnoValue));
}

Outcome openInput(QFile &file)
{
    if (file.fileName().isEmpty())
        return noFileName();
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return openFailure(file.fileName(), file.errorString());
    return {};
}

Outcome openOutput(QSaveFile &file)
{
    // QSaveFile accepts an empty name and only fails on commit, after all the work.
    if (file.fileName().isEmpty())
        return noFileName();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const QString parent = QFileInfo(file.fileName()).absolutePath();
        // A path that is itself a folder is left to openFailure(), which reports IsADirectory. For
        // "out/a.bin" with no folder "out", the message names "out" rather than the file.
        if (!QFileInfo(file.fileName()).isDir() && !QFileInfo(parent).isDir()) {
            return Failure{FailureCode::FileNotFound, QStringLiteral("Cannot create %1: the folder %2 does not exist")
                                                          .arg(displayPath(file.fileName()), displayPath(parent))};
        }
        return openFailure(file.fileName(), file.errorString());
    }
    return {};
}

Outcome commitOutput(QSaveFile &file)
{
    if (!file.commit()) {
        return Failure{FailureCode::SaveFailed,
                       QStringLiteral("Cannot save %1: %2").arg(displayPath(file.fileName()), file.errorString())};
    }
    return {};
}

Failure readFailure(const QFileDevice &file, const QString &reason)
{
    return {FailureCode::ReadFailed, QStringLiteral("Cannot read %1: %2").arg(displayPath(file.fileName()), reason)};
}

Failure writeFailure(const QFileDevice &file, const QString &reason)
{
    return {FailureCode::WriteFailed, QStringLiteral("Cannot write %1: %2").arg(displayPath(file.fileName()), reason)};
}

Expected<qint64> fileLength(const QString &path)
{
    if (path.isEmpty())
        return noFileName();
    const QFileInfo info(path);
    // Both cases are ones openFailure() words by itself, so the reason passed can be empty.
    if (!info.exists() || info.isDir())
        return openFailure(path, {});
    return info.size();
}

bool isSameFile(const QString &first, const QString &second)
{
    if (first.isEmpty() || second.isEmpty())
        return false;
#ifdef Q_OS_UNIX
    struct stat a {};
    struct stat b {};
    // stat() follows links, so a symbolic link matches its target. A path that cannot be looked
    // up, such as an output not created yet, counts as different.
    if (::stat(QFile::encodeName(first).constData(), &a) != 0 || ::stat(QFile::encodeName(second).constData(), &b) != 0)
        return false;
    // Inode numbers are unique only within one device, so both must match.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
#else
    // Without file identities at hand, resolve links and spelling; names compare without case here.
    const QString a = QFileInfo(first).canonicalFilePath();
    const QString b = QFileInfo(second).canonicalFilePath();
    // A missing file has an empty canonical path; without the first test two missing files would
    // compare equal.
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
#endif
}

} // namespace corvane
