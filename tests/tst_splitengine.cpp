/*
 * Exercises the splitting of one input into numbered segments, from the text rules for names and
 * sizes up to real splits on disk. The _data functions supply rows, and the test of the same name
 * fetches one row per run. Tests that touch the disk write an input into a temporary folder, call
 * SplitFile or SplitNow with a progress object, then compare the outcome, the reported steps and
 * what the folder holds. That folder is the state the tests share, and init() renews it before
 * each run, so no test depends on files left by another.
 */
#include "files/fileio.h"
#include "join/joinfiles.h"
#include "split/segmentstatus.h"
#include "split/splitfile.h"
#include "testsupport.h"

#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace corvane;
using namespace corvane::test;

// QTest keeps column values by meta type, so the enum is registered before baseName_data() uses it
// as a column. The macro has to stand at global scope, which is why the name is written in full.
Q_DECLARE_METATYPE(corvane::NameCase)

class SplitEngineTest : public QObject {
    Q_OBJECT

private slots:
    // Rows added here are global: QtTest runs the whole set of tests once for each of them, and
    // multiplies them with a test's own rows. Tests of the copying read the current one with
    // QFETCH_GLOBAL; the others simply repeat with the same result.
    void initTestCase_data();
    void init();

    void baseName_data();
    void baseName();
    void segmentNames();
    void segmentNamesReadBack_data();
    void segmentNamesReadBack();
    void nominalSizeRoundsHalvesToEven_data();
    void nominalSizeRoundsHalvesToEven();

    void statusText_data();
    void statusText();

    void segmentSizes_data();
    void segmentSizes();
    void replacesLongerSegments();
    void splitThenJoinGivesInputBack_data();
    void splitThenJoinGivesInputBack();
    void splitNowNamesSegmentsAfterOutputText_data();
    void splitNowNamesSegmentsAfterOutputText();

    void failuresBeforeAnythingIsCreated_data();
    void failuresBeforeAnythingIsCreated();
    void refusesSegmentThatIsTheInput_data();
    void refusesSegmentThatIsTheInput();
    void segmentInPlaceOfAFolderIsRefusedFirst();
    void replacingSegmentsAsksOnce_data();
    void replacingSegmentsAsksOnce();
#ifdef Q_OS_UNIX
    void inputThatChangesWhileReadFails_data();
    void inputThatChangesWhileReadFails();
#endif

private:
    // Needs the folder made by init(). The name is appended as it stands, so "sub/../x" keeps its
    // detour, which one of the rows for refusesSegmentThatIsTheInput() relies on.
    QString path(const QString &name) const
    {
        return m_dir->filePath(name);
    }
    // Shares its name with a test slot but is declared outside the slots and takes arguments, so
    // QtTest does not run it as a test.
    QList<qint64> segmentSizes(const QString &base, int count) const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void SplitEngineTest::initTestCase_data()
{
    addCopyMethodRows();
}

void SplitEngineTest::init()
{
    // Assigning the new folder destroys the previous QTemporaryDir, which removes its files from
    // disk. The last one goes when the test object does.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QList<qint64> SplitEngineTest::segmentSizes(const QString &base, int count) const
{
    QList<qint64> sizes;
    for (int i = 1; i <= count; ++i) {
        // A missing segment counts as -1 and an empty one as 0. The difference matters because a
        // short input still has to produce all its segments: 100 bytes in 5 expects 100, 0, 0, 0,
        // 0, not one file alone.
        const QFileInfo segment(SegmentName(base, i, count));
        sizes.append(segment.exists() ? segment.size() : -1);
    }
    return sizes;
}

void SplitEngineTest::baseName_data()
{
    QTest::addColumn<NameCase>("rule");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("base");

    // With this rule the folders are lower-cased along with the file name, and one ".mp3" in any
    // case is taken off the end. "Song.mp3.mp3" therefore keeps its first suffix, and text that
    // merely resembles the suffix, such as ".mp" or "MP3", stays.
    const auto whole = NameCase::WholeText;
    QTest::newRow("suffix in capitals") << whole << QStringLiteral("C:\\Music\\Song.MP3")
                                        << QStringLiteral("c:\\music\\song");
    QTest::newRow("no suffix") << whole << QStringLiteral("C:\\Music\\Song") << QStringLiteral("c:\\music\\song");
    QTest::newRow("suffix twice") << whole << QStringLiteral("C:\\Music\\Song.mp3.mp3")
                                  << QStringLiteral("c:\\music\\song.mp3");
    QTest::newRow("suffix cut short") << whole << QStringLiteral("C:\\Music\\Song.mp")
                                      << QStringLiteral("c:\\music\\song.mp");
    QTest::newRow("empty") << whole << QString() << QString();
    QTest::newRow("only the suffix") << whole << QStringLiteral(".Mp3") << QString();
    QTest::newRow("shorter than the suffix") << whole << QStringLiteral("MP3") << QStringLiteral("mp3");

    // With this rule just the part after the last slash changes, since lower-casing a folder could
    // name another one where case counts. Text that ends in a slash has no file name and comes
    // back untouched.
    const auto name = NameCase::FileNameOnly;
    QTest::newRow("folders keep their case")
        << name << QStringLiteral("/home/Ann/Music/Song.MP3") << QStringLiteral("/home/Ann/Music/song");
    QTest::newRow("relative folder") << name << QStringLiteral("Music/Live.Mp3.MP3")
                                     << QStringLiteral("Music/live.mp3");
    QTest::newRow("no folder") << name << QStringLiteral("Song.MP3") << QStringLiteral("song");
    QTest::newRow("folder only") << name << QStringLiteral("/Music/") << QStringLiteral("/Music/");
    QTest::newRow("suffix alone after folder") << name << QStringLiteral("/Music/.MP3") << QStringLiteral("/Music/");
}

void SplitEngineTest::baseName()
{
    QFETCH(NameCase, rule);
    QFETCH(QString, text);
    QFETCH(QString, base);
    QCOMPARE(SplitBaseName(text, rule), base);
}

void SplitEngineTest::segmentNames()
{
    QCOMPARE(SegmentName(QStringLiteral("c:\\music\\song"), 1, 2), QStringLiteral("c:\\music\\song - s001of002.mp3"));
    QCOMPARE(SegmentName(QStringLiteral("c:\\music\\song"), 12, 12), QStringLiteral("c:\\music\\song - s012of012.mp3"));
    // An empty base still yields a name here, while ParseSegmentName refuses that same name in the
    // "no base" row: writing is more lenient than reading back.
    QCOMPARE(SegmentName(QString(), 1, 2), QStringLiteral(" - s001of002.mp3"));
    // Number and count are both padded to three digits whatever the count is, so sorting by name
    // gives the order of the segments up to the hundredth.
    QCOMPARE(SegmentName(QStringLiteral("x"), 7, 100), QStringLiteral("x - s007of100.mp3"));
}

void SplitEngineTest::segmentNamesReadBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("base"); // empty: not a segment's name
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("count");

    QTest::newRow("first of two") << QStringLiteral("live set - s001of002.mp3") << QStringLiteral("live set") << 1 << 2;
    QTest::newRow("last of 100") << QStringLiteral("x - s100of100.mp3") << QStringLiteral("x") << 100 << 100;
    QTest::newRow("a base with the separator in it")
        << QStringLiteral("a - b - s003of012.mp3") << QStringLiteral("a - b") << 3 << 12;
    // The base may itself end like a segment's name, so the last separator has to be the one that
    // counts. Taking the first would give the base "x" and leave text behind the extension.
    QTest::newRow("a base that looks like a segment")
        << QStringLiteral("x - s001of002.mp3 - s002of002.mp3") << QStringLiteral("x - s001of002.mp3") << 2 << 2;
    const auto notOne = [](const char *tag, const char *name) {
        QTest::newRow(tag) << QString::fromUtf8(name) << QString() << 0 << 0;
    };
    // A split into one segment is possible and SegmentName names it, yet such a name is not read
    // back as a segment. The accepted counts run from 2 to 100, as this row and the next show from
    // both sides.
    notOne("one of one", "x - s001of001.mp3");
    notOne("of 101", "x - s001of101.mp3");
    notOne("number 0", "x - s000of012.mp3");
    notOne("number past the count", "x - s013of012.mp3");
    notOne("two digits", "x - s01of12.mp3");
    notOne("four digits", "x - s0001of0012.mp3");
    // These are Arabic-Indic digits. A check that accepts every Unicode digit would let them pass
    // as 123, so the row holds the parser to ASCII. The helper reads its names as UTF-8 for the
    // sake of this row.
    notOne("other digits", "x - s\u0661\u0662\u0663of012.mp3");
    notOne("no base", " - s001of002.mp3");
    notOne("no spaces", "x-s001of002.mp3");
    notOne("another extension", "x - s001of002.mp4");
    notOne("more after it", "x - s001of002.mp3.part");
}

void SplitEngineTest::segmentNamesReadBack()
{
    QFETCH(QString, name);
    QFETCH(QString, base);
    QFETCH(int, number);
    QFETCH(int, count);

    const std::optional<SegmentNameParts> parts = ParseSegmentName(name);
    // Each row with a base must parse and each row without one must not; number and count are
    // compared for the first kind alone.
    QCOMPARE(parts.has_value(), !base.isEmpty());
    if (!parts)
        return;
    QCOMPARE(parts->baseName, base);
    QCOMPARE(parts->number, number);
    QCOMPARE(parts->count, count);
    // Building the name again from its parts must give the same text, which ties the parser to
    // SegmentName: a change to the format in one of them fails here.
    QCOMPARE(SegmentName(parts->baseName, parts->number, parts->count), name);
}

void SplitEngineTest::nominalSizeRoundsHalvesToEven_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("size");

    // A tie goes to the even neighbour: 2047 / 2 = 1023.5 gives 1024, and 2049 / 2 = 1024.5 gives
    // 1024 as well. Rounding halves up would give 1025 for the second.
    QTest::newRow("1023.5 up to even") << qint64(2047) << 2 << qint64(1024);
    QTest::newRow("1024.5 down to even") << qint64(2049) << 2 << qint64(1024);
    QTest::newRow("2.5") << qint64(5) << 2 << qint64(2);
    QTest::newRow("3.5") << qint64(7) << 2 << qint64(4);
    QTest::newRow("two thirds up") << qint64(5000000) << 3 << qint64(1666667);
    QTest::newRow("one third down") << qint64(10000000) << 3 << qint64(3333333);
    // Half of 2^60 + 3 is 2^59 + 1.5, a tie that goes to the even 2^59 + 2. A double cannot hold
    // 2^60 + 3, so arithmetic in doubles would lose the 3 and give 2^59; the sum has to stay in
    // integers.
    QTest::newRow("beyond 2^53") << (qint64(1) << 60) + 3 << 2 << (qint64(1) << 59) + 2;
}

void SplitEngineTest::nominalSizeRoundsHalvesToEven()
{
    QFETCH(qint64, length);
    QFETCH(int, count);
    QFETCH(qint64, size);
    QCOMPARE(NominalSegmentSize(length, count), size);
}

void SplitEngineTest::statusText_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("count");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");

    // The locale is a column rather than the default, so the expected text does not depend on the
    // machine's settings.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("thirds") << qint64(5000000) << 3 << english << QStringLiteral("3 Segments of 1,666,667 Bytes");
    QTest::newRow("even") << qint64(2000000) << 2 << english << QStringLiteral("2 Segments of 1,000,000 Bytes");
    // The text rounds halves up, unlike NominalSegmentSize: 1001 / 2 = 500.5 shows as 501, where
    // rounding to even would give 500. The next row, 499.5, gives 500 under both rules.
    QTest::newRow("half up") << qint64(1001) << 2 << english << QStringLiteral("2 Segments of 501 Bytes");
    QTest::newRow("half up to even") << qint64(999) << 2 << english << QStringLiteral("2 Segments of 500 Bytes");
    QTest::newRow("three quarters") << qint64(3) << 4 << english << QStringLiteral("4 Segments of 1 Bytes");
    // A size that rounds to 0 shows no digit at all, which leaves two spaces in a row before
    // "Bytes". 1 / 4 = 0.25 does so, while 3 / 4 = 0.75 rounds up to 1.
    QTest::newRow("one quarter") << qint64(1) << 4 << english << QStringLiteral("4 Segments of  Bytes");
    QTest::newRow("empty file") << qint64(0) << 2 << english << QStringLiteral("2 Segments of  Bytes");
    QTest::newRow("largest 32-bit") << qint64(2147483647) << 2 << english
                                    << QStringLiteral("2 Segments of 1,073,741,824 Bytes");
    QTest::newRow("beyond 32 bits") << (qint64(3) << 30) << 2 << english
                                    << QStringLiteral("2 Segments of 1,610,612,736 Bytes");
    QTest::newRow("German separators") << qint64(5000000) << 3 << QLocale(QLocale::German, QLocale::Germany)
                                       << QStringLiteral("3 Segments of 1.666.667 Bytes");
    QTest::newRow("C locale still groups")
        << qint64(5000000) << 3 << QLocale::c() << QStringLiteral("3 Segments of 1,666,667 Bytes");

    // ASCII digits in threes with the locale's own separator, whatever grouping the locale uses for itself.
    const auto grouped = [](const char *locale, qint64 length, int count, const QString &size) {
        QTest::addRow("%s %lld", locale, length)
            << length << count << QLocale(QString::fromLatin1(locale))
            << QString::number(count) + QStringLiteral(" Segments of ") + size + QStringLiteral(" Bytes");
    };
    const QString nbsp(QChar(0x00A0));
    // Each of these locales differs from plain grouping in threes in its own way. Spanish, Polish
    // and Portuguese leave four-digit numbers ungrouped by their own rules, Indian English would
    // write 16,66,667, and Egyptian Arabic has digits of its own. The expected text takes just the
    // separator from them.
    grouped("es_ES", 5000000, 3, QStringLiteral("1.666.667"));
    grouped("es_ES", 2000, 2, QStringLiteral("1.000"));
    grouped("pl_PL", 5000000, 3, QStringLiteral("1") + nbsp + QStringLiteral("666") + nbsp + QStringLiteral("667"));
    grouped("pl_PL", 2000, 2, QStringLiteral("1") + nbsp + QStringLiteral("000"));
    grouped("pt_PT", 2000, 2, QStringLiteral("1") + nbsp + QStringLiteral("000"));
    grouped("en_IN", 5000000, 3, QStringLiteral("1,666,667"));
    grouped("ar_EG", 5000000, 3, QString::fromUtf8("1\u066C666\u066C667"));
    grouped("de_CH", 5000000, 3, QString::fromUtf8("1\u2019666\u2019667"));
    grouped("fr_FR", 2147483647, 2, QString::fromUtf8("1\u202F073\u202F741\u202F824"));
    grouped("C", 2000, 2, QStringLiteral("1,000"));
    grouped("en_US", 1998, 2, QStringLiteral("999"));
}

void SplitEngineTest::statusText()
{
    QFETCH(qint64, length);
    QFETCH(int, count);
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QCOMPARE(SegmentStatusText(length, count, locale), text);
}

void SplitEngineTest::segmentSizes_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<qint64>>("sizes");

    // Segments are filled in chunks of 1,024 bytes until they pass the nominal size. 10,000,000 /
    // 3 rounds to 3,333,333, which takes 3,256 chunks or 3,334,144 bytes; after two such segments
    // 3,331,712 bytes are left for the third.
    QTest::newRow("10,000,000 in 3") << qint64(10000000) << 3 << QList<qint64>{3334144, 3334144, 3331712};
    QTest::newRow("5,000 in 4") << qint64(5000) << 4 << QList<qint64>{2048, 2048, 904, 0};
    // The nominal size is 1,024, exactly one chunk, and the first segment still takes a second
    // chunk: the size has to be passed, not just reached. All 2,047 bytes go there and segment 2
    // is created empty. The next row has the same nominal size and leaves 1 byte over.
    QTest::newRow("2,047 in 2") << qint64(2047) << 2 << QList<qint64>{2047, 0};
    QTest::newRow("2,049 in 2") << qint64(2049) << 2 << QList<qint64>{2048, 1};
    QTest::newRow("3,000 in 3") << qint64(3000) << 3 << QList<qint64>{1024, 1024, 952};
    QTest::newRow("100 in 5") << qint64(100) << 5 << QList<qint64>{100, 0, 0, 0, 0};
    QTest::newRow("empty in 3") << qint64(0) << 3 << QList<qint64>{0, 0, 0};
    QTest::newRow("one segment") << qint64(4000) << 1 << QList<qint64>{4000};
}

void SplitEngineTest::segmentSizes()
{
    QFETCH_GLOBAL(CopyMethod, method);
    QFETCH(qint64, length);
    QFETCH(int, count);
    QFETCH(QList<qint64>, sizes);

    const QByteArray input = patternBytes(length);
    writeFile(path(QStringLiteral("in.mp3")), input);
    const QString base = path(QStringLiteral("part"));
    RecordingProgress progress;

    const Outcome failure = SplitFile(path(QStringLiteral("in.mp3")), count, base, progress, method);

    // An Outcome that holds nothing means success. The message may be evaluated even when the
    // check passes, so the condition in it keeps the description from being read when there is no
    // failure.
    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    QCOMPARE(segmentSizes(base, count), sizes);
    QByteArray joined;
    for (int i = 1; i <= count; ++i)
        joined += readFile(SegmentName(base, i, count));
    // Sizes alone would not show bytes swapped or repeated at a cut, so the segments are put
    // together in order and compared with the input.
    QCOMPARE(joined, input);
    QCOMPARE(progress.steps, progressSteps(count));
    QCOMPARE(readFile(path(QStringLiteral("in.mp3"))), input);
}

void SplitEngineTest::replacesLongerSegments()
{
    QFETCH_GLOBAL(CopyMethod, method);
    const QString base = path(QStringLiteral("part"));
    // The old segment 2 is far longer than its replacement. 3,000 bytes in 2 put 2,048 in the
    // first segment and 952 in the second, so writing over the old file without shortening it
    // would leave its tail behind.
    writeFile(SegmentName(base, 2, 2), patternBytes(50000, 3));
    writeFile(path(QStringLiteral("in.mp3")), patternBytes(3000));
    NoProgress progress;

    QVERIFY(!SplitFile(path(QStringLiteral("in.mp3")), 2, base, progress, method));

    QCOMPARE(readFile(SegmentName(base, 2, 2)), patternBytes(3000).mid(2048));
    // The input and two segments: a temporary or backup file left by the replacement would make it
    // more.
    QCOMPARE(folderContents(m_dir->path()).size(), 3);
}

void SplitEngineTest::splitThenJoinGivesInputBack_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("count");

    // The lengths sit on and around chunk boundaries, with larger ones beside them. Short inputs
    // with high counts, such as 1 byte in 100, leave nearly all the segments empty, and the join
    // has to accept those too.
    for (const qint64 length : {1, 1023, 1024, 1025, 4096, 99999, 1048576, 3000001}) {
        for (const int count : {2, 3, 7, 12, 64, 100})
            QTest::addRow("%lld in %d", length, count) << length << count;
    }
}

void SplitEngineTest::splitThenJoinGivesInputBack()
{
    QFETCH_GLOBAL(CopyMethod, method);
    QFETCH(qint64, length);
    QFETCH(int, count);

    const QByteArray input = patternBytes(length, quint32(count));
    writeFile(path(QStringLiteral("in.mp3")), input);
    const QString base = path(QStringLiteral("seg"));
    NoProgress progress;
    QVERIFY(!SplitFile(path(QStringLiteral("in.mp3")), count, base, progress, method));

    JoinTable table;
    for (int i = 1; i <= count; ++i) {
        // The table counts from 0 and segments from 1.
        table[i - 1] = SegmentName(base, i, count);
        // A size that is no whole number of chunks is allowed just where the input ends. 1,025
        // bytes in 3 give 1,024, 1 and 0: segment 2 ends inside a chunk, which is right because
        // segment 3 is empty. For the last segment the test stops at i == count and never asks for
        // a segment after it.
        const qint64 size = QFileInfo(table[i - 1]).size();
        // Every cut falls on a chunk boundary of the input.
        QVERIFY2(size % kChunkSize == 0 || i == count || QFileInfo(SegmentName(base, i + 1, count)).size() == 0,
                 qPrintable(table[i - 1]));
    }
    QVERIFY(!JoinFiles(table, count, path(QStringLiteral("back.mp3")), progress, method));
    QCOMPARE(readFile(path(QStringLiteral("back.mp3"))), input);
}

void SplitEngineTest::splitNowNamesSegmentsAfterOutputText_data()
{
    QTest::addColumn<bool>("native"); // the output text spelled with the system's separators
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("base");

    const QString music = QStringLiteral("Music");
    QTest::newRow("as typed") << false << music << QStringLiteral("Live Set.MP3") << QStringLiteral("live set");
    // Folders whose lower case is another name ("straße", "i̇zmir"): only the file name is lower-cased.
    QTest::newRow("folder STRAẞE") << true << QStringLiteral("STRAẞE") << QStringLiteral("Teil.mp3")
                                   << QStringLiteral("teil");
    QTest::newRow("folder İzmir") << true << QStringLiteral("İzmir") << QStringLiteral("Şarkı.MP3")
                                  << QStringLiteral("şarkı");
#ifdef Q_OS_WIN
    // Like C:\Music\Song.MP3: a drive letter and backslashes; the file name is lower-cased, the folders are not.
    QTest::newRow("drive and backslashes") << true << music << QStringLiteral("Song.MP3") << QStringLiteral("song");
#endif
}

void SplitEngineTest::splitNowNamesSegmentsAfterOutputText()
{
    QFETCH(bool, native);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, base);

    QVERIFY(QDir(m_dir->path()).mkdir(folder));
    writeFile(path(QStringLiteral("in.mp3")), patternBytes(3000));
    QString outputText = path(folder + u'/' + name);
#ifdef Q_OS_WIN
    if (native) {
        outputText = QDir::toNativeSeparators(outputText);
        // Makes sure that the text really has a drive letter and backslashes around the folder, or
        // the row would pass without testing them.
        QVERIFY2(outputText.at(1) == QLatin1Char(':') && outputText.contains(u'\\' + folder + u'\\'),
                 qPrintable(outputText));
    }
#else
    Q_UNUSED(native);
#endif
    RecordingProgress progress;

    // SplitNow takes the output text before the input, the reverse of SplitFile, and works out the
    // base name itself.
    QVERIFY(!SplitNow(outputText, path(QStringLiteral("in.mp3")), 3, progress));

    QStringList expected;
    for (int i = 1; i <= 3; ++i)
        expected.append(base + QStringLiteral(" - s%1of003.mp3").arg(i, 3, 10, QLatin1Char('0')));
    // The names are compared in full, so a segment that kept its capitals or a file too many fails
    // here. That the segments turn up in this folder shows that its spelling was left alone.
    QCOMPARE(folderContents(path(folder)), expected);
    QCOMPARE(progress.steps, progressSteps(3));
}

void SplitEngineTest::failuresBeforeAnythingIsCreated_data()
{
    QTest::addColumn<QString>("input"); // a name in the test folder, or "" for an empty path
    QTest::addColumn<int>("count");
    QTest::addColumn<FailureCode>("code");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing input") << QStringLiteral("gone.mp3") << 2 << FailureCode::FileNotFound << missingReason();
    QTest::newRow("empty input path") << QString() << 2 << FailureCode::CannotOpen << QStringLiteral("no file name");
    QTest::newRow("folder as input") << QStringLiteral("folder") << 2 << FailureCode::IsADirectory << folderReason();
    QTest::newRow("no segments") << QStringLiteral("in.mp3") << 0 << FailureCode::BadSegmentCount
                                 << QStringLiteral("at least 1");
    QTest::newRow("negative count") << QStringLiteral("in.mp3") << -3 << FailureCode::BadSegmentCount
                                    << QStringLiteral("at least 1");
}

void SplitEngineTest::failuresBeforeAnythingIsCreated()
{
    QFETCH_GLOBAL(CopyMethod, method);
    QFETCH(QString, input);
    QFETCH(int, count);
    QFETCH(FailureCode, code);
    QFETCH(QString, reason);

    // The valid input is there in every row, so the rows with a bad count can fail for the count
    // alone.
    writeFile(path(QStringLiteral("in.mp3")), patternBytes(5000));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    const QStringList before = folderContents(m_dir->path());
    RecordingProgress progress;

    // An empty path is passed on as empty. path() would turn it into the temporary folder itself,
    // and the row would meet the failure for a folder instead.
    const Outcome failure =
        SplitFile(input.isEmpty() ? QString() : path(input), count, path(QStringLiteral("part")), progress, method);

    QVERIFY(failure);
    QCOMPARE(failure->code, code);
    QVERIFY2(failure->description.contains(reason, Qt::CaseInsensitive), qPrintable(failure->description));
    QVERIFY2(failure->description.contains(input), qPrintable(failure->description));
    // No step may be reported and no file may appear or vanish: these failures have to be found
    // before the first segment is begun.
    QVERIFY(progress.steps.isEmpty());
    QCOMPARE(folderContents(m_dir->path()), before);
}

void SplitEngineTest::refusesSegmentThatIsTheInput_data()
{
    QTest::addColumn<QString>("inputName"); // the input, named like one of the segments of base "x"
    QTest::addColumn<QString>("base");

    QTest::newRow("first segment") << QStringLiteral("x - s001of003.mp3") << QStringLiteral("x");
    QTest::newRow("last segment") << QStringLiteral("x - s003of003.mp3") << QStringLiteral("x");
    // The base and the input are different texts for one file, so comparing the paths as strings
    // would miss it. The test creates "sub" because the system can resolve "sub/.." only if that
    // folder exists.
    QTest::newRow("through a folder") << QStringLiteral("x - s002of003.mp3") << QStringLiteral("sub/../x");
#ifdef Q_OS_UNIX
    QTest::newRow("linked segment") << QStringLiteral("in.mp3") << QStringLiteral("link");
#endif
#ifdef Q_OS_WIN
    QTest::newRow("backslashes") << QStringLiteral("x - s002of003.mp3") << QStringLiteral("sub\\..\\x");
    QTest::newRow("other case") << QStringLiteral("X - S002OF003.MP3") << QStringLiteral("x");
#endif
}

void SplitEngineTest::replacingSegmentsAsksOnce_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Replace") << true;
}

void SplitEngineTest::replacingSegmentsAsksOnce()
{
    QFETCH(bool, answer);
    const QByteArray input = patternBytes(12 * 2048);
    writeFile(path(QStringLiteral("in.mp3")), input);
    const QString base = path(QStringLiteral("set"));
    // Existing segments are scattered through the twelve, so a check made as each segment is
    // written would ask three times, and would have written segment 1 before the first question.
    const QList<int> existing{2, 5, 9};
    for (int number : existing)
        writeFile(SegmentName(base, number, 12), "older");
    AnsweringProgress progress(answer);

    const Outcome failure = SplitFile(path(QStringLiteral("in.mp3")), 12, base, progress);

    // One question covers the whole split: it gives the number of outputs, 12, and lists just the
    // three that exist, in the order of their numbers.
    QCOMPARE(progress.questions, 1);
    QCOMPARE(progress.askedOutputs, 12);
    QStringList asked;
    for (int number : existing)
        asked.append(SegmentName(base, number, 12));
    QCOMPARE(progress.asked, asked);
    if (answer) {
        QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
        QByteArray joined;
        for (int number = 1; number <= 12; ++number)
            joined += readFile(SegmentName(base, number, 12));
        QCOMPARE(joined, input);
    } else {
        QVERIFY(failure);
        QCOMPARE(failure->code, FailureCode::ReplaceDeclined);
        // After a refusal the old segments keep their content and none of the other nine has been
        // created, so the answer is awaited before anything is written.
        for (int number = 1; number <= 12; ++number) {
            if (existing.contains(number))
                QCOMPARE(readFile(SegmentName(base, number, 12)), QByteArray("older"));
            else
                QVERIFY(!QFileInfo::exists(SegmentName(base, number, 12)));
        }
        // The input and the three older segments. Hidden and system files are listed too, so that
        // a leftover temporary file would be counted.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4);
    }
}

void SplitEngineTest::refusesSegmentThatIsTheInput()
{
    QFETCH_GLOBAL(CopyMethod, method);
    QFETCH(QString, inputName);
    QFETCH(QString, base);

    const QByteArray input = patternBytes(5000);
    writeFile(path(inputName), input);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
#ifdef Q_OS_UNIX
    // The link carries the name of segment 2 of the base "link" and leads to the input, so writing
    // that segment would write through it into the file being read. It is made in every row,
    // before the folder is listed, and matters to the "linked segment" row.
    QVERIFY(QFile::link(path(inputName), path(QStringLiteral("link - s002of003.mp3"))));
#endif
    const QStringList before = folderContents(m_dir->path());
    RecordingProgress progress;

    const Outcome failure = SplitFile(path(inputName), 3, path(base), progress, method);

    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::OutputIsInput);
    QVERIFY(progress.steps.isEmpty());
    QCOMPARE(folderContents(m_dir->path()), before);
    // Starting a segment over the input would empty it before it is read, so the bytes are
    // compared as well as the names.
    QCOMPARE(readFile(path(inputName)), input);
}

void SplitEngineTest::segmentInPlaceOfAFolderIsRefusedFirst()
{
    QFETCH_GLOBAL(CopyMethod, method);
    writeFile(path(QStringLiteral("in.mp3")), patternBytes(3000));
    const QString base = path(QStringLiteral("part"));
    // A folder where segment 2 should go: the split stops before segment 1 is written.
    QVERIFY(QDir().mkdir(SegmentName(base, 2, 3)));
    const QStringList before = folderContents(m_dir->path());
    RecordingProgress progress;

    const Outcome failure = SplitFile(path(QStringLiteral("in.mp3")), 3, base, progress, method);

    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::IsADirectory);
    // The message has to name the segment that is blocked, not the input or the base.
    QVERIFY2(failure->description.contains(QLatin1String("part - s002of003.mp3")), qPrintable(failure->description));
    QVERIFY(progress.steps.isEmpty());
    QCOMPARE(folderContents(m_dir->path()), before);
}

#ifdef Q_OS_UNIX
void SplitEngineTest::inputThatChangesWhileReadFails_data()
{
    QTest::addColumn<int>("step");         // the segment that is about to start when the input changes
    QTest::addColumn<qint64>("newLength"); // what the input holds from then on
    QTest::addColumn<QString>("reason");

    // 10,000 bytes in 3 give 4,096, 4,096 and 1,808: the last segment has room to spare.
    QTest::newRow("grows as the last segment starts")
        << 3 << qint64(10100) << QStringLiteral("it holds more than the 10000 bytes");
    QTest::newRow("grows by a byte") << 3 << qint64(10001) << QStringLiteral("it holds more than the 10000 bytes");
    // Segment 1 already holds 4,096 of the 5,000 bytes, so segment 2 finds 904 and then the end of
    // the input.
    QTest::newRow("shrinks as segment 2 starts")
        << 2 << qint64(5000) << QStringLiteral("it ended before the 10000 bytes");
    QTest::newRow("rewritten shorter as the last segment starts")
        << 3 << qint64(9999) << QStringLiteral("it ended before the 10000 bytes");
}

void SplitEngineTest::inputThatChangesWhileReadFails()
{
    QFETCH_GLOBAL(CopyMethod, method);
    QFETCH(int, step);
    QFETCH(qint64, newLength);
    QFETCH(QString, reason);

    const QString input = path(QStringLiteral("in.mp3"));
    const QByteArray bytes = patternBytes(10000);
    writeFile(input, bytes);
    const QString base = path(QStringLiteral("part"));
    // Rewritten in place, as a program that is still recording writes it; its first bytes stay as they were.
    ActingProgress progress(step, [&] {
        // ReadWrite opens the file without emptying it, which keeps the bytes that are already
        // copied. The file closes as the lambda ends, so the change is on disk before the split
        // reads on. A check that fails in here leaves the lambda alone, not the test.
        QFile file(input);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(newLength));
        if (newLength > bytes.size()) {
            QVERIFY(file.seek(bytes.size()));
            const auto grown = qsizetype(newLength - bytes.size());
            // The resize has already lengthened the file; this puts real content in place of the
            // filler, starting where the old input ended.
            QCOMPARE(file.write(QByteArray(grown, 'x')), qint64(grown));
        }
    });

    const Outcome failure = SplitFile(input, 3, base, progress, method);

    QVERIFY(failure);
    QCOMPARE(failure->code, FailureCode::InputChanged);
    QVERIFY2(
        failure->description.contains(displayPath(input) + QStringLiteral(": the input changed while it was read")),
        qPrintable(failure->description));
    QVERIFY2(failure->description.contains(reason), qPrintable(failure->description));
    // The segments before the one that met the change are kept whole; that one and those after it are not there.
    QStringList expected{QStringLiteral("in.mp3")};
    for (int i = 1; i < step; ++i) {
        // Segments before the change are full ones of 4,096 bytes, so segment i starts at 4096 *
        // (i - 1). For a change at step 3 these are segments 1 and 2; at step 2 just the first.
        QCOMPARE(readFile(SegmentName(base, i, 3)), bytes.mid(4096 * (i - 1), 4096));
        expected.append(QFileInfo(SegmentName(base, i, 3)).fileName());
    }
    // The segment in which the change was noticed must be gone, not left behind cut short under a
    // name that looks complete.
    QCOMPARE(folderContents(m_dir->path()), expected);
}
#endif

// Runs with a QCoreApplication, so these tests need no display or window system.
QTEST_GUILESS_MAIN(SplitEngineTest)
#include "tst_splitengine.moc"
