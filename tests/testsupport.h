#pragma once

#include "files/chunkcopy.h"
#include "files/progress.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

#ifdef Q_OS_WIN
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

// Records what an engine does to its bar, to compare against the steps a user would see.
class RecordingProgress final : public ProgressSink {
public:
    void setMaximum(int maximum) override { steps.append(QStringLiteral("max %1").arg(maximum)); }
    void setValue(int value) override { steps.append(QStringLiteral("value %1").arg(value)); }

    QStringList steps;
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
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = seed * 2654435761u + 12345u;
    for (qint64 i = 0; i < size; ++i) {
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

} // namespace corvane::test
