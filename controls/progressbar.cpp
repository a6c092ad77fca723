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
    checkThread();
    const double before = filled();
    const int tenths = share(10);
    m_minimum = minimum;
    showChange(before, tenths);
}

void ProgressBar::setMaximum(int maximum)
{
    checkThread();
    const double before = filled();
    const int tenths = share(10);
    m_maximum = maximum;
    showChange(before, tenths);
}

void ProgressBar::setValue(int value)
{
    checkThread();
    const double before = filled();
    const int tenths = share(10);
    m_value = value;
    showChange(before, tenths);
}

void ProgressBar::setBytes(qint64 done, qint64 total)
{
    checkThread();
    const double before = filled();
    const int tenths = share(10);
    m_maximum = m_minimum + kByteScale;
    if (total <= 0 || done >= total)
        m_value = total > 0 ? m_maximum : m_minimum;
    else
        m_value = m_minimum + std::min(int(double(done) / double(total) * kByteScale), kByteScale - 1);
    showChange(before, tenths);
}

void ProgressBar::checkThread() const
{
    // Painting and screen readers read the bar on its thread; a worker must hand its values over.
    if (QThread::currentThread() != thread())
        qFatal("The progress bar %s was changed from another thread", qPrintable(objectName()));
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
    if (m_maximum == m_minimum)
        return 1.0;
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

void ProgressBar::showChange(double filledBefore, int tenthsBefore)
{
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
