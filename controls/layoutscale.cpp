#include "controls/layoutscale.h"

#include "controls/captionfit.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace corvane {

namespace {

// The font's size in points; a size set in pixels counts at 96 pixels to the inch, as the layout's own pixels do.
double pointsOf(const QFont &font)
{
    return font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
}

bool everyCaptionFits(const QWidget *window, const QHash<QWidget *, QStringList> &texts)
{
    const QList<QWidget *> controls = window->findChildren<QWidget *>();
    return std::all_of(controls.cbegin(), controls.cend(), [&texts](const QWidget *control) {
        if (!qobject_cast<const QLabel *>(control) && !qobject_cast<const QPushButton *>(control) &&
            !qobject_cast<const QGroupBox *>(control) && !qobject_cast<const QLineEdit *>(control))
            return true;
        const QStringList extra = texts.value(const_cast<QWidget *>(control));
        return captionFits(control) && std::all_of(extra.cbegin(), extra.cend(), [control](const QString &text) {
                   return captionFits(control, text);
               });
    });
}

void placeAll(QWidget *window, double scale)
{
    setLayoutScale(scale);
    for (QWidget *control : window->findChildren<QWidget *>())
        placeAgain(control);
}

} // namespace

double largestLayoutScale(const QWidget *window, const QSize &own)
{
    if (!window->screen())
        return 1.0;
    // The screen's free area, less the title bar and borders the window system adds.
    QSize room = window->screen()->availableGeometry().size();
    const int frame = window->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    room -= QSize(2 * frame, window->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * frame);
    return std::max(1.0, std::min(double(room.width()) / own.width(), double(room.height()) / own.height()));
}

void growLayoutWithFont(QWidget *window, const Twips &ownSize, const QHash<QWidget *, QStringList> &texts)
{
    placeAll(window, 1.0);
    const double wanted = pointsOf(QApplication::font()) / kLayoutPoints;
    if (wanted <= 1.0)
        return;
    const double most = largestLayoutScale(window, toPixels(ownSize).size());
    double scale = std::min(wanted, most);
    placeAll(window, scale);
    // Fonts do not grow quite in step with their size: a few steps more, where a caption asks for them.
    while (scale < most && !everyCaptionFits(window, texts)) {
        scale = std::min(most, scale * 1.02);
        placeAll(window, scale);
    }
}

} // namespace corvane
