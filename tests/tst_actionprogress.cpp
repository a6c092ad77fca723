#include "app/mainwindow.h"
#include "controls/dial.h"
#include "controls/progressbar.h"
#include "split/splitpanel.h"
#include "testsupport.h"
#include "windowsupport.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>

using namespace corvane;
using namespace corvane::test;

// The bar of a join or a split: empty at every click, following the bytes, and full only at the end.
class ActionProgressTest : public WindowFixture {
    Q_OBJECT

private slots:
    void init() { openWindow(); }
    void cleanup();

    void everyClickStartsFromAnEmptyBar();
    void barReachesTheWindowAtMost30TimesASecond();
    void barIsPaintedFullOnlyAtTheEnd_data();
    void barIsPaintedFullOnlyAtTheEnd();
};

void ActionProgressTest::cleanup()
{
    m_window.reset();
    QuestionBox::setStandingAnswer(QStringLiteral("FailureMessage"), std::nullopt);
}

void ActionProgressTest::everyClickStartsFromAnEmptyBar()
{
    writeFile(path(QStringLiteral("in.mp3")), patternBytes(3 << 20));
    child<QLineEdit>("Sinfile")->setText(path(QStringLiteral("in.mp3")));
    child<QLineEdit>("Soutfile")->setText(path(QStringLiteral("part")));
    ProgressBar *bar = child<ProgressBar>("ProgressSplitter");
    click("BUTsplitnow");
    QTRY_VERIFY(!m_window->busy());
    QCOMPARE(bar->filled(), 1.0);

    // Refused before its first byte, the next split leaves an empty bar, not the full one of the last.
    QuestionBox::setStandingAnswer(QStringLiteral("FailureMessage"), 0);
    child<QLineEdit>("Sinfile")->setText(path(QStringLiteral("missing.mp3")));
    click("BUTsplitnow");
    QTRY_VERIFY(!m_window->busy());
    QTRY_COMPARE(QuestionBox::lastAnswered().value_or(Question()).objectName, QStringLiteral("FailureMessage"));
    QCOMPARE(bar->filled(), 0.0);
    QCOMPARE(bar->percentDone(), 0);
}

void ActionProgressTest::barReachesTheWindowAtMost30TimesASecond()
{
    // An engine that tells a new count as fast as it can for a second and more, as many small outputs do. The bar
    // takes its values on the window's thread only: it aborts the test otherwise.
    child<SplitPanel>("Frame2")->setSplitEngine(
        [](const QString &, const QString &, int, ProgressSink &progress) -> Outcome {
            constexpr qint64 total = 1300000; // microseconds
            QElapsedTimer running;
            running.start();
            while (running.elapsed() < 1200)
                progress.setBytes(running.nsecsElapsed() / 1000, total);
            progress.setBytes(total, total);
            return {};
        });
    ProgressBar *bar = child<ProgressBar>("ProgressSplitter");
    QSignalSpy changes(bar, &ProgressBar::valueChanged);
    QElapsedTimer elapsed;
    elapsed.start();
    click("BUTsplitnow");
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->busy(), 10000);
    const qint64 took = elapsed.elapsed();

    // At least four moves in each second, at most one in each 33 ms, and the last one full.
    QVERIFY2(changes.size() >= 4 && changes.size() <= took / 33 + 3,
             qPrintable(QStringLiteral("%1 in %2 ms").arg(changes.size()).arg(took)));
    QCOMPARE(bar->filled(), 1.0);
}

void ActionProgressTest::barIsPaintedFullOnlyAtTheEnd_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::newRow("all but the naming of a large file") << (qint64(4) << 30) << (qint64(4) << 30) + 1;
    QTest::newRow("half") << qint64(1) << qint64(2);
    QTest::newRow("named") << qint64(7) << qint64(7);
}

void ActionProgressTest::barIsPaintedFullOnlyAtTheEnd()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    ProgressBar *bar = child<ProgressBar>("ProgressJoiner");
    bar->setBytes(done, total);
    const QImage image = bar->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QRect inside = bar->rect().adjusted(2, 2, -2, -2);
    const auto red = [&](int x) {
        return image.pixelColor(QPoint(int(x * ratio), int(inside.center().y() * ratio))) == bar->barColor();
    };

    QVERIFY(done == 0 || red(inside.left()));
    QCOMPARE(red(inside.right()), done == total);
    if (done * 2 == total) {
        QVERIFY(red(inside.left() + inside.width() / 2 - 2));
        QVERIFY(!red(inside.left() + inside.width() / 2 + 2));
    }
    QCOMPARE(bar->percentDone(), int(done * 100 / total));
}

QTEST_MAIN(ActionProgressTest)
#include "tst_actionprogress.moc"
