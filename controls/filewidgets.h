#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QStringList>

class QMimeData;

namespace corvane {

// The local files a drag carries, in its order and with the system's separators; non-local entries are left out.
QStringList droppedLocalFiles(const QMimeData *data);

// The .mp3 files directly inside `folder` (the extension in any case; no sub-folders), in name order as a file
// manager shows them, with the system's separators.
QStringList mp3FilesIn(const QString &folder);

// A single-line box for a path that takes one local file dropped from a file manager. The box does not change
// itself: whoever owns it decides what the dropped file does. A drop that carries anything else, a folder included,
// is refused.
class PathBox final : public QLineEdit {
    Q_OBJECT

public:
    explicit PathBox(QWidget *parent = nullptr);

signals:
    void fileDropped(const QString &path);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

// The ordered list of paths. Its entries move by dragging them inside it and with Ctrl+Up and Ctrl+Down, which tell
// screen readers the entry's new place ("3 of 20") as its description; local files and folders dropped from outside
// are handed on in the drop's order, and Delete asks for the selected entry's removal.
class FileList final : public QListWidget {
    Q_OBJECT

public:
    explicit FileList(QWidget *parent = nullptr);

    // Adds a path at the end, its whole text as the entry's tooltip: a long entry shows only its end.
    void appendEntry(const QString &path);

signals:
    void filesDropped(const QStringList &paths);
    void deletePressed();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void moveCurrentBy(int rows);
    void forgetPlace(QListWidgetItem *entry);

    bool m_moving = false;
};

} // namespace corvane
