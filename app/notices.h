#pragma once

#include "controls/questionbox.h"

#include <QLocale>
#include <QString>
#include <QStringList>

namespace corvane {

// Whether to replace what an action would write over: one joined file, or some of a split's segments.
Question replaceQuestion(const QStringList &existing, int outputs, const QLocale &locale);

// What a join or a split that succeeded wrote, and where.
Question joinedNotice(int files, const QString &outputPath, const QLocale &locale);
Question splitNotice(const QString &inputPath, int segments, const QString &firstSegmentPath);

// Whether to stop the running join (into `outputPath`) or split; the first button stops.
Question stopJoinQuestion(const QString &outputPath);
Question stopSplitQuestion();
// What a stopped action kept, as the engine tells it.
Question stoppedNotice(const QString &kept);

// The folder that a notice's "Open Folder" shows.
QString folderOf(const QString &path);

} // namespace corvane
