#pragma once

#include <QRect>
#include <QVariant>
#include <QWidget>

namespace corvane {

// A control's place in twips, the unit the window's fixed layout is written in: 1440 to the inch. toPixels() turns
// them into Qt's device-independent pixels, 15 twips each (one pixel at 96 dots per inch) times the layout's scale;
// Qt scales those pixels for denser screens, so every control keeps its place beside the others at any scale factor.
struct Twips {
    int left;
    int top;
    int width;
    int height;
};

inline constexpr int kTwipsPerPixel = 15;

// How much larger than drawn the layout is shown: 1 but for a desktop font larger than the layout's (layoutscale.h).
double layoutScale();
void setLayoutScale(double scale);

// Edges are rounded down one by one, so that controls that meet in twips meet in pixels at any scale.
QRect toPixels(const Twips &twips);

// Puts a child widget that placed() put at its place at the layout's scale now.
void placeAgain(QWidget *widget);

// Names a child widget, so that tests and accessibility tools find it, and puts it at its place.
template <typename Widget> Widget *placed(Widget *widget, const char *name, const Twips &where)
{
    widget->setObjectName(QLatin1String(name));
    widget->setProperty("twips", QRect(where.left, where.top, where.width, where.height));
    widget->setGeometry(toPixels(where));
    return widget;
}

} // namespace corvane
