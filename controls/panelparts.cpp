#include "controls/panelparts.h"

#include "controls/filewidgets.h"
#include "controls/progressbar.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QStyledItemDelegate>
#include <QtMath>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace corvane {

namespace {

// Letters that reach furthest above the capitals and below the baseline.
QString tallestLetters()
{
    return QString::fromUtf8("\u00DC\u00C5\u00C9gjpqy");
}

class CommandButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!event->isAutoRepeat())
                click();
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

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

// Rows tall enough for the ink of any letter, with the text centred as the style does, and no wider than the list:
// a longer entry is shortened as the list's elide mode says rather than scrolled out of sight.
class RoomyRows final : public QStyledItemDelegate {
public:
    explicit RoomyRows(QAbstractItemView *view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(std::min(size.width(), m_view->viewport()->width()));
        const QFontMetricsF metrics(option.font);
        const QRectF ink = metrics.tightBoundingRect(tallestLetters());
        const double above = std::max(0.0, -ink.top() - metrics.ascent());
        const double below = std::max(0.0, ink.bottom() - metrics.descent());
        const int needed = qCeil(metrics.height() + 2 * std::max(above, below)) + 2;
        size.setHeight(std::max(size.height(), needed));
        return size;
    }

private:
    const QAbstractItemView *m_view;
};

QIcon builtInPicture(const QWidget *widget, const char *file, QStyle::StandardPixmap standard)
{
    // The style's own pictures, read straight from its resources: asking the style would search the icon theme.
    QIcon icon;
    for (const int size : {16, 32}) {
        const QString path =
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png").arg(QLatin1String(file)).arg(size);
        if (QFile::exists(path))
            icon.addFile(path, QSize(size, size));
    }
    return icon.isNull() ? widget->style()->standardIcon(standard) : icon;
}

QIcon lookUpPicture(const QWidget *widget, ButtonPicture picture)
{
    // hicolor, the theme where no desktop names one, holds applications' icons only: searching it for these walks
    // every one of its folders in vain.
    const QString theme = QIcon::themeName();
    const bool themeMayHaveIt = !theme.isEmpty() && theme != QLatin1String("hicolor");
    const auto fromTheme = [themeMayHaveIt](const char *name) {
        return themeMayHaveIt ? QIcon::fromTheme(QLatin1String(name)) : QIcon();
    };
    QIcon icon;
    switch (picture) {
    case ButtonPicture::Add:
        icon = fromTheme("list-add");
        return icon.isNull() ? builtInPicture(widget, "file", QStyle::SP_FileIcon) : icon;
    case ButtonPicture::Delete:
        icon = fromTheme("list-remove");
        return icon.isNull() ? builtInPicture(widget, "trash", QStyle::SP_TrashIcon) : icon;
    case ButtonPicture::Browse:
        icon = fromTheme("document-open");
        return icon.isNull() ? builtInPicture(widget, "diropen", QStyle::SP_DirOpenIcon) : icon;
    case ButtonPicture::None:
        break;
    }
    return {};
}

// Each picture is looked up once a run and shared by every button that shows it.
class PictureCache final : public QObject {
public:
    using QObject::QObject;
    std::array<std::optional<QIcon>, 4> icons;
};

QIcon pictureIcon(const QWidget *widget, ButtonPicture picture)
{
    static QPointer<PictureCache> cache;
    if (!cache)
        cache = new PictureCache(QCoreApplication::instance());
    std::optional<QIcon> &icon = cache->icons[static_cast<size_t>(picture)];
    if (!icon)
        icon = lookUpPicture(widget, picture);
    return *icon;
}

bool labelFits(const QLabel *label, const QString &text)
{
    const QFontMetricsF metrics(label->font());
    const QRectF ink = metrics.tightBoundingRect(text);
    const double width = std::max(metrics.horizontalAdvance(text), ink.right()) - std::min(0.0, ink.left());
    return width <= label->contentsRect().width() && ink.height() <= label->contentsRect().height();
}

bool buttonFits(const QPushButton *button, const QString &text)
{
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

QPushButton *makeButton(QWidget *parent, const QString &caption, ButtonPicture picture)
{
    auto *button = new CommandButton(caption, parent);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setIcon(pictureIcon(button, picture));
    button->setIconSize(QSize(14, 14));
    return button;
}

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

PathBox *makeTextBox(QWidget *parent)
{
    auto *box = new PathBox(parent);
    box->setMaxLength(std::numeric_limits<int>::max());
    return box;
}

FileList *makeFileList(QWidget *parent)
{
    auto *list = new FileList(parent);
    list->setItemDelegate(new RoomyRows(list));
    return list;
}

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

ProgressBar *makeProgressBar(QWidget *parent, const QString &accessibleName)
{
    auto *bar = new ProgressBar(parent);
    bar->setMinimum(1);
    bar->setBarColor(QColor(255, 0, 0));
    bar->setAccessibleName(accessibleName);
    return bar;
}

} // namespace corvane
