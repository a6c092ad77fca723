#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QWidget>
#include <QtMath>

#include <algorithm>
#include <cmath>

// What a widget shows as drawn: where its ink lies, whether its text shows whole, and whether it reads against
// what lies behind it.
namespace corvane::test {

// The rows and columns of an image that hold dark ink, in device pixels.
inline QRect inkBounds(const QImage &image, const QRect &area)
{
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 110)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The same text drawn where nothing can clip it, at the widget's font and pixel ratio.
inline QSize unclippedInk(const QWidget *widget, const QString &text)
{
    const qreal ratio = widget->devicePixelRatioF();
    const QFontMetrics metrics(widget->font());
    QImage image(QSize(metrics.horizontalAdvance(text) + 40, metrics.height() * 3) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(widget->font());
        painter.setPen(Qt::black);
        painter.drawText(QPoint(20, metrics.height() * 2), text);
    }
    return inkBounds(image, image.rect()).size();
}

// Whether the text that the widget shows within `area` (in its own coordinates) keeps all its ink. A text longer
// than the area scrolls or is cut short by design: of that one, only the height counts. `ink` receives where the
// ink lies, in the widget's coordinates.
inline bool showsWhole(QWidget *widget, const QRect &area, const QString &text, QRect *ink = nullptr)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    widget->setPalette(palette);
    const qreal ratio = widget->devicePixelRatioF();
    const QImage shot = widget->grab().toImage();
    const QRect device(QPoint(qFloor(area.left() * ratio), qFloor(area.top() * ratio)),
                       QPoint(qCeil((area.right() + 1) * ratio) - 1, qCeil((area.bottom() + 1) * ratio) - 1));
    const QRect shownInk = inkBounds(shot, device.intersected(shot.rect()));
    if (ink)
        *ink = QRect(QPoint(qFloor(shownInk.left() / ratio), qFloor(shownInk.top() / ratio)),
                     QPoint(qCeil((shownInk.right() + 1) / ratio) - 1, qCeil((shownInk.bottom() + 1) / ratio) - 1));
    const QSize shown = shownInk.size();
    const QSize whole = unclippedInk(widget, text);
    const bool across = QFontMetricsF(widget->font()).horizontalAdvance(text) <= area.width();
    if (std::abs(shown.height() - whole.height()) > 1 || (across && std::abs(shown.width() - whole.width()) > 2)) {
        qWarning("%s shows ink of %dx%d, unclipped %dx%d", qPrintable(widget->objectName()), shown.width(),
                 shown.height(), whole.width(), whole.height());
        return false;
    }
    return true;
}

// The frame's top line: the first row drawn across the middle half of the frame, on the white that showsWhole()
// gives it, in the frame's own coordinates.
inline int frameLineRow(QWidget *frame)
{
    const qreal ratio = frame->devicePixelRatioF();
    const QImage shot = frame->grab().toImage();
    for (int y = 0; y < shot.height(); ++y) {
        int drawn = 0;
        for (int x = shot.width() / 4; x < shot.width() * 3 / 4; ++x)
            drawn += qGray(shot.pixel(x, y)) < 240 ? 1 : 0;
        if (drawn * 10 >= (shot.width() / 2) * 9)
            return qFloor(y / ratio);
    }
    return -1;
}

// The relative luminance of a colour and the contrast of two, as accessibility guidelines count them.
inline double luminance(QRgb pixel)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

inline double contrast(QRgb a, QRgb b)
{
    const double one = luminance(a);
    const double other = luminance(b);
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

// Whether the text the widget draws within `area`, with its own colours, stands out from what lies behind it: the
// colour at the area's corner against the colour furthest from it.
inline bool readable(QWidget *widget, const QRect &area)
{
    const qreal ratio = widget->devicePixelRatioF();
    const QImage shot = widget->grab().toImage();
    const QRect device = QRect(area.topLeft() * ratio, area.size() * ratio).intersected(shot.rect());
    const QRgb behind = shot.pixel(device.topLeft());
    double best = 1.0;
    for (int y = device.top(); y <= device.bottom(); ++y)
        for (int x = device.left(); x <= device.right(); ++x)
            best = std::max(best, contrast(behind, shot.pixel(x, y)));
    if (best < 4.5) {
        qWarning("%s: text of contrast %.1f against its background", qPrintable(widget->objectName()), best);
        return false;
    }
    return true;
}

} // namespace corvane::test
