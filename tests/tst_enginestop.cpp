#include "files/chunkcopy.h"
#include "files/fileio.h"
#include "join/joinfiles.h"
#include "split/splitfile.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

using namespace corvane;
using namespace corvane::test;

namespace {

// Records the counts of bytes an engine tells, with what `look` says of the files at each, and asks to stop once
// `stopAt` bytes have been counted.
class CountingProgress final : public ProgressSink {
public:
    struct Count {
        qint64 done;
        qint64 total;
        bool named; // what `look` said
    };

    void setMaximum(int) override {}
    void setValue(int) override {}
    void setBytes(qint64 done, qint64 total) override { counts.append({done, total, look ? look() : false}); }
    bool stopRequested() override { return stopAt >= 0 && (counts.isEmpty() ? 0 : counts.last().done) >= stopAt; }

    qint64 stopAt = -1; // 0: from the start
    std::function<bool()> look;
    QList<Count> counts;
};

} // namespace

// How the engines count their bytes and how they stop: between pieces of the copy, keeping what a failure keeps.
class EngineStopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data() { addCopyMethodRows(); }
    void init();

    void copyStopsBetweenSmallPieces();
    void bytesAreFullOnlyOnceNamed_data();
    void bytesAreFullOnlyOnceNamed();
    void stoppedSplitKeepsWholeSegmentsOnly();
    void stoppedJoinKeepsTheOlderOutput_data();
    void stoppedJoinKeepsTheOlderOutput();
    void stopBeforeTheFirstByteWritesNothing();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    CopyMethod method() const
    {
        QFETCH_GLOBAL(CopyMethod, method);
        return method;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void EngineStopTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void EngineStopTest::copyStopsBetweenSmallPieces()
{
    // Asked after its first piece, a copy of 16 MiB stops there: a stop is seen within a piece, whatever the input.
    const QByteArray input = patternBytes(16 << 20);
    writeFile(path(QStringLiteral("in.mp3")), input);
    QFile from(path(QStringLiteral("in.mp3")));
    QFile to(path(QStringLiteral("out.mp3")));
    QVERIFY(from.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    QVERIFY(to.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    CountingProgress progress;
    progress.stopAt = 1;
    ChunkCopier copier(method());
    copier.reportTo(progress, input.size());

    const Expected<qint64> moved = copier.copy(from, to);

    QVERIFY(!moved);
    QCOMPARE(moved.failure().code, FailureCode::Stopped);
    QCOMPARE(progress.counts.size(), 1);
    QVERIFY2(progress.counts[0].done > 0 && progress.counts[0].done <= (1 << 20),
             qPrintable(QString::number(progress.counts[0].done)));
    QCOMPARE(to.size(), progress.counts[0].done);
}

void EngineStopTest::bytesAreFullOnlyOnceNamed_data()
{
    QTest::addColumn<bool>("split");
    QTest::newRow("join") << false;
    QTest::newRow("split") << true;
}

void EngineStopTest::bytesAreFullOnlyOnceNamed()
{
    QFETCH(bool, split);
    const QByteArray a = patternBytes(5 << 20, 1);
    const QByteArray b = patternBytes((3 << 20) + 17, 2);
    writeFile(path(QStringLiteral("a.mp3")), a);
    writeFile(path(QStringLiteral("b.mp3")), b);
    const QString last = split ? SegmentName(path(QStringLiteral("part")), 4, 4) : path(QStringLiteral("out.mp3"));
    CountingProgress progress;
    progress.look = [&] { return QFileInfo::exists(last); };

    const Outcome failure =
        split ? SplitFile(path(QStringLiteral("a.mp3")), 4, path(QStringLiteral("part")), progress, method())
              : JoinNow({path(QStringLiteral("a.mp3")), path(QStringLiteral("b.mp3"))}, path(QStringLiteral("out.mp3")),
                        progress, method());
    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");

    // One count more than the bytes, the last one reached only once the last output has its name; in between the
    // count moves within each input, and never back.
    const qint64 bytes = split ? a.size() : a.size() + b.size();
    QVERIFY2(progress.counts.size() >= 8, qPrintable(QString::number(progress.counts.size())));
    qint64 before = 0;
    for (qsizetype i = 0; i < progress.counts.size(); ++i) {
        const CountingProgress::Count &count = progress.counts[i];
        QCOMPARE(count.total, bytes + 1);
        QVERIFY(count.done >= before);
        before = count.done;
        const bool end = i == progress.counts.size() - 1;
        QCOMPARE(count.done == count.total, end);
        if (end)
            QVERIFY(count.named);
    }
    QCOMPARE(progress.counts[progress.counts.size() - 2].done, bytes);
}

void EngineStopTest::stoppedSplitKeepsWholeSegmentsOnly()
{
    const QByteArray input = patternBytes(3 << 20);
    writeFile(path(QStringLiteral("in.mp3")), input);
    // A segment of an earlier split, where this one would have written its third.
    const QString base = path(QStringLiteral("part"));
    writeFile(SegmentName(base, 3, 3), "older");
    CountingProgress progress;
    progress.stopAt = 3 << 19; // in the middle of the second segment

    const Outcome failure = SplitFile(path(QStringLiteral("in.mp3")), 3, base, progress, method());

    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::Stopped);
    QCOMPARE(failure->description, QStringLiteral("Stopped after 1 of 3 segments."));
    const qint64 first = SegmentCapacity(NominalSegmentSize(input.size(), 3));
    QCOMPARE(readFile(SegmentName(base, 1, 3)), input.left(qsizetype(first)));
    QVERIFY(!QFileInfo::exists(SegmentName(base, 2, 3)));
    QCOMPARE(readFile(SegmentName(base, 3, 3)), QByteArray("older"));
    QCOMPARE(folderContents(m_dir->path()).size(), 3);
}

void EngineStopTest::stoppedJoinKeepsTheOlderOutput_data()
{
    QTest::addColumn<bool>("existed");
    QTest::newRow("output that exists") << true;
    QTest::newRow("new output") << false;
}

void EngineStopTest::stoppedJoinKeepsTheOlderOutput()
{
    QFETCH(bool, existed);
    writeFile(path(QStringLiteral("a.mp3")), patternBytes(2 << 20, 1));
    writeFile(path(QStringLiteral("b.mp3")), patternBytes(2 << 20, 2));
    const QString output = path(QStringLiteral("out.mp3"));
    if (existed)
        writeFile(output, "what it held");
    CountingProgress progress;
    progress.stopAt = 3 << 20; // in the second input

    const Outcome failure =
        JoinNow({path(QStringLiteral("a.mp3")), path(QStringLiteral("b.mp3"))}, output, progress, method());

    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::Stopped);
    if (existed) {
        QCOMPARE(failure->description,
                 QStringLiteral("Stopped: nothing was written; %1 keeps what it held.").arg(displayPath(output)));
        QCOMPARE(readFile(output), QByteArray("what it held"));
    } else {
        QCOMPARE(failure->description, QStringLiteral("Stopped: nothing was written."));
        QVERIFY(!QFileInfo::exists(output));
    }
    QCOMPARE(folderContents(m_dir->path()).size(), existed ? 3 : 2);
}

void EngineStopTest::stopBeforeTheFirstByteWritesNothing()
{
    // Also an input of no bytes, whose only piece is the naming.
    writeFile(path(QStringLiteral("empty.mp3")), QByteArray());
    CountingProgress progress;
    progress.stopAt = 0;

    const Outcome failure =
        SplitFile(path(QStringLiteral("empty.mp3")), 2, path(QStringLiteral("part")), progress, method());

    QVERIFY(failure);
    QCOMPARE(failure->description, QStringLiteral("Stopped after 0 of 2 segments."));
    QCOMPARE(folderContents(m_dir->path()), QStringList{QStringLiteral("empty.mp3")});
}

QTEST_MAIN(EngineStopTest)
#include "tst_enginestop.moc"
