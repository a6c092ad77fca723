#include "controls/nameorder.h"

#include <QCollator>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace corvane {

void sortByName(QStringList &paths)
{
    QCollator collator{QLocale()};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that the locale weighs alike still get one order, run after run.
    std::stable_sort(paths.begin(), paths.end(), [&collator](const QString &a, const QString &b) {
        if (const int byName = collator.compare(QFileInfo(a).fileName(), QFileInfo(b).fileName()))
            return byName < 0;
        return a < b;
    });
}

} // namespace corvane
