#pragma once

#include "files/failure.h"

#include <QWidget>

#include <functional>

namespace corvane {

class CommonDialog;
class JoinPanel;
class SplitPanel;

// The program's one window: the joiner above the splitter. Every action runs through run(), which reports a failure
// to the user and leaves the window as the action left it.
class Main : public QWidget {
    Q_OBJECT

public:
    explicit Main(QWidget *parent = nullptr);

private:
    void wireHandlers();
    void setFocusOrder();
    void fitCaptionFont();
    void centreOnScreen();

    void run(const std::function<Outcome()> &handler);
    void reportFailure(const Failure &failure);

    CommonDialog *m_dialog;
    JoinPanel *m_join;
    SplitPanel *m_split;
};

} // namespace corvane
