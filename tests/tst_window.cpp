#include "app/mainwindow.h"
#include "controls/commondialog.h"
#include "controls/dial.h"
#include "controls/panelparts.h"
#include "controls/progressbar.h"
#include "split/splitfile.h"
#include "testsupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtMath>

using namespace corvane;
using namespace corvane::test;

namespace {

// Closes the next modal box or dialog the window shows, from inside its event loop, after `act` has looked at it.
class ModalAnswer : public QObject {
public:
    explicit ModalAnswer(std::function<void(QWidget *)> act)
    {
        QTimer::singleShot(0, this, [this, act] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                seen = true;
                act(modal);
            }
        });
    }
    bool seen = false;
};

// Degrees clockwise from the left-hand horizontal, as the dial counts them.
QPoint pointAtAngle(const Dial *dial, double degrees)
{
    const double radians = qDegreesToRadians(180.0 - degrees);
    const QPointF centre = QRectF(dial->rect()).center();
    const double radius = dial->width() * 0.35;
    return (centre + QPointF(radius * std::cos(radians), -radius * std::sin(radians))).toPoint();
}

QPoint pointForValue(const Dial *dial, int value)
{
    return pointAtAngle(dial, dial->angleForValue(value));
}

} // namespace

class WindowTest : public QObject {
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
    void progressBarRepaintsWhileBusy();

private:
    template <typename T> T *child(const char *name) const
    {
        T *found = m_window->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no control named %s", name);
        return found;
    }
    CommonDialog *dialog() const { return child<CommonDialog>("CommonDialog1"); }
    void click(const char *button) const { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Main> m_window;
};

void WindowTest::init()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_window = std::make_unique<Main>();
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void WindowTest::cleanup()
{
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

void WindowTest::controlsStandWhereTheyWereDrawn_data()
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

void WindowTest::controlsStandWhereTheyWereDrawn()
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

void WindowTest::captionsShowWhole()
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
    QCOMPARE(child<QLabel>("Label1_0")->palette().color(QPalette::Window), QColor(224, 224, 224));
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
    QStringList forward{QApplication::focusWidget()->objectName()};
    for (int press = 0; press < 12; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(forward, order + QStringList{order.first()});

    QStringList backward;
    for (int press = 0; press < 12; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        backward.prepend(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(backward, order);
}

void WindowTest::enterAndEscapePressNoButton()
{
    QList<std::shared_ptr<QSignalSpy>> spies;
    for (QPushButton *button : m_window->findChildren<QPushButton *>()) {
        QVERIFY(!button->isDefault() && !button->autoDefault());
        spies.append(std::make_shared<QSignalSpy>(button, &QPushButton::clicked));
    }
    QLineEdit *output = child<QLineEdit>("Joutfile");
    output->setFocus();
    QTest::keyClicks(output, QStringLiteral("typed.mp3"));
    QTest::keyClick(output, Qt::Key_Return);
    QTest::keyClick(output, Qt::Key_Enter);
    QTest::keyClick(output, Qt::Key_Escape);
    QTest::keyClick(child<QWidget>("SplitSegsDial"), Qt::Key_Escape);

    for (const auto &spy : spies)
        QCOMPARE(spy->count(), 0);
    QVERIFY(m_window->isVisible());
    QCOMPARE(output->text(), QStringLiteral("typed.mp3"));
}

void WindowTest::joinsEndToEnd()
{
    const QList<QByteArray> parts{patternBytes(1025, 1), patternBytes(0, 2), patternBytes(4096, 3)};
    for (int i = 0; i < parts.size(); ++i) {
        writeFile(path(QStringLiteral("part%1.mp3").arg(i)), parts[i]);
        dialog()->setNextAnswer(path(QStringLiteral("part%1.mp3").arg(i)));
        click("BUTjADD");
    }
    dialog()->setNextAnswer(path(QStringLiteral("part0.mp3"))); // the same file twice is joined twice
    click("BUTjADD");
    dialog()->setNextAnswer(path(QStringLiteral("whole.mp3")));
    click("BUTjbrowseOut");
    QCOMPARE(child<QLineEdit>("Joutfile")->text(), path(QStringLiteral("whole.mp3")));

    click("BUTjoinNow");

    QCOMPARE(readFile(path(QStringLiteral("whole.mp3"))), parts[0] + parts[1] + parts[2] + parts[0]);
    const ProgressBar *bar = child<ProgressBar>("ProgressJoiner");
    QCOMPARE(bar->maximum(), 4);
    QCOMPARE(bar->value(), 4);
    QCOMPARE(child<QListWidget>("ListJoin")->count(), 4);
    QCOMPARE(child<QLineEdit>("Joutfile")->text(), path(QStringLiteral("whole.mp3")));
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
    click("BUTjDEL");
    QCOMPARE(list->count(), 5);

    list->setCurrentRow(2);
    click("BUTjDEL");
    QCOMPARE(entries(),
             QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("e")}));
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
    writeFile(answer, "12345");
    dialog()->setFileName(QStringLiteral("left over from before"));
    dialog()->setNextAnswer(answer);
    QTest::mouseClick(child<QPushButton>(qPrintable(button)), Qt::LeftButton);

    QCOMPARE(dialog()->dialogTitle(), title);
    QCOMPARE(dialog()->filter(), QStringLiteral("MP3 Track (*.mp3)"));
    QCOMPARE(dialog()->lastKind(), save ? CommonDialog::Kind::Save : CommonDialog::Kind::Open);
    if (auto *list = m_window->findChild<QListWidget *>(target))
        QCOMPARE(list->item(list->count() - 1)->text(), answer);
    else
        QCOMPARE(child<QLineEdit>(qPrintable(target))->text(), answer);
    if (button == QLatin1String("BUTsbrowseIN"))
        QCOMPARE(child<QLabel>("SegStatus")->text(), QStringLiteral("2 Segments of 3 Bytes"));
}

void WindowTest::cancelledDialogsChangeNothing()
{
    child<QLineEdit>("Joutfile")->setText(QStringLiteral("typed by hand.mp3"));
    child<QLineEdit>("Sinfile")->setText(QStringLiteral("typed input.mp3"));
    child<QLineEdit>("Soutfile")->setText(QStringLiteral("typed base"));

    for (const char *button : {"BUTjADD", "BUTjbrowseOut", "BUTsbrowseIN", "BUTsbrowseOUT"}) {
        dialog()->setNextAnswer(std::nullopt);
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
    dialog()->setUseNativeDialog(false);
    QString shownTitle;
    QString shownName;
    ModalAnswer answer([&](QWidget *modal) {
        auto *fileDialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(fileDialog);
        shownTitle = fileDialog->windowTitle();
        auto *nameBox = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(nameBox);
        shownName = nameBox->text();
        nameBox->setText(path(QStringLiteral("track.mp3")));
        QTest::keyClick(nameBox, Qt::Key_Return);
    });

    click("BUTsbrowseIN");

    QVERIFY(answer.seen);
    QCOMPARE(shownTitle, QStringLiteral("Choose MP3 to Split"));
    QCOMPARE(shownName, QStringLiteral("*.mp3"));
    QCOMPARE(child<QLineEdit>("Sinfile")->text(), path(QStringLiteral("track.mp3")));
    QCOMPARE(child<QLabel>("SegStatus")->text(), QStringLiteral("2 Segments of 2,500 Bytes"));

    ModalAnswer cancel([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    click("BUTsbrowseOUT");
    QVERIFY(cancel.seen);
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
    QTest::mouseClick(dial, Qt::LeftButton, {}, pointForValue(dial, 3));
    QCOMPARE(dial->value(), 3);
    QCOMPARE(child<QLabel>("SegStatus")->text(), QStringLiteral("3 Segments of 1,666,667 Bytes"));
    dialog()->setNextAnswer(path(QStringLiteral("Out/Long.MP3")));
    click("BUTsbrowseOUT");

    click("BUTsplitnow");

    const QString base = path(QStringLiteral("Out/long"));
    QByteArray joined;
    for (int i = 1; i <= 3; ++i)
        joined += readFile(SegmentName(base, i, 3));
    QCOMPARE(joined, input);
    QCOMPARE(QFileInfo(SegmentName(base, 1, 3)).size(), qint64(1667072));
    QCOMPARE(child<ProgressBar>("ProgressSplitter")->maximum(), 3);
    QCOMPARE(child<ProgressBar>("ProgressSplitter")->value(), 3);
    QCOMPARE(child<QLineEdit>("Soutfile")->text(), path(QStringLiteral("Out/Long.MP3")));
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
    QTest::keyClick(dial, Qt::Key_Up);
    QTest::keyClick(dial, Qt::Key_PageUp);
    QCOMPARE(dial->value(), 13);
    QTest::keyClick(dial, Qt::Key_End);
    QCOMPARE(dial->value(), 100);
    QTest::keyClick(dial, Qt::Key_Home);
    QCOMPARE(dial->value(), 2);
    QWheelEvent wheel(QPointF(27, 27), dial->mapToGlobal(QPointF(27, 27)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(dial, &wheel);
    QCOMPARE(dial->value(), 5);
    QCOMPARE(status->text(), atTwo);

    // Typing a new path leaves the text stale too, until the next click.
    child<QLineEdit>("Sinfile")->setText(QStringLiteral("somewhere else.mp3"));
    QCOMPARE(status->text(), atTwo);
    child<QLineEdit>("Sinfile")->setText(path(QStringLiteral("in.mp3")));

    // A drag released outside the dial moves it but raises no click.
    QTest::mousePress(dial, Qt::LeftButton, {}, pointForValue(dial, 50));
    QTest::mouseMove(dial, pointForValue(dial, 60));
    QTest::mouseRelease(dial, Qt::LeftButton, {}, QPoint(dial->width() + 30, dial->height() / 2));
    QCOMPARE(status->text(), atTwo);

    // The top of the arc is the middle of the range; the end of the arc is the maximum.
    QTest::mouseClick(dial, Qt::LeftButton, {}, QPoint(dial->width() / 2, 4));
    QCOMPARE(dial->value(), 2 + qRound(98 * 135.0 / 245.0));
    QTest::mouseClick(dial, Qt::LeftButton, {}, pointForValue(dial, 4));
    QCOMPARE(dial->value(), 4);
    QCOMPARE(status->text(), QStringLiteral("4 Segments of 1,250,000 Bytes"));
    // Below the arc the knob goes to the nearer end.
    QTest::mouseClick(dial, Qt::LeftButton, {}, pointAtAngle(dial, 225));
    QCOMPARE(dial->value(), 100);
    QCOMPARE(status->text(), QStringLiteral("100 Segments of 50,000 Bytes"));
    QTest::mouseClick(dial, Qt::LeftButton, {}, pointAtAngle(dial, 270));
    QCOMPARE(dial->value(), 2);
}

void WindowTest::failingHandlerReportsAndWindowGoesOn()
{
    QString message;
    ModalAnswer catcher([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        message = box->text();
        box->accept();
    });
    QTest::mouseClick(child<Dial>("SplitSegsDial"), Qt::LeftButton, {}, pointForValue(child<Dial>("SplitSegsDial"), 7));
    QVERIFY(catcher.seen);
    QVERIFY2(message.startsWith(QLatin1String("Error 3: ")) && message.contains(QLatin1String("no file name")),
             qPrintable(message));
    QCOMPARE(child<QLabel>("SegStatus")->text(), QStringLiteral("0 Segments of 0 Bytes"));

    // A failing join: the bar keeps what the action had set, and the window still works.
    dialog()->setNextAnswer(path(QStringLiteral("missing.mp3")));
    click("BUTjADD");
    child<QLineEdit>("Joutfile")->setText(path(QStringLiteral("out.mp3")));
    ModalAnswer second([&](QWidget *modal) {
        message = qobject_cast<QMessageBox *>(modal)->text();
        modal->close();
    });
    click("BUTjoinNow");
    QVERIFY(second.seen);
    // Messages name files the way the system writes paths: with backslashes on Windows.
    QVERIFY2(message.contains(QDir::toNativeSeparators(path(QStringLiteral("missing.mp3")))) &&
                 message.contains(QLatin1String("No such file or directory")),
             qPrintable(message));
    QCOMPARE(child<ProgressBar>("ProgressJoiner")->value(), 1);
    QVERIFY(!QFile::exists(path(QStringLiteral("out.mp3"))));
    QVERIFY(!QFile::exists(path(QStringLiteral("missing.mp3"))));

    writeFile(path(QStringLiteral("missing.mp3")), "now here");
    click("BUTjoinNow");
    QCOMPARE(readFile(path(QStringLiteral("out.mp3"))), QByteArray("now here"));
}

void WindowTest::progressBarShowsEveryValue_data()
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

void WindowTest::progressBarShowsEveryValue()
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

void WindowTest::progressBarRepaintsWhileBusy()
{
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    ProgressBar *bar = child<ProgressBar>("ProgressSplitter");
    bar->installEventFilter(&counter);

    // No event loop runs between these steps, as inside a long split.
    bar->setMaximum(4);
    bar->setValue(0);
    for (int step = 1; step <= 4; ++step)
        bar->setValue(step);
    QVERIFY2(counter.paints >= 3, qPrintable(QString::number(counter.paints)));
}

QTEST_MAIN(WindowTest)
#include "tst_window.moc"
