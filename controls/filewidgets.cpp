#include "controls/filewidgets.h"

#include "controls/nameorder.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include <optional>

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

// The one local file a drop on a text box may carry: a folder is no name for a file.
std::optional<QString> droppedFile(const QMimeData *data)
{
    const QStringList paths = droppedLocalFiles(data);
    if (paths.size() != 1 || QFileInfo(paths.constFirst()).isDir())
        return std::nullopt;
    return paths.constFirst();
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

QStringList mp3FilesIn(const QString &folder)
{
    QStringList files;
    const QDir dir(folder);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files, QDir::NoSort)) {
        // As a file manager shows the folder: hidden files (such as "._track.mp3" beside a copy) are left out. Links
        // are followed, as the list follows them.
        if (entry.isFile() && entry.fileName().endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive))
            files.append(QDir::toNativeSeparators(entry.filePath()));
    }
    sortByName(files);
    return files;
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
    if (droppedFile(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PathBox::dropEvent(QDropEvent *event)
{
    const std::optional<QString> file = droppedFile(event->mimeData());
    if (!file) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit fileDropped(*file);
}

FileList::FileList(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setAcceptDrops(true);
    // In a deep folder every entry starts alike; its end, the file's name, tells them apart.
    setTextElideMode(Qt::ElideLeft);
    // A place told after a move holds only until the list or the current entry changes.
    connect(this, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *, QListWidgetItem *previous) { forgetPlace(previous); });
    const auto forgetCurrentPlace = [this] {
        if (!m_moving)
            forgetPlace(currentItem());
    };
    connect(model(), &QAbstractItemModel::rowsInserted, this, forgetCurrentPlace);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, forgetCurrentPlace);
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
    if (from < 0 || to < 0 || to >= count())
        return;
    m_moving = true;
    // Taken out, the entry would hand the focus to its neighbour for a moment, and a screen reader would speak that.
    selectionModel()->blockSignals(true);
    QListWidgetItem *entry = takeItem(from);
    // Set before the entry becomes current again, so that the focus event a screen reader speaks carries it.
    entry->setData(Qt::AccessibleDescriptionRole, QStringLiteral("%1 of %2").arg(to + 1).arg(count() + 1));
    insertItem(to, entry);
    selectionModel()->blockSignals(false);
    setCurrentItem(entry);
    m_moving = false;
}

void FileList::forgetPlace(QListWidgetItem *entry)
{
    if (entry)
        entry->setData(Qt::AccessibleDescriptionRole, QVariant());
}

} // namespace corvane
