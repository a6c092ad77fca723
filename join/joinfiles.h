#pragma once

#include "files/chunkcopy.h"
#include "files/failure.h"
#include "files/progress.h"

#include <QStringList>

#include <array>

namespace corvane {

// One join takes at most this many files.
inline constexpr int kJoinTableSlots = 201;

using JoinTable = std::array<QString, kJoinTableSlots>;

// Writes the files of slots 0 to count - 1, one after another, into outputPath. The bar gets the maximum count,
// then 0, then i as input i starts. Nothing is opened when the output is one of the inputs, or cannot be written.
[[nodiscard]] Outcome JoinFiles(const JoinTable &table, int count, const QString &outputPath, ProgressSink &progress,
                                CopyMethod method = defaultCopyMethod());

// The Join Now action: the list's entries in order, and the output path as the user gave it. An empty list is
// refused, since it would only empty the output.
[[nodiscard]] Outcome JoinNow(const QStringList &entries, const QString &outputPath, ProgressSink &progress,
                              CopyMethod method = defaultCopyMethod());

} // namespace corvane
