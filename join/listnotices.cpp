/*
 * Composes the texts and buttons of the joiner's message boxes as Question values; showing them
 * and acting on the answer is left to the caller. Both notices start from information(), which
 * gives them a single OK button.
 */
#include "join/listnotices.h"

#include <QFileInfo>

namespace corvane {

namespace {

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

Question information(const char *objectName, const QString &text)
{
    Question notice;
    notice.icon = QMessageBox::Information;
    notice.objectName = QLatin1String(objectName);
    notice.text = text;
    notice.buttons = {QStringLiteral("OK")};
    return notice;
}

} // namespace

Question noMp3FilesNotice(const QStringList &folders)
{
    QStringList names;
    // fileName() is empty for a root or a path ending in a separator, such as "/music/", so the
    // whole path is shown then.
    for (const QString &folder : folders)
        names.append(quoted(QFileInfo(folder).fileName().isEmpty() ? folder : QFileInfo(folder).fileName()));
    if (names.size() == 1)
        return information("NoMp3Files", QStringLiteral("The folder %1 holds no MP3 files.").arg(names.constFirst()));
    return information("NoMp3Files",
                       QStringLiteral("The folders %1 hold no MP3 files.").arg(names.join(QStringLiteral(", "))));
}

Question addAllSegmentsQuestion(const SegmentSet &set)
{
    Question question;
    question.objectName = QStringLiteral("SegmentSetQuestion");
    // The count goes in before the name, so a "%1" inside a base name is never taken for a
    // placeholder.
    question.text = QStringLiteral("Add all %1 segments of %2?").arg(set.paths.size()).arg(quoted(set.baseName));
    // One arg() call fills both names in a single pass, for the same reason. The set must hold at
    // least one path.
    question.details = QStringLiteral("They go to the list in order, from %1 to %2.")
                           .arg(quoted(QFileInfo(set.paths.constFirst()).fileName()),
                                quoted(QFileInfo(set.paths.constLast()).fileName()));
    question.buttons = {QStringLiteral("Add All"), QStringLiteral("Only This One")};
    // Both values are indexes into the buttons: Enter adds all, Escape only the chosen file. The
    // caller tests for 0.
    question.defaultButton = 0;
    question.escapeButton = 1;
    return question;
}

Question missingSegmentsNotice(const SegmentSet &set, const QString &added)
{
    constexpr int kNamed = 5;
    // segmentSetOf() puts each number in exactly one of the two lists, so their sizes add up to
    // the set's count.
    const int count = int(set.paths.size() + set.missing.size());
    QStringList named;
    // Numbers are padded as in the file names, 7 as "s007". With 7 missing, five are named and "
    // and 2 more" follows.
    for (int i = 0; i < set.missing.size() && i < kNamed; ++i)
        named.append(QStringLiteral("s%1").arg(set.missing[i], 3, 10, QLatin1Char('0')));
    QString which = named.join(QStringLiteral(", "));
    if (set.missing.size() > kNamed)
        which += QStringLiteral(" and %1 more").arg(set.missing.size() - kNamed);
    const QString text =
        set.missing.size() == 1
            ? QStringLiteral("1 of the %1 segments of %2 is missing: %3.").arg(count).arg(quoted(set.baseName), which)
            : QStringLiteral("%1 of the %2 segments of %3 are missing: %4.")
                  .arg(set.missing.size())
                  .arg(count)
                  .arg(quoted(set.baseName), which);
    Question notice = information("MissingSegments", text);
    notice.icon = QMessageBox::Warning;
    notice.details = QStringLiteral("Only %1 was added.").arg(quoted(QFileInfo(added).fileName()));
    return notice;
}

} // namespace corvane
