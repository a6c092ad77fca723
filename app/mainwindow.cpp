#include "app/mainwindow.h"

#include "app/identity.h"
#include "controls/commondialog.h"
#include "controls/dial.h"
#include "controls/panelparts.h"
#include "controls/placement.h"
#include "join/joinpanel.h"
#include "split/splitpanel.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <exception>

namespace corvane {

namespace {

// Captions were laid out for a font about this tall; a wider system font gets a smaller size instead of clipping.
constexpr int kCaptionPixels = 11;
constexpr int kSmallestCaptionPixels = 8;

} // namespace

Main::Main(QWidget *parent)
    : QWidget(parent)
    , m_dialog(new CommonDialog(this))
{
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QString::fromLatin1(identity::kProductName) + QLatin1Char(' ') +
                   QString::fromLatin1(identity::kTitleVersion));
    // Minimize but no maximize: the window has one fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_dialog->setObjectName(QStringLiteral("CommonDialog1"));

    m_join = placed(new JoinPanel(m_dialog, this), "Frame1", {45, 30, 6420, 3450});
    m_split = placed(new SplitPanel(m_dialog, this), "Frame2", {45, 3525, 6435, 2475});
    setFixedSize(toPixels({0, 0, 6510, 6060}).size());

    wireHandlers();
    setFocusOrder();
    fitCaptionFont();
    centreOnScreen();
}

void Main::wireHandlers()
{
    const auto onClick = [this](QPushButton *button, std::function<Outcome()> handler) {
        connect(button, &QPushButton::clicked, this, [this, handler] { run(handler); });
    };
    onClick(m_join->addButton(), [this] { return m_join->BUTjADD_Click(); });
    onClick(m_join->deleteButton(), [this] { return m_join->BUTjDEL_Click(); });
    onClick(m_join->browseOutputButton(), [this] { return m_join->BUTjbrowseOut_Click(); });
    onClick(m_join->joinButton(), [this] { return m_join->BUTjoinNow_Click(); });
    onClick(m_split->browseInputButton(), [this] { return m_split->BUTsbrowseIN_Click(); });
    onClick(m_split->browseOutputButton(), [this] { return m_split->BUTsbrowseOUT_Click(); });
    onClick(m_split->splitButton(), [this] { return m_split->BUTsplitnow_Click(); });
    connect(m_split->dial(), &Dial::clicked, this, [this] { run([this] { return m_split->SplitSegsDial_Click(); }); });
}

void Main::setFocusOrder()
{
    // The list comes after the splitter, as the window was first laid out.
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

void Main::fitCaptionFont()
{
    QFont font = QApplication::font();
    const QList<QWidget *> captioned = findChildren<QWidget *>();
    for (int pixels = kCaptionPixels; pixels >= kSmallestCaptionPixels; --pixels) {
        font.setPixelSize(pixels);
        setFont(font);
        if (std::all_of(captioned.cbegin(), captioned.cend(), captionFits))
            return;
    }
}

void Main::centreOnScreen()
{
    if (const QScreen *display = screen())
        move(display->availableGeometry().center() - rect().center());
}

void Main::run(const std::function<Outcome()> &handler)
{
    Outcome failure;
    try {
        failure = handler();
    } catch (const std::exception &error) {
        failure = Failure{FailureCode::Unexpected, QString::fromLocal8Bit(error.what())};
    } catch (...) {
        failure = Failure{FailureCode::Unexpected, QStringLiteral("The action stopped on an unexpected error")};
    }
    if (failure)
        reportFailure(*failure);
}

void Main::reportFailure(const Failure &failure)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Corvane"),
                    QStringLiteral("Error %1: %2").arg(failure.number()).arg(failure.description), QMessageBox::Ok,
                    this);
    box.setObjectName(QStringLiteral("FailureMessage"));
    box.exec();
}

} // namespace corvane
