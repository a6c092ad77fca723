#include "files/fileio.h"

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

Failure isADirectory(const QString &path)
{
    return {FailureCode::IsADirectory,
            QStringLiteral("Cannot open %1: %2").arg(displayPath(path), systemReason(EISDIR))};
}

Failure notFound(const QString &path)
{
    return {FailureCode::FileNotFound,
            QStringLiteral("Cannot open %1: %2").arg(displayPath(path), systemReason(ENOENT))};
}

Failure cannotOpen(const QString &path, const QString &reason)
{
    return {FailureCode::CannotOpen, QStringLiteral("Cannot open %1: %2").arg(displayPath(path), reason)};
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
    if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    const QFileInfo info(file.fileName());
    if (info.isDir())
        return isADirectory(file.fileName());
    if (!info.exists())
        return notFound(file.fileName());
    return cannotOpen(file.fileName(), file.errorString());
}

Outcome openOutput(QSaveFile &file)
{
    // QSaveFile accepts an empty name and only fails on commit, after all the work.
    if (file.fileName().isEmpty())
        return noFileName();
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {};
    const QFileInfo info(file.fileName());
    if (info.isDir())
        return isADirectory(file.fileName());
    if (!QFileInfo(info.absolutePath()).isDir()) {
        return Failure{FailureCode::FileNotFound,
                       QStringLiteral("Cannot create %1: the folder %2 does not exist")
                           .arg(displayPath(file.fileName()), displayPath(info.absolutePath()))};
    }
    return cannotOpen(file.fileName(), file.errorString());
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
    if (info.isDir())
        return isADirectory(path);
    if (!info.exists())
        return notFound(path);
    return info.size();
}

bool isSameFile(const QString &first, const QString &second)
{
    if (first.isEmpty() || second.isEmpty())
        return false;
#ifdef Q_OS_UNIX
    struct stat a {};
    struct stat b {};
    if (::stat(QFile::encodeName(first).constData(), &a) != 0 || ::stat(QFile::encodeName(second).constData(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
#else
    // Without file identities at hand, resolve links and spelling; names compare without case here.
    const QString a = QFileInfo(first).canonicalFilePath();
    const QString b = QFileInfo(second).canonicalFilePath();
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
#endif
}

} // namespace corvane
