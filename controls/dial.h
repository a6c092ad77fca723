#pragma once

#include <QAbstractSlider>

namespace corvane {

// A rotary knob for picking a whole number. The knob travels clockwise from minimumTurn() degrees to maximumTurn()
// degrees, both measured clockwise from the left-hand horizontal, and the pointer maps onto that same arc.
//
// clicked() is raised only when a mouse button pressed on the dial is released over it, after value() has taken the
// new position. Keys, the wheel, a drag released outside and setValue() change the value without a click.
class Dial : public QAbstractSlider {
    Q_OBJECT

public:
    explicit Dial(QWidget *parent = nullptr);

    void setTurnRange(int minimumTurn, int maximumTurn);
    int minimumTurn() const { return m_minimumTurn; }
    int maximumTurn() const { return m_maximumTurn; }

    // Where the knob stands for a value, in degrees as above, and the value for a point on the widget.
    double angleForValue(int value) const;
    int valueAt(const QPointF &point) const;

    QSize sizeHint() const override { return {54, 54}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_minimumTurn = -45;
    int m_maximumTurn = 200;
    bool m_pressed = false;
};

} // namespace corvane
