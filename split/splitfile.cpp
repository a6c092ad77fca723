#include "split/splitfile.h"

#include "files/fileio.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>

namespace corvane {

namespace {

const QString kSegmentExtension = QStringLiteral(".mp3");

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
#ifdef Q_OS_WIN
    return NameCase::WholeText;
#else
    return NameCase::FileNameOnly;
#endif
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

Outcome SplitFile(const QString &inputPath, int count, const QString &baseName, ProgressSink &progress,
                  CopyMethod method)
{
    if (count < 1) {
        return Failure{FailureCode::BadSegmentCount,
                       QStringLiteral("Cannot split %1 into %2 segments: at least 1 is needed")
                           .arg(displayPath(inputPath))
                           .arg(count)};
    }

    const Expected<qint64> length = fileLength(inputPath);
    if (!length)
        return length.failure();
    const qint64 capacity = SegmentCapacity(NominalSegmentSize(length.value(), count));

    QStringList names;
    names.reserve(count);
    for (int i = 1; i <= count; ++i) {
        names.append(SegmentName(baseName, i, count));
        if (isSameFile(names.last(), inputPath)) {
            return Failure{FailureCode::OutputIsInput, QStringLiteral("Cannot split %1: segment %2 is the input itself")
                                                           .arg(displayPath(inputPath), displayPath(names.last()))};
        }
    }

    progress.setMaximum(count);
    progress.setValue(0);

    QFile input(inputPath);
    if (auto failure = openInput(input))
        return failure;

    ChunkCopier copier(method);
    for (int i = 1; i <= count; ++i) {
        progress.setValue(i);
        QSaveFile segment(names.at(i - 1));
        if (auto failure = openOutput(segment))
            return failure;
        if (auto failure = copier.copy(input, segment, capacity))
            return failure;
        if (auto failure = commitOutput(segment))
            return failure;
    }
    return {};
}

Outcome SplitNow(const QString &outputText, const QString &inputPath, int count, ProgressSink &progress,
                 CopyMethod method)
{
    return SplitFile(inputPath, count, SplitBaseName(outputText), progress, method);
}

} // namespace corvane
