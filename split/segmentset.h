#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

// The segments of one split, found from one of them: every name of the set in the folder of the one given.
struct SegmentSet {
    QString baseName;  // as the names give it: "live set"
    QString folder;    // with the system's separators
    QStringList paths; // segment 1 to the count, in order: the one given as it was, the others as the folder lists them
    QList<int> missing; // the numbers of the segments the folder lacks, in order

    // "<folder>/<base>.mp3", where a join of the set would go.
    QString joinedPath() const;
};

// The set that `path` is a segment of, when its name has the form Split Now writes; std::nullopt otherwise. A
// segment counts as there when the system finds a file by its name, so names match as the folder's volume matches
// them: without regard to case where the volume ignores it.
std::optional<SegmentSet> segmentSetOf(const QString &path);

} // namespace corvane
