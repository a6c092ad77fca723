#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace corvane {

// What the window asks or tells in a message box: a text, an optional line of detail under it, and its buttons by
// caption. The answer is the index of the button chosen.
struct Question {
    QMessageBox::Icon icon = QMessageBox::Question;
    QString objectName; // for tests and screen readers' tools
    QString text;
    QString details;
    QStringList buttons;
    int defaultButton = 0; // what Enter chooses
    int escapeButton = 0;  // what Escape and the box's close button choose
};

// The window's one way of showing a message box: an ordinary modal QMessageBox, which keyboards and screen readers
// answer as any other. A box can be dismissed from outside when what it asks about has been settled meanwhile.
class QuestionBox {
public:
    QuestionBox(QWidget *parent, Question question);
    ~QuestionBox();
    QuestionBox(const QuestionBox &) = delete;
    QuestionBox &operator=(const QuestionBox &) = delete;

    // Shows the box and waits for the answer.
    int exec();
    // Closes a box that is showing, as Escape would.
    void dismiss();
    bool showing() const { return !m_box.isNull(); }

    static int ask(QWidget *parent, const Question &question);

    // For tests: the next box answers `index` at once, without showing. What it would have asked is kept.
    static void setNextAnswer(int index);
    // For tests: every box of this object name answers `index` without showing, until given std::nullopt. A next
    // answer comes first.
    static void setStandingAnswer(const QString &objectName, std::optional<int> index);
    static std::optional<Question> lastAnswered();
    static void forgetAnswered();

private:
    QWidget *m_parent;
    Question m_question;
    QPointer<QMessageBox> m_box;
};

} // namespace corvane
