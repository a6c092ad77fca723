#include "controls/captionlabel.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace corvane {

namespace {

// Draws its one line of text with the ink, not the font's line box, centred in the height: a low label then still
// shows a "g" whole.
class CaptionLabel final : public QLabel {
public:
    CaptionLabel(const QString &text, QWidget *parent, bool onBand)
        : QLabel(text, parent)
        , m_onBand(onBand)
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (m_onBand)
            painter.fillRect(rect(), headingBand(palette()));
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        painter.drawText(textOrigin(text()), text());
    }

private:
    // Where the text's baseline starts, within the label.
    QPointF textOrigin(const QString &shown) const
    {
        const QRectF area = contentsRect();
        const QFontMetricsF metrics(font());
        const QRectF ink = metrics.tightBoundingRect(shown);
        const double advance = metrics.horizontalAdvance(shown);
        double x = area.left();
        if (alignment() & Qt::AlignRight)
            x = area.right() + 1 - advance;
        else if (alignment() & Qt::AlignHCenter)
            x = area.left() + (area.width() - advance) / 2;
        const double baseline = area.top() + (area.height() - ink.height()) / 2 - ink.top();
        return {std::round(x), std::round(baseline)};
    }

    bool m_onBand;
};

} // namespace

QLabel *makeLabel(QWidget *parent, const QString &text, Qt::Alignment horizontal)
{
    auto *label = new CaptionLabel(text, parent, false);
    label->setAlignment(horizontal | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *makeHeading(QWidget *parent, const QString &text)
{
    auto *label = new CaptionLabel(text, parent, true);
    label->setAttribute(Qt::WA_OpaquePaintEvent); // its band covers every pixel
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QColor headingBand(const QPalette &palette)
{
    // A sixteenth of the way from the window's colour to its text's: the light grey 224 of the drawn layout on the
    // usual light palette (239), a slightly lighter band on a dark one, and the text's contrast kept on both.
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const auto mix = [](int from, int to) { return from + qRound((to - from) / 16.0); };
    return QColor(mix(window.red(), text.red()), mix(window.green(), text.green()), mix(window.blue(), text.blue()));
}

} // namespace corvane
