#include "app/mainwindow.h"
#include "controls/commondialog.h"
#include "controls/dial.h"
#include "controls/progressbar.h"
#include "testsupport.h"
#include "windowsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QVariant>

using namespace corvane;
using namespace corvane::test;

namespace {

// Records what the window tells screen readers.
QList<std::pair<QObject *, QVariant>> g_valueChanges;
void recordValueChange(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::ValueChanged)
        g_valueChanges.append({event->object(), static_cast<QAccessibleValueChangeEvent *>(event)->value()});
}

// The name and description of each entry that got the focus, as a screen reader speaks it.
QStringList g_focused;
void recordFocus(QAccessibleEvent *event)
{
    if (event->type() != QAccessible::Focus)
        return;
    const QAccessibleInterface *focused = event->accessibleInterface();
    if (focused && focused->role() == QAccessible::ListItem)
        g_focused.append(focused->text(QAccessible::Name) + QLatin1Char('|') + focused->text(QAccessible::Description));
}

// Qt tells screen readers only while one listens: on the accessibility bus of a real display.
const char *noListener()
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return "no accessibility bus here; tst_screenreaders_atspi runs this on one";
#ifdef Q_OS_WIN
    if (!QAccessible::isActive())
        return "Windows turns accessibility on only once a screen reader asks for it";
#endif
    return nullptr;
}

// Each object that got the focus.
QList<QObject *> g_focusedObjects;
void recordFocusedObject(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::Focus)
        g_focusedObjects.append(event->object());
}

} // namespace

// What screen readers are told of each control, and what they hear as the dial turns.
class ScreenReaderTest : public WindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void namedForScreenReaders_data();
    void namedForScreenReaders();
    void dialAnnouncesItsValue();
    void movedEntryTellsItsPlace();
    void barAnnouncesEachTenth();
    void focusComesBackAfterEveryDialog_data();
    void focusComesBackAfterEveryDialog();
};

void ScreenReaderTest::init()
{
    openWindow();
}

void ScreenReaderTest::cleanup()
{
    m_window.reset();
}

void ScreenReaderTest::namedForScreenReaders_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("role");
    // Through the value interface, none for controls without one; a bar's is the share done, in percent.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("steps"); // a bar's maximum and value before it is asked, as an action leaves it
    QTest::addColumn<int>("done");

    const QString joined = QStringLiteral("Choose the joined file");
    const QString toSplit = QStringLiteral("Choose the file to split");
    const QString segments = QStringLiteral("Choose the name of the segments");
    const auto row = [](const char *tag, const char *control, const QString &name, const QString &description,
                        QAccessible::Role role, const QVariant &value = {}, int minimum = 0, int maximum = 0,
                        int steps = -1, int done = -1) {
        QTest::newRow(tag) << QString::fromLatin1(control) << name << description << int(role) << value << minimum
                           << maximum << steps << done;
    };
    row("window", "Main", QStringLiteral("Corvane v0.01 (BETA1)"), QString(), QAccessible::Window);
    row("Joutfile", "Joutfile", QStringLiteral("Finished MP3 :"), joined, QAccessible::EditableText);
    row("BUTjbrowseOut", "BUTjbrowseOut", QStringLiteral("Browse"), joined, QAccessible::Button);
    row("Sinfile", "Sinfile", QStringLiteral("File to Split :"), toSplit, QAccessible::EditableText);
    row("BUTsbrowseIN", "BUTsbrowseIN", QStringLiteral("Browse"), toSplit, QAccessible::Button);
    row("Soutfile", "Soutfile", QStringLiteral("Finished MP3 :"), segments, QAccessible::EditableText);
    row("BUTsbrowseOUT", "BUTsbrowseOUT", QStringLiteral("Browse"), segments, QAccessible::Button);
    row("ListJoin", "ListJoin", QStringLiteral("List of MP3's"), QString(), QAccessible::List);
    row("BUTsplitnow", "BUTsplitnow", QStringLiteral("Split Now"), QString(), QAccessible::Button);
    // Before any click on it the dial has no size to tell: no input has been measured.
    row("SplitSegsDial", "SplitSegsDial", QStringLiteral("Segments"), QString(), QAccessible::Dial, 2, 2, 100);
    row("ProgressJoiner before any run", "ProgressJoiner", QStringLiteral("Joiner Progress"), QString(),
        QAccessible::ProgressBar, 0, 0, 100);
    row("ProgressJoiner after a join of two", "ProgressJoiner", QStringLiteral("Joiner Progress"), QString(),
        QAccessible::ProgressBar, 100, 0, 100, 2, 2);
    // Rounded down: 100 percent is the end, never a moment before it.
    row("ProgressJoiner on the third of four", "ProgressJoiner", QStringLiteral("Joiner Progress"), QString(),
        QAccessible::ProgressBar, 66, 0, 100, 4, 3);
    row("ProgressJoiner after an empty list", "ProgressJoiner", QStringLiteral("Joiner Progress"), QString(),
        QAccessible::ProgressBar, 0, 0, 100, 0, 0);
    row("ProgressSplitter after a split into 100", "ProgressSplitter", QStringLiteral("Splitter Progress"), QString(),
        QAccessible::ProgressBar, 100, 0, 100, 100, 100);
    row("ProgressSplitter at its start", "ProgressSplitter", QStringLiteral("Splitter Progress"), QString(),
        QAccessible::ProgressBar, 0, 0, 100, 3, 0);
}

void ScreenReaderTest::namedForScreenReaders()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(int, role);
    QFETCH(QVariant, value);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, steps);
    QFETCH(int, done);

    QWidget *widget = control == QLatin1String("Main") ? m_window.get() : child<QWidget>(qPrintable(control));
    if (auto *bar = qobject_cast<ProgressBar *>(widget); bar && steps >= 0) {
        bar->setMaximum(steps);
        bar->setValue(done);
    }
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->text(QAccessible::Description), description);
    QCOMPARE(int(accessible->role()), role);
    QAccessibleValueInterface *values = accessible->valueInterface();
    QCOMPARE(values != nullptr, value.isValid());
    if (values) {
        QCOMPARE(values->currentValue(), value);
        QCOMPARE(values->minimumValue().toInt(), minimum);
        QCOMPARE(values->maximumValue().toInt(), maximum);
    }
    if (role == QAccessible::ProgressBar) {
        // Only the engines move a bar: it offers nothing to do.
        QVERIFY(!accessible->actionInterface() || accessible->actionInterface()->actionNames().isEmpty());
        QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("%1%").arg(value.toInt()));
    }
}

void ScreenReaderTest::dialAnnouncesItsValue()
{
    if (const char *reason = noListener())
        QSKIP(reason);
    QTRY_VERIFY(QAccessible::isActive());
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(recordValueChange);
    const auto restore = qScopeGuard([&] { QAccessible::installUpdateHandler(previous); });
    g_valueChanges.clear();
    Dial *dial = child<Dial>("SplitSegsDial");
    writeFile(path(QStringLiteral("in.mp3")), patternBytes(5000)); // so that each turn measures it, without a message
    child<QLineEdit>("Sinfile")->setText(path(QStringLiteral("in.mp3")));
    dial->setFocus();
    QTest::keyClick(dial, Qt::Key_Up);
    QTest::keyClick(dial, Qt::Key_PageUp);

    QList<int> announced;
    for (const auto &[object, value] : g_valueChanges)
        if (object == dial)
            announced.append(value.toInt());
    QVERIFY2(announced.size() >= 2, qPrintable(QString::number(announced.size())));
    QCOMPARE(announced.first(), 3);
    QCOMPARE(announced.last(), 13);
}

void ScreenReaderTest::movedEntryTellsItsPlace()
{
    for (const char *name : {"a", "b", "c"}) {
        dialog()->setNextAnswer(QString::fromLatin1(name));
        click("BUTjADD");
    }
    auto *list = child<QListWidget>("ListJoin");
    list->setFocus();
    list->setCurrentRow(0);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(list);
    QVERIFY(accessible);
    const auto description = [&](int row) { return accessible->child(row)->text(QAccessible::Description); };
    const bool listening = QGuiApplication::platformName() != QLatin1String("offscreen") && QAccessible::isActive();
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(recordFocus);
    const auto restore = qScopeGuard([&] { QAccessible::installUpdateHandler(previous); });
    g_focused.clear();

    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(list->currentItem()->text(), QStringLiteral("a"));
    QCOMPARE(description(1), QStringLiteral("2 of 3"));
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(description(2), QStringLiteral("3 of 3"));
    QCOMPARE(description(1), QString());
    // Once the user moves on, the place is no longer news, and not left behind to mislead.
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(description(2), QString());
    QCOMPARE(description(1), QString());

    // A listening screen reader hears the new place with the entry, as the entry gets the focus again.
    if (listening)
        QCOMPARE(g_focused,
                 QStringList({QStringLiteral("a|2 of 3"), QStringLiteral("a|3 of 3"), QStringLiteral("c|")}));
}

void ScreenReaderTest::barAnnouncesEachTenth()
{
    if (const char *reason = noListener())
        QSKIP(reason);
    QTRY_VERIFY(QAccessible::isActive());
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(recordValueChange);
    const auto restore = qScopeGuard([&] { QAccessible::installUpdateHandler(previous); });
    ProgressBar *bar = child<ProgressBar>("ProgressSplitter");
    bar->setBytes(0, 1);
    g_valueChanges.clear();

    // The counts of a long action, many to each tenth: a screen reader hears each tenth once, full only at the end.
    for (qint64 done = 0; done < 1000; done += 7)
        bar->setBytes(done, 1001);
    bar->setBytes(1001, 1001);

    QList<int> announced;
    for (const auto &[object, value] : g_valueChanges)
        if (object == bar)
            announced.append(value.toInt());
    QCOMPARE(announced, QList<int>({10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
}

void ScreenReaderTest::focusComesBackAfterEveryDialog_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");      // what closes it; 0: the window system's close
    QTest::addColumn<QString>("next"); // what Tab reaches afterwards

    const QString browse = QStringLiteral("BUTsbrowseOUT");
    const QString join = QStringLiteral("BUTjoinNow"); // an empty list: a message says so
    QTest::newRow("file dialog, Enter") << browse << int(Qt::Key_Return) << QStringLiteral("BUTsplitnow");
    QTest::newRow("file dialog, Escape") << browse << int(Qt::Key_Escape) << QStringLiteral("BUTsplitnow");
    QTest::newRow("file dialog, closed") << browse << 0 << QStringLiteral("BUTsplitnow");
    QTest::newRow("message, Enter") << join << int(Qt::Key_Return) << QStringLiteral("Sinfile");
    QTest::newRow("message, Escape") << join << int(Qt::Key_Escape) << QStringLiteral("Sinfile");
    QTest::newRow("message, closed") << join << 0 << QStringLiteral("Sinfile");
}

void ScreenReaderTest::focusComesBackAfterEveryDialog()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(QString, next);

    QWidget *control = child<QWidget>(qPrintable(button));
    control->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), control);
    dialog()->setUseNativeDialog(false);
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(recordFocusedObject);
    const auto restore = qScopeGuard([&] { QAccessible::installUpdateHandler(previous); });
    ModalAnswer answer([&](QWidget *modal) {
        if (auto *files = qobject_cast<QFileDialog *>(modal))
            files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path(QStringLiteral("out.mp3")));
        g_focusedObjects.clear();
        if (key)
            QTest::keyClick(modal->windowHandle(), Qt::Key(key)); // to what has the focus in it, as typed
        else
            modal->close();
    });

    // Space on the focused button, as a keyboard user opens it.
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Space);
    QTRY_VERIFY(answer.seen); // Join Now's message comes once its worker has returned
    QTRY_VERIFY(!QApplication::activeModalWidget());

    // The window active again, the same control focused and, where a screen reader listens, said to be.
    QTRY_VERIFY(m_window->isActiveWindow());
    QCOMPARE(QApplication::focusWidget(), control);
    if (QAccessible::isActive())
        QTRY_VERIFY(g_focusedObjects.contains(control));
    // Tab goes on from there at once, and is heard.
    g_focusedObjects.clear();
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(qPrintable(next)));
    if (QAccessible::isActive())
        QTRY_VERIFY(g_focusedObjects.contains(child<QWidget>(qPrintable(next))));
}

QTEST_MAIN(ScreenReaderTest)
#include "tst_screenreaders.moc"
