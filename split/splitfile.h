#pragma once

#include "files/chunkcopy.h"
#include "files/failure.h"
#include "files/progress.h"

#include <QString>

#include <optional>

namespace corvane {

// How the base name for segments is lower-cased. Where file names tell case apart, lower-casing the folders too
// would send the segments to a folder that may not exist.
enum class NameCase {
    WholeText,    // every letter, folders included
    FileNameOnly, // only what follows the last folder separator
};

NameCase nativeNameCase();

// The text of the output box made into a base name: lower-cased, and one final ".mp3" removed.
QString SplitBaseName(const QString &outputText, NameCase rule = nativeNameCase());

// "<base> - s001of012.mp3"
QString SegmentName(const QString &baseName, int number, int count);

// What a file name that SegmentName() could have written says: its base, its number and the count of its set.
struct SegmentNameParts {
    QString baseName;
    int number = 0;
    int count = 0;
};
// std::nullopt for any other name, a count outside 2 to 100 or a number outside 1 to the count included.
std::optional<SegmentNameParts> ParseSegmentName(const QString &fileName);

// length / count, to the nearest whole number with halves to even.
qint64 NominalSegmentSize(qint64 length, int count);

// A segment takes whole chunks for as long as it holds at most the nominal size, so it ends up 1 to kChunkSize bytes
// over it (or short, where the input runs out).
qint64 SegmentCapacity(qint64 nominalSize);

// Cuts the input into `count` segment files named after baseName; together they hold the input exactly. The bar
// gets the maximum count, then 0, then i as segment i starts. Nothing is created when a segment would be the input or
// another segment, or cannot be written.
[[nodiscard]] Outcome SplitFile(const QString &inputPath, int count, const QString &baseName, ProgressSink &progress,
                                CopyMethod method = defaultCopyMethod());

// The Split Now action: the output box's text, the input path and the dial's value as the user gave them.
[[nodiscard]] Outcome SplitNow(const QString &outputText, const QString &inputPath, int count, ProgressSink &progress,
                               CopyMethod method = defaultCopyMethod());

} // namespace corvane
