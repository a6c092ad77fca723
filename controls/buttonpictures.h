#pragma once

#include <QIcon>

class QWidget;

namespace corvane {

enum class ButtonPicture { None, Add, Delete, Browse };

// The picture a command button shows beside its caption: the icon theme's where the desktop names one, else the
// style's own.
QIcon pictureIcon(const QWidget *widget, ButtonPicture picture);

} // namespace corvane
