#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace corvane {

// Letters that reach furthest above the capitals and below the baseline.
QString tallestLetters();

// Whether a label's, button's or frame's caption shows whole at the widget's size and font, or a text box shows
// accents and descenders whole; `text` stands in for what the widget shows.
bool captionFits(const QWidget *widget);
bool captionFits(const QWidget *widget, const QString &text);

// Keeps the widget's font, or steps its size down as far as needed for every text to show whole. A frame's smaller
// size does not reach the controls inside it: they keep the window's.
void fitFont(QWidget *widget, const QStringList &texts = {});

// Gives the widget the window's font again, whatever size its frame has.
void useWindowFont(QWidget *widget);

} // namespace corvane
