#pragma once

#include <QLocale>
#include <QString>

namespace corvane {

// "3 Segments of 1,666,667 Bytes": the count, and length / count rounded half away from zero, in ASCII digits grouped
// in threes with the locale's separator ("," where it has none); a size that rounds to 0 shows as nothing. For
// display only: the split rounds its own way and cuts at chunk boundaries.
QString SegmentStatusText(qint64 length, int count, const QLocale &locale = QLocale());

} // namespace corvane
