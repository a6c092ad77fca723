#include "app/mainwindow.h"
#include "controls/captionfit.h"
#include "controls/captionlabel.h"
#include "controls/dial.h"
#include "controls/layoutscale.h"
#include "controls/progressbar.h"
#include "inksupport.h"
#include "windowsupport.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>

using namespace corvane;
using namespace corvane::test;

namespace {

// A dark theme of the kind desktops offer, light text on dark grey.
QPalette darkPalette()
{
    QPalette dark(QColor(53, 53, 53), QColor(53, 53, 53));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
        dark.setColor(role, QColor(238, 238, 236));
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

} // namespace

// How the window looks: where every control stands, and that its text shows whole and readable at every size and on
// a dark theme.
class WindowLayoutTest : public WindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsInItsInitialState();
    void controlsStandWhereTheyWereDrawn_data();
    void controlsStandWhereTheyWereDrawn();
    void captionsShowWhole();
    void textShowsWhole_data();
    void textShowsWhole();
    void textBoxesTakeAnyLength();
    void progressBarShowsEveryValue_data();
    void progressBarShowsEveryValue();

private:
    static void addTextShowsWholeRows(const QString &look);
};

void WindowLayoutTest::init()
{
    openWindow();
}

void WindowLayoutTest::cleanup()
{
    m_window.reset();
}

void WindowLayoutTest::startsInItsInitialState()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Corvane v0.01 (BETA1)"));
    QCOMPARE(m_window->size(), QSize(434, 404));
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize()); // the border cannot resize it
    QVERIFY(!(m_window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(m_window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(m_window->windowFlags() & Qt::WindowCloseButtonHint);
    const QPoint screenCentre = m_window->screen()->availableGeometry().center();
    QVERIFY((m_window->frameGeometry().center() - screenCentre).manhattanLength() <= 40);

    QCOMPARE(child<QListWidget>("ListJoin")->count(), 0);
    for (const char *box : {"Joutfile", "Sinfile", "Soutfile"})
        QCOMPARE(child<QLineEdit>(box)->text(), QString());
    QCOMPARE(child<QLabel>("SegStatus")->text(), QStringLiteral("0 Segments of 0 Bytes"));
    QCOMPARE(child<Dial>("SplitSegsDial")->value(), 2);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>("BUTjADD"));
    for (const char *bar : {"ProgressJoiner", "ProgressSplitter"}) {
        QCOMPARE(child<ProgressBar>(bar)->minimum(), 1);
        QCOMPARE(child<ProgressBar>(bar)->barColor(), QColor(255, 0, 0));
        QCOMPARE(child<ProgressBar>(bar)->filled(), 0.0);
    }
}

void WindowLayoutTest::controlsStandWhereTheyWereDrawn_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QRect>("place"); // in pixels, from the frame's corner
    QTest::addColumn<QString>("caption");

    const QString window = QStringLiteral("Main");
    const QString joiner = QStringLiteral("Frame1");
    const QString splitter = QStringLiteral("Frame2");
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

void WindowLayoutTest::controlsStandWhereTheyWereDrawn()
{
    QFETCH(QString, frame);
    QFETCH(QRect, place);
    QFETCH(QString, caption);

    const QWidget *control = child<QWidget>(QTest::currentDataTag());
    QCOMPARE(control->parentWidget()->objectName(), frame);
    QCOMPARE(control->geometry(), place);
    QVERIFY(control->isVisible());
    if (const auto *label = qobject_cast<const QLabel *>(control))
        QCOMPARE(label->text(), caption);
    else if (const auto *button = qobject_cast<const QPushButton *>(control))
        QCOMPARE(button->text(), caption);
    else if (const auto *box = qobject_cast<const QGroupBox *>(control))
        QCOMPARE(box->title(), caption);
}

void WindowLayoutTest::captionsShowWhole()
{
    const QList<QWidget *> controls = m_window->findChildren<QWidget *>();
    int captioned = 0;
    for (const QWidget *control : controls) {
        if (qobject_cast<const QLabel *>(control) || qobject_cast<const QPushButton *>(control) ||
            qobject_cast<const QGroupBox *>(control)) {
            ++captioned;
            QVERIFY2(captionFits(control), qPrintable(control->objectName()));
        }
    }
    QCOMPARE(captioned, 17); // seven labels, the status, seven buttons and two frames
    // The heading's band as drawn, on the usual light palette of black on 239 grey; other palettes get their own
    // shade (textShowsWhole reads it on a dark one).
    QPalette light(QColor(239, 239, 239), QColor(239, 239, 239));
    light.setColor(QPalette::WindowText, Qt::black);
    QCOMPARE(headingBand(light), QColor(224, 224, 224));
    QVERIFY(child<QLabel>("Label1_1")->alignment() & Qt::AlignRight);
    QVERIFY(child<QLabel>("SegStatus")->alignment() & Qt::AlignLeft);
}

void WindowLayoutTest::textShowsWhole_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text"); // what it shows; empty for its own caption
    // Above zero: the status is that of an input of this length, chosen with Browse, and `text` is what it says.
    QTest::addColumn<qint64>("inputLength");
    QTest::addColumn<QString>("look"); // the desktop's font and palette, or another size or a dark palette

    for (const char *look : {"desktop", "dark palette", "9 pt", "12 pt", "14 pt", "16 pt"})
        addTextShowsWholeRows(QString::fromLatin1(look));
}

void WindowLayoutTest::addTextShowsWholeRows(const QString &look)
{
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
    const QString path = QString::fromUtf8("/home/J\u00FCrgen/\u00DCberg\u00E4nge/Song.mp3");
    newRow("listed path").get() << QStringLiteral("ListJoin") << path << qint64(0) << look;
    for (const char *box : {"Joutfile", "Sinfile", "Soutfile"})
        newRow(box).get() << QString::fromLatin1(box) << path << qint64(0) << look;
}

void WindowLayoutTest::textShowsWhole()
{
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(qint64, inputLength);
    QFETCH(QString, look);

    const QFont desktopFont = QApplication::font();
    const QPalette desktopPalette = QApplication::palette();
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
            font.setPointSizeF(look.section(QLatin1Char(' '), 0, 0).toDouble());
            QApplication::setFont(font);
        }
        m_window = std::make_unique<Main>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    QWidget *widget = child<QWidget>(qPrintable(control));
    if (inputLength > 0) {
        QFile input(path(QStringLiteral("in.mp3")));
        QVERIFY(input.open(QIODevice::WriteOnly) && input.resize(inputLength)); // a hole where the file system has them
        input.close();
        dialog()->setNextAnswer(input.fileName());
        click("BUTsbrowseIN");
        QCOMPARE(child<QLabel>("SegStatus")->text(), text);
    }
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        if (!text.isEmpty() && inputLength == 0)
            label->setText(text);
        QVERIFY(readable(label, label->rect()));
        QVERIFY(showsWhole(label, label->rect(), label->text()));
    } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
        // What the style asks for to show the caption and picture with their margins.
        QVERIFY2(button->sizeHint().width() <= button->width() && button->sizeHint().height() <= button->height(),
                 qPrintable(QStringLiteral("%1x%2").arg(button->sizeHint().width()).arg(button->sizeHint().height())));
    } else if (auto *frame = qobject_cast<QGroupBox *>(widget)) {
        // The title whole, and no control inside where it stands.
        const QList<QWidget *> inside = frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *each : inside)
            each->hide();
        QRect ink;
        QVERIFY(readable(frame, frame->rect()));
        QVERIFY(showsWhole(frame, frame->rect(), frame->title(), &ink));
        for (const QWidget *each : inside)
            QVERIFY2(!ink.intersects(each->geometry()), qPrintable(each->objectName()));
        // Nor does the frame's line run through a caption, which would show it.
        const int line = frameLineRow(frame);
        QVERIFY(line >= 0);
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
        const QRect row = list->visualItemRect(list->item(1))
                              .translated(list->viewport()->pos())
                              .intersected(list->viewport()->geometry())
                              .adjusted(margin, 0, -margin, 0);
        QVERIFY(readable(list, row));
        QVERIFY(showsWhole(list, row, text));
    } else if (auto *box = qobject_cast<QLineEdit *>(widget)) {
        box->setText(text);
        box->setCursorPosition(0);
        box->setCursorMoveStyle(Qt::LogicalMoveStyle);
        box->clearFocus();
        QVERIFY(readable(box, box->rect().adjusted(3, 1, -3, -1)));
        QVERIFY(showsWhole(box, box->rect().adjusted(3, 1, -3, -1), text));
    } else {
        QFAIL("no check for this kind of control");
    }
    // The user's font, and no other family.
    QCOMPARE(widget->font().family(), QApplication::font().family());
    QVERIFY(widget->font().pointSizeF() <= QApplication::font().pointSizeF());
    // A font larger than the layout's grows the layout instead, unless the screen holds it back; the status of an
    // input past 2 GiB alone may still need a smaller size.
    const bool held = layoutScale() >= largestLayoutScale(m_window.get(), QSize(434, 404)) - 1e-9;
    if (QApplication::font().pointSizeF() > kLayoutPoints && !held && inputLength <= 2147483647)
        QCOMPARE(widget->font().pointSizeF(), QApplication::font().pointSizeF());
}

void WindowLayoutTest::textBoxesTakeAnyLength()
{
    const QString longPath = QStringLiteral("/music/") + QString(100000, QLatin1Char('a')) + QStringLiteral(".mp3");
    for (const char *name : {"Joutfile", "Sinfile", "Soutfile"}) {
        QLineEdit *box = child<QLineEdit>(name);
        box->setText(longPath);
        box->end(false);
        box->insert(QStringLiteral("x"));
        QCOMPARE(box->text().size(), longPath.size() + 1);
    }
}

void WindowLayoutTest::progressBarShowsEveryValue_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<double>("filled");

    QTest::newRow("before the first step") << 3 << 0 << 0.0;
    QTest::newRow("first of three") << 3 << 1 << 0.0;
    QTest::newRow("second of three") << 3 << 2 << 0.5;
    QTest::newRow("last of three") << 3 << 3 << 1.0;
    QTest::newRow("one step done") << 1 << 1 << 1.0;
    QTest::newRow("empty list") << 0 << 0 << 0.0;
}

void WindowLayoutTest::progressBarShowsEveryValue()
{
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(double, filled);

    ProgressBar *bar = child<ProgressBar>("ProgressJoiner");
    bar->setMaximum(maximum);
    bar->setValue(value);
    QCOMPARE(bar->maximum(), maximum);
    QCOMPARE(bar->value(), value);
    QCOMPARE(bar->filled(), filled);
}

QTEST_MAIN(WindowLayoutTest)
#include "tst_windowlayout.moc"
