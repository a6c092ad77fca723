#pragma once

#include "files/failure.h"

#include <QGroupBox>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace corvane {

class CommonDialog;
class Dial;
class PathBox;
class ProgressBar;
class ProgressSink;

// The splitter: the file to split, the base name of its segments, their count on a dial, and Split Now.
class SplitPanel : public QGroupBox {
    Q_OBJECT

public:
    SplitPanel(CommonDialog *dialog, QWidget *parent);

    QPushButton *browseInputButton() const { return m_browseInput; }
    QPushButton *browseOutputButton() const { return m_browseOutput; }
    QPushButton *splitButton() const { return m_split; }
    Dial *dial() const { return m_dial; }
    ProgressBar *progressBar() const { return m_progress; }
    QLabel *statusLabel() const { return m_status; }

    // What Split Now would split, and where its first segment would go, as the controls hold them now.
    QString inputPath() const;
    int segmentCount() const;
    QString firstSegmentPath() const;

    // The widest texts the status can show, for a file of up to 2 GiB.
    QStringList widestStatusTexts() const;

    // What Split Now runs; the real engine unless a test puts another in its place.
    using SplitEngine =
        std::function<Outcome(const QString &outputText, const QString &inputPath, int count, ProgressSink &progress)>;
    void setSplitEngine(SplitEngine engine) { m_engine = std::move(engine); }

    // The click handlers. The window runs them and reports what they return.
    Outcome BUTsbrowseIN_Click();
    Outcome BUTsbrowseOUT_Click();
    // Split Now reads the two paths and the dial here, on the window's thread, and returns the split itself, which may
    // run on any thread and reports its steps to the sink it is given.
    std::function<Outcome(ProgressSink &progress)> BUTsplitnow_Click();
    // The dial was turned, by any means, or let go: the status follows it. An input that cannot be measured is
    // reported at the first turn after its text changed, or after Browse or a drop; later turns say to choose a file.
    Outcome SplitSegsDial_Change();

    // After Browse or a drop: shows the segment count and the size each segment would have, or reports an input that
    // cannot be measured. The text goes stale when the path is typed, until the next turn.
    Outcome UpdateSegStatus();

signals:
    // A file dropped on the input box is in it now; the window then updates the status as after Browse.
    void inputDropped();

private:
    static QString chooseFileText();
    Outcome measureInput();
    // The line beside the dial, and the dial's description for screen readers.
    void showStatus(const QString &text);

    CommonDialog *m_dialog;
    SplitEngine m_engine;
    PathBox *m_input;
    PathBox *m_output;
    Dial *m_dial;
    QLabel *m_status;
    ProgressBar *m_progress;
    QPushButton *m_browseInput;
    QPushButton *m_browseOutput;
    QPushButton *m_split;
    std::optional<QString> m_reportedInput; // an input text whose failure to measure has been reported
};

} // namespace corvane
