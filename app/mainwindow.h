#pragma once

#include "files/failure.h"

#include <QWidget>

#include <functional>

namespace corvane {

class CommonDialog;
class InputGate;
class JoinPanel;
class SplitPanel;

// The program's one window: the joiner above the splitter. Every action runs through run(), which keeps the window
// from taking input meanwhile, reports a failure to the user and leaves the window as the action left it.
class Main : public QWidget {
    Q_OBJECT

public:
    explicit Main(QWidget *parent = nullptr);
    ~Main() override;

private:
    void wireHandlers();
    void setFocusOrder();
    void fitFonts();
    void centreOnScreen();

    enum class Cursor { Normal, Wait };
    void run(const std::function<Outcome()> &handler, Cursor cursor = Cursor::Normal);
    void reportFailure(const Failure &failure);

    CommonDialog *m_dialog;
    InputGate *m_gate;
    JoinPanel *m_join;
    SplitPanel *m_split;
};

} // namespace corvane
