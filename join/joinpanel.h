#pragma once

#include "files/failure.h"

#include <QGroupBox>
#include <QStringList>

#include <functional>

class QPushButton;

namespace corvane {

class CommonDialog;
class FileList;
class PathBox;
class ProgressBar;
class ProgressSink;

// The joiner: the ordered list of files to join, the output's name, and Join Now.
class JoinPanel : public QGroupBox {
    Q_OBJECT

public:
    JoinPanel(CommonDialog *dialog, QWidget *parent);

    QPushButton *addButton() const { return m_add; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *browseOutputButton() const { return m_browseOutput; }
    QPushButton *joinButton() const { return m_join; }
    ProgressBar *progressBar() const { return m_progress; }

    // What Join Now would join, and into what, as the controls hold it now.
    int entryCount() const;
    QString outputPath() const;

    // What Join Now runs; the real engine unless a test puts another in its place.
    using JoinEngine =
        std::function<Outcome(const QStringList &entries, const QString &outputPath, ProgressSink &progress)>;
    void setJoinEngine(JoinEngine engine) { m_engine = std::move(engine); }

    // Files and folders given at once (a drop on the list, the command line) go to the end of the list in the order
    // given, each folder as its MP3 files in name order; a folder without any is named in a notice.
    Outcome addFiles(const QStringList &paths);

    // The click handlers. The window runs them and reports what they return.
    Outcome BUTjADD_Click();
    Outcome BUTjDEL_Click();
    Outcome BUTjbrowseOut_Click();
    // Join Now reads the list and the output's name here, on the window's thread, and returns the join itself, which
    // may run on any thread and reports its steps to the sink it is given.
    std::function<Outcome(ProgressSink &progress)> BUTjoinNow_Click();

signals:
    // Local files and folders dropped on the list, in the drop's order, for addFiles() once the drop has returned.
    void filesDropped(const QStringList &paths);

private:
    // Appends files; where they are one segment of a split, offers its whole set, or says what it lacks.
    void append(const QStringList &files);

    CommonDialog *m_dialog;
    JoinEngine m_engine;
    FileList *m_list;
    PathBox *m_output;
    ProgressBar *m_progress;
    QPushButton *m_add;
    QPushButton *m_delete;
    QPushButton *m_browseOutput;
    QPushButton *m_join;
};

} // namespace corvane
