#pragma once

#include "files/progress.h"

#include <QColor>
#include <QWidget>

namespace corvane {

// A continuous progress bar that takes whatever maximum and value it is given, even ones outside its range: a
// value below minimum() or a maximum below it shows an empty bar. The bar shows (value - minimum) of
// (maximum - minimum), rounded down: it is full only when the value is. Only its own thread may change it.
class ProgressBar : public QWidget, public ProgressSink {
    Q_OBJECT

public:
    explicit ProgressBar(QWidget *parent = nullptr);

    void setMinimum(int minimum);
    void setMaximum(int maximum) override;
    void setValue(int value) override;
    // `done` of `total` bytes, over a range fine enough for any bar.
    void setBytes(qint64 done, qint64 total) override;
    void setBarColor(const QColor &color);

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int value() const { return m_value; }
    QColor barColor() const { return m_barColor; }

    // The filled share of the bar, from 0 to 1, and in whole percent.
    double filled() const;
    int percentDone() const { return share(100); }

    QSize sizeHint() const override { return {248, 18}; }

signals:
    // The filled share has changed.
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Takes the range and the value, then repaints and tells of the change where the filled share moved.
    void apply(int minimum, int maximum, int value);
    // The filled share in `parts`, rounded down, exactly.
    int share(int parts) const;

    int m_minimum = 0;
    int m_maximum = 100;
    int m_value = 0;
    QColor m_barColor = Qt::red;
};

} // namespace corvane
