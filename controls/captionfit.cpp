#include "controls/captionfit.h"

#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>

#include <algorithm>

namespace corvane {

QString tallestLetters()
{
    return QString::fromUtf8("\u00DC\u00C5\u00C9gjpqy");
}

namespace {

bool labelFits(const QLabel *label, const QString &text)
{
    const QFontMetricsF metrics(label->font());
    const QRectF ink = metrics.tightBoundingRect(text);
    const double width = std::max(metrics.horizontalAdvance(text), ink.right()) - std::min(0.0, ink.left());
    return width <= label->contentsRect().width() && ink.height() <= label->contentsRect().height();
}

bool buttonFits(const QPushButton *button, const QString &text)
{
    // Its own caption: exactly what the button asks for, which rounds the caption's width its own way.
    if (text == button->text())
        return button->sizeHint().width() <= button->width() && button->sizeHint().height() <= button->height();
    // What the style asks for around the caption and picture: its margins and frame as well as the text.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QFontMetrics metrics(button->font());
    QSize contents(metrics.horizontalAdvance(text), metrics.height());
    if (!button->icon().isNull())
        contents = QSize(contents.width() + button->iconSize().width() + 4,
                         std::max(contents.height(), button->iconSize().height()));
    const QSize needed = button->style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, button);
    return needed.width() <= button->width() && needed.height() <= button->height();
}

// Where the frame's style puts its title and its line, for `title` at the frame's font.
QStyleOptionGroupBox frameOption(const QGroupBox *frame, const QString &title)
{
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = title;
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = frame->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return option;
}

// The title fits across the frame, its letters clear of every control inside, and the frame's top line clear of the
// captions it would show through. Opaque controls hide the line where it runs behind them, as the usual style's line,
// a little below the title, does behind the top row at any size.
bool frameFits(const QGroupBox *frame, const QString &title)
{
    const QFontMetricsF metrics(frame->font());
    if (metrics.horizontalAdvance(title) + 20 > frame->width())
        return false;
    const QStyleOptionGroupBox option = frameOption(frame, title);
    const QStyle *style = frame->style();
    const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
    // Styles draw the line through the title's middle or a pixel or two below it: the latter is the lower.
    const int lineTop = label.bottom() + 1;
    const int lineBottom = label.bottom() + 3;
    // The styles write the title from the top of its place; its ink is what must stay clear, not the line box,
    // which at the usual sizes reaches into the controls' row by its leading alone.
    const QRectF ink = metrics.tightBoundingRect(title).translated(label.left(), label.top() + metrics.ascent());
    const QList<QWidget *> inside = frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    return std::none_of(inside.cbegin(), inside.cend(), [&](const QWidget *control) {
        if (control->isWindow())
            return false;
        const QRect place = control->geometry();
        const bool seeThrough =
            qobject_cast<const QLabel *>(control) && !control->testAttribute(Qt::WA_OpaquePaintEvent);
        return ink.intersects(place) || place.top() <= 0 ||
               (seeThrough && place.top() <= lineBottom && lineTop <= place.bottom());
    });
}

bool textBoxFits(const QLineEdit *box, const QString &text)
{
    // Where QLineEdit puts and clips its line: inside the frame and the text margins, the line box centred.
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    QRect area = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
    area = area.marginsRemoved(box->textMargins());
    const QFontMetrics metrics(box->font());
    const int lineTop = area.top() + (area.height() - metrics.height() + 1) / 2;
    const QRect ink = metrics.tightBoundingRect(text).translated(0, lineTop + metrics.ascent());
    return ink.top() >= area.top() && ink.bottom() <= area.bottom();
}

} // namespace

bool captionFits(const QWidget *widget, const QString &text)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return labelFits(label, text);
    if (const auto *button = qobject_cast<const QPushButton *>(widget))
        return buttonFits(button, text);
    if (const auto *frame = qobject_cast<const QGroupBox *>(widget))
        return frameFits(frame, text);
    if (const auto *box = qobject_cast<const QLineEdit *>(widget))
        return textBoxFits(box, text);
    return true;
}

bool captionFits(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return captionFits(widget, label->text());
    if (const auto *button = qobject_cast<const QPushButton *>(widget))
        return captionFits(widget, button->text());
    if (const auto *frame = qobject_cast<const QGroupBox *>(widget))
        return captionFits(widget, frame->title());
    if (qobject_cast<const QLineEdit *>(widget))
        return captionFits(widget, tallestLetters());
    return true;
}

void fitFont(QWidget *widget, const QStringList &texts)
{
    constexpr double kSmallestPoints = 5.0;
    constexpr int kSmallestPixels = 7;
    const auto fits = [widget, &texts] {
        if (texts.isEmpty())
            return captionFits(widget);
        return std::all_of(texts.cbegin(), texts.cend(),
                           [widget](const QString &text) { return captionFits(widget, text); });
    };
    QFont font = widget->font();
    const QFont original = font;
    const auto restoreInside = qScopeGuard([widget, &font, &original] {
        if (qobject_cast<QGroupBox *>(widget) && font != original)
            for (QWidget *control : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                useWindowFont(control);
    });
    while (!fits()) {
        if (font.pointSizeF() > 0) {
            if (font.pointSizeF() - 0.5 < kSmallestPoints)
                return;
            font.setPointSizeF(font.pointSizeF() - 0.5);
        } else {
            if (font.pixelSize() - 1 < kSmallestPixels)
                return;
            font.setPixelSize(font.pixelSize() - 1);
        }
        widget->setFont(font);
    }
}

void useWindowFont(QWidget *widget)
{
    QFont font = widget->window()->font();
    // Set explicitly: a size the widget only inherits would follow its frame's.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF());
    else
        font.setPixelSize(font.pixelSize());
    widget->setFont(font);
}

} // namespace corvane
