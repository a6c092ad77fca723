#include "join/joinfiles.h"
#include "split/splitfile.h"
#include "testsupport.h"

#include <QStorageInfo>
#include <QTemporaryDir>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr qint64 kGiB = qint64(1) << 30;
constexpr qint64 kLargeSize = 3 * kGiB;
constexpr qint64 kLargestOutput = 2 * kLargeSize + 4; // the join's
constexpr qint64 kHeadroom = qint64(64) << 20;        // for what others write meanwhile

// Bytes placed across the points where 32-bit counts wrap and where the split into 3 cuts; the rest is a hole.
const QList<qint64> kMarkerOffsets{0, kGiB + 1020, 2 * kGiB - 6, 2 * kGiB + 2044, kLargeSize - 16};

QByteArray marker(qint64 offset)
{
    return "@" + QByteArray::number(offset) + "@";
}

// The input: a hole with markers, so that it takes a few pages where the file system has holes.
bool createLargeInput(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(kLargeSize))
        return false;
    for (const qint64 offset : kMarkerOffsets) {
        if (!file.seek(offset) || file.write(marker(offset)) != marker(offset).size())
            return false;
    }
    return file.flush();
}

QByteArray bytesAt(const QString &path, qint64 offset, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    return file.read(size);
}

} // namespace

// Files of 2 GiB and more, kept cheap with sparse inputs and checked at the places where the counts matter.
class LargeFilesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();

    void joinsBeyondFourGigabytes();
    void splitsBeyondTwoGigabytes();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString m_large;
    std::unique_ptr<QTemporaryDir> m_inputDir;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void LargeFilesTest::initTestCase_data()
{
    addCopyMethodRows();
}

void LargeFilesTest::initTestCase()
{
    // Memory-backed where it has the room, else the temporary folder: the input is sparse where the file system has
    // holes, the outputs are real bytes, and only one test's outputs exist at a time.
    QStringList candidates{QDir::tempPath()};
    if (QFileInfo(QStringLiteral("/dev/shm")).isDir() && candidates.first() != QStringLiteral("/dev/shm"))
        candidates.prepend(QStringLiteral("/dev/shm"));
    QStringList tooSmall;
    for (const QString &folder : candidates) {
        auto dir = std::make_unique<QTemporaryDir>(folder + QStringLiteral("/corvane-XXXXXX"));
        if (!dir->isValid()) {
            tooSmall.append(QStringLiteral("%1 takes no folder").arg(folder));
            continue;
        }
        const QString large = dir->filePath(QStringLiteral("large.mp3"));
        if (!createLargeInput(large)) {
            tooSmall.append(QStringLiteral("%1 cannot hold the %2 GiB input").arg(folder).arg(kLargeSize / kGiB));
            continue;
        }
        const qint64 available = QStorageInfo(dir->path()).bytesAvailable();
        if (available >= kLargestOutput + kHeadroom) {
            m_inputDir = std::move(dir);
            m_large = large;
            return;
        }
        tooSmall.append(QStringLiteral("%1 has %2 MiB free").arg(folder).arg(std::max(available, qint64(0)) >> 20));
    }
    const QString reason = QStringLiteral("needs %1 MiB free for its largest output, next to a sparse %2 GiB input; %3")
                               .arg((kLargestOutput + kHeadroom) >> 20)
                               .arg(kLargeSize / kGiB)
                               .arg(tooSmall.join(QStringLiteral(", ")));
    QSKIP(qPrintable(reason));
}

void LargeFilesTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>(m_inputDir->path() + QStringLiteral("/run-XXXXXX"));
    QVERIFY(m_dir->isValid());
}

void LargeFilesTest::cleanup()
{
    m_dir.reset(); // frees the outputs' memory before the next run
}

void LargeFilesTest::joinsBeyondFourGigabytes()
{
    QFETCH_GLOBAL(CopyMethod, method);
    writeFile(path(QStringLiteral("small.mp3")), "tail");
    JoinTable table;
    table[0] = m_large;
    table[1] = m_large;
    table[2] = path(QStringLiteral("small.mp3"));
    RecordingProgress progress;

    const Outcome failure = JoinFiles(table, 3, path(QStringLiteral("out.mp3")), progress, method);

    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    const QString out = path(QStringLiteral("out.mp3"));
    QCOMPARE(QFileInfo(out).size(), 2 * kLargeSize + 4);
    for (const qint64 copy : {qint64(0), kLargeSize}) {
        for (const qint64 offset : kMarkerOffsets)
            QCOMPARE(bytesAt(out, copy + offset, marker(offset).size()), marker(offset));
    }
    QCOMPARE(bytesAt(out, 2 * kLargeSize, 4), QByteArray("tail"));
    QCOMPARE(progress.steps, progressSteps(3));
}

void LargeFilesTest::splitsBeyondTwoGigabytes()
{
    QFETCH_GLOBAL(CopyMethod, method);
    const QString base = path(QStringLiteral("part"));
    NoProgress progress;

    const Outcome failure = SplitFile(m_large, 3, base, progress, method);

    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    const QList<qint64> sizes{kGiB + 1024, kGiB + 1024, kGiB - 2048};
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(QFileInfo(SegmentName(base, i, 3)).size(), sizes[i - 1]);

    // Each marker read back from the segments in order, across the cuts.
    for (const qint64 offset : kMarkerOffsets) {
        QByteArray found;
        qint64 segmentStart = 0;
        for (int i = 1; i <= 3; ++i) {
            const qint64 from = std::max(offset, segmentStart);
            const qint64 to = std::min(offset + marker(offset).size(), segmentStart + sizes[i - 1]);
            if (from < to)
                found += bytesAt(SegmentName(base, i, 3), from - segmentStart, to - from);
            segmentStart += sizes[i - 1];
        }
        QCOMPARE(found, marker(offset));
    }
}

QTEST_GUILESS_MAIN(LargeFilesTest)
#include "tst_largefiles.moc"
