/*
 * Builds ready-configured widgets, each created on the heap as a child of the parent passed in,
 * which then deletes it. Two private classes supply what plain Qt widgets lack here: a button that
 * handles Enter itself, and a delegate that sizes list rows by their letters' ink.
 */
#include "controls/controlfactory.h"

#include "controls/captionfit.h"
#include "controls/filewidgets.h"
#include "controls/progressbar.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QtMath>

#include <algorithm>
#include <limits>

namespace corvane {

namespace {

class CommandButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return and the keypad's Enter are separate keys, and the latter carries KeypadModifier,
        // so that flag is masked out below.
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // A held key clicks once; its repeats are still accepted, so they don't travel on to
            // the parent.
            if (!event->isAutoRepeat())
                click();
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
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
        // Centred text shares spare height equally, so the larger overshoot counts twice: height
        // 15, 2 above and 1 below give 15 + 4 + 2 = 21.
        const int needed = qCeil(metrics.height() + 2 * std::max(above, below)) + 2;
        size.setHeight(std::max(size.height(), needed));
        return size;
    }

private:
    const QAbstractItemView *m_view;
};

} // namespace

QPushButton *makeButton(QWidget *parent, const QString &caption, ButtonPicture picture)
{
    auto *button = new CommandButton(caption, parent);
    // Inside a QDialog a push button is auto-default unless told otherwise.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setIcon(pictureIcon(button, picture));
    button->setIconSize(QSize(14, 14));
    return button;
}

PathBox *makeTextBox(QWidget *parent)
{
    auto *box = new PathBox(parent);
    // QLineEdit otherwise cuts text at 32767 characters.
    box->setMaxLength(std::numeric_limits<int>::max());
    return box;
}

FileList *makeFileList(QWidget *parent)
{
    auto *list = new FileList(parent);
    // The view doesn't own its delegate; the list as parent deletes it.
    list->setItemDelegate(new RoomyRows(list));
    return list;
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
