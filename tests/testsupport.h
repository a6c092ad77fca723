#pragma once

#include "files/chunkcopy.h"
#include "files/progress.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

#include <functional>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#ifdef Q_OS_WIN
#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

Q_DECLARE_METATYPE(corvane::CopyMethod)

namespace corvane::test {

// Global rows for initTestCase_data(): every test of the file runs once for each way of copying that is built.
inline void addCopyMethodRows()
{
    QTest::addColumn<CopyMethod>("method");
    QTest::newRow("portable") << CopyMethod::Portable;
#ifdef Q_OS_LINUX
    QTest::newRow("kernel") << CopyMethod::Kernel;
#endif
}

enum class Missing { File, Folder };

// The system's own words for a file that is not there, or for a path through a folder that is not there.
inline QString missingReason([[maybe_unused]] Missing what = Missing::File)
{
#ifdef Q_OS_WIN
    return qt_error_string(what == Missing::File ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
#else
    return QStringLiteral("No such file or directory");
#endif
}

// The words for a folder where a file is wanted.
inline QString folderReason()
{
#ifdef Q_OS_WIN
    return QStringLiteral(": it is a folder");
#else
    return QStringLiteral("Is a directory");
#endif
}

// Records what an engine does to its bar, to compare against the steps a user would see.
class RecordingProgress final : public ProgressSink {
public:
    void setMaximum(int maximum) override { steps.append(QStringLiteral("max %1").arg(maximum)); }
    void setValue(int value) override { steps.append(QStringLiteral("value %1").arg(value)); }

    QStringList steps;
};

// Does something to the files as step `step` of an action starts, the way another program might meanwhile.
class ActingProgress final : public ProgressSink {
public:
    ActingProgress(int step, std::function<void()> action)
        : m_step(step)
        , m_action(std::move(action))
    {}
    void setMaximum(int) override {}
    void setValue(int value) override
    {
        if (value == m_step && m_action)
            std::exchange(m_action, nullptr)();
    }

private:
    int m_step;
    std::function<void()> m_action;
};

// Answers an engine that would replace files, and keeps what it was asked.
class AnsweringProgress final : public ProgressSink {
public:
    explicit AnsweringProgress(bool answer)
        : m_answer(answer)
    {}
    void setMaximum(int) override {}
    void setValue(int) override {}
    bool mayReplace(const QStringList &existing, int outputs) override
    {
        asked.append(existing);
        askedOutputs = outputs;
        ++questions;
        return m_answer;
    }

    QStringList asked;
    int askedOutputs = 0;
    int questions = 0;

private:
    bool m_answer;
};

// The steps of an action that ran to its end, or failed at step `reached`.
inline QStringList progressSteps(int count, int reached = -1)
{
    QStringList steps{QStringLiteral("max %1").arg(count), QStringLiteral("value 0")};
    for (int i = 1; i <= (reached < 0 ? count : reached); ++i)
        steps.append(QStringLiteral("value %1").arg(i));
    return steps;
}

// Bytes that never repeat with a period of a chunk, so a misplaced chunk shows.
inline QByteArray patternBytes(qint64 size, quint32 seed = 1)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized); // test sizes fit in memory, so in qsizetype too
    quint32 state = seed * 2654435761u + 12345u;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file.errorString()));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// Everything in a folder, hidden files included: shows temporary files an engine left behind.
inline QStringList folderContents(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

#ifdef Q_OS_WIN
// The full path with the prefix that makes Windows take every name exactly as written.
inline QString verbatim(const QString &path)
{
    return QStringLiteral("\\\\?\\") + QDir::toNativeSeparators(path);
}

inline void writeExactly(const QString &path, const QByteArray &bytes)
{
    const HANDLE file = CreateFileW(verbatim(path).toStdWString().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(file != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    QVERIFY(WriteFile(file, bytes.constData(), DWORD(bytes.size()), &written, nullptr));
    CloseHandle(file);
}

// Every name in the folder, as Windows lists it, with the bytes of the file under it (a shortcut's own bytes).
inline QMap<QString, QByteArray> exactContents(const QString &folder)
{
    QMap<QString, QByteArray> contents;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((verbatim(folder) + QStringLiteral("\\*")).toStdWString().c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return contents;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        QByteArray &bytes = contents[name];
        const HANDLE file = CreateFileW((verbatim(folder) + u'\\' + name).toStdWString().c_str(), GENERIC_READ,
                                        FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        char block[4096];
        DWORD got = 0;
        while (file != INVALID_HANDLE_VALUE && ReadFile(file, block, sizeof block, &got, nullptr) && got > 0)
            bytes.append(block, got);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return contents;
}

// A drive letter that names no drive, as after a stick was pulled out.
inline QChar missingDrive()
{
    char drive = 'Q';
    while (drive < 'Z' && (GetLogicalDrives() & (1u << (drive - 'A'))))
        ++drive;
    return QLatin1Char(drive);
}

// The helper that does for the Windows tests what needs a process of its own (windows-helper.cpp).
inline QString helper()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/corvane-test-helper.exe");
}

// A shell shortcut at `link` to `target`, made as Explorer makes them.
inline void makeShortcut(const QString &link, const QString &target)
{
    QCOMPARE(QProcess::execute(helper(), {QStringLiteral("shortcut"), QDir::toNativeSeparators(link),
                                          QDir::toNativeSeparators(target)}),
             0);
}
#endif

#ifdef Q_OS_UNIX
// Root may search and write anything: while one of these lives, root acts as nobody, and permissions count.
class AsNobody {
public:
    explicit AsNobody(bool active = true)
    {
        const passwd *nobody = active && ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
        m_active = nobody && ::setegid(nobody->pw_gid) == 0 && ::seteuid(nobody->pw_uid) == 0;
    }
    ~AsNobody()
    {
        if (m_active && (::seteuid(0) != 0 || ::setegid(0) != 0))
            qFatal("Cannot act as root again");
    }
    AsNobody(const AsNobody &) = delete;
    AsNobody &operator=(const AsNobody &) = delete;

private:
    bool m_active = false;
};
#else
struct AsNobody {
    explicit AsNobody(bool = true) {}
};
#endif

#ifdef Q_OS_LINUX
// Sets or clears inode flags of a file or folder (chattr +a, +i, +F): false where the file system has none.
inline bool setInodeFlags(const QString &path, int flags, bool on)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int current = 0;
    const bool done =
        descriptor >= 0 && ::ioctl(descriptor, FS_IOC_GETFLAGS, &current) == 0 &&
        (current = on ? current | flags : current & ~flags, ::ioctl(descriptor, FS_IOC_SETFLAGS, &current) == 0);
    if (descriptor >= 0)
        ::close(descriptor);
    return done;
}
#endif

} // namespace corvane::test
