#include "controls/questionbox.h"

#include "controls/focusreturn.h"

#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QPushButton>

#include <utility>

namespace corvane {

namespace {

std::optional<int> nextAnswer;
QHash<QString, int> standingAnswers;
std::optional<Question> answeredWithoutShowing;

} // namespace

QuestionBox::QuestionBox(QWidget *parent, Question question)
    : m_parent(parent)
    , m_question(std::move(question))
{
    Q_ASSERT(!m_question.buttons.isEmpty());
}

QuestionBox::~QuestionBox()
{
    delete m_box;
}

int QuestionBox::exec()
{
    if (nextAnswer || standingAnswers.contains(m_question.objectName)) {
        const int answer =
            nextAnswer ? *std::exchange(nextAnswer, std::nullopt) : standingAnswers.value(m_question.objectName);
        answeredWithoutShowing = m_question;
        return answer;
    }

    const FocusReturn focusReturn(m_parent);
    m_box =
        new QMessageBox(m_question.icon, QStringLiteral("Corvane"), m_question.text, QMessageBox::NoButton, m_parent);
    m_box->setObjectName(m_question.objectName);
    m_box->setInformativeText(m_question.details);
    // Roles in the order given keep the buttons where the caller put them on every platform.
    QList<QAbstractButton *> buttons;
    for (const QString &caption : std::as_const(m_question.buttons))
        buttons.append(m_box->addButton(caption, QMessageBox::ActionRole));
    m_box->setDefaultButton(qobject_cast<QPushButton *>(buttons.value(m_question.defaultButton)));
    m_box->setEscapeButton(buttons.value(m_question.escapeButton));

    m_box->exec();
    const int chosen = m_box ? static_cast<int>(buttons.indexOf(m_box->clickedButton())) : -1;
    delete m_box;
    return chosen < 0 ? m_question.escapeButton : chosen;
}

void QuestionBox::dismiss()
{
    if (m_box)
        m_box->reject();
}

int QuestionBox::ask(QWidget *parent, const Question &question)
{
    QuestionBox box(parent, question);
    return box.exec();
}

void QuestionBox::setNextAnswer(int index)
{
    nextAnswer = index;
}

void QuestionBox::setStandingAnswer(const QString &objectName, std::optional<int> index)
{
    if (index)
        standingAnswers.insert(objectName, *index);
    else
        standingAnswers.remove(objectName);
}

std::optional<Question> QuestionBox::lastAnswered()
{
    return answeredWithoutShowing;
}

void QuestionBox::forgetAnswered()
{
    answeredWithoutShowing.reset();
}

} // namespace corvane
