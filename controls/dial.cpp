/*
 * Maps mouse points to slider positions and slider values to a drawn pointer, all along one arc
 * measured in dial degrees. A press, drag or release runs through valueAt() into
 * setSliderPosition(); painting runs the other way, from value() through angleForValue() to
 * pointOnCircle(). The two mappings share the turn range and the slider's range, so a change to
 * one needs its match in the other. m_pressed ties the mouse handlers together: moves and releases
 * count only after a left press.
 */
#include "controls/dial.h"

#include "controls/accessible.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QtMath>

namespace corvane {

namespace {

// The widget's angles run clockwise from the left; painting wants them counter-clockwise from the right.
QPointF pointOnCircle(const QPointF &centre, double radius, double dialDegrees)
{
    // Dial 0 becomes 180, the left, and dial 90 stays 90, the top. The sine is negated because
    // widget y grows downwards.
    const double radians = qDegreesToRadians(180.0 - dialDegrees);
    return centre + QPointF(radius * std::cos(radians), -radius * std::sin(radians));
}

} // namespace

Dial::Dial(QWidget *parent)
    : QAbstractSlider(parent)
{
    installAccessibleControls();
    setFocusPolicy(Qt::StrongFocus);
    setPageStep(10);
}

// The two ends must differ, since valueAt() divides by the arc's length. The value stays; only its
// angle moves.
void Dial::setTurnRange(int minimumTurn, int maximumTurn)
{
    m_minimumTurn = minimumTurn;
    m_maximumTurn = maximumTurn;
    update();
}

double Dial::angleForValue(int value) const
{
    if (maximum() == minimum())
        return m_minimumTurn;
    // The cast avoids integer division: from 0 to 100 on the default arc, 50 gives -45 + 0.5 * 245
    // = 77.5 degrees.
    const double fraction = double(value - minimum()) / (maximum() - minimum());
    return m_minimumTurn + fraction * (m_maximumTurn - m_minimumTurn);
}

int Dial::valueAt(const QPointF &point) const
{
    const QPointF centre = QRectF(rect()).center();
    const double mathDegrees = qRadiansToDegrees(std::atan2(centre.y() - point.y(), point.x() - centre.x()));
    // Into [minimumTurn, minimumTurn + 360): the arc first, then the gap below it.
    double angle = 180.0 - mathDegrees;
    while (angle < m_minimumTurn)
        angle += 360.0;
    while (angle >= m_minimumTurn + 360.0)
        angle -= 360.0;
    if (angle > m_maximumTurn) {
        // In the gap the knob goes to whichever end of the arc is nearer.
        const double middleOfGap = (m_maximumTurn + m_minimumTurn + 360.0) / 2.0;
        // By default the middle is (200 - 45 + 360) / 2 = 257.5, so a point straight below the
        // centre, at 270, goes to the minimum.
        angle = angle < middleOfGap ? m_maximumTurn : m_minimumTurn;
    }
    const double fraction = (angle - m_minimumTurn) / (m_maximumTurn - m_minimumTurn);
    return minimum() + qRound(fraction * (maximum() - minimum()));
}

void Dial::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const double side = std::min(width(), height());
    const QPointF centre = QRectF(rect()).center();
    const double outer = side / 2.0 - 1.5;
    const double knob = outer - 5.0;

    // The scale: the arc the knob travels, with a tick at each end.
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1.2));
    const QRectF scale(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
    // Qt counts sixteenths of a degree, counter-clockwise, so the clockwise arc has a negative
    // span: by default it starts at 3600 and spans -3920.
    painter.drawArc(scale, int((180.0 - m_minimumTurn) * 16), int(-(m_maximumTurn - m_minimumTurn) * 16));
    for (const int turn : {m_minimumTurn, m_maximumTurn})
        painter.drawLine(pointOnCircle(centre, outer - 3.5, turn), pointOnCircle(centre, outer + 1.0, turn));

    // The knob.
    QRadialGradient face(centre - QPointF(knob / 3, knob / 3), knob * 1.6);
    face.setColorAt(0, palette().color(QPalette::Button).lighter(125));
    face.setColorAt(1, palette().color(QPalette::Button).darker(125));
    painter.setBrush(face);
    painter.setPen(QPen(palette().color(QPalette::Shadow), 1.0));
    painter.drawEllipse(centre, knob, knob);

    // The pointer.
    painter.setPen(QPen(isEnabled() ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid), 2.5,
                        Qt::SolidLine, Qt::RoundCap));
    const double angle = angleForValue(value());
    painter.drawLine(pointOnCircle(centre, knob * 0.2, angle), pointOnCircle(centre, knob - 3.0, angle));

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void Dial::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    // Down comes first because QAbstractSlider emits sliderMoved() only while the slider is down.
    setSliderDown(true);
    setSliderPosition(valueAt(event->position()));
    event->accept();
}

void Dial::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        event->ignore();
        return;
    }
    setSliderPosition(valueAt(event->position()));
    event->accept();
}

void Dial::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = false;
    // Set before the slider is let go: with tracking off, setSliderDown(false) is what carries
    // this position into value(), ahead of clicked().
    setSliderPosition(valueAt(event->position()));
    setSliderDown(false); // with tracking on, value() already follows the knob
    event->accept();
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace corvane
