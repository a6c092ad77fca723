/*
 * Paints a bar by hand over the style's groove and tells accessibility tools about its progress.
 * The setters for minimum, maximum and value note filled() before storing the new number, then
 * pass it to showChange(), which repaints only if the filled share differs. The numbers are stored
 * unclamped, so they can be set in any order; filled() copes with the combinations.
 */
#include "controls/progressbar.h"

#include "controls/accessible.h"

#include <QAccessible>

#include <QPainter>
#include <QStyleOptionProgressBar>

namespace corvane {

ProgressBar::ProgressBar(QWidget *parent)
    : QWidget(parent)
{
    installAccessibleControls();
    setFocusPolicy(Qt::NoFocus);
}

void ProgressBar::setMinimum(int minimum)
{
    const double before = filled();
    m_minimum = minimum;
    showChange(before);
}

void ProgressBar::setMaximum(int maximum)
{
    const double before = filled();
    m_maximum = maximum;
    showChange(before);
}

void ProgressBar::setValue(int value)
{
    const double before = filled();
    m_value = value;
    showChange(before);
}

void ProgressBar::setBarColor(const QColor &color)
{
    m_barColor = color;
    update();
}

double ProgressBar::filled() const
{
    if (m_value < m_minimum || m_maximum < m_minimum)
        return 0.0;
    // Avoids dividing by zero: a range of one value is full once that value is reached.
    if (m_maximum == m_minimum)
        return 1.0;
    // From 1 to 5, value 3 gives 2 / 4 = 0.5, value 1 gives 0, and 9 is capped to 1.
    return double(std::min(m_value, m_maximum) - m_minimum) / double(m_maximum - m_minimum);
}

void ProgressBar::showChange(double filledBefore)
{
    // Announced even when the share is unchanged, unlike the repaint.
    QAccessibleValueChangeEvent change(this, percentDone());
    QAccessible::updateAccessibility(&change);
    if (filled() != filledBefore)
        update();
}

void ProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionProgressBar groove;
    groove.initFrom(this);
    groove.minimum = 0;
    groove.maximum = 1;
    groove.progress = 0;
    groove.textVisible = false;
    style()->drawControl(QStyle::CE_ProgressBarGroove, &groove, &painter, this);

    const QRect inside = rect().adjusted(2, 2, -2, -2);
    // Adding 0.5 rounds to the nearest pixel.
    const int width = int(inside.width() * filled() + 0.5);
    if (width > 0)
        painter.fillRect(QRect(inside.topLeft(), QSize(width, inside.height())), m_barColor);
}

} // namespace corvane
