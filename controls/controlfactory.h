#pragma once

#include "controls/buttonpictures.h"

#include <QString>

class QPushButton;
class QWidget;

namespace corvane {

class FileList;
class PathBox;
class ProgressBar;

// A command button that Space and Enter press while it has the focus. It is never a default button, so Enter
// elsewhere presses nothing.
QPushButton *makeButton(QWidget *parent, const QString &caption, ButtonPicture picture);

// A single-line text box for a path, without a length limit.
PathBox *makeTextBox(QWidget *parent);

// A single-selection, unsorted list whose rows are tall enough for accents above capitals and for descenders.
FileList *makeFileList(QWidget *parent);

// A continuous, pure red bar whose minimum is 1.
ProgressBar *makeProgressBar(QWidget *parent, const QString &accessibleName);

} // namespace corvane
