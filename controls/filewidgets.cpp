/*
 * Lets a path box take one dropped local file and a list take several, and lets the list's entries
 * be reordered by mouse or keyboard. Both widgets filter a drag through droppedLocalFiles() while
 * it hovers and again at the drop, so the cursor shows what the drop will do. Files from outside
 * are only announced by signal; the owner must act on them. The list leaves drags of its own
 * entries to QListWidget.
 */
#include "controls/filewidgets.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

namespace corvane {

namespace {

// A drag that started elsewhere, not one of the list's own entries being moved.
bool fromOutside(const QDropEvent *event, const QWidget *widget)
{
    // The source is null for a drag from another application, so that counts as outside, as does
    // another widget here.
    return event->source() != widget;
}

// Files from outside are copied into the list, never moved out of the file manager.
void takeAsCopy(QDropEvent *event, bool take)
{
    if (!take) {
        event->ignore();
        return;
    }
    // accept() keeps the action just set, whereas acceptProposedAction() would put back the
    // proposed one, which may be a move.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace

QStringList droppedLocalFiles(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(QDir::toNativeSeparators(url.toLocalFile()));
    return paths;
}

PathBox::PathBox(QWidget *parent)
    : QLineEdit(parent)
{}

void PathBox::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void PathBox::dragMoveEvent(QDragMoveEvent *event)
{
    // Accepted without moving the cursor: the file replaces the whole text, not a part of it.
    if (droppedLocalFiles(event->mimeData()).size() == 1)
        event->acceptProposedAction();
    else
        event->ignore();
}

void PathBox::dropEvent(QDropEvent *event)
{
    const QStringList files = droppedLocalFiles(event->mimeData());
    if (files.size() != 1) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit fileDropped(files.constFirst());
}

FileList::FileList(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    // In this mode QListWidget refuses drags from other sources, so the drag handlers below must
    // deal with those before calling the base class.
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setAcceptDrops(true);
    // In a deep folder every entry starts alike; its end, the file's name, tells them apart.
    setTextElideMode(Qt::ElideLeft);
}

void FileList::appendEntry(const QString &path)
{
    auto *entry = new QListWidgetItem(path);
    entry->setToolTip(path);
    addItem(entry);
}

void FileList::dragEnterEvent(QDragEnterEvent *event)
{
    if (!fromOutside(event, this))
        QListWidget::dragEnterEvent(event);
    else
        takeAsCopy(event, !droppedLocalFiles(event->mimeData()).isEmpty());
}

void FileList::dragMoveEvent(QDragMoveEvent *event)
{
    if (!fromOutside(event, this))
        QListWidget::dragMoveEvent(event);
    else
        takeAsCopy(event, !droppedLocalFiles(event->mimeData()).isEmpty());
}

void FileList::dropEvent(QDropEvent *event)
{
    if (!fromOutside(event, this)) {
        QListWidget::dropEvent(event);
        return;
    }
    const QStringList files = droppedLocalFiles(event->mimeData());
    takeAsCopy(event, !files.isEmpty());
    if (!files.isEmpty())
        emit filesDropped(files);
}

void FileList::keyPressEvent(QKeyEvent *event)
{
    // Without the keypad flag, the keypad's arrows and Del work too; other modifiers still send
    // the key to QListWidget.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        moveCurrentBy(event->key() == Qt::Key_Up ? -1 : 1);
        event->accept();
        return;
    }
    if (modifiers == Qt::NoModifier && event->key() == Qt::Key_Delete) {
        // Emitted even when nothing is selected, so the receiver has to check.
        emit deletePressed();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void FileList::moveCurrentBy(int rows)
{
    const int from = currentRow();
    const int to = from + rows;
    // No current entry gives row -1; a step past either end is ignored as well.
    if (from < 0 || to < 0 || to >= count())
        return;
    // Taking the entry out hands it to this method until insertItem() gives it back. The target
    // row holds in both directions: moving B down in A B C leaves A C, and inserting at 2 gives A
    // C B.
    QListWidgetItem *entry = takeItem(from);
    insertItem(to, entry);
    // Taking the entry out made another one current.
    setCurrentItem(entry);
}

} // namespace corvane
