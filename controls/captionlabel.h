#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QLabel;
class QWidget;

namespace corvane {

// A static caption whose letters are centred by their ink, so that descenders show whole in a low label.
QLabel *makeLabel(QWidget *parent, const QString &text, Qt::Alignment horizontal);

// A centred caption on a band a shade apart from the window, drawn from the palette so that it reads on light and
// dark themes alike.
QLabel *makeHeading(QWidget *parent, const QString &text);
QColor headingBand(const QPalette &palette);

} // namespace corvane
