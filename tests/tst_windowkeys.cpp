/*
 * Sends keys to the main window and checks where the focus lands, which buttons click and what
 * remains in the list. Every test and data row starts from a newly opened window. Signal spies sit
 * on all the push buttons, so a key that presses the wrong one is noticed as well as one that
 * presses none.
 */
#include "app/mainwindow.h"
#include "controls/commondialog.h"
#include "windowsupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

using namespace corvane;
using namespace corvane::test;

// What Tab, Enter, Escape and Space do, wherever the focus is.
class WindowKeysTest : public WindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tabCyclesThroughTheFocusOrder();
    void enterAndEscapePressNoButton();
    void keysOnControls_data();
    void keysOnControls();
};

void WindowKeysTest::init()
{
    openWindow();
}

void WindowKeysTest::cleanup()
{
    m_window.reset();
}

void WindowKeysTest::tabCyclesThroughTheFocusOrder()
{
    const QStringList order{
        QStringLiteral("BUTjADD"),       QStringLiteral("Joutfile"),      QStringLiteral("BUTjbrowseOut"),
        QStringLiteral("BUTjoinNow"),    QStringLiteral("Sinfile"),       QStringLiteral("BUTsbrowseIN"),
        QStringLiteral("Soutfile"),      QStringLiteral("BUTsbrowseOUT"), QStringLiteral("BUTsplitnow"),
        QStringLiteral("SplitSegsDial"), QStringLiteral("ListJoin"),      QStringLiteral("BUTjDEL")};
    // Starts with the widget focused on opening, before any key, so the initial focus is checked
    // too.
    QStringList forward{QApplication::focusWidget()->objectName()};
    // Twelve presses for twelve stops: the list ends with 13 names, the last being the first
    // again.
    for (int press = 0; press < 12; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(forward, order + QStringList{order.first()});

    QStringList backward;
    for (int press = 0; press < 12; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        // The first step back from "BUTjADD" reaches "BUTjDEL" and the twelfth returns to
        // "BUTjADD"; prepending each name therefore gives the forward order.
        backward.prepend(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(backward, order);
}

void WindowKeysTest::enterAndEscapePressNoButton()
{
    // A QSignalSpy cannot be copied, so the list holds shared pointers to them.
    QList<std::shared_ptr<QSignalSpy>> spies;
    for (QPushButton *button : m_window->findChildren<QPushButton *>()) {
        // A default or auto-default button could be clicked by Enter while the focus is elsewhere.
        QVERIFY(!button->isDefault() && !button->autoDefault());
        spies.append(std::make_shared<QSignalSpy>(button, &QPushButton::clicked));
    }
    QLineEdit *output = child<QLineEdit>("Joutfile");
    output->setFocus();
    QTest::keyClicks(output, QStringLiteral("typed.mp3"));
    QTest::keyClick(output, Qt::Key_Return);
    QTest::keyClick(output, Qt::Key_Enter);
    QTest::keyClick(output, Qt::Key_Escape);
    QTest::keyClick(child<QWidget>("SplitSegsDial"), Qt::Key_Escape);

    for (const auto &spy : spies)
        QCOMPARE(spy->count(), 0);
    QVERIFY(m_window->isVisible());
    QCOMPARE(output->text(), QStringLiteral("typed.mp3"));
}

void WindowKeysTest::keysOnControls_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("presses"); // the focused button, when the focus is on one

    const struct {
        const char *name;
        int key;
        int modifiers;
        bool pressesButton;
    } keys[] = {{"Return", Qt::Key_Return, Qt::NoModifier, true},
                {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
                {"Space", Qt::Key_Space, Qt::NoModifier, true},
                {"Escape", Qt::Key_Escape, Qt::NoModifier, false}};
    // Three focus targets by four keys make twelve rows. Only Return, Enter and Space on "BUTjDEL"
    // expect a click; on the text box and the list no key may delete.
    for (const char *focus : {"BUTjDEL", "Joutfile", "ListJoin"})
        for (const auto &key : keys)
            QTest::addRow("%s on %s", key.name, focus) << QString::fromLatin1(focus) << key.key << key.modifiers
                                                       << (key.pressesButton && QByteArray(focus) == "BUTjDEL");
}

void WindowKeysTest::keysOnControls()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, presses);

    // One selected entry gives the delete button something to remove, so a press shows in the list
    // as well as in the spy.
    dialog()->setNextAnswer(QStringLiteral("entry.mp3"));
    click("BUTjADD");
    QListWidget *list = child<QListWidget>("ListJoin");
    // Adding an entry does not select it, so it is selected here.
    list->setCurrentRow(0);
    QSignalSpy deletes(child<QPushButton>("BUTjDEL"), &QPushButton::clicked);
    QList<std::shared_ptr<QSignalSpy>> others;
    for (QPushButton *button : m_window->findChildren<QPushButton *>())
        if (button->objectName() != QLatin1String("BUTjDEL"))
            others.append(std::make_shared<QSignalSpy>(button, &QPushButton::clicked));

    QWidget *target = child<QWidget>(qPrintable(focus));
    target->setFocus();
    // The focus change may arrive late under a window system, and the key must not be sent before
    // it.
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(deletes.count(), presses ? 1 : 0);
    QCOMPARE(list->count(), presses ? 0 : 1);
    for (const auto &spy : others)
        QCOMPARE(spy->count(), 0);
    QVERIFY(m_window->isVisible());
    // The focus stays put even when the press has emptied the list.
    QCOMPARE(QApplication::focusWidget(), target);
}

QTEST_MAIN(WindowKeysTest)
#include "tst_windowkeys.moc"
