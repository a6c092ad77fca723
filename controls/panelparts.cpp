#include "controls/panelparts.h"

#include "controls/progressbar.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace corvane {

namespace {

QIcon pictureIcon(QWidget *widget, ButtonPicture picture)
{
    QStyle *style = widget->style();
    switch (picture) {
    case ButtonPicture::Add:
        return QIcon::fromTheme(QStringLiteral("list-add"), style->standardIcon(QStyle::SP_FileIcon));
    case ButtonPicture::Delete:
        return QIcon::fromTheme(QStringLiteral("list-remove"), style->standardIcon(QStyle::SP_TrashIcon));
    case ButtonPicture::Browse:
        return QIcon::fromTheme(QStringLiteral("document-open"), style->standardIcon(QStyle::SP_DirOpenIcon));
    case ButtonPicture::None:
        break;
    }
    return {};
}

} // namespace

QPushButton *makeButton(QWidget *parent, const QString &caption, ButtonPicture picture)
{
    auto *button = new QPushButton(caption, parent);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setIcon(pictureIcon(button, picture));
    button->setIconSize(QSize(14, 14));
    return button;
}

QLabel *makeLabel(QWidget *parent, const QString &text, Qt::Alignment horizontal)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(horizontal | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setBackground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

bool captionFits(const QWidget *widget)
{
    const QFontMetrics metrics = widget->fontMetrics();
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        return metrics.horizontalAdvance(label->text()) <= label->contentsRect().width() &&
               metrics.ascent() + metrics.descent() <= label->contentsRect().height();
    }
    if (const auto *button = qobject_cast<const QPushButton *>(widget)) {
        constexpr int kFrameAndPadding = 12;
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return icon + metrics.horizontalAdvance(button->text()) + kFrameAndPadding <= button->width() &&
               metrics.height() + 4 <= button->height();
    }
    if (const auto *frame = qobject_cast<const QGroupBox *>(widget))
        return metrics.horizontalAdvance(frame->title()) + 20 <= frame->width();
    return true;
}

ProgressBar *makeProgressBar(QWidget *parent)
{
    auto *bar = new ProgressBar(parent);
    bar->setMinimum(1);
    bar->setBarColor(QColor(255, 0, 0));
    return bar;
}

} // namespace corvane
