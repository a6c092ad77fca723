#pragma once

#include <QRect>
#include <QWidget>

namespace corvane {

// Places are kept in twips, as the layout was drawn: 15 to the pixel at 96 dots per inch.
struct Twips {
    int left;
    int top;
    int width;
    int height;
};

inline constexpr int kTwipsPerPixel = 15;

inline QRect toPixels(const Twips &twips)
{
    return {twips.left / kTwipsPerPixel, twips.top / kTwipsPerPixel, twips.width / kTwipsPerPixel,
            twips.height / kTwipsPerPixel};
}

// Names a child widget, so that tests and accessibility tools find it, and puts it at its place.
template <typename Widget> Widget *placed(Widget *widget, const char *name, const Twips &where)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(toPixels(where));
    return widget;
}

} // namespace corvane
