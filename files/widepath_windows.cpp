// Paths on Windows in the one spelling that every call on a file takes, and the names that Windows would change on
// the way. Qt's file classes spell a path one way for a check and another for the write.
#include "files/widepath_windows.h"
#include "files/fileio.h"
#include "files/reasons_windows.h"

#include <QDir>
#include <QStringList>

#include <string>

namespace corvane {

namespace {

// "aux.mp3" and "COM1 .txt" name devices: Windows reads the part before the first dot, spaces at its end dropped.
bool isDeviceName(QStringView name)
{
    QStringView stem = name.left(name.indexOf(QLatin1Char('.')));
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    static const QStringList kDevices{QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                                      QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    for (const QString &device : kDevices)
        if (stem.compare(device, Qt::CaseInsensitive) == 0)
            return true;
    if (stem.size() != 4 || !(stem.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ||
                              stem.startsWith(QLatin1String("LPT"), Qt::CaseInsensitive)))
        return false;
    const QChar number = stem.at(3);
    return (number >= QLatin1Char('0') && number <= QLatin1Char('9')) || number == QChar(0xB9) ||
           number == QChar(0xB2) || number == QChar(0xB3);
}

} // namespace

const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

Expected<QString> fullPathOf(const QString &path, const QString &verb)
{
    if (path.isEmpty())
        return noFileName();
    const QString native = QDir::toNativeSeparators(path);
    if (native.startsWith(QLatin1String("\\\\?\\")))
        return native;
    if (native.startsWith(QLatin1String("\\\\.\\")))
        return notARegularFile(verb, path); // the device namespace

    QStringList names = native.split(QLatin1Char('\\'));
    if (native.startsWith(QLatin1String("\\\\")))
        names = names.mid(4); // past the server and the share
    else if (native.size() > 1 && native.at(1) == QLatin1Char(':'))
        names.first().remove(0, 2); // the drive
    for (const QString &name : std::as_const(names)) {
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.'))) {
            return Failure{FailureCode::CannotOpen,
                           QStringLiteral("Cannot %1 %2: Windows drops the space or dot at the end of %3")
                               .arg(verb, displayPath(path), displayPath(name))};
        }
        if (isDeviceName(name))
            return deviceName(verb, path, name);
    }

    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(wide(native), DWORD(full.size()), full.data(), nullptr);
        if (length == 0)
            return windowsFailure(verb, path, GetLastError());
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    const QString resolved = QString::fromStdWString(full);
    // Windows' own rules for device names go further than the names above ("NUL:", "COM1:"): what it resolves into
    // the device namespace is a device, whatever the text.
    if (resolved.startsWith(QLatin1String("\\\\.\\")))
        return deviceName(verb, path, names.isEmpty() ? native : names.last());
    if (resolved.startsWith(QLatin1String("\\\\")))
        return QStringLiteral("\\\\?\\UNC\\") + resolved.mid(2);
    return QStringLiteral("\\\\?\\") + resolved;
}

QString shownFullPath(const QString &fullPath)
{
    if (fullPath.startsWith(QLatin1String("\\\\?\\UNC\\")))
        return QStringLiteral("\\\\") + fullPath.mid(8);
    return fullPath.startsWith(QLatin1String("\\\\?\\")) ? fullPath.mid(4) : fullPath;
}

QString parentOf(const QString &fullPath)
{
    const QString parent = fullPath.left(fullPath.lastIndexOf(QLatin1Char('\\')));
    return parent.endsWith(QLatin1Char(':')) ? parent + QLatin1Char('\\') : parent;
}

QString besideIt(const QString &fullPath, const QByteArray &name)
{
    return fullPath.left(fullPath.lastIndexOf(QLatin1Char('\\')) + 1) + QString::fromLatin1(name);
}

bool attributesOf(const QString &fullPath, WIN32_FILE_ATTRIBUTE_DATA &data)
{
    return GetFileAttributesExW(wide(fullPath), GetFileExInfoStandard, &data);
}

} // namespace corvane
