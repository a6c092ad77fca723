/*
 * Drives the application's window as a user would and checks what it shows and which files it
 * leaves. Qt Test runs each slot between init() and cleanup(), and a slot with a `_data` twin once
 * for every row, so each run gets a window of its own. Controls are found by object name, the file
 * dialog is given its answer before the click that opens it, and ModalAnswer deals with a modal
 * window while that click is still waiting. HeldSplit stops a split halfway, so that a test can
 * try the window while an action runs. The ink helpers compare a picture of a widget with the same
 * text drawn free of any edge.
 */
#include "app/mainwindow.h"
#include "controls/captionfit.h"
#include "controls/captionlabel.h"
#include "controls/commondialog.h"
#include "controls/dial.h"
#include "controls/progressbar.h"
#include "join/joinpanel.h"
#include "split/splitfile.h"
#include "split/splitpanel.h"
#include "testsupport.h"
#include "windowsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtMath>
#include <QtTest/qtestspontaneevent.h>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

using namespace corvane;
using namespace corvane::test;

namespace {

// Degrees clockwise from the left-hand horizontal, as the dial counts them.
QPoint pointAtAngle(const Dial *dial, double degrees)
{
    // Turns the dial's clockwise count into the mathematician's angle, which runs the other way
    // from the right-hand side; the sine is subtracted below because y grows downwards. On a dial
    // 54 wide the radius is 18.9: 0 degrees becomes 180 and gives (8, 27), left of the centre, and
    // 90 degrees gives a point straight above it.
    const double radians = qDegreesToRadians(180.0 - degrees);
    const QPointF centre = QRectF(dial->rect()).center();
    // Well inside the face, whose edge lies at half the width, so a click there hits the dial at
    // any angle.
    const double radius = dial->width() * 0.35;
    return (centre + QPointF(radius * std::cos(radians), -radius * std::sin(radians))).toPoint();
}

QPoint pointForValue(const Dial *dial, int value)
{
    // Uses the dial's own mapping, so a click here checks that its mouse handling leads back to
    // the same value. With 98 steps on 245 degrees a step is 2.5 degrees, less than a pixel at
    // this radius, which is why the point is rounded and not cut off.
    return pointAtAngle(dial, dial->angleForValue(value));
}

// Where a control's centre lies in its window.
QPoint centreInWindow(const QWidget *control)
{
    // Events sent to the QWindow carry window coordinates, while rect() counts from the control's
    // own corner.
    return control->mapTo(control->window(), control->rect().center());
}

// Counts what a widget paints.
struct PaintCounter : QObject {
    // Paint events since the filter was installed; the test needs one at least, not an exact
    // number.
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The event is only counted: returning false lets it go on to the widget, which would
        // otherwise stay unpainted.
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// Split Now's engine, made to wait on its first run at step `holdAt` until the test lets it go on. By default a fake
// of three steps.
struct HeldSplit {
    // Ignores the paths, so a test can start a split while the text boxes are empty. It reports 0
    // to 3 and succeeds, which leaves the bar at its maximum of 3.
    SplitPanel::SplitEngine inner = [](const QString &, const QString &, int, ProgressSink &progress) -> Outcome {
        progress.setMaximum(3);
        for (int step = 0; step <= 3; ++step)
            progress.setValue(step);
        return {};
    };
    // Must be a value that the engine reports: with any other the first run would go through
    // without waiting, and the checks made meanwhile would find the window idle.
    int holdAt = 2;
    // Makes the first run end in a write failure, though only after all its steps are reported, so
    // the bar reaches its end either way.
    bool firstFails = false;
    // Starts with no permit, so the engine blocks in acquire() until letGo() releases one. A
    // release that comes before the engine gets there is kept for it.
    QSemaphore proceed;
    // Atomic because the engine counts it up off the test's thread: that thread goes on working
    // the window while the engine is blocked.
    std::atomic<int> runs = 0;

    // The returned function keeps a pointer to this object and reads `inner`, `holdAt` and
    // `firstFails` as it runs, so they can still be set after this call. The object must outlive
    // any run, which is why the tests wait for the end in a scope guard declared after it.
    SplitPanel::SplitEngine engine()
    {
        return [this](const QString &outputText, const QString &inputPath, int count, ProgressSink &progress) {
            const bool first = ++runs == 1;
            // A later run gets no owner and so never waits: the tests can start a second split
            // without letting it go.
            Holding steps(progress, first ? this : nullptr);
            const Outcome outcome = inner(outputText, inputPath, count, steps);
            // Stands after the call of `inner`, so the failing run differs from the good one in
            // its outcome alone.
            if (first && firstFails)
                return Outcome(Failure{FailureCode::WriteFailed, QStringLiteral("Cannot write \"x.mp3\": disk full")});
            return outcome;
        };
    }

private:
    // Passes the engine's progress on to the real sink and blocks the engine at the chosen value.
    // It lives on the engine's stack for one run and owns neither of the two objects it points to.
    struct Holding final : ProgressSink {
        Holding(ProgressSink &target, HeldSplit *owner)
            : bar(target)
            , held(owner)
        {}
        void setMaximum(int maximum) override { bar.setMaximum(maximum); }
        void setValue(int value) override
        {
            // The value goes to the bar before the wait. The other way round, a test waiting for
            // the bar to show `holdAt` would wait in vain, since the engine would be stuck before
            // reporting it.
            bar.setValue(value);
            if (held && value == held->holdAt)
                held->proceed.acquire();
        }
        ProgressSink &bar;
        // Null for a run that must not wait.
        HeldSplit *held;
    };
};

#ifdef Q_OS_WIN
// Input as the user makes it, through the system's own queue.
void sendSystemClick(const QWidget *control)
{
    // SetCursorPos() counts physical pixels and Qt logical ones: at a ratio of 1.5 a centre at
    // (100, 40) becomes (150, 60).
    const QPoint at = control->mapToGlobal(control->rect().center()) * control->devicePixelRatio();
    SetCursorPos(at.x(), at.y());
    // The two mouse inputs carry no position and act where the cursor is, so it has to be moved
    // first. Zeroing the array leaves the unused fields empty.
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    // Press and release go in with one call, so no other input can come between them.
    SendInput(2, inputs, sizeof(INPUT));
}

// Names no target: the system gives the key to the window that has the keyboard focus, so the
// caller must have brought that about.
void sendSystemKey(WORD key)
{
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = inputs[1].ki.wVk = key;
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
}

// Whether the window's thread has taken every input the system held for it, and Qt has delivered it.
bool inputTaken()
{
    // Delivery comes first, then the question what is left. The high word tells which kinds of
    // input are in the queue now; the low word would tell only what came since the last look.
    // Callers poll this, as one pass may not be enough.
    QCoreApplication::processEvents();
    return HIWORD(GetQueueStatus(QS_INPUT)) == 0;
}
#endif

// The rows and columns of an image that hold dark ink, in device pixels.
QRect inkBounds(const QImage &image, const QRect &area)
{
    // Starts as a null rectangle, which the first dark pixel replaces and each further one widens:
    // dark pixels at (3, 5) and (9, 7) give a rectangle of 7x3. Without any dark pixel the size
    // stays 0x0. The area must lie within the image, since pixel() is asked for each point of it.
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 110)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The same text drawn where nothing can clip it, at the widget's font and pixel ratio.
QSize unclippedInk(const QWidget *widget, const QString &text)
{
    const qreal ratio = widget->devicePixelRatioF();
    const QFontMetrics metrics(widget->font());
    // Leaves 20 logical pixels on both sides and a line's height above and below. For a text 100
    // wide in a font 15 high that is 140x45, and 280x90 device pixels at a ratio of 2.
    QImage image(QSize(metrics.horizontalAdvance(text) + 40, metrics.height() * 3) * ratio, QImage::Format_RGB32);
    // Makes the painter count in logical pixels, so that the letters come out at the same device
    // size as in a picture of the widget. Without it a ratio of 2 would give ink of half the size.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        // The block ends the painter before the image is read.
        QPainter painter(&image);
        painter.setFont(widget->font());
        painter.setPen(Qt::black);
        painter.drawText(QPoint(20, metrics.height() * 2), text);
    }
    return inkBounds(image, image.rect()).size();
}

// Whether the text that the widget shows within `area` (in its own coordinates) keeps all its ink. A text longer
// than the area scrolls or is cut short by design: of that one, only the height counts. `ink` receives where the
// ink lies, in the widget's coordinates.
bool showsWhole(QWidget *widget, const QRect &area, const QString &text, QRect *ink = nullptr)
{
    // Black on white whatever the theme, since inkBounds() looks for dark pixels. The new palette
    // stays on the widget: readable(), which judges the widget's own colours, has to be called
    // before this, and frameLineRow() after it.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    widget->setPalette(palette);
    const qreal ratio = widget->devicePixelRatioF();
    const QImage shot = widget->grab().toImage();
    // Rounded outwards, so that a pixel partly in the area counts. QRect's right edge is the last
    // pixel inside, hence the one added before scaling and taken off after: columns 0 to 9 at a
    // ratio of 1.25 become 0 to ceil(12.5) - 1 = 12.
    const QRect device(QPoint(qFloor(area.left() * ratio), qFloor(area.top() * ratio)),
                       QPoint(qCeil((area.right() + 1) * ratio) - 1, qCeil((area.bottom() + 1) * ratio) - 1));
    const QRect shownInk = inkBounds(shot, device.intersected(shot.rect()));
    // Back to logical pixels, again rounded outwards, so that touching a neighbour by a fraction
    // is not lost. Where no ink was found, right is -1 and stays ceil(0) - 1 = -1: the rectangle
    // remains empty and meets nothing.
    if (ink)
        *ink = QRect(QPoint(qFloor(shownInk.left() / ratio), qFloor(shownInk.top() / ratio)),
                     QPoint(qCeil((shownInk.right() + 1) / ratio) - 1, qCeil((shownInk.bottom() + 1) / ratio) - 1));
    const QSize shown = shownInk.size();
    const QSize whole = unclippedInk(widget, text);
    // Both sides are logical here, while the sizes compared below are device pixels.
    const bool across = QFontMetricsF(widget->font()).horizontalAdvance(text) <= area.width();
    // Edges smoothed at another fraction of a pixel can move the bounds a little, so one row and
    // two columns of difference pass. Ink 13 high against 14 is whole, 12 against 14 is cut off.
    if (std::abs(shown.height() - whole.height()) > 1 || (across && std::abs(shown.width() - whole.width()) > 2)) {
        qWarning("%s shows ink of %dx%d, unclipped %dx%d", qPrintable(widget->objectName()), shown.width(),
                 shown.height(), whole.width(), whole.height());
        return false;
    }
    return true;
}

// The frame's top line: the first row drawn across the middle half of the frame, on the white that showsWhole()
// gives it, in the frame's own coordinates.
int frameLineRow(QWidget *frame)
{
    const qreal ratio = frame->devicePixelRatioF();
    const QImage shot = frame->grab().toImage();
    // Goes down from the top and stops at the first row that qualifies, so the bottom line of the
    // frame is never reached while the top one is there. The caller hides the controls inside
    // beforehand, as their edges would be counted too.
    for (int y = 0; y < shot.height(); ++y) {
        int drawn = 0;
        // The limit of 240 also takes in a pale grey line that inkBounds() would pass over, which
        // is why the ground must be white.
        for (int x = shot.width() / 4; x < shot.width() * 3 / 4; ++x)
            drawn += qGray(shot.pixel(x, y)) < 240 ? 1 : 0;
        // Nine tenths of the middle half, in whole numbers: in a picture 428 wide that half has
        // 214 pixels and 193 of them must be drawn. A row through the letters of a title has too
        // many gaps for that.
        if (drawn * 10 >= (shot.width() / 2) * 9)
            return qFloor(y / ratio);
    }
    // No such row. Callers must test for this before comparing, since -1 lies above every control.
    return -1;
}

// The relative luminance of a colour and the contrast of two, as accessibility guidelines count them.
double luminance(QRgb pixel)
{
    // Undoes the screen's gamma, so that the weights below apply to amounts of light. They add up
    // to 1: white gives 1.0 and black 0.0.
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

double contrast(QRgb a, QRgb b)
{
    const double one = luminance(a);
    const double other = luminance(b);
    // The same in either order of the colours. The 0.05 keeps black from dividing by zero: white
    // on black gives 1.05 / 0.05 = 21, two equal colours give 1.
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

// Whether the text the widget draws within `area`, with its own colours, stands out from what lies behind it: the
// colour at the area's corner against the colour furthest from it.
bool readable(QWidget *widget, const QRect &area)
{
    const qreal ratio = widget->devicePixelRatioF();
    const QImage shot = widget->grab().toImage();
    const QRect device = QRect(area.topLeft() * ratio, area.size() * ratio).intersected(shot.rect());
    // Taken as the background, so the area must start on bare ground. That is why callers draw it
    // in from a text box's border first.
    const QRgb behind = shot.pixel(device.topLeft());
    double best = 1.0;
    // The strongest contrast counts: the smoothed edges of letters lie between the two colours and
    // would pull an average down.
    for (int y = device.top(); y <= device.bottom(); ++y)
        for (int x = device.left(); x <= device.right(); ++x)
            best = std::max(best, contrast(behind, shot.pixel(x, y)));
    // Contrast of 4.5 to 1 is the least those guidelines ask of ordinary text.
    if (best < 4.5) {
        qWarning("%s: text of contrast %.1f against its background", qPrintable(widget->objectName()), best);
        return false;
    }
    return true;
}

// A dark theme of the kind desktops offer, light text on dark grey.
QPalette darkPalette()
{
    // The constructor works out the remaining roles from the two greys; the roles set below
    // replace what it chose for them.
    QPalette dark(QColor(53, 53, 53), QColor(53, 53, 53));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
        dark.setColor(role, QColor(238, 238, 236));
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

// Records what the window tells screen readers.
QList<std::pair<QObject *, QVariant>> g_valueChanges;
// Qt takes a plain function as its update handler, one that cannot carry a capture, so the record
// is a global. The pointers in it serve for comparison only.
void recordValueChange(QAccessibleEvent *event)
{
    // The cast holds for this type of event alone, so the type is tested first.
    if (event->type() == QAccessible::ValueChanged)
        g_valueChanges.append({event->object(), static_cast<QAccessibleValueChangeEvent *>(event)->value()});
}

} // namespace

// Qt Test finds the tests among the private slots and runs them in the order they are declared
// here. A new test needs its declaration in that section, and its data function must bear the same
// name with `_data` added.
class WindowTest : public WindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsInItsInitialState();
    void controlsStandWhereTheyWereDrawn_data();
    void controlsStandWhereTheyWereDrawn();
    void captionsShowWhole();
    void tabCyclesThroughTheFocusOrder();
    void enterAndEscapePressNoButton();
    void keysOnControls_data();
    void keysOnControls();
    void textShowsWhole_data();
    void textShowsWhole();
    void textBoxesTakeAnyLength();
    void namedForScreenReaders_data();
    void namedForScreenReaders();
    void dialAnnouncesItsValue();
    void inputMadeWhileBusyIsDropped_data();
    void inputMadeWhileBusyIsDropped();
    void quitWaitsForTheAction();
    void endingTheProgramWaitsForTheAction();
    void systemInputDuringALargeSplitIsDropped();

    void joinsEndToEnd();
    void deletesTheSelectedEntryOnly();
    void dialogsAskWithTheirOwnTitles_data();
    void dialogsAskWithTheirOwnTitles();
    void cancelledDialogsChangeNothing();
    void realFileDialogAnswers();

    void splitsEndToEnd();
    void statusFollowsDialClicksOnly();
    void failingHandlerReportsAndWindowGoesOn();
    void progressBarShowsEveryValue_data();
    void progressBarShowsEveryValue();

private:
    static void addTextShowsWholeRows(const QString &look);
    // Join Now or Split Now, waited for as the user would.
    void runAction(const char *button) const
    {
        // The click returns while the action still runs. The wait keeps the event loop turning,
        // which the window needs in order to finish.
        click(button);
        QTRY_VERIFY(!m_window->busy());
    }
    // Lets a held split go on, and waits for its end: at the end of a test too, where a check failed before.
    void letGo(HeldSplit &held) const
    {
        // The permit must come before the wait, or a held engine would never end. A second call,
        // by the scope guard after the test's own, adds a permit that nobody takes: just the first
        // run waits for one, and the window is idle already.
        held.proceed.release();
        QVERIFY(QTest::qWaitFor([this] { return !m_window->busy(); }));
    }
    SplitPanel *splitPanel() const { return child<SplitPanel>("Frame2"); }
};

void WindowTest::init()
{
    // Runs before each row of a data-driven test too, so no test finds what another has typed or
    // listed.
    openWindow();
}

void WindowTest::cleanup()
{
    // Runs after a failed test as well. Some tests have destroyed their window by then, and
    // resetting an empty pointer does nothing.
    m_window.reset();
}

void WindowTest::startsInItsInitialState()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Corvane v0.01 (BETA1)"));
    QCOMPARE(m_window->size(), QSize(434, 404));
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize()); // the border cannot resize it
    QVERIFY(!(m_window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(m_window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(m_window->windowFlags() & Qt::WindowCloseButtonHint);
    const QPoint screenCentre = m_window->screen()->availableGeometry().center();
    // The distance is the sum of both directions: 25 pixels off across and 15 off down just pass.
    // Window borders of different heights need that room.
    QVERIFY((m_window->frameGeometry().center() - screenCentre).manhattanLength() <= 40);

    QCOMPARE(child<QListWidget>("ListJoin")->count(), 0);
    for (const char *box : {"Joutfile", "Sinfile", "Soutfile"})
        QCOMPARE(child<QLineEdit>(box)->text(), QString());
    QCOMPARE(child<QLabel>("SegStatus")->text(), QStringLiteral("0 Segments of 0 Bytes"));
    QCOMPARE(child<Dial>("SplitSegsDial")->value(), 2);
    // The tab order test starts from this focus as well.
    QCOMPARE(QApplication::focusWidget(), child<QWidget>("BUTjADD"));
    for (const char *bar : {"ProgressJoiner", "ProgressSplitter"}) {
        // The range starts at 1, so a bar on its first step is still empty.
        QCOMPARE(child<ProgressBar>(bar)->minimum(), 1);
        QCOMPARE(child<ProgressBar>(bar)->barColor(), QColor(255, 0, 0));
        QCOMPARE(child<ProgressBar>(bar)->filled(), 0.0);
    }
}

void WindowTest::controlsStandWhereTheyWereDrawn_data()
{
    // Object name of the control's parent, the window's own being "Main".
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QRect>("place"); // in pixels, from the frame's corner
    QTest::addColumn<QString>("caption");

    const QString window = QStringLiteral("Main");
    const QString joiner = QStringLiteral("Frame1");
    const QString splitter = QStringLiteral("Frame2");
    // Each row is named after the control itself: the test looks the control up by that name, so
    // renaming one means renaming the row. Boxes, list, dial and bars have no caption and leave
    // the last column empty.
    QTest::newRow("Frame1") << window << QRect(3, 2, 428, 230) << QStringLiteral("Joiner");
    QTest::newRow("BUTjADD") << joiner << QRect(335, 14, 86, 30) << QStringLiteral("Add MP3");
    QTest::newRow("Label1_1") << joiner << QRect(8, 172, 77, 13) << QStringLiteral("Finished MP3 :");
    QTest::newRow("Joutfile") << joiner << QRect(88, 170, 246, 19) << QString();
    QTest::newRow("BUTjbrowseOut") << joiner << QRect(337, 166, 86, 30) << QStringLiteral("Browse");
    QTest::newRow("BUTjoinNow") << joiner << QRect(337, 195, 86, 30) << QStringLiteral("Join Now");
    QTest::newRow("Label1_2") << joiner << QRect(8, 202, 77, 13) << QStringLiteral("Progress :");
    QTest::newRow("Frame2") << window << QRect(3, 235, 429, 165) << QStringLiteral("Splitter");
    QTest::newRow("Sinfile") << splitter << QRect(89, 21, 246, 19) << QString();
    QTest::newRow("Label1_3") << splitter << QRect(6, 23, 80, 13) << QStringLiteral("File to Split :");
    QTest::newRow("BUTsbrowseIN") << splitter << QRect(338, 16, 86, 30) << QStringLiteral("Browse");
    QTest::newRow("Label1_4") << splitter << QRect(9, 51, 77, 13) << QStringLiteral("Finished MP3 :");
    QTest::newRow("Soutfile") << splitter << QRect(89, 49, 246, 19) << QString();
    QTest::newRow("BUTsbrowseOUT") << splitter << QRect(338, 45, 86, 30) << QStringLiteral("Browse");
    QTest::newRow("BUTsplitnow") << splitter << QRect(339, 126, 86, 30) << QStringLiteral("Split Now");
    QTest::newRow("Label1_5") << splitter << QRect(10, 133, 77, 13) << QStringLiteral("Progress :");
    QTest::newRow("SplitSegsDial") << splitter << QRect(90, 72, 54, 54) << QString();
    QTest::newRow("Label1_6") << splitter << QRect(9, 89, 77, 13) << QStringLiteral("Segments :");
    QTest::newRow("SegStatus") << splitter << QRect(152, 88, 182, 15) << QStringLiteral("0 Segments of 0 Bytes");
    QTest::newRow("ListJoin") << joiner << QRect(5, 28, 329, 134) << QString();
    QTest::newRow("Label1_0") << joiner << QRect(6, 14, 327, 13) << QStringLiteral("List of MP3's");
    QTest::newRow("BUTjDEL") << joiner << QRect(336, 43, 86, 30) << QStringLiteral("Del. MP3");
    QTest::newRow("ProgressJoiner") << joiner << QRect(88, 201, 248, 18) << QString();
    QTest::newRow("ProgressSplitter") << splitter << QRect(90, 132, 248, 18) << QString();
}

void WindowTest::controlsStandWhereTheyWereDrawn()
{
    QFETCH(QString, frame);
    QFETCH(QRect, place);
    QFETCH(QString, caption);

    // The row's name serves as the object name here.
    const QWidget *control = child<QWidget>(QTest::currentDataTag());
    // Geometry counts from the parent's corner, so the place means something only under the right
    // parent.
    QCOMPARE(control->parentWidget()->objectName(), frame);
    QCOMPARE(control->geometry(), place);
    QVERIFY(control->isVisible());
    // A control of another kind falls through all three branches, and its empty caption is not
    // compared.
    if (const auto *label = qobject_cast<const QLabel *>(control))
        QCOMPARE(label->text(), caption);
    else if (const auto *button = qobject_cast<const QPushButton *>(control))
        QCOMPARE(button->text(), caption);
    else if (const auto *box = qobject_cast<const QGroupBox *>(control))
        QCOMPARE(box->title(), caption);
}

void WindowTest::captionsShowWhole()
{
    // Searches at every depth, so the controls within the two frames are included.
    const QList<QWidget *> controls = m_window->findChildren<QWidget *>();
    int captioned = 0;
    for (const QWidget *control : controls) {
        if (qobject_cast<const QLabel *>(control) || qobject_cast<const QPushButton *>(control) ||
            qobject_cast<const QGroupBox *>(control)) {
            ++captioned;
            QVERIFY2(captionFits(control), qPrintable(control->objectName()));
        }
    }
    // Guards the loop as well: had it found no caption at all, it would have passed without
    // checking anything.
    QCOMPARE(captioned, 17); // seven labels, the status, seven buttons and two frames
    // The heading's band as drawn, on the usual light palette of black on 239 grey; other palettes get their own
    // shade (textShowsWhole reads it on a dark one).
    QPalette light(QColor(239, 239, 239), QColor(239, 239, 239));
    light.setColor(QPalette::WindowText, Qt::black);
    // Computed from a palette given here, not from the desktop's, so the result is the same on any
    // machine.
    QCOMPARE(headingBand(light), QColor(224, 224, 224));
    QVERIFY(child<QLabel>("Label1_1")->alignment() & Qt::AlignRight);
    QVERIFY(child<QLabel>("SegStatus")->alignment() & Qt::AlignLeft);
}

void WindowTest::tabCyclesThroughTheFocusOrder()
{
    const QStringList order{
        QStringLiteral("BUTjADD"),       QStringLiteral("Joutfile"),      QStringLiteral("BUTjbrowseOut"),
        QStringLiteral("BUTjoinNow"),    QStringLiteral("Sinfile"),       QStringLiteral("BUTsbrowseIN"),
        QStringLiteral("Soutfile"),      QStringLiteral("BUTsbrowseOUT"), QStringLiteral("BUTsplitnow"),
        QStringLiteral("SplitSegsDial"), QStringLiteral("ListJoin"),      QStringLiteral("BUTjDEL")};
    // Starts with the control that has the focus, so twelve presses give thirteen names, the last
    // being the first again.
    QStringList forward{QApplication::focusWidget()->objectName()};
    for (int press = 0; press < 12; ++press) {
        // Sent to whichever control has the focus by then, as the press before has moved it on.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(forward, order + QStringList{order.first()});

    QStringList backward;
    for (int press = 0; press < 12; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        // Put in front, since the walk runs from the end: the first press reaches BUTjDEL, the
        // twelfth BUTjADD, and the list then reads in forward order.
        backward.prepend(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(backward, order);
}

void WindowTest::enterAndEscapePressNoButton()
{
    // A QSignalSpy cannot be copied, so the list holds shared pointers to them.
    QList<std::shared_ptr<QSignalSpy>> spies;
    for (QPushButton *button : m_window->findChildren<QPushButton *>()) {
        // In a dialog such a button would take the Return key pressed in a text box.
        QVERIFY(!button->isDefault() && !button->autoDefault());
        spies.append(std::make_shared<QSignalSpy>(button, &QPushButton::clicked));
    }
    QLineEdit *output = child<QLineEdit>("Joutfile");
    output->setFocus();
    QTest::keyClicks(output, QStringLiteral("typed.mp3"));
    QTest::keyClick(output, Qt::Key_Return);
    QTest::keyClick(output, Qt::Key_Enter);
    QTest::keyClick(output, Qt::Key_Escape);
    // Escape is tried on a control that has no text to type into as well; a window that took it as
    // a wish to close would fail the visibility check below.
    QTest::keyClick(child<QWidget>("SplitSegsDial"), Qt::Key_Escape);

    for (const auto &spy : spies)
        QCOMPARE(spy->count(), 0);
    QVERIFY(m_window->isVisible());
    QCOMPARE(output->text(), QStringLiteral("typed.mp3"));
}

void WindowTest::keysOnControls_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("presses"); // the focused button, when the focus is on one

    // Return and the keypad's Enter are different keys to Qt, and the latter comes with a
    // modifier, so code that handles one can miss the other.
    const struct {
        const char *name;
        int key;
        int modifiers;
        bool pressesButton;
    } keys[] = {{"Return", Qt::Key_Return, Qt::NoModifier, true},
                {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
                {"Space", Qt::Key_Space, Qt::NoModifier, true},
                {"Escape", Qt::Key_Escape, Qt::NoModifier, false}};
    // Twelve rows, of which three expect a press: the keys other than Escape on BUTjDEL. In the
    // list and the text box no key may press a button, although an entry is selected.
    for (const char *focus : {"BUTjDEL", "Joutfile", "ListJoin"})
        for (const auto &key : keys)
            QTest::addRow("%s on %s", key.name, focus) << QString::fromLatin1(focus) << key.key << key.modifiers
                                                       << (key.pressesButton && QByteArray(focus) == "BUTjDEL");
}

void WindowTest::keysOnControls()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, presses);

    // One entry, selected, gives the delete button something to remove. The spies then tell
    // whether a button was pressed, and the list's length whether its handler ran.
    dialog()->setNextAnswer(QStringLiteral("entry.mp3"));
    click("BUTjADD");
    QListWidget *list = child<QListWidget>("ListJoin");
    list->setCurrentRow(0);
    QSignalSpy deletes(child<QPushButton>("BUTjDEL"), &QPushButton::clicked);
    QList<std::shared_ptr<QSignalSpy>> others;
    for (QPushButton *button : m_window->findChildren<QPushButton *>())
        if (button->objectName() != QLatin1String("BUTjDEL"))
            others.append(std::make_shared<QSignalSpy>(button, &QPushButton::clicked));

    QWidget *target = child<QWidget>(qPrintable(focus));
    target->setFocus();
    // The focus can arrive a moment after it is asked for, and a key sent earlier would test the
    // wrong control.
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(deletes.count(), presses ? 1 : 0);
    // With no press the entry must still be there, so Return or Space in the list does not delete
    // either.
    QCOMPARE(list->count(), presses ? 0 : 1);
    for (const auto &spy : others)
        QCOMPARE(spy->count(), 0);
    QVERIFY(m_window->isVisible());
    // The focus stays where it was, also on the button whose press has just emptied the list.
    QCOMPARE(QApplication::focusWidget(), target);
}

void WindowTest::textShowsWhole_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text"); // what it shows; empty for its own caption
    // Above zero: the status is that of an input of this length, chosen with Browse, and `text` is what it says.
    QTest::addColumn<qint64>("inputLength");
    QTest::addColumn<QString>("look"); // the desktop's font and palette, or another size or a dark palette

    // Apart from the first two, a look must begin with its point size, because textShowsWhole()
    // reads the number off the text.
    for (const char *look : {"desktop", "dark palette", "9 pt", "12 pt", "14 pt"})
        addTextShowsWholeRows(QString::fromLatin1(look));
}

// The columns must exist before this is called. The look is part of each row's name, which keeps
// the names of the five sets apart.
void WindowTest::addTextShowsWholeRows(const QString &look)
{
    // A lambda returning `auto` would drop the reference and try to copy the row, which Qt does
    // not allow. The wrapper keeps the reference, and get() takes it out again.
    const auto newRow = [&look](const char *tag) { return std::ref(QTest::addRow("%s, %s", tag, qPrintable(look))); };

    for (const char *caption : {"Frame1", "BUTjADD", "Label1_1", "BUTjbrowseOut", "BUTjoinNow", "Label1_2", "Frame2",
                                "Label1_3", "BUTsbrowseIN", "Label1_4", "BUTsbrowseOUT", "BUTsplitnow", "Label1_5",
                                "Label1_6", "SegStatus", "Label1_0", "BUTjDEL"})
        newRow(caption).get() << QString::fromLatin1(caption) << QString() << qint64(0) << look;
    // The widest status: the largest file it is meant for, in the fewest segments.
    newRow("largest status").get() << QStringLiteral("SegStatus") << QStringLiteral("2 Segments of 1,073,741,824 Bytes")
                                   << qint64(0) << look;
    // Larger inputs are split too, and their status must not be cut off either.
    newRow("status of a 20 GB input").get()
        << QStringLiteral("SegStatus") << QStringLiteral("2 Segments of 10,000,000,000 Bytes") << qint64(20000000000)
        << look;
    // Capitals with dots reach high above the line and the g hangs below it, so a control too low
    // for its font loses ink that plainer letters would not show as missing.
    const QString path = QString::fromUtf8("/home/J\u00FCrgen/\u00DCberg\u00E4nge/Song.mp3");
    newRow("listed path").get() << QStringLiteral("ListJoin") << path << qint64(0) << look;
    for (const char *box : {"Joutfile", "Sinfile", "Soutfile"})
        newRow(box).get() << QString::fromLatin1(box) << path << qint64(0) << look;
}

void WindowTest::textShowsWhole()
{
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(qint64, inputLength);
    QFETCH(QString, look);

    const QFont desktopFont = QApplication::font();
    const QPalette desktopPalette = QApplication::palette();
    // Runs on each way out, a skip or a failed check included, or the next tests would inherit the
    // font and palette. The window goes first, so that it does not live through the change back.
    const auto restore = qScopeGuard([&] {
        m_window.reset();
        QApplication::setFont(desktopFont);
        QApplication::setPalette(desktopPalette);
    });
    if (look != QLatin1String("desktop")) {
        // The window fits its fonts once, when it is made: it is made again under the other look.
        m_window.reset();
        if (look == QLatin1String("dark palette")) {
            // That style draws its text boxes and buttons with the system's theme, light whatever the palette, and
            // Qt 6.4 gives Windows programs no dark palette to begin with.
            if (QApplication::style()->name() == QLatin1String("windowsvista"))
                QSKIP("Windows' own style draws its controls light whatever the palette");
            QApplication::setPalette(darkPalette());
        } else {
            QFont font = desktopFont;
            // The first word of the look: "12 pt" gives "12" and so 12.0.
            font.setPointSizeF(look.section(QLatin1Char(' '), 0, 0).toDouble());
            QApplication::setFont(font);
        }
        m_window = std::make_unique<Main>();
        m_window->show();
        // The window made by init() is gone, so the new one has to be waited for in its place
        // before it is pictured.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    QWidget *widget = child<QWidget>(qPrintable(control));
    if (inputLength > 0) {
        QFile input(path(QStringLiteral("in.mp3")));
        // Gives the file its length without writing the data, so a row of 20 GB needs neither the
        // time nor, on most file systems, the room.
        QVERIFY(input.open(QIODevice::WriteOnly) && input.resize(inputLength)); // a hole where the file system has them
        input.close();
        dialog()->setNextAnswer(input.fileName());
        click("BUTsbrowseIN");
        // The handler's own words are checked here: 20,000,000,000 bytes in 2 segments make
        // 10,000,000,000 each. Their fit is measured further down.
        QCOMPARE(child<QLabel>("SegStatus")->text(), text);
    }
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        // Replaces the caption where a row brings a text of its own. After an input was chosen the
        // label shows that text already, and an empty one means the caption it was made with.
        if (!text.isEmpty() && inputLength == 0)
            label->setText(text);
        // Comes before showsWhole(), which puts black on white in place of the colours judged
        // here.
        QVERIFY(readable(label, label->rect()));
        QVERIFY(showsWhole(label, label->rect(), label->text()));
    } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
        // What the style asks for to show the caption and picture with their margins.
        QVERIFY2(button->sizeHint().width() <= button->width() && button->sizeHint().height() <= button->height(),
                 qPrintable(QStringLiteral("%1x%2").arg(button->sizeHint().width()).arg(button->sizeHint().height())));
    } else if (auto *frame = qobject_cast<QGroupBox *>(widget)) {
        // The title whole, and no control inside where it stands.
        const QList<QWidget *> inside = frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        // A picture of the frame includes its children, and their captions would count as ink of
        // the title.
        for (QWidget *each : inside)
            each->hide();
        QRect ink;
        QVERIFY(readable(frame, frame->rect()));
        QVERIFY(showsWhole(frame, frame->rect(), frame->title(), &ink));
        // A hidden control keeps its geometry, so the places can still be compared.
        for (const QWidget *each : inside)
            QVERIFY2(!ink.intersects(each->geometry()), qPrintable(each->objectName()));
        // Nor does the frame's line run through a caption, which would show it.
        const int line = frameLineRow(frame);
        // Has to come before the loop: a line that was not found is -1, which lies above every
        // caption and would pass.
        QVERIFY(line >= 0);
        // A label with this attribute paints its whole area and so covers the line; the line may
        // run behind it.
        for (const QWidget *each : inside)
            if (qobject_cast<const QLabel *>(each) && !each->testAttribute(Qt::WA_OpaquePaintEvent))
                QVERIFY2(line < each->geometry().top() || line > each->geometry().bottom(),
                         qPrintable(QStringLiteral("%1 at %2").arg(each->objectName()).arg(line)));
    } else if (auto *list = qobject_cast<QListWidget *>(widget)) {
        list->addItem(text);
        list->addItem(text);
        // The second row, so that the row above would hide what spills out at the top.
        // Within the margins the style keeps around an entry's text.
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        // An item's rectangle counts from the viewport's corner, while the picture is of the whole
        // list: hence the shift. The part beyond the viewport is not on screen and is cut off, and
        // the margins are taken from both ends.
        const QRect row = list->visualItemRect(list->item(1))
                              .translated(list->viewport()->pos())
                              .intersected(list->viewport()->geometry())
                              .adjusted(margin, 0, -margin, 0);
        QVERIFY(readable(list, row));
        QVERIFY(showsWhole(list, row, text));
    } else if (auto *box = qobject_cast<QLineEdit *>(widget)) {
        box->setText(text);
        // Shows the beginning of the path, which is where the comparison text starts too.
        box->setCursorPosition(0);
        box->setCursorMoveStyle(Qt::LogicalMoveStyle);
        // Without the focus no text cursor is drawn, which would count as ink.
        box->clearFocus();
        // Drawn in from the edge to leave out the box's own border, whose dark lines would be
        // taken for text.
        QVERIFY(readable(box, box->rect().adjusted(3, 1, -3, -1)));
        QVERIFY(showsWhole(box, box->rect().adjusted(3, 1, -3, -1), text));
    } else {
        // A row for some other kind of control fails here instead of passing unchecked.
        QFAIL("no check for this kind of control");
    }
    // The user's font, and no other family.
    QCOMPARE(widget->font().family(), QApplication::font().family());
    // A control may make the user's font smaller to fit its place, never larger.
    QVERIFY(widget->font().pointSizeF() <= QApplication::font().pointSizeF());
}

void WindowTest::textBoxesTakeAnyLength()
{
    // Far beyond the 32,767 characters at which a QLineEdit stops unless told otherwise. The path
    // has 7 + 100,000 + 4 = 100,011 characters.
    const QString longPath = QStringLiteral("/music/") + QString(100000, QLatin1Char('a')) + QStringLiteral(".mp3");
    for (const char *name : {"Joutfile", "Sinfile", "Soutfile"}) {
        QLineEdit *box = child<QLineEdit>(name);
        box->setText(longPath);
        // Moves the cursor to the end without selecting, so the insertion adds a character and
        // replaces none. Like typing, insert() keeps to the box's limit, so 100,012 characters
        // show that the limit is out of the way.
        box->end(false);
        box->insert(QStringLiteral("x"));
        QCOMPARE(box->text().size(), longPath.size() + 1);
    }
}

void WindowTest::namedForScreenReaders_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("role");
    // Through the value interface, none for controls without one; a bar's is the share done, in percent.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("steps"); // a bar's maximum and value before it is asked, as an action leaves it
    QTest::addColumn<int>("done");

    const QString joined = QStringLiteral("Choose the joined file");
    const QString toSplit = QStringLiteral("Choose the file to split");
    const QString segments = QStringLiteral("Choose the name of the segments");
    // Left out, `value` is an invalid QVariant, which stands for a control without a value
    // interface, and -1 for `steps` leaves a bar as it was made.
    const auto row = [](const char *tag, const char *control, const QString &name, const QString &description,
                        QAccessible::Role role, const QVariant &value = {}, int minimum = 0, int maximum = 0,
                        int steps = -1, int done = -1) {
        QTest::newRow(tag) << QString::fromLatin1(control) << name << description << int(role) << value << minimum
                           << maximum << steps << done;
    };
    row("window", "Main", QStringLiteral("Corvane v0.01 (BETA1)"), QString(), QAccessible::Window);
    row("Joutfile", "Joutfile", QStringLiteral("Finished MP3 :"), joined, QAccessible::EditableText);
    row("BUTjbrowseOut", "BUTjbrowseOut", QStringLiteral("Browse"), joined, QAccessible::Button);
    row("Sinfile", "Sinfile", QStringLiteral("File to Split :"), toSplit, QAccessible::EditableText);
    row("BUTsbrowseIN", "BUTsbrowseIN", QStringLiteral("Browse"), toSplit, QAccessible::Button);
    row("Soutfile", "Soutfile", QStringLiteral("Finished MP3 :"), segments, QAccessible::EditableText);
    row("BUTsbrowseOUT", "BUTsbrowseOUT", QStringLiteral("Browse"), segments, QAccessible::Button);
    row("ListJoin", "ListJoin", QStringLiteral("List of MP3's"), QString(), QAccessible::List);
    row("BUTsplitnow", "BUTsplitnow", QStringLiteral("Split Now"), QString(), QAccessible::Button);
    // Before any click on it the dial has no size to tell: no input has been measured.
    row("SplitSegsDial", "SplitSegsDial", QStringLiteral("Segments"), QString(), QAccessible::Dial, 2, 2, 100);
    row("ProgressJoiner before any run", "ProgressJoiner", QStringLiteral("Joiner Progress"), QString(),
        QAccessible::ProgressBar, 0, 0, 100);
    row("ProgressJoiner after a join of two", "ProgressJoiner", QStringLiteral("Joiner Progress"), QString(),
        QAccessible::ProgressBar, 100, 0, 100, 2, 2);
    // A bar counts from 1, so the share is (done - 1) / (steps - 1): on the third of four 2 / 3,
    // which is 67 percent, and after two of two 1 / 1, which is 100. A bar at 0 lies below its
    // range and tells 0.
    row("ProgressJoiner on the third of four", "ProgressJoiner", QStringLiteral("Joiner Progress"), QString(),
        QAccessible::ProgressBar, 67, 0, 100, 4, 3);
    row("ProgressJoiner after an empty list", "ProgressJoiner", QStringLiteral("Joiner Progress"), QString(),
        QAccessible::ProgressBar, 0, 0, 100, 0, 0);
    row("ProgressSplitter after a split into 100", "ProgressSplitter", QStringLiteral("Splitter Progress"), QString(),
        QAccessible::ProgressBar, 100, 0, 100, 100, 100);
    row("ProgressSplitter at its start", "ProgressSplitter", QStringLiteral("Splitter Progress"), QString(),
        QAccessible::ProgressBar, 0, 0, 100, 3, 0);
}

void WindowTest::namedForScreenReaders()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(int, role);
    QFETCH(QVariant, value);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, steps);
    QFETCH(int, done);

    // The window is not among its own children, so it is taken directly.
    QWidget *widget = control == QLatin1String("Main") ? m_window.get() : child<QWidget>(qPrintable(control));
    // Rows with -1 leave the bar untouched, to ask it in the state it was made in.
    if (auto *bar = qobject_cast<ProgressBar *>(widget); bar && steps >= 0) {
        bar->setMaximum(steps);
        bar->setValue(done);
    }
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->text(QAccessible::Description), description);
    QCOMPARE(int(accessible->role()), role);
    QAccessibleValueInterface *values = accessible->valueInterface();
    // Works both ways: a control that offers a value where the row has none fails as well.
    QCOMPARE(values != nullptr, value.isValid());
    if (values) {
        QCOMPARE(values->currentValue(), value);
        QCOMPARE(values->minimumValue().toInt(), minimum);
        QCOMPARE(values->maximumValue().toInt(), maximum);
    }
    if (role == QAccessible::ProgressBar) {
        // Only the engines move a bar: it offers nothing to do.
        QVERIFY(!accessible->actionInterface() || accessible->actionInterface()->actionNames().isEmpty());
        // The value as text must agree with the number, with a percent sign added.
        QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("%1%").arg(value.toInt()));
    }
}

void WindowTest::dialAnnouncesItsValue()
{
    // Qt tells screen readers only while one listens: on the accessibility bus of a real display.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("no accessibility bus here; tst_window_atspi runs this on one");
#ifdef Q_OS_WIN
    if (!QAccessible::isActive())
        QSKIP("Windows turns accessibility on only once a screen reader asks for it");
#endif
    QTRY_VERIFY(QAccessible::isActive());
    // Installing a handler returns the one before it, which the guard puts back even when a check
    // fails. Left in place, this one would go on collecting pointers to windows long gone.
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(recordValueChange);
    const auto restore = qScopeGuard([&] { QAccessible::installUpdateHandler(previous); });
    g_valueChanges.clear();
    Dial *dial = child<Dial>("SplitSegsDial");
    dial->setFocus();
    // Up adds 1 and Page Up 10: from 2 to 3, then to 13.
    QTest::keyClick(dial, Qt::Key_Up);
    QTest::keyClick(dial, Qt::Key_PageUp);

    QList<int> announced;
    // Moving the focus and other controls can raise events too, so those of the dial are picked
    // out.
    for (const auto &[object, value] : g_valueChanges)
        if (object == dial)
            announced.append(value.toInt());
    // At least two, since a change may be announced more than once; just the first and the last
    // value are fixed. The check also keeps first() and last() from being called on an empty list.
    QVERIFY2(announced.size() >= 2, qPrintable(QString::number(announced.size())));
    QCOMPARE(announced.first(), 3);
    QCOMPARE(announced.last(), 13);
}

void WindowTest::inputMadeWhileBusyIsDropped_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("split that succeeds") << false;
    QTest::newRow("split that fails") << true;
}

void WindowTest::inputMadeWhileBusyIsDropped()
{
    QFETCH(bool, fails);

    // Everything goes in through the window, as the window system delivers it.
    QWindow *window = m_window->windowHandle();
    QPushButton *split = child<QPushButton>("BUTsplitnow");
    QLineEdit *output = child<QLineEdit>("Soutfile");
    Dial *dial = child<Dial>("SplitSegsDial");
    ProgressBar *bar = child<ProgressBar>("ProgressSplitter");
    PaintCounter counter;
    // Installed before the split starts, so that its first repaint is not missed.
    bar->installEventFilter(&counter);
    // Locals are destroyed in reverse order: the guard below goes first and waits for the split
    // while this object, the counter and the message handler still live. In the failing row that
    // handler is needed to close the message.
    HeldSplit held;
    held.firstFails = fails;
    splitPanel()->setSplitEngine(held.engine());
    // Lies ready for a dialog that should not open. If the click on Add MP3 got through, this name
    // would turn up in the list, which is checked at the end.
    dialog()->setNextAnswer(QStringLiteral("must not be added.mp3"));
    // Stays without a value when no message appears, so "not asked" differs from "no wait cursor".
    std::optional<bool> cursorDuringMessage;
    ModalAnswer message([&](QWidget *modal) {
        // Noted while the message is up: the wait cursor must be gone before the user is asked to
        // answer something.
        cursorDuringMessage = QApplication::overrideCursor() != nullptr;
        modal->close();
    });
    // Also where a check fails before the test lets the split go on.
    const auto atEnd = qScopeGuard([&] { letGo(held); });

    QTest::mouseClick(window, Qt::LeftButton, {}, centreInWindow(split));

    // The click has returned to the event loop while the engine works: the window paints its progress.
    QVERIFY(m_window->busy());
    // Once the bar shows 2 the engine has reported its held step and waits, so the checks below
    // have no end of the split to race against.
    QTRY_COMPARE(bar->value(), 2);
    QTRY_VERIFY(counter.paints > 0);
    // Tested first, since the next line reads through the pointer.
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

    // Meanwhile the user clicks on, presses keys, types, turns the dial, touches and tries to close the window.
    QCOMPARE(QApplication::focusWidget(), split);
    // Each input here has a trace to look for after the split has ended: another run, an entry in
    // the list, text in the box or a turned dial. Looking at the end also catches input that was
    // merely put off.
    QTest::mouseClick(window, Qt::LeftButton, {}, centreInWindow(split));
    QTest::mouseDClick(window, Qt::LeftButton, {}, centreInWindow(split));
    QTest::keyClick(window, Qt::Key_Space);
    QTest::keyClick(window, Qt::Key_Return);
    QTest::mouseClick(window, Qt::LeftButton, {}, centreInWindow(child<QWidget>("BUTjADD")));
    // Set by the program and not by input, so the focus does move. The letter would now land in
    // this box if it were let through.
    output->setFocus();
    QTest::keyClick(window, Qt::Key_A);
    // One notch of the wheel, placed on the dial but sent to the window; on an idle window such a
    // notch turns the dial by 3.
    QWheelEvent wheel(centreInWindow(dial), dial->mapToGlobal(dial->rect().center()), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // An event built by hand counts as the program's own. This marks it as coming from the window
    // system, as real input does.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::sendEvent(window, &wheel);
    // Static, so that both rows share one device instead of registering a second.
    static QPointingDevice *const touchScreen = QTest::createTouchDevice();
    QTest::touchEvent(window, touchScreen).press(0, centreInWindow(split));
    QTest::touchEvent(window, touchScreen).release(0, centreInWindow(split));
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QApplication::sendEvent(window, &close);
    // A refused close leaves the event unaccepted, which is how the sender learns that the window
    // stays.
    QVERIFY(!close.isAccepted());
    QVERIFY(m_window->isVisible());
    // A screen reader presses buttons with no input event at all: the button clicks, its handler does not run.
    for (const char *name : {"BUTjADD", "BUTsplitnow"}) {
        QPushButton *button = child<QPushButton>(name);
        // The spy must exist before the action, or the click could go unseen.
        QSignalSpy clicked(button, &QPushButton::clicked);
        QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        // The press reaches the button through the event loop, so the click comes after doAction()
        // has returned. It proves that the button was really pressed, while the checks at the end
        // prove that nothing came of it.
        QVERIFY(clicked.wait());
    }
    QVERIFY(m_window->busy());

    letGo(held);

    // The held run and no other, so none of the presses was kept for later.
    QCOMPARE(held.runs.load(), 1);
    // The same in both rows, because the failure is returned only after the last step.
    QCOMPARE(bar->value(), 3);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // A message in the failing row, none in the other.
    QCOMPARE(message.seen, fails);
    if (fails)
        QCOMPARE(cursorDuringMessage, std::optional(false));
    QCOMPARE(child<QListWidget>("ListJoin")->count(), 0);
    QCOMPARE(output->text(), QString());
    QCOMPARE(dial->value(), 2);
    QVERIFY(m_window->isVisible());

    // Afterwards the window takes input again: a click and a key each run the split, and a close closes. After a
    // message, the window is made active again first, as the user would, so that the key reaches it.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // The engine waits on its first run alone, so this one goes through without being let go.
    QTest::mouseClick(window, Qt::LeftButton, {}, centreInWindow(split));
    QTRY_VERIFY(!m_window->busy());
    QCOMPARE(held.runs.load(), 2);
    QCOMPARE(QApplication::focusWidget(), split);
    QTest::keyClick(window, Qt::Key_Space);
    QTRY_VERIFY(!m_window->busy());
    QCOMPARE(held.runs.load(), 3);
    // The same kind of event that was refused above; with the action over it has to hide the
    // window.
    QCloseEvent closeAfter;
    QSpontaneKeyEvent::setSpontaneous(&closeAfter);
    QApplication::sendEvent(window, &closeAfter);
    QVERIFY(!m_window->isVisible());
}

void WindowTest::quitWaitsForTheAction()
{
    HeldSplit held;
    // Declared after `held`, so it waits for the engine before the object the engine uses is
    // destroyed.
    const auto atEnd = qScopeGuard([&] { letGo(held); });
    splitPanel()->setSplitEngine(held.engine());
    click("BUTsplitnow");
    QVERIFY(m_window->busy());

    // As the session's end asks a program to quit: held back, with the window and the action as they were.
    QEvent quit(QEvent::Quit);
    // sendEvent() returns after the application has dealt with the event, so its answer can be
    // read at once.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    QVERIFY(!quit.isAccepted());
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->busy());

    letGo(held);
    QCOMPARE(held.runs.load(), 1);
    QCOMPARE(child<ProgressBar>("ProgressSplitter")->value(), 3);
}

void WindowTest::endingTheProgramWaitsForTheAction()
{
    // 8,388,608 bytes: enough work for the real engine to be still busy when the window is
    // destroyed. The check below would tell if it were not.
    const QByteArray input = patternBytes(8 << 20);
    writeFile(path(QStringLiteral("long.mp3")), input);
    child<QLineEdit>("Sinfile")->setText(path(QStringLiteral("long.mp3")));
    child<QLineEdit>("Soutfile")->setText(path(QStringLiteral("part")));

    click("BUTsplitnow");
    QVERIFY(m_window->busy());
    // Must not return before the action has ended, since the files are read straight afterwards
    // with no wait between. The dial stands at 2 from the start, so two segments are expected.
    m_window.reset();

    // Every segment whole under its own name, and no temporary file left.
    QCOMPARE(readFile(SegmentName(path(QStringLiteral("part")), 1, 2)) +
                 readFile(SegmentName(path(QStringLiteral("part")), 2, 2)),
             input);
    // The input and its two segments; anything more would be a leftover.
    QCOMPARE(folderContents(m_dir->path()).size(), 3);
}

void WindowTest::systemInputDuringALargeSplitIsDropped()
{
#ifndef Q_OS_WIN
    QSKIP("Input through the system's own queue is tried on Windows; elsewhere the window's input is tried above");
#else
    // The real engine on a large file, held at its first segment until the input below has been taken.
    writeFile(path(QStringLiteral("large.mp3")), patternBytes(64 << 20));
    child<QLineEdit>("Sinfile")->setText(path(QStringLiteral("large.mp3")));
    child<QLineEdit>("Soutfile")->setText(path(QStringLiteral("large")));
    HeldSplit held;
    const auto atEnd = qScopeGuard([&] { letGo(held); });
    // The sink handed on is the one that holds, so the real engine stops at the chosen step just
    // as the fake does.
    held.inner = [](const QString &outputText, const QString &inputPath, int count, ProgressSink &progress) {
        return SplitNow(outputText, inputPath, count, progress);
    };
    // With two segments the values run up to 2; holding at 1 leaves half of the work still to be
    // done.
    held.holdAt = 1;
    splitPanel()->setSplitEngine(held.engine());
    QPushButton *split = child<QPushButton>("BUTsplitnow");
    const auto hwnd = reinterpret_cast<HWND>(m_window->winId());

    sendSystemClick(split);
    // System input arrives in its own time, so the start of the split is waited for and not just
    // checked.
    QTRY_VERIFY(m_window->busy());
    QTRY_COMPARE(child<ProgressBar>("ProgressSplitter")->value(), 1);
    QCOMPARE(QApplication::focusWidget(), split);

    // A click and a key on Split Now, a click on Add MP3, and the close button, which sends the window this command.
    dialog()->setNextAnswer(QStringLiteral("must not be added.mp3"));
    sendSystemClick(split);
    sendSystemKey(VK_SPACE);
    sendSystemClick(child<QPushButton>("BUTjADD"));
    // Returns once the window has dealt with the command, unlike the clicks and the key before it,
    // which are still on their way.
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    // All of it has to be taken while the split is still held. A click still in the queue when the
    // split ends would be fresh input to an idle window, and rightly start another run.
    QTRY_VERIFY(inputTaken());
    QVERIFY(m_window->isVisible());

    letGo(held);
    // A second look, so that anything put off during the split has had its chance to act before
    // the counts are read.
    QTRY_VERIFY(inputTaken());
    QCOMPARE(held.runs.load(), 1);
    QCOMPARE(child<ProgressBar>("ProgressSplitter")->value(), 2);
    QCOMPARE(child<QListWidget>("ListJoin")->count(), 0);
    QVERIFY(m_window->isVisible());

    // Afterwards a click runs the split again, and the close button closes.
    sendSystemClick(split);
    // The run is waited for before its end: until the click has arrived the window is idle, and
    // waiting for that alone would succeed too early.
    QTRY_COMPARE(held.runs.load(), 2);
    QTRY_VERIFY(!m_window->busy());
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    QTRY_VERIFY(!m_window->isVisible());
#endif
}

void WindowTest::joinsEndToEnd()
{
    // Odd, empty and even lengths. The empty part must neither stop the join nor leave a mark in
    // the result.
    const QList<QByteArray> parts{patternBytes(1025, 1), patternBytes(0, 2), patternBytes(4096, 3)};
    for (int i = 0; i < parts.size(); ++i) {
        writeFile(path(QStringLiteral("part%1.mp3").arg(i)), parts[i]);
        // An answer is given anew for each click, before it, because the click opens the dialog.
        dialog()->setNextAnswer(path(QStringLiteral("part%1.mp3").arg(i)));
        click("BUTjADD");
    }
    dialog()->setNextAnswer(path(QStringLiteral("part0.mp3"))); // the same file twice is joined twice
    click("BUTjADD");
    dialog()->setNextAnswer(path(QStringLiteral("whole.mp3")));
    click("BUTjbrowseOut");
    QCOMPARE(child<QLineEdit>("Joutfile")->text(), QDir::toNativeSeparators(path(QStringLiteral("whole.mp3"))));

    runAction("BUTjoinNow");

    // 1025 + 0 + 4096 + 1025 = 6146 bytes, in the order of the list.
    QCOMPARE(readFile(path(QStringLiteral("whole.mp3"))), parts[0] + parts[1] + parts[2] + parts[0]);
    const ProgressBar *bar = child<ProgressBar>("ProgressJoiner");
    // One step for each entry, the empty file and the repeated one included.
    QCOMPARE(bar->maximum(), 4);
    QCOMPARE(bar->value(), 4);
    // Joining uses the list but does not clear it.
    QCOMPARE(child<QListWidget>("ListJoin")->count(), 4);
    QCOMPARE(child<QLineEdit>("Joutfile")->text(), QDir::toNativeSeparators(path(QStringLiteral("whole.mp3"))));
}

void WindowTest::deletesTheSelectedEntryOnly()
{
    QListWidget *list = child<QListWidget>("ListJoin");
    click("BUTjDEL"); // an empty list: nothing happens, no message
    for (const char *name : {"a", "b", "c", "d", "e"}) {
        dialog()->setNextAnswer(QString::fromLatin1(name));
        click("BUTjADD");
    }
    const auto entries = [list] {
        QStringList texts;
        for (int row = 0; row < list->count(); ++row)
            texts.append(list->item(row)->text());
        return texts;
    };
    QCOMPARE(list->selectedItems().size(), 0); // adding selects nothing
    // Five entries and none selected: the click must not fall back on the first or the last.
    click("BUTjDEL");
    QCOMPARE(list->count(), 5);

    // Rows count from 0, so this is "c".
    list->setCurrentRow(2);
    click("BUTjDEL");
    QCOMPARE(entries(),
             QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("e")}));
    // The selection does not pass to "d", the entry that moved up. Otherwise the second click,
    // which has to leave four entries, would delete it.
    QCOMPARE(list->selectedItems().size(), 0);
    click("BUTjDEL");
    QCOMPARE(list->count(), 4);
}

void WindowTest::dialogsAskWithTheirOwnTitles_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("target"); // where the answer goes

    QTest::newRow("Add MP3") << QStringLiteral("BUTjADD") << QStringLiteral("Select Track you want to join up") << false
                             << QStringLiteral("ListJoin");
    QTest::newRow("join output") << QStringLiteral("BUTjbrowseOut")
                                 << QStringLiteral("Choose FIlename of Complete MP3 File") << true
                                 << QStringLiteral("Joutfile");
    QTest::newRow("split input") << QStringLiteral("BUTsbrowseIN") << QStringLiteral("Choose MP3 to Split") << false
                                 << QStringLiteral("Sinfile");
    QTest::newRow("split output") << QStringLiteral("BUTsbrowseOUT") << QStringLiteral("Choose Name for Split MP3s")
                                  << true << QStringLiteral("Soutfile");
}

void WindowTest::dialogsAskWithTheirOwnTitles()
{
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(bool, save);
    QFETCH(QString, target);

    // The name goes in as the dialog gives it: no extension is added.
    const QString answer = path(QStringLiteral("Chosen Name"));
    // The file has to exist, as choosing the split's input looks up its size.
    writeFile(answer, "12345");
    // A name from an earlier use must not come out in place of the answer.
    dialog()->setFileName(QStringLiteral("left over from before"));
    dialog()->setNextAnswer(answer);
    QTest::mouseClick(child<QPushButton>(qPrintable(button)), Qt::LeftButton);

    QCOMPARE(dialog()->dialogTitle(), title);
    QCOMPARE(dialog()->filter(), QStringLiteral("MP3 Track (*.mp3)"));
    QCOMPARE(dialog()->lastKind(), save ? CommonDialog::Kind::Save : CommonDialog::Kind::Open);
    // With the system's separators, as the user sees paths elsewhere.
    if (auto *list = m_window->findChild<QListWidget *>(target))
        QCOMPARE(list->item(list->count() - 1)->text(), QDir::toNativeSeparators(answer));
    else
        QCOMPARE(child<QLineEdit>(qPrintable(target))->text(), QDir::toNativeSeparators(answer));
    // The 5 bytes written above in 2 segments make 2.5, shown as 3.
    if (button == QLatin1String("BUTsbrowseIN"))
        QCOMPARE(child<QLabel>("SegStatus")->text(), QStringLiteral("2 Segments of 3 Bytes"));
}

void WindowTest::cancelledDialogsChangeNothing()
{
    // Typed beforehand, so that a handler which stores an empty answer would show by clearing the
    // text.
    child<QLineEdit>("Joutfile")->setText(QStringLiteral("typed by hand.mp3"));
    child<QLineEdit>("Sinfile")->setText(QStringLiteral("typed input.mp3"));
    child<QLineEdit>("Soutfile")->setText(QStringLiteral("typed base"));

    for (const char *button : {"BUTjADD", "BUTjbrowseOut", "BUTsbrowseIN", "BUTsbrowseOUT"}) {
        // No value stands for the Cancel button.
        dialog()->setNextAnswer(std::nullopt);
        // Closes a message if one comes up after all; otherwise the click would wait for an answer
        // and the test would hang instead of failing.
        ModalAnswer noMessage([](QWidget *modal) { modal->close(); });
        click(button);
        QVERIFY2(!noMessage.seen, button); // the missing "typed input.mp3" is not looked at
    }

    QCOMPARE(child<QListWidget>("ListJoin")->count(), 0);
    QCOMPARE(child<QLineEdit>("Joutfile")->text(), QStringLiteral("typed by hand.mp3"));
    QCOMPARE(child<QLineEdit>("Sinfile")->text(), QStringLiteral("typed input.mp3"));
    QCOMPARE(child<QLineEdit>("Soutfile")->text(), QStringLiteral("typed base"));
    QCOMPARE(child<QLabel>("SegStatus")->text(), QStringLiteral("0 Segments of 0 Bytes"));
}

void WindowTest::realFileDialogAnswers()
{
    writeFile(path(QStringLiteral("track.mp3")), patternBytes(5000));
    // Qt's own dialog is made of widgets that the test can find and type into, which the system's
    // is not.
    dialog()->setUseNativeDialog(false);
    QString shownTitle;
    QString shownName;
    // Set up before the click, which does not return until the dialog is closed. The checks within
    // leave this function alone, so what it read is compared after the click.
    ModalAnswer answer([&](QWidget *modal) {
        auto *fileDialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(fileDialog);
        shownTitle = fileDialog->windowTitle();
        // The name Qt itself gives to the box within its dialog.
        auto *nameBox = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(nameBox);
        // Read before the next line overwrites it.
        shownName = nameBox->text();
        nameBox->setText(path(QStringLiteral("track.mp3")));
        QTest::keyClick(nameBox, Qt::Key_Return);
    });

    click("BUTsbrowseIN");

    QVERIFY(answer.seen);
    QCOMPARE(shownTitle, QStringLiteral("Choose MP3 to Split"));
    QCOMPARE(shownName, QStringLiteral("*.mp3"));
    QCOMPARE(child<QLineEdit>("Sinfile")->text(), QDir::toNativeSeparators(path(QStringLiteral("track.mp3"))));
    QCOMPARE(child<QLabel>("SegStatus")->text(), QStringLiteral("2 Segments of 2,500 Bytes"));

    // Under a real window system the first dialog's window, or a popup of it, can outlast exec() for a moment; a
    // click made then would only close it.
    QTRY_VERIFY(!QApplication::activeModalWidget() && !QApplication::activePopupWidget());
    ModalAnswer cancel([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    click("BUTsbrowseOUT");
    QVERIFY(cancel.seen);
    // Rejecting the dialog leaves the box as empty as it was.
    QCOMPARE(child<QLineEdit>("Soutfile")->text(), QString());
}

void WindowTest::splitsEndToEnd()
{
    const QByteArray input = patternBytes(5000000);
    writeFile(path(QStringLiteral("long.mp3")), input);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Out")));
    Dial *dial = child<Dial>("SplitSegsDial");

    dialog()->setNextAnswer(path(QStringLiteral("long.mp3")));
    click("BUTsbrowseIN");
    QCOMPARE(child<QLabel>("SegStatus")->text(), QStringLiteral("2 Segments of 2,500,000 Bytes"));
    // Unlike setting the value in code, a click also makes the window work out its status anew.
    QTest::mouseClick(dial, Qt::LeftButton, {}, pointForValue(dial, 3));
    QCOMPARE(dial->value(), 3);
    // 5,000,000 / 3 = 1,666,666.67, shown to the nearest whole byte.
    QCOMPARE(child<QLabel>("SegStatus")->text(), QStringLiteral("3 Segments of 1,666,667 Bytes"));
    dialog()->setNextAnswer(path(QStringLiteral("Out/Long.MP3")));
    click("BUTsbrowseOUT");

    runAction("BUTsplitnow");

    // For the chosen Out/Long.MP3 the segments are looked for under Out/long: the extension is
    // gone and the file name in small letters, while the folder keeps its capital. A file system
    // that tells the two apart finds them under this spelling alone.
    const QString base = path(QStringLiteral("Out/long"));
    QByteArray joined;
    for (int i = 1; i <= 3; ++i)
        joined += readFile(SegmentName(base, i, 3));
    QCOMPARE(joined, input);
    // 1,667,072 is 1628 times 1024: the status's 1,666,667 taken up to the next whole 1024. The
    // segments on disk therefore need not have the exact size shown.
    QCOMPARE(QFileInfo(SegmentName(base, 1, 3)).size(), qint64(1667072));
    QCOMPARE(child<ProgressBar>("ProgressSplitter")->maximum(), 3);
    QCOMPARE(child<ProgressBar>("ProgressSplitter")->value(), 3);
    // The box keeps the name as chosen, whatever the files are called.
    QCOMPARE(child<QLineEdit>("Soutfile")->text(), QDir::toNativeSeparators(path(QStringLiteral("Out/Long.MP3"))));
    QCOMPARE(dial->value(), 3);
}

void WindowTest::statusFollowsDialClicksOnly()
{
    writeFile(path(QStringLiteral("in.mp3")), patternBytes(5000000));
    dialog()->setNextAnswer(path(QStringLiteral("in.mp3")));
    click("BUTsbrowseIN");
    Dial *dial = child<Dial>("SplitSegsDial");
    QLabel *status = child<QLabel>("SegStatus");
    const QString atTwo = QStringLiteral("2 Segments of 2,500,000 Bytes");
    QCOMPARE(status->text(), atTwo);

    // Keys and the wheel turn the dial but raise no click.
    dial->setFocus();
    // Up adds 1 and Page Up 10, which takes the dial from 2 to 13.
    QTest::keyClick(dial, Qt::Key_Up);
    QTest::keyClick(dial, Qt::Key_PageUp);
    QCOMPARE(dial->value(), 13);
    QTest::keyClick(dial, Qt::Key_End);
    QCOMPARE(dial->value(), 100);
    QTest::keyClick(dial, Qt::Key_Home);
    QCOMPARE(dial->value(), 2);
    // The middle of a dial of 54x54; 120 is one notch, worth 3 steps, so 2 becomes 5.
    QWheelEvent wheel(QPointF(27, 27), dial->mapToGlobal(QPointF(27, 27)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(dial, &wheel);
    QCOMPARE(dial->value(), 5);
    QCOMPARE(status->text(), atTwo);

    // Typing a new path leaves the text stale too, until the next click.
    child<QLineEdit>("Sinfile")->setText(QStringLiteral("somewhere else.mp3"));
    QCOMPARE(status->text(), atTwo);
    // Put back because the next click reads the path again, and a missing file would bring up a
    // message that nobody here answers.
    child<QLineEdit>("Sinfile")->setText(path(QStringLiteral("in.mp3")));

    // A drag released outside the dial moves it but raises no click.
    QTest::mousePress(dial, Qt::LeftButton, {}, pointForValue(dial, 50));
    QTest::mouseMove(dial, pointForValue(dial, 60));
    // 30 pixels past the right edge; a release over the dial would have made this a click.
    QTest::mouseRelease(dial, Qt::LeftButton, {}, QPoint(dial->width() + 30, dial->height() / 2));
    QCOMPARE(status->text(), atTwo);

    // The top of the arc is the middle of the range; the end of the arc is the maximum.
    QTest::mouseClick(dial, Qt::LeftButton, {}, QPoint(dial->width() / 2, 4));
    // The arc spans 245 degrees and its top lies 135 from the start: 98 * 135 / 245 = 54, so the
    // value is 56.
    QCOMPARE(dial->value(), 2 + qRound(98 * 135.0 / 245.0));
    QTest::mouseClick(dial, Qt::LeftButton, {}, pointForValue(dial, 4));
    QCOMPARE(dial->value(), 4);
    QCOMPARE(status->text(), QStringLiteral("4 Segments of 1,250,000 Bytes"));
    // Below the arc the knob goes to the nearer end.
    QTest::mouseClick(dial, Qt::LeftButton, {}, pointAtAngle(dial, 225));
    // Counted as pointAtAngle() does, the arc starts at -45 and ends at 200. An angle of 225 is 25
    // past the end but 90 short of the start, so the maximum is nearer.
    QCOMPARE(dial->value(), 100);
    QCOMPARE(status->text(), QStringLiteral("100 Segments of 50,000 Bytes"));
    QTest::mouseClick(dial, Qt::LeftButton, {}, pointAtAngle(dial, 270));
    // 270 is 70 past the end and 45 short of the start, so this goes to the minimum.
    QCOMPARE(dial->value(), 2);
}

void WindowTest::failingHandlerReportsAndWindowGoesOn()
{
    QString message;
    // Has to be in place before the click: the message is modal, and the click returns only when
    // it has been answered.
    ModalAnswer catcher([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        message = box->text();
        box->accept();
    });
    // A click on the dial measures the input, and no file has been named yet, so the handler
    // fails.
    QTest::mouseClick(child<Dial>("SplitSegsDial"), Qt::LeftButton, {}, pointForValue(child<Dial>("SplitSegsDial"), 7));
    QVERIFY(catcher.seen);
    QVERIFY2(message.startsWith(QLatin1String("Error 3: ")) && message.contains(QLatin1String("no file name")),
             qPrintable(message));
    // The status is untouched by the failure, though the click came with a new value.
    QCOMPARE(child<QLabel>("SegStatus")->text(), QStringLiteral("0 Segments of 0 Bytes"));

    // A failing join: the bar keeps what the action had set, and the window still works.
    dialog()->setNextAnswer(path(QStringLiteral("missing.mp3")));
    // The list takes the name without looking for the file; the failure comes with the join.
    click("BUTjADD");
    child<QLineEdit>("Joutfile")->setText(path(QStringLiteral("out.mp3")));
    ModalAnswer second([&](QWidget *modal) {
        message = qobject_cast<QMessageBox *>(modal)->text();
        modal->close();
    });
    runAction("BUTjoinNow");
    QVERIFY(second.seen);
    // Messages name files the way the system writes paths: with backslashes on Windows.
    QVERIFY2(message.contains(QDir::toNativeSeparators(path(QStringLiteral("missing.mp3")))) &&
                 message.contains(missingReason()),
             qPrintable(message));
    // The first step was reported before its file was opened, and nothing sets the bar back.
    QCOMPARE(child<ProgressBar>("ProgressJoiner")->value(), 1);
    // A failed join leaves no output behind, and looking for the missing input does not create it.
    QVERIFY(!QFile::exists(path(QStringLiteral("out.mp3"))));
    QVERIFY(!QFile::exists(path(QStringLiteral("missing.mp3"))));

    // The same list and output serve again: once the file exists, the second run needs nothing
    // else.
    writeFile(path(QStringLiteral("missing.mp3")), "now here");
    runAction("BUTjoinNow");
    QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), QByteArray("now here"));
}

void WindowTest::progressBarShowsEveryValue_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<double>("filled");

    QTest::newRow("before the first step") << 3 << 0 << 0.0;
    QTest::newRow("first of three") << 3 << 1 << 0.0;
    // The share is (value - 1) / (maximum - 1), here 1 / 2.
    QTest::newRow("second of three") << 3 << 2 << 0.5;
    QTest::newRow("last of three") << 3 << 3 << 1.0;
    // With a maximum of 1 that share would be 0 / 0, so this row and the next fix the result: full
    // once the step is reached, empty when there was nothing to do.
    QTest::newRow("one step done") << 1 << 1 << 1.0;
    QTest::newRow("empty list") << 0 << 0 << 0.0;
}

void WindowTest::progressBarShowsEveryValue()
{
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(double, filled);

    ProgressBar *bar = child<ProgressBar>("ProgressJoiner");
    bar->setMaximum(maximum);
    bar->setValue(value);
    QCOMPARE(bar->maximum(), maximum);
    // The bar keeps the number it was given, even 0, which lies below its minimum of 1; just the
    // filled part is limited.
    QCOMPARE(bar->value(), value);
    QCOMPARE(bar->filled(), filled);
}

// Provides main() with the application object that widgets need. As the class with Q_OBJECT stands
// in a .cpp file, its moc output has to be included after it, or the program does not link.
QTEST_MAIN(WindowTest)
#include "tst_window.moc"
