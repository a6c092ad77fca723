#include "split/splitfile.h"

#include "files/fileio.h"
#include "files/inputfile.h"
#include "files/outputfile.h"

#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace corvane {

namespace {

const QString kSegmentExtension = QStringLiteral(".mp3");

// How many finished segments wait to be synced and named together: enough for every segment of a split from the
// window, few enough to stay far from the limit of open files. Syncing them all before naming any spares the disk
// work in between.
constexpr std::size_t kSegmentsInFlight = 100;

qsizetype fileNameStart(const QString &path)
{
#ifdef Q_OS_WIN
    const qsizetype separator = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
#else
    const qsizetype separator = path.lastIndexOf(QLatin1Char('/'));
#endif
    return separator + 1;
}

} // namespace

NameCase nativeNameCase()
{
    // Folders keep their case everywhere: Windows would find them in any case, but the lower case of a name such as
    // "STRAẞE" or "İzmir" is another name.
    return NameCase::FileNameOnly;
}

QString SplitBaseName(const QString &outputText, NameCase rule)
{
    const qsizetype start = rule == NameCase::WholeText ? 0 : fileNameStart(outputText);
    QString base = outputText.left(start) + outputText.mid(start).toLower();
    if (base.endsWith(kSegmentExtension))
        base.chop(kSegmentExtension.size());
    return base;
}

QString SegmentName(const QString &baseName, int number, int count)
{
    const auto threeDigits = [](int n) { return QString::number(n).rightJustified(3, QLatin1Char('0')); };
    return baseName + QStringLiteral(" - s") + threeDigits(number) + QStringLiteral("of") + threeDigits(count) +
           kSegmentExtension;
}

std::optional<SegmentNameParts> ParseSegmentName(const QString &fileName)
{
    // The same three-digit fields SegmentName() writes, and nothing else: "s1of12" or "s0001of012" is another name.
    static const QRegularExpression form(QStringLiteral("^(.+) - s([0-9]{3})of([0-9]{3})\\.mp3$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = form.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    SegmentNameParts parts{match.captured(1), match.captured(2).toInt(), match.captured(3).toInt()};
    if (parts.count < 2 || parts.count > 100 || parts.number < 1 || parts.number > parts.count)
        return std::nullopt;
    return parts;
}

qint64 NominalSegmentSize(qint64 length, int count)
{
    // In integers, so that lengths beyond a double's exact range still round the same way.
    const qint64 quotient = length / count;
    const qint64 twiceRemainder = 2 * (length % count);
    const bool roundUp = twiceRemainder > count || (twiceRemainder == count && quotient % 2 != 0);
    return quotient + (roundUp ? 1 : 0);
}

qint64 SegmentCapacity(qint64 nominalSize)
{
    return (nominalSize / kChunkSize + 1) * kChunkSize;
}

namespace {

const QString kSplit = QStringLiteral("split");

Outcome splitFile(const QString &inputPath, int count, const QString &baseName, ProgressSink &progress,
                  CopyMethod method)
{
    // The length comes from the open file, which is the one read.
    InputFile input;
    if (auto failure = input.open(inputPath, kSplit))
        return failure;
    const qint64 capacity = SegmentCapacity(NominalSegmentSize(input.length(), count));

    OutputResolver resolver;
    std::vector<ResolvedOutput> segments;
    segments.reserve(count);
    for (int i = 1; i <= count; ++i) {
        Expected<ResolvedOutput> segment = resolver.resolve(SegmentName(baseName, i, count));
        if (!segment)
            return segment.failure();
        const ResolvedOutput &resolved = segment.value();
        if (resolved.identity == input.identity()) {
            return Failure{FailureCode::OutputIsInput, QStringLiteral("Cannot split %1: segment %2 is the input itself")
                                                           .arg(displayPath(inputPath), displayPath(resolved.path))};
        }
        for (const ResolvedOutput &earlier : segments) {
            if (earlier.identity == resolved.identity) {
                return Failure{FailureCode::OutputsCollide,
                               QStringLiteral("Cannot split %1: segments %2 and %3 are the same file")
                                   .arg(displayPath(inputPath), displayPath(earlier.path), displayPath(resolved.path))};
            }
        }
        segments.push_back(resolved);
    }

    ChunkCopier copier(method);
    if (!copier.reserve())
        return outOfMemory(kSplit, inputPath);
    QStringList existing;
    for (const ResolvedOutput &segment : segments) {
        if (segment.exists)
            existing.append(segment.path);
    }
    if (!existing.isEmpty() && !progress.mayReplace(existing, count)) {
        return Failure{FailureCode::ReplaceDeclined,
                       QStringLiteral("Did not split %1: %2 of its segments exist, and were kept")
                           .arg(displayPath(inputPath))
                           .arg(existing.size())};
    }

    progress.setMaximum(count);
    progress.setValue(0);
    copier.reportTo(progress, input.length());

    // Finished segments wait here while the disk writes them and the next ones are copied. They are synced in order,
    // then named in order: a failure still leaves the segments before it named and complete, and none after it.
    std::vector<std::unique_ptr<OutputFile>> finished;
    int named = 0;
    const auto commitFinished = [&finished, &named]() -> Outcome {
        Outcome failure;
        std::size_t synced = 0;
        while (synced < finished.size() && !(failure = finished[synced]->sync()))
            ++synced;
        for (std::size_t i = 0; i < synced; ++i) {
            if (auto unnamed = finished[i]->commit()) {
                failure = unnamed;
                break;
            }
            ++named;
        }
        finished.clear(); // what was not named goes with its temporary file
        return failure;
    };
    const auto fail = [&](const Failure &failure) -> Outcome {
        if (auto earlier = commitFinished())
            return earlier;
        if (failure.code == FailureCode::Stopped) {
            return Failure{FailureCode::Stopped,
                           QStringLiteral("Stopped after %1 of %2 segments.").arg(named).arg(count)};
        }
        return failure;
    };

    // The sizes are planned from the length at open, and the input must give exactly those bytes, then end.
    qint64 left = input.length();
    for (int i = 1; i <= count; ++i) {
        progress.setValue(i);
        auto segment = std::make_unique<OutputFile>();
        if (auto failure = segment->open(segments[std::size_t(i - 1)]))
            return fail(*failure);
        const qint64 size = std::min(left, capacity);
        if (auto failure = copier.copyExactly(input, segment->device(), size))
            return fail(*failure);
        left -= size;
        if (i == count) {
            if (auto failure = checkInputEnds(input))
                return fail(*failure);
        }
        segment->startWriteback();
        finished.push_back(std::move(segment));
        if (finished.size() == kSegmentsInFlight) {
            if (auto failure = commitFinished())
                return failure;
        }
    }
    if (auto failure = commitFinished())
        return failure;
    copier.reportNamed();
    return {};
}

} // namespace

Outcome SplitFile(const QString &inputPath, int count, const QString &baseName, ProgressSink &progress,
                  CopyMethod method)
{
    if (count < 1) {
        return Failure{FailureCode::BadSegmentCount,
                       QStringLiteral("Cannot split %1 into %2 segments: at least 1 is needed")
                           .arg(displayPath(inputPath))
                           .arg(count)};
    }
    // Segments not named yet go with their temporary files as the stack unwinds.
    try {
        return splitFile(inputPath, count, baseName, progress, method);
    } catch (const std::bad_alloc &) {
        return outOfMemory(kSplit, inputPath);
    }
}

Outcome SplitNow(const QString &outputText, const QString &inputPath, int count, ProgressSink &progress,
                 CopyMethod method)
{
    // The segments take their names from the text; a name there that stands for one that is not UTF-8 is refused.
    if (auto failure = checkNameReachable(outputText))
        return failure;
    return SplitFile(inputPath, count, SplitBaseName(outputText), progress, method);
}

} // namespace corvane
