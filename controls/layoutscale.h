#pragma once

#include "controls/placement.h"

#include <QHash>
#include <QStringList>

class QSize;
class QWidget;

namespace corvane {

// The layout's own font size: the one it was drawn for, at which the window has its own size.
inline constexpr double kLayoutPoints = 9.0;

// Where the desktop's font is larger than the layout's, draws the whole layout of `window` larger by one factor, as a
// denser screen does: at least as much larger as the font, more where a caption still needs it to show whole at the
// desktop's size, and never so large that the window, `ownSize` at the layout's own scale, leaves the screen's free
// area. `texts` names what a control must show whole beyond its own caption.
// The largest scale at which a window of `own` pixels at the layout's own scale stays within its screen's free area
// with its title bar and borders, and never below 1.
double largestLayoutScale(const QWidget *window, const QSize &own);

void growLayoutWithFont(QWidget *window, const Twips &ownSize, const QHash<QWidget *, QStringList> &texts = {});

} // namespace corvane
