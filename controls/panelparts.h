#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace corvane {

class ProgressBar;

enum class ButtonPicture { None, Add, Delete, Browse };

// A command button that no key presses but Space on it: it is never a default button.
QPushButton *makeButton(QWidget *parent, const QString &caption, ButtonPicture picture);

// A static caption.
QLabel *makeLabel(QWidget *parent, const QString &text, Qt::Alignment horizontal);
void setBackground(QWidget *widget, const QColor &color);

// Whether a label's, button's or frame's caption shows whole at the widget's size and font.
bool captionFits(const QWidget *widget);

// A continuous, pure red bar whose minimum is 1.
ProgressBar *makeProgressBar(QWidget *parent);

} // namespace corvane
