#include "join/joinfiles.h"

#include "files/fileio.h"

#include <QFile>
#include <QSaveFile>

namespace corvane {

namespace {

Failure tooManyEntries(qsizetype count)
{
    return {
        FailureCode::TooManyEntries,
        QStringLiteral("Cannot join %1 files: at most %2 files can be joined at once").arg(count).arg(kJoinTableSlots)};
}

} // namespace

Outcome JoinFiles(const JoinTable &table, int count, const QString &outputPath, ProgressSink &progress,
                  CopyMethod method)
{
    if (count > kJoinTableSlots)
        return tooManyEntries(count);
    count = std::max(count, 0);

    for (int slot = 0; slot < count; ++slot) {
        if (isSameFile(outputPath, table[slot])) {
            return Failure{FailureCode::OutputIsInput,
                           QStringLiteral("Cannot join into %1: it is the same file as list entry %2, %3")
                               .arg(displayPath(outputPath))
                               .arg(slot + 1)
                               .arg(displayPath(table[slot]))};
        }
    }

    progress.setMaximum(count);
    progress.setValue(0);

    QSaveFile output(outputPath);
    if (auto failure = openOutput(output))
        return failure;

    ChunkCopier copier(method);
    for (int i = 1; i <= count; ++i) {
        progress.setValue(i);
        QFile input(table[i - 1]);
        if (auto failure = openInput(input))
            return failure;
        if (auto failure = copier.copy(input, output))
            return failure;
    }
    return commitOutput(output);
}

Outcome JoinNow(const QStringList &entries, const QString &outputPath, ProgressSink &progress, CopyMethod method)
{
    if (entries.size() > kJoinTableSlots)
        return tooManyEntries(entries.size());

    JoinTable table;
    std::copy(entries.cbegin(), entries.cend(), table.begin());
    return JoinFiles(table, int(entries.size()), outputPath, progress, method);
}

} // namespace corvane
