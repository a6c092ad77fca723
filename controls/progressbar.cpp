#include "controls/progressbar.h"

#include "controls/accessible.h"

#include <QAccessible>

#include <QPainter>
#include <QStyleOptionProgressBar>
#include <QThread>

namespace corvane {

namespace {

// Steps of a bar that follows bytes: finer than any bar's pixels.
constexpr int kByteScale = 10000;

} // namespace

ProgressBar::ProgressBar(QWidget *parent)
    : QWidget(parent)
{
    installAccessibleControls();
    setFocusPolicy(Qt::NoFocus);
}

void ProgressBar::setMinimum(int minimum)
{
    apply(minimum, m_maximum, m_value);
}

void ProgressBar::setMaximum(int maximum)
{
    apply(m_minimum, maximum, m_value);
}

void ProgressBar::setValue(int value)
{
    apply(m_minimum, m_maximum, value);
}

void ProgressBar::setBytes(qint64 done, qint64 total)
{
    const int maximum = m_minimum + kByteScale;
    if (total <= 0 || done >= total)
        apply(m_minimum, maximum, total > 0 ? maximum : m_minimum);
    else
        apply(m_minimum, maximum, m_minimum + std::min(int(double(done) / double(total) * kByteScale), kByteScale - 1));
}

void ProgressBar::apply(int minimum, int maximum, int value)
{
    // Painting and screen readers read the bar on its thread; a worker must hand its values over.
    if (QThread::currentThread() != thread())
        qFatal("The progress bar %s was changed from another thread", qPrintable(objectName()));
    const double filledBefore = filled();
    const int tenthsBefore = share(10);
    m_minimum = minimum;
    m_maximum = maximum;
    m_value = value;
    if (filled() == filledBefore)
        return;
    update();
    emit valueChanged(m_value);
    // Screen readers hear each tenth passed, not every step of a long action.
    if (share(10) != tenthsBefore) {
        QAccessibleValueChangeEvent change(this, percentDone());
        QAccessible::updateAccessibility(&change);
    }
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

int ProgressBar::share(int parts) const
{
    if (m_value < m_minimum || m_maximum < m_minimum)
        return 0;
    if (m_maximum == m_minimum)
        return parts;
    return int(qint64(std::min(m_value, m_maximum) - m_minimum) * parts / (qint64(m_maximum) - m_minimum));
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
    const int width = int(inside.width() * filled());
    if (width > 0)
        painter.fillRect(QRect(inside.topLeft(), QSize(width, inside.height())), m_barColor);
}

} // namespace corvane
