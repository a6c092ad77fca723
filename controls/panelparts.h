#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QWidget;

namespace corvane {

class FileList;
class PathBox;
class ProgressBar;

enum class ButtonPicture { None, Add, Delete, Browse };

// A command button that Space and Enter press while it has the focus. It is never a default button, so Enter
// elsewhere presses nothing.
QPushButton *makeButton(QWidget *parent, const QString &caption, ButtonPicture picture);

// A static caption whose letters are centred by their ink, so that descenders show whole in a low label.
QLabel *makeLabel(QWidget *parent, const QString &text, Qt::Alignment horizontal);

// A centred caption on a band a shade apart from the window, drawn from the palette so that it reads on light and
// dark themes alike.
QLabel *makeHeading(QWidget *parent, const QString &text);
QColor headingBand(const QPalette &palette);

// A single-line text box for a path, without a length limit.
PathBox *makeTextBox(QWidget *parent);

// A single-selection, unsorted list whose rows are tall enough for accents above capitals and for descenders.
FileList *makeFileList(QWidget *parent);

// Whether a label's, button's or frame's caption shows whole at the widget's size and font, or a text box shows
// accents and descenders whole; `text` stands in for what the widget shows.
bool captionFits(const QWidget *widget);
bool captionFits(const QWidget *widget, const QString &text);

// Keeps the widget's font, or steps its size down as far as needed for every text to show whole. A frame's smaller
// size does not reach the controls inside it: they keep the window's.
void fitFont(QWidget *widget, const QStringList &texts = {});

// Gives the widget the window's font again, whatever size its frame has.
void useWindowFont(QWidget *widget);

// A continuous, pure red bar whose minimum is 1.
ProgressBar *makeProgressBar(QWidget *parent, const QString &accessibleName);

} // namespace corvane
