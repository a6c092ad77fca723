/*
 * Works out a split's whole set from one segment's name: the name gives base and count, and each
 * number from 1 to the count then lands in either paths or missing.
 */
#include "split/segmentset.h"

#include "split/splitfile.h"

#include <QDir>
#include <QFileInfo>

namespace corvane {

QString SegmentSet::joinedPath() const
{
    return QDir::toNativeSeparators(QDir(folder).filePath(baseName + QStringLiteral(".mp3")));
}

std::optional<SegmentSet> segmentSetOf(const QString &path)
{
    const QFileInfo chosen(path);
    const std::optional<SegmentNameParts> parts = ParseSegmentName(chosen.fileName());
    if (!parts)
        return std::nullopt;
    const QDir folder = chosen.dir();
    SegmentSet set{parts->baseName, QDir::toNativeSeparators(folder.path()), {}, {}};
    // Used only to look up spellings. Hidden and system files are included because isFile() below
    // finds those too.
    const QStringList listed = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (int number = 1; number <= parts->count; ++number) {
        // The given file is taken without a check on disk, so it is never reported missing.
        if (number == parts->number) {
            set.paths.append(path);
            continue;
        }
        QString name = SegmentName(parts->baseName, number, parts->count);
        // A folder bearing the segment's name counts as missing.
        if (!QFileInfo(folder.filePath(name)).isFile()) {
            set.missing.append(number);
            continue;
        }
        // Found by the system under another spelling: the list shows the name the folder lists.
        if (!listed.contains(name)) {
            for (const QString &other : listed) {
                if (other.compare(name, Qt::CaseInsensitive) == 0) {
                    name = other;
                    break;
                }
            }
        }
        set.paths.append(QDir::toNativeSeparators(folder.filePath(name)));
    }
    return set;
}

} // namespace corvane
