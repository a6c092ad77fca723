#pragma once

#include <QRect>
#include <QWidget>

namespace corvane {

// A control's place in twips, the unit the window's fixed layout is written in: 1440 to the inch. toPixels() turns
// them into Qt's device-independent pixels, 15 twips each (one pixel at 96 dots per inch); Qt scales those pixels
// for denser screens, so every control keeps its place beside the others at any scale factor.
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
