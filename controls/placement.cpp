#include "controls/placement.h"

#include <cmath>

namespace corvane {

namespace {

double scale = 1.0;

int edge(int twips)
{
    return int(std::floor(twips * scale / kTwipsPerPixel));
}

} // namespace

double layoutScale()
{
    return scale;
}

void setLayoutScale(double factor)
{
    scale = factor;
}

QRect toPixels(const Twips &twips)
{
    const int left = edge(twips.left);
    const int top = edge(twips.top);
    return {left, top, edge(twips.left + twips.width) - left, edge(twips.top + twips.height) - top};
}

void placeAgain(QWidget *widget)
{
    const QVariant where = widget->property("twips");
    if (!where.isValid())
        return;
    const QRect twips = where.toRect();
    widget->setGeometry(toPixels({twips.left(), twips.top(), twips.width(), twips.height()}));
}

} // namespace corvane
