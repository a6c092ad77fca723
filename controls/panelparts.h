#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace corvane {

class ProgressBar;

enum class ButtonPicture { None, Add, Delete, Browse };

// A command button that Space and Enter press while it has the focus. It is never a default button, so Enter
// elsewhere presses nothing.
QPushButton *makeButton(QWidget *parent, const QString &caption, ButtonPicture picture);

// A static caption whose letters are centred by their ink, so that descenders show whole in a low label.
QLabel *makeLabel(QWidget *parent, const QString &text, Qt::Alignment horizontal);
void setBackground(QWidget *widget, const QColor &color);

// A single-line text box without a length limit.
QLineEdit *makeTextBox(QWidget *parent);

// A single-selection, unsorted list whose rows are tall enough for accents above capitals and for descenders.
QListWidget *makeFileList(QWidget *parent);

// Whether a label's, button's or frame's caption shows whole at the widget's size and font, or a text box shows
// accents and descenders whole; `text` stands in for what the widget shows.
bool captionFits(const QWidget *widget);
bool captionFits(const QWidget *widget, const QString &text);

// Keeps the widget's font, or steps its size down as far as needed for every text to show whole.
void fitFont(QWidget *widget, const QStringList &texts = {});

// A continuous, pure red bar whose minimum is 1.
ProgressBar *makeProgressBar(QWidget *parent, const QString &accessibleName);

} // namespace corvane
