#include "join/joinfiles.h"

#include "files/fileio.h"
#include "files/inputfile.h"
#include "files/outputfile.h"

#include <new>
#include <optional>
#include <vector>

namespace corvane {

namespace {

Failure tooManyEntries(qsizetype count)
{
    return {
        FailureCode::TooManyEntries,
        QStringLiteral("Cannot join %1 files: at most %2 files can be joined at once").arg(count).arg(kJoinTableSlots)};
}

Failure sameAsInput(const QString &outputPath, int slot, const QString &input)
{
    return {FailureCode::OutputIsInput, QStringLiteral("Cannot join into %1: it is the same file as list entry %2, %3")
                                            .arg(displayPath(outputPath))
                                            .arg(slot + 1)
                                            .arg(displayPath(input))};
}

#ifndef Q_OS_WIN
Failure inputIsBeingWritten(const QString &outputPath, int slot, const QString &input)
{
    return {FailureCode::OutputIsInput,
            QStringLiteral("Cannot join into %1: list entry %2, %3, is the file being written")
                .arg(displayPath(outputPath))
                .arg(slot + 1)
                .arg(displayPath(input))};
}
#endif

const QString kJoinInto = QStringLiteral("join into");

Failure replaceDeclined(const QString &outputPath)
{
    return {FailureCode::ReplaceDeclined,
            QStringLiteral("Did not join into %1: it exists, and was kept").arg(displayPath(outputPath))};
}

Failure stoppedJoin(const QString &outputPath, bool existed)
{
    if (!existed)
        return {FailureCode::Stopped, QStringLiteral("Stopped: nothing was written.")};
    return {FailureCode::Stopped,
            QStringLiteral("Stopped: nothing was written; %1 keeps what it held.").arg(displayPath(outputPath))};
}

Outcome joinFiles(const JoinTable &table, int count, const QString &outputPath, ProgressSink &progress,
                  CopyMethod method)
{
    OutputResolver resolver;
    const Expected<ResolvedOutput> target = resolver.resolve(outputPath);
    if (!target)
        return target.failure();
    // Refused here in the plain cases, before anything is opened; the check made on the open file is the one that
    // counts. An input that cannot be looked at now fails when its turn comes, whether it opens then or not.
    std::vector<std::optional<FileIdentity>> checked(static_cast<std::size_t>(count));
    for (int slot = 0; slot < count; ++slot) {
        const Expected<FileIdentity> input = identityOf(table[slot]);
        if (!input)
            continue;
        if (input.value() == target.value().identity)
            return sameAsInput(outputPath, slot, table[slot]);
        checked[std::size_t(slot)] = input.value();
    }

    ChunkCopier copier(method);
    if (!copier.reserve())
        return outOfMemory(kJoinInto, outputPath);
    if (target.value().exists && !progress.mayReplace({outputPath}, 1))
        return replaceDeclined(outputPath);

    progress.setMaximum(count);
    progress.setValue(0);
    // The bytes counted are those the inputs hold now; each one's length at open corrects the total.
    std::vector<qint64> planned(std::size_t(count), 0);
    qint64 total = 0;
    for (int slot = 0; slot < count; ++slot) {
        if (const Expected<qint64> length = fileLength(table[slot]))
            planned[std::size_t(slot)] = length.value();
        total += planned[std::size_t(slot)];
    }
    copier.reportTo(progress, total);

    OutputFile output;
    if (auto failure = output.open(target.value()))
        return failure;

    for (int i = 1; i <= count; ++i) {
        progress.setValue(i);
        InputFile input;
        if (auto failure = input.open(table[i - 1], QStringLiteral("join")))
            return failure;
        if (input.identity() == target.value().identity)
            return sameAsInput(outputPath, i - 1, table[i - 1]);
#ifndef Q_OS_WIN
        // A name under /proc/self/fd or /dev/fd reaches the output's own temporary file.
        if (output.isWriting(input.identity()))
            return inputIsBeingWritten(outputPath, i - 1, table[i - 1]);
#endif
        // The file read is the file checked: between the two, another user may have put another file, or a link to
        // one only this user may read, in its place.
        if (const auto &before = checked[std::size_t(i - 1)]; !before || input.identity() != *before)
            return inputReplaced(table[i - 1]);
        total += input.length() - planned[std::size_t(i - 1)];
        copier.reportTo(progress, total);
        // Each input gives the bytes it held when it was opened, no fewer and no more.
        if (auto failure = copier.copyExactly(input, output.device(), input.length())) {
            if (failure->code == FailureCode::Stopped)
                return stoppedJoin(outputPath, target.value().exists);
            return failure;
        }
        if (auto failure = checkInputEnds(input))
            return failure;
    }
    if (auto failure = output.commit())
        return failure;
    copier.reportNamed();
    return {};
}

} // namespace

Outcome JoinFiles(const JoinTable &table, int count, const QString &outputPath, ProgressSink &progress,
                  CopyMethod method)
{
    if (count > kJoinTableSlots)
        return tooManyEntries(count);
    count = std::max(count, 0);
    // What was written so far goes with its temporary file as the stack unwinds.
    try {
        return joinFiles(table, count, outputPath, progress, method);
    } catch (const std::bad_alloc &) {
        return outOfMemory(kJoinInto, outputPath);
    }
}

Outcome JoinNow(const QStringList &entries, const QString &outputPath, ProgressSink &progress, CopyMethod method)
{
    if (entries.isEmpty()) {
        // Joining nothing would only empty the output.
        return Failure{FailureCode::NothingToJoin, QStringLiteral("The list is empty: add the files to join first.")};
    }
    if (entries.size() > kJoinTableSlots)
        return tooManyEntries(entries.size());

    JoinTable table;
    std::copy(entries.cbegin(), entries.cend(), table.begin());
    return JoinFiles(table, int(entries.size()), outputPath, progress, method);
}

} // namespace corvane
