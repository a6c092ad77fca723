/*
 * Builds the texts and buttons of the boxes shown before, during and after a join or split;
 * showing them and acting on the answer is left to the caller. The two-button boxes share one
 * helper, which fixes the order of the buttons. Sizes, dates and whether a file exists are read
 * from disk at the call, so its moment decides what the user is told.
 */
#include "app/notices.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace corvane {

namespace {

QString quotedName(const QString &path)
{
    return QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"');
}

QString sizeText(qint64 bytes, const QLocale &locale)
{
    // In the units file managers show, 1000 bytes to the kB.
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// A box with two buttons, the second of which, the one that changes nothing, is Enter's and Escape's answer.
Question safeChoice(QMessageBox::Icon icon, const QString &objectName, const QString &act, const QString &keep)
{
    Question question;
    question.icon = icon;
    question.objectName = objectName;
    // Callers act on answer 0, so swapping these two would make "Cancel" replace files.
    question.buttons = {act, keep};
    question.defaultButton = 1;
    question.escapeButton = 1;
    return question;
}

} // namespace

// `existing` must hold at least one path, since the first is read in every case. `outputs` counts
// what the action would write, not what exists.
Question replaceQuestion(const QStringList &existing, int outputs, const QLocale &locale)
{
    Question question = safeChoice(QMessageBox::Warning, QStringLiteral("ReplaceQuestion"), QStringLiteral("Replace"),
                                   QStringLiteral("Cancel"));
    const QString first = quotedName(existing.constFirst());
    if (outputs == 1) {
        const QFileInfo old(existing.constFirst());
        question.text = QStringLiteral("%1 already exists. Replace it?").arg(first);
        question.details =
            QStringLiteral("It holds %1 and was last changed %2.")
                .arg(sizeText(old.size(), locale), locale.toString(old.lastModified(), QLocale::ShortFormat));
    } else if (existing.size() == 1) {
        question.text = QStringLiteral("1 of the %1 segments exists already, %2. Replace it?").arg(outputs).arg(first);
    } else {
        // With 3 of 12 present: "3 of the 12 segments exist already". The name goes in last, so a
        // "%1" within it is not filled in.
        question.text = QStringLiteral("%1 of the %2 segments exist already, the first %3. Replace them?")
                            .arg(existing.size())
                            .arg(outputs)
                            .arg(first);
    }
    return question;
}

namespace {

Question notice(const QString &text)
{
    Question question = safeChoice(QMessageBox::Information, QStringLiteral("DoneMessage"),
                                   QStringLiteral("Open Folder"), QStringLiteral("OK"));
    question.text = text;
    return question;
}

} // namespace

Question joinedNotice(int files, const QString &outputPath, const QLocale &locale)
{
    const QString what = files == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(files);
    // One call with all three texts fills them in a single pass, so "%2" within a file name stays
    // as it is. The size is read here, so the join must have ended.
    return notice(QStringLiteral("Joined %1 into %2 (%3).")
                      .arg(what, quotedName(outputPath), sizeText(QFileInfo(outputPath).size(), locale)));
}

Question splitNotice(const QString &inputPath, int segments, const QString &firstSegmentPath)
{
    return notice(QStringLiteral("Split %1 into %2 segments in \"%3\".")
                      .arg(quotedName(inputPath))
                      .arg(segments)
                      .arg(folderOf(firstSegmentPath)));
}

namespace {

Question stopQuestion(const QString &text, const QString &details)
{
    Question question = safeChoice(QMessageBox::Question, QStringLiteral("StopQuestion"), QStringLiteral("Stop"),
                                   QStringLiteral("Continue"));
    question.text = text;
    question.details = details;
    return question;
}

} // namespace

// Built before the worker starts, so the text goes by whether the file existed then, not when the
// user presses Escape.
Question stopJoinQuestion(const QString &outputPath)
{
    // A new output has nothing to keep.
    const QString kept = QFileInfo::exists(outputPath)
                             ? QStringLiteral("Nothing is written; %1 keeps what it held.").arg(quotedName(outputPath))
                             : QStringLiteral("Nothing is written.");
    return stopQuestion(QStringLiteral("Stop the join?"), kept);
}

Question stopSplitQuestion()
{
    return stopQuestion(QStringLiteral("Stop the split?"),
                        QStringLiteral("The segments already written are kept; the one being written is not."));
}

Question stoppedNotice(const QString &kept)
{
    Question notice;
    notice.icon = QMessageBox::Information;
    notice.objectName = QStringLiteral("StoppedMessage");
    notice.text = kept;
    notice.buttons = {QStringLiteral("OK")};
    return notice;
}

// A relative path is resolved against the current directory; "/music/a.mp3" gives "/music".
QString folderOf(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

} // namespace corvane
