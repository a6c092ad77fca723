#pragma once

#include "controls/questionbox.h"
#include "split/segmentset.h"

#include <QStringList>

namespace corvane {

// What the joiner asks and tells as files come into its list.

// Folders that were dropped or given and hold no MP3 file.
Question noMp3FilesNotice(const QStringList &folders);

// One segment was added and its folder holds the whole set: "Add All" (0) or "Only This One" (1).
Question addAllSegmentsQuestion(const SegmentSet &set);

// One segment was added and some of its set are not in its folder: which, and that it alone was added.
Question missingSegmentsNotice(const SegmentSet &set, const QString &added);

} // namespace corvane
