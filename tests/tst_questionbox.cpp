/*
 * Drives one two-button question through QuestionBox, shown and answered by simulated input,
 * dismissed from code, or answered ahead with no box. An answer is an index into the question's
 * buttons, so 0 is Replace and 1 is Cancel. A shown box blocks its caller, so a ModalAnswer set up
 * beforehand carries the callback that acts on it, and the test then checks that the callback ran.
 */
#include "controls/questionbox.h"
#include "windowsupport.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace corvane;
using namespace corvane::test;

namespace {

Question replaceQuestion()
{
    Question question;
    question.objectName = QStringLiteral("ReplaceQuestion");
    question.text = QStringLiteral("\"album.mp3\" already exists. Replace it?");
    question.buttons = {QStringLiteral("Replace"), QStringLiteral("Cancel")};
    // Default and escape are both index 1, Cancel, so neither Enter nor Escape can replace the
    // file.
    question.defaultButton = 1;
    question.escapeButton = 1;
    return question;
}

QAbstractButton *buttonCalled(QMessageBox *box, const QString &caption)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == caption)
            return button;
    }
    return nullptr;
}

} // namespace

class QuestionBoxTest : public QObject {
    Q_OBJECT

private slots:
    void answersAsThePersonChose_data();
    void answersAsThePersonChose();
    void dismissedBoxGivesEscapesAnswer();
    void nextAnswerAsksNothing();
};

void QuestionBoxTest::answersAsThePersonChose_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("expected");
    QTest::newRow("Escape is Cancel") << QStringLiteral("Escape") << 1;
    QTest::newRow("Enter takes the default, Cancel") << QStringLiteral("Enter") << 1;
    QTest::newRow("a click on Replace") << QStringLiteral("Replace") << 0;
    QTest::newRow("the box's close button is Cancel") << QStringLiteral("close") << 1;
}

void QuestionBoxTest::answersAsThePersonChose()
{
    QFETCH(QString, how);
    QFETCH(int, expected);
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QString shown;
    // Must exist before ask(), which returns only when the box has closed. The QVERIFY inside
    // leaves just the lambda, so the outer checks still run.
    ModalAnswer answer([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        shown = box->text();
        if (how == QLatin1String("Escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (how == QLatin1String("Enter"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (how == QLatin1String("close"))
            box->close();
        else
            QTest::mouseClick(buttonCalled(box, how), Qt::LeftButton);
    });
    QCOMPARE(QuestionBox::ask(&window, replaceQuestion()), expected);
    QVERIFY(answer.seen);
    QCOMPARE(shown, replaceQuestion().text);
}

void QuestionBoxTest::dismissedBoxGivesEscapesAnswer()
{
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QuestionBox box(&window, replaceQuestion());
    // exec() does not return while the box is up, so dismiss() has to come from the callback. No
    // button is pressed, yet the result must be escapeButton, 1.
    ModalAnswer answer([&](QWidget *) {
        QVERIFY(box.showing());
        box.dismiss();
    });
    QCOMPARE(box.exec(), 1);
    QVERIFY(answer.seen);
    QVERIFY(!box.showing());
}

void QuestionBoxTest::nextAnswerAsksNothing()
{
    // With an answer stored, ask() needs no parent window and nobody to respond; lastAnswered()
    // then holds the question it was given.
    QuestionBox::setNextAnswer(0);
    QCOMPARE(QuestionBox::ask(nullptr, replaceQuestion()), 0);
    QVERIFY(QuestionBox::lastAnswered());
    QCOMPARE(QuestionBox::lastAnswered()->objectName, QStringLiteral("ReplaceQuestion"));

    // It answers once: the next box is shown.
    ModalAnswer answer([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    QCOMPARE(QuestionBox::ask(nullptr, replaceQuestion()), 1);
    QVERIFY(answer.seen);
}

QTEST_MAIN(QuestionBoxTest)
#include "tst_questionbox.moc"
