#include "split/segmentstatus.h"

namespace corvane {

QString SegmentStatusText(qint64 length, int count, const QLocale &locale)
{
    const qint64 rounded = (2 * length + count) / (2 * qint64(count));
    QLocale grouping = locale;
    // The C locale leaves out group separators unless asked.
    grouping.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    const QString size = rounded == 0 ? QString() : grouping.toString(rounded);
    return QString::number(count) + QStringLiteral(" Segments of ") + size + QStringLiteral(" Bytes");
}

} // namespace corvane
