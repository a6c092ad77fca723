#pragma once

#include "controls/questionbox.h"
#include "files/failure.h"

#include <QStringList>
#include <QWidget>

#include <functional>

namespace corvane {

class ActionRunner;
class CommonDialog;
class JoinPanel;
class ProgressBar;
class ProgressSink;
class SplitPanel;

// The program's one window: the joiner above the splitter. The quick handlers run through run(), Join Now and Split
// Now through runOnWorker(), which keeps the window from taking input while the engine works; both report a failure
// to the user and leave the window as the action left it.
class Main : public QWidget {
    Q_OBJECT

public:
    explicit Main(QWidget *parent = nullptr);
    ~Main() override;

    // Whether Join Now or Split Now is running; the window takes no input meanwhile.
    bool busy() const;

    // Adds files and folders to the join list as a drop on it does, once the event loop is running and the window is
    // not busy: a drop, or the files given on the command line.
    void addToJoinList(const QStringList &paths);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void wireHandlers();
    void setFocusOrder();
    void fitFonts();
    void holdOwnSize();
    void centreOnScreen();

    void run(const std::function<Outcome()> &handler);
    // `done` tells the user what an action that succeeded wrote; `stop` asks whether to stop it.
    void runOnWorker(const QString &name, std::function<Outcome(ProgressSink &)> engine, ProgressBar *bar,
                     const Question &stop, std::function<void()> done);
    void reportFailure(const Failure &failure);

    CommonDialog *m_dialog;
    ActionRunner *m_runner;
    JoinPanel *m_join;
    SplitPanel *m_split;
};

} // namespace corvane
