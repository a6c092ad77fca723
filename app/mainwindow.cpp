#include "app/mainwindow.h"

#include "app/actionrunner.h"
#include "app/identity.h"
#include "app/notices.h"
#include "controls/captionfit.h"
#include "controls/commondialog.h"
#include "controls/dial.h"
#include "controls/layoutscale.h"
#include "controls/openfolder.h"
#include "controls/placement.h"
#include "controls/questionbox.h"
#include "join/joinpanel.h"
#include "split/splitpanel.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace corvane {

namespace {

constexpr Twips kJoinerPlace{45, 30, 6420, 3450};
constexpr Twips kSplitterPlace{45, 3525, 6435, 2475};
constexpr Twips kOwnSize{0, 0, 6510, 6060};

} // namespace

Main::Main(QWidget *parent)
    : QWidget(parent)
    , m_dialog(new CommonDialog(this))
    , m_runner(new ActionRunner(this))
{
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QString::fromLatin1(identity::kProductName) + QLatin1Char(' ') +
                   QString::fromLatin1(identity::kTitleVersion));
    // Minimize but no maximize: the window has one fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_dialog->setObjectName(QStringLiteral("CommonDialog1"));

    m_join = placed(new JoinPanel(m_dialog, this), "Frame1", kJoinerPlace);
    m_split = placed(new SplitPanel(m_dialog, this), "Frame2", kSplitterPlace);
    growLayoutWithFont(this, kOwnSize, {{m_split->statusLabel(), m_split->widestStatusTexts()}});
    holdOwnSize();

    wireHandlers();
    setFocusOrder();
    fitFonts();
    centreOnScreen();
}

Main::~Main()
{
    // The action works on the controls' bars and watches their events: it ends before they go.
    delete m_runner;
}

bool Main::busy() const
{
    return m_runner->busy();
}

void Main::addToJoinList(const QStringList &paths)
{
    // Once the drop has returned, as a file dropped on the input box (below).
    QMetaObject::invokeMethod(
        this, [this, paths] { run([this, paths] { return m_join->addFiles(paths); }); }, Qt::QueuedConnection);
}

void Main::wireHandlers()
{
    const auto onClick = [this](QPushButton *button, std::function<Outcome()> handler) {
        connect(button, &QPushButton::clicked, this, [this, handler] { run(handler); });
    };
    onClick(m_join->addButton(), [this] { return m_join->BUTjADD_Click(); });
    onClick(m_join->deleteButton(), [this] { return m_join->BUTjDEL_Click(); });
    onClick(m_join->browseOutputButton(), [this] { return m_join->BUTjbrowseOut_Click(); });
    connect(m_join, &JoinPanel::filesDropped, this, &Main::addToJoinList);
    connect(m_join->joinButton(), &QPushButton::clicked, this, [this] {
        const int files = m_join->entryCount();
        const QString output = m_join->outputPath();
        runOnWorker(QStringLiteral("join"), m_join->BUTjoinNow_Click(), m_join->progressBar(), stopJoinQuestion(output),
                    [this, files, output] {
                        if (QuestionBox::ask(this, joinedNotice(files, output, locale())) == 0)
                            openFolder(folderOf(output));
                    });
    });
    onClick(m_split->browseInputButton(), [this] { return m_split->BUTsbrowseIN_Click(); });
    onClick(m_split->browseOutputButton(), [this] { return m_split->BUTsbrowseOUT_Click(); });
    connect(m_split->splitButton(), &QPushButton::clicked, this, [this] {
        const QString input = m_split->inputPath();
        const int segments = m_split->segmentCount();
        const QString first = m_split->firstSegmentPath();
        runOnWorker(QStringLiteral("split"), m_split->BUTsplitnow_Click(), m_split->progressBar(), stopSplitQuestion(),
                    [this, input, segments, first] {
                        if (QuestionBox::ask(this, splitNotice(input, segments, first)) == 0)
                            openFolder(folderOf(first));
                    });
    });
    const auto followDial = [this] { run([this] { return m_split->SplitSegsDial_Change(); }); };
    connect(m_split->dial(), &Dial::valueChanged, this, followDial);
    connect(m_split->dial(), &Dial::sliderReleased, this, followDial);
    // A file dropped on the input box updates the status as the input "Browse" does, failure included. Once the drop
    // has returned: the file manager that made it waits for that, and would hang while a failure's message is up.
    connect(
        m_split, &SplitPanel::inputDropped, this, [this] { run([this] { return m_split->UpdateSegStatus(); }); },
        Qt::QueuedConnection);
}

void Main::setFocusOrder()
{
    // Tab order: first what each action needs, joiner then splitter; the list and "Del. MP3", which mend it, last.
    static constexpr const char *kOrder[] = {"BUTjADD",     "Joutfile",      "BUTjbrowseOut", "BUTjoinNow",
                                             "Sinfile",     "BUTsbrowseIN",  "Soutfile",      "BUTsbrowseOUT",
                                             "BUTsplitnow", "SplitSegsDial", "ListJoin",      "BUTjDEL"};
    QWidget *previous = nullptr;
    for (const char *name : kOrder) {
        QWidget *next = findChild<QWidget *>(QLatin1String(name));
        Q_ASSERT(next);
        if (previous)
            setTabOrder(previous, next);
        previous = next;
    }
    findChild<QWidget *>(QLatin1String(kOrder[0]))->setFocus();
}

void Main::fitFonts()
{
    // The user's font, but where it would clip a caption, that control alone gets a smaller size. The frames come
    // first: their font reaches the controls inside.
    for (QGroupBox *frame : findChildren<QGroupBox *>())
        fitFont(frame);
    for (QWidget *control : findChildren<QWidget *>()) {
        if (qobject_cast<QGroupBox *>(control) || control == m_split->statusLabel())
            continue;
        if (qobject_cast<QLabel *>(control) || qobject_cast<QPushButton *>(control) ||
            qobject_cast<QLineEdit *>(control))
            fitFont(control);
    }
    fitFont(m_split->statusLabel(), m_split->widestStatusTexts());
}

void Main::holdOwnSize()
{
    // Wayland compositors maximize, tile and fill the screen with any window, whatever its size hints say, and Qt
    // 6.4 ends the program on a window that keeps another size than the one it was given. There the window takes any
    // size from its own up and centres its layout in it; elsewhere the window manager keeps it at its one size.
    const QSize own = toPixels(kOwnSize).size();
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        setMinimumSize(own);
        resize(own);
    } else {
        setFixedSize(own);
    }
}

void Main::resizeEvent(QResizeEvent *event)
{
    // The frames keep their places beside each other, in the middle of a larger window, on its colour.
    const QSize own = toPixels(kOwnSize).size();
    const QPoint margin(std::max(0, width() - own.width()) / 2, std::max(0, height() - own.height()) / 2);
    m_join->move(toPixels(kJoinerPlace).topLeft() + margin);
    m_split->move(toPixels(kSplitterPlace).topLeft() + margin);
    QWidget::resizeEvent(event);
}

void Main::centreOnScreen()
{
    if (const QScreen *display = screen())
        move(display->availableGeometry().center() - rect().center());
}

void Main::run(const std::function<Outcome()> &handler)
{
    // The action drops input events; a screen reader's press comes as none, so the handler itself stays put.
    if (busy())
        return;
    if (const Outcome failure = runGuarded(handler))
        reportFailure(*failure);
}

void Main::runOnWorker(const QString &name, std::function<Outcome(ProgressSink &)> engine, ProgressBar *bar,
                       const Question &stop, std::function<void()> done)
{
    const auto askToReplace = [this](const QStringList &existing, int outputs) {
        return QuestionBox::ask(this, replaceQuestion(existing, outputs, locale())) == 0;
    };
    m_runner->start(name, std::move(engine), bar, askToReplace, stop,
                    [this, done = std::move(done)](const Outcome &failure) {
                        if (!failure)
                            done();
                        else if (failure->code == FailureCode::Stopped)
                            QuestionBox::ask(this, stoppedNotice(failure->description));
                        else if (failure->code != FailureCode::ReplaceDeclined) // the user's own answer
                            reportFailure(*failure);
                    });
}

void Main::reportFailure(const Failure &failure)
{
    Question message;
    message.icon = QMessageBox::Critical;
    message.objectName = QStringLiteral("FailureMessage");
    message.text = QStringLiteral("Error %1: %2").arg(failure.number()).arg(failure.description);
    message.buttons = {QStringLiteral("OK")};
    QuestionBox::ask(this, message);
}

} // namespace corvane
