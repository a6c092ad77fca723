#include "split/segmentstatus.h"

namespace corvane {

namespace {

// ASCII digits in threes from the right, whatever grouping and digits the locale itself would use: the count beside
// the size is ASCII too, and a reader must never take a separator for a decimal point.
QString groupedInThrees(qint64 value, const QLocale &locale)
{
    QString separator = locale.language() == QLocale::C ? QString() : locale.groupSeparator();
    if (separator.isEmpty())
        separator = QStringLiteral(",");
    const QString digits = QString::number(value);
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3 * separator.size());
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += separator;
        grouped += digits.at(i);
    }
    return grouped;
}

} // namespace

QString SegmentStatusText(qint64 length, int count, const QLocale &locale)
{
    const qint64 rounded = (2 * length + count) / (2 * qint64(count));
    const QString size = rounded == 0 ? QString() : groupedInThrees(rounded, locale);
    return QString::number(count) + QStringLiteral(" Segments of ") + size + QStringLiteral(" Bytes");
}

} // namespace corvane
