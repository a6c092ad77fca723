#pragma once

#include <QPointer>
#include <QWidget>

namespace corvane {

// Held while a dialog or message box is up: when it goes, the window it was opened from is made active again, and
// the control that had the focus there gets it back, which screen readers are told. Without it, a dialog closed with
// Enter can leave the window inactive on X11, with no control focused, and a screen reader silent until the user
// switches windows.
class FocusReturn {
public:
    explicit FocusReturn(QWidget *parent);
    ~FocusReturn();
    FocusReturn(const FocusReturn &) = delete;
    FocusReturn &operator=(const FocusReturn &) = delete;

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
};

} // namespace corvane
