#include "app/mainwindow.h"
#include "controls/captionfit.h"
#include "controls/layoutscale.h"
#include "windowsupport.h"

#include <QApplication>
#include <QHash>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QWindow>

#include <algorithm>
#include <cmath>

using namespace corvane;
using namespace corvane::test;

// How large the window is: grown with a larger desktop font, and as large as a compositor makes it.
class WindowSizeTest : public WindowFixture {
    Q_OBJECT

private slots:
    void init() { openWindow(); }
    void cleanup() { m_window.reset(); }

    void layoutGrowsWithTheFont_data();
    void layoutGrowsWithTheFont();
    void takesTheSizeTheDesktopAsks_data();
    void takesTheSizeTheDesktopAsks();
};

void WindowSizeTest::layoutGrowsWithTheFont_data()
{
    QTest::addColumn<double>("points");
    for (const double points : {9.0, 12.0, 14.0, 16.0})
        QTest::addRow("%g pt", points) << points;
}

void WindowSizeTest::layoutGrowsWithTheFont()
{
    QFETCH(double, points);

    // Where each control stands beside the others, and which ones meet, at the layout's own size.
    const auto layout = [this] {
        QHash<QString, QRect> places;
        for (const QWidget *control : m_window->findChildren<QWidget *>())
            if (control->property("twips").isValid())
                places.insert(control->objectName(), control->geometry());
        return places;
    };
    const auto meeting = [this] {
        QSet<QString> pairs;
        for (const QWidget *one : m_window->findChildren<QWidget *>())
            for (const QWidget *other : m_window->findChildren<QWidget *>())
                if (one != other && one->parentWidget() == other->parentWidget() && one->property("twips").isValid() &&
                    other->property("twips").isValid() && one->geometry().intersects(other->geometry()))
                    pairs.insert(one->objectName() + QLatin1Char('/') + other->objectName());
        return pairs;
    };
    const QHash<QString, QRect> own = layout();
    const QSet<QString> ownMeetings = meeting();

    const QFont desktopFont = QApplication::font();
    const auto restore = qScopeGuard([&] {
        m_window.reset();
        QApplication::setFont(desktopFont);
    });
    m_window.reset();
    QFont font = desktopFont;
    font.setPointSizeF(points);
    QApplication::setFont(font);
    m_window = std::make_unique<Main>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    const double scale = layoutScale();
    const double most = largestLayoutScale(m_window.get(), QSize(434, 404));
    if (points <= kLayoutPoints)
        QCOMPARE(scale, 1.0);
    else
        QVERIFY2(scale >= std::min(points / kLayoutPoints, most) - 1e-9 && scale <= most + 1e-9,
                 qPrintable(QStringLiteral("%1 of at most %2").arg(scale).arg(most)));
    // Every control and the window by that one factor, to the pixel, and the same ones meeting as before.
    for (auto place = own.cbegin(); place != own.cend(); ++place) {
        const QRect now = child<QWidget>(qPrintable(place.key()))->geometry();
        const QRect expected(int(place->left() * scale), int(place->top() * scale), int(place->width() * scale),
                             int(place->height() * scale));
        QVERIFY2(std::abs(now.left() - expected.left()) <= 1 && std::abs(now.top() - expected.top()) <= 1 &&
                     std::abs(now.width() - expected.width()) <= 1 && std::abs(now.height() - expected.height()) <= 1,
                 qPrintable(place.key()));
    }
    QCOMPARE(meeting(), ownMeetings);
    QVERIFY(std::abs(m_window->width() - 434 * scale) <= 1 && std::abs(m_window->height() - 404 * scale) <= 1);
    // Within the screen's free area, unless the layout's own size is already more than it.
    if (scale > 1.0) {
        const QRect room = m_window->screen()->availableGeometry();
        QVERIFY(m_window->width() <= room.width() && m_window->height() <= room.height());
    }
    // Every caption whole.
    for (const QWidget *control : m_window->findChildren<QWidget *>())
        QVERIFY2(captionFits(control), qPrintable(control->objectName()));
}

void WindowSizeTest::takesTheSizeTheDesktopAsks_data()
{
    QTest::addColumn<Qt::WindowState>("state");
    QTest::newRow("maximized") << Qt::WindowMaximized;
    QTest::newRow("full screen") << Qt::WindowFullScreen;
}

void WindowSizeTest::takesTheSizeTheDesktopAsks()
{
    QFETCH(Qt::WindowState, state);
#ifdef Q_OS_WIN
    // Under Wine the fixed window comes back from it short by its frame.
    if (state == Qt::WindowFullScreen)
        QSKIP("Windows asks no window to fill the screen; only the program itself could");
#endif

    const QSize own = m_window->size();
    QWidget *joiner = child<QWidget>("Frame1");
    QWidget *splitter = child<QWidget>("Frame2");
    const QRect joinerPlace = joiner->geometry();
    const QRect splitterPlace = splitter->geometry();
    const auto centredIn = [&](const QSize &size) {
        const QPoint margin(std::max(0, size.width() - own.width()) / 2, std::max(0, size.height() - own.height()) / 2);
        return joiner->geometry() == joinerPlace.translated(margin) &&
               splitter->geometry() == splitterPlace.translated(margin);
    };

    // What the title bar's button asks of the desktop; on Wayland the compositor then gives the size the window must
    // take, or the program is ended (tst_windowsize_wayland).
    m_window->setWindowState(state);
    QTRY_VERIFY(m_window->windowState() & state);
    QTRY_COMPARE(m_window->windowHandle()->geometry().size(), m_window->size());
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        QTRY_VERIFY(m_window->width() > own.width() && m_window->height() > own.height());
    QVERIFY(centredIn(m_window->size()));
    QVERIFY(m_window->isVisible());

    m_window->setWindowState(Qt::WindowNoState);
    QTRY_COMPARE(m_window->size(), own);
    QVERIFY(centredIn(own));
    QVERIFY(m_window->isVisible());
}

QTEST_MAIN(WindowSizeTest)
#include "tst_windowsize.moc"
