#include "app/mainwindow.h"
#include "controls/commondialog.h"
#include "controls/dial.h"
#include "testsupport.h"
#include "windowsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

using namespace corvane;
using namespace corvane::test;

namespace {

// A drag as a file manager offers it: each entry a web address as it stands or a file name in `folder`.
QMimeData *dragOf(const QStringList &entries, const QDir &folder)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &entry : entries) {
        if (entry.startsWith(QLatin1String("text:")))
            data->setText(entry.mid(5));
        else if (entry.contains(QLatin1String("://")))
            urls.append(QUrl(entry));
        else
            urls.append(QUrl::fromLocalFile(folder.filePath(entry)));
    }
    if (!urls.isEmpty())
        data->setUrls(urls);
    return data;
}

// Drags `data` over `target` and lets go there, as the window system delivers it; true when the drop was taken.
bool dropOn(QWidget *target, QMimeData *data)
{
    const std::unique_ptr<QMimeData> owned(data);
    const QPoint centre = target->rect().center();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(centre, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(centre, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(centre), actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// What the window tells screen readers of a changed description, while one listens.
QList<std::pair<QObject *, QString>> g_descriptions;
void recordDescription(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::DescriptionChanged)
        g_descriptions.append({event->object(), event->accessibleInterface()->text(QAccessible::Description)});
}

QStringList entries(const QListWidget *list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

} // namespace

class DesktopTest : public WindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dropsOnTheList_data();
    void dropsOnTheList();
    void dropsOnTextBoxes_data();
    void dropsOnTextBoxes();
    void droppedMissingInputIsReported();
    void entriesMoveAndDeleteWithKeys();
    void longEntryShowsItsEnd();
    void dialogStartsInTheLastFolder();
    void dialTellsTheSizeForEveryTurn();

private:
    QListWidget *list() const { return child<QListWidget>("ListJoin"); }
    QString shown(const QString &name) const { return QDir::toNativeSeparators(path(name)); }
};

void DesktopTest::init()
{
    openWindow();
    for (const char *folder : {"Live Sets/Night", "Album/Sub", "Album/Folder.mp3", "Covers", "Parts"})
        QVERIFY(QDir(m_dir->path()).mkpath(QString::fromLatin1(folder)));
    writeFile(path(QStringLiteral("in.mp3")), patternBytes(5000));
    // A folder as a file manager would hand it over: MP3 files among others, in no order.
    for (const char *name : {"Album/10 x.mp3", "Album/2 x.mp3", "Album/1 X.MP3", "Album/Sub/3 x.mp3", "Album/notes.txt",
                             "Album/.hidden.mp3", "Covers/front.jpg", "Parts/live set - s001of003.mp3",
                             "Parts/live set - s002of003.mp3", "Parts/live set - s003of003.mp3"})
        writeFile(path(QString::fromLatin1(name)), patternBytes(10));
#ifdef Q_OS_WIN
    // Hidden as Windows hides files: by the attribute, not by a leading dot.
    QVERIFY(SetFileAttributesW(verbatim(path(QStringLiteral("Album/.hidden.mp3"))).toStdWString().c_str(),
                               FILE_ATTRIBUTE_HIDDEN));
#endif
}

void DesktopTest::cleanup()
{
    m_window.reset();
}

void DesktopTest::dropsOnTheList_data()
{
    QTest::addColumn<QStringList>("drag");
    QTest::addColumn<QStringList>("added"); // file names in the folder, appended in this order
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("told"); // the object name of the box that was shown, if one was

    QTest::newRow("two files, in the drop's order")
        << QStringList{QStringLiteral("b.mp3"), QStringLiteral("a.mp3")}
        << QStringList{QStringLiteral("b.mp3"), QStringLiteral("a.mp3")} << true << QString();
    QTest::newRow("a name with spaces, in a deeper folder")
        << QStringList{QStringLiteral("Live Sets/Night/Live Set.mp3")}
        << QStringList{QStringLiteral("Live Sets/Night/Live Set.mp3")} << true << QString();
    QTest::newRow("web addresses left out")
        << QStringList{QStringLiteral("https://example.org/x.mp3"), QStringLiteral("c.mp3")}
        << QStringList{QStringLiteral("c.mp3")} << true << QString();
    QTest::newRow("no local file") << QStringList{QStringLiteral("https://example.org/x.mp3")} << QStringList() << false
                                   << QString();
    QTest::newRow("text only") << QStringList{QStringLiteral("text:file:///music/a.mp3")} << QStringList() << false
                               << QString();

    const QStringList album{QStringLiteral("Album/1 X.MP3"), QStringLiteral("Album/2 x.mp3"),
                            QStringLiteral("Album/10 x.mp3")};
    QTest::newRow("a folder: its MP3 files in name order, no sub-folder")
        << QStringList{QStringLiteral("Album")} << album << true << QString();
    QTest::newRow("folders expanded in the drop's place")
        << QStringList{QStringLiteral("b.mp3"), QStringLiteral("Album"), QStringLiteral("a.mp3")}
        << QStringList{QStringLiteral("b.mp3")} + album + QStringList{QStringLiteral("a.mp3")} << true << QString();
    QTest::newRow("a folder without MP3 files adds nothing and says so")
        << QStringList{QStringLiteral("Covers")} << QStringList() << true << QStringLiteral("NoMp3Files");
    QTest::newRow("beside one with some") << QStringList{QStringLiteral("Covers"), QStringLiteral("Album")} << album
                                          << true << QStringLiteral("NoMp3Files");
    QTest::newRow("one segment brings its set") << QStringList{QStringLiteral("Parts/live set - s002of003.mp3")}
                                                << QStringList{QStringLiteral("Parts/live set - s001of003.mp3"),
                                                               QStringLiteral("Parts/live set - s002of003.mp3"),
                                                               QStringLiteral("Parts/live set - s003of003.mp3")}
                                                << true << QStringLiteral("SegmentSetQuestion");
}

void DesktopTest::dropsOnTheList()
{
    QFETCH(QStringList, drag);
    QFETCH(QStringList, added);
    QFETCH(bool, taken);
    QFETCH(QString, told);

    dialog()->setNextAnswer(QStringLiteral("first.mp3"));
    click("BUTjADD");
    const QString folderBefore = dialog()->startFolder();
    QuestionBox::setStandingAnswer(QStringLiteral("NoMp3Files"), 0);
    QuestionBox::setStandingAnswer(QStringLiteral("SegmentSetQuestion"), 0); // "Add All"
    const auto answered = qScopeGuard([] {
        QuestionBox::setStandingAnswer(QStringLiteral("NoMp3Files"), {});
        QuestionBox::setStandingAnswer(QStringLiteral("SegmentSetQuestion"), {});
    });

    QCOMPARE(dropOn(list()->viewport(), dragOf(drag, QDir(m_dir->path()))), taken);

    QStringList expected{QStringLiteral("first.mp3")};
    for (const QString &name : added)
        expected.append(shown(name));
    // Once the drop has returned, so that a notice does not hold the file manager.
    QTRY_COMPARE(entries(list()), expected);
    QCoreApplication::processEvents();
    QCOMPARE(entries(list()), expected);
    const std::optional<Question> shownBox = QuestionBox::lastAnswered();
    QCOMPARE(shownBox ? shownBox->objectName : QString(), told);
    if (told == QLatin1String("NoMp3Files"))
        QCOMPARE(shownBox->text, QStringLiteral("The folder \"Covers\" holds no MP3 files."));
    for (int row = 0; row < list()->count(); ++row)
        QCOMPARE(list()->item(row)->toolTip(), expected[row]);
    QCOMPARE(dialog()->startFolder(),
             added.isEmpty() ? folderBefore : QFileInfo(path(added.constLast())).absolutePath());
    QCOMPARE(list()->selectedItems().size(), 0);
}

void DesktopTest::dropsOnTextBoxes_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("drag");
    QTest::addColumn<QString>("text"); // a file name in the folder; empty: the box keeps what was typed

    for (const char *box : {"Joutfile", "Sinfile", "Soutfile"}) {
        const QString name = QString::fromLatin1(box);
        QTest::addRow("%s, one file", box) << name << QStringList{QStringLiteral("in.mp3")} << QStringLiteral("in.mp3");
        QTest::addRow("%s, one file with spaces", box)
            << name << QStringList{QStringLiteral("Live Sets/Night/Live Set.mp3")}
            << QStringLiteral("Live Sets/Night/Live Set.mp3");
        QTest::addRow("%s, two files", box)
            << name << QStringList{QStringLiteral("in.mp3"), QStringLiteral("b.mp3")} << QString();
        QTest::addRow("%s, a web address", box)
            << name << QStringList{QStringLiteral("https://example.org/x.mp3")} << QString();
        QTest::addRow("%s, text", box) << name << QStringList{QStringLiteral("text:file:///music/x.mp3")} << QString();
        QTest::addRow("%s, a folder", box) << name << QStringList{QStringLiteral("Album")} << QString();
    }
}

void DesktopTest::dropsOnTextBoxes()
{
    QFETCH(QString, box);
    QFETCH(QStringList, drag);
    QFETCH(QString, text);

    const QString typed = QStringLiteral("typed by hand.mp3");
    QLineEdit *target = child<QLineEdit>(qPrintable(box));
    target->setText(typed);
    target->setCursorPosition(5);
    writeFile(path(QStringLiteral("Live Sets/Night/Live Set.mp3")), patternBytes(3001));
    const QString status = child<QLabel>("SegStatus")->text();
    ModalAnswer noMessage([](QWidget *modal) { modal->close(); });

    QCOMPARE(dropOn(target, dragOf(drag, QDir(m_dir->path()))), !text.isEmpty());

    // The whole text, not an insertion at the cursor; nothing at all for anything else.
    QCOMPARE(target->text(), text.isEmpty() ? typed : shown(text));
    QVERIFY(!noMessage.seen);
    // The input's drop rebuilds the status as its Browse does; the other boxes leave it alone.
    QString expectedStatus = status;
    if (box == QLatin1String("Sinfile") && !text.isEmpty())
        expectedStatus = text == QLatin1String("in.mp3") ? QStringLiteral("2 Segments of 2,500 Bytes")
                                                         : QStringLiteral("2 Segments of 1,501 Bytes");
    QTRY_COMPARE(child<QLabel>("SegStatus")->text(), expectedStatus);
    QVERIFY(!noMessage.seen);
    if (!text.isEmpty())
        QCOMPARE(dialog()->startFolder(), QFileInfo(path(text)).absolutePath());
}

void DesktopTest::droppedMissingInputIsReported()
{
    QString message;
    ModalAnswer catcher([&](QWidget *modal) {
        message = qobject_cast<QMessageBox *>(modal)->text();
        modal->close();
    });
    QVERIFY(dropOn(child<QLineEdit>("Sinfile"), dragOf({QStringLiteral("gone.mp3")}, QDir(m_dir->path()))));
    // The drop is over before the message shows: the file manager that made it is not held while the user reads.
    QVERIFY(!catcher.seen);
    QTRY_VERIFY(catcher.seen);
    // As after Browse: the path stays in the box, the status keeps its text, and the message names the file.
    QCOMPARE(child<QLineEdit>("Sinfile")->text(), shown(QStringLiteral("gone.mp3")));
    QCOMPARE(child<QLabel>("SegStatus")->text(), QStringLiteral("0 Segments of 0 Bytes"));
    QVERIFY2(message.contains(shown(QStringLiteral("gone.mp3"))), qPrintable(message));
}

void DesktopTest::entriesMoveAndDeleteWithKeys()
{
    for (const char *name : {"a", "b", "c"}) {
        dialog()->setNextAnswer(QString::fromLatin1(name));
        click("BUTjADD");
    }
    const auto are = [](const char *a, const char *b, const char *c) {
        return QStringList{QString::fromLatin1(a), QString::fromLatin1(b), QString::fromLatin1(c)};
    };
    QListWidget *files = list();
    files->setFocus();
    files->setCurrentRow(1);

    QTest::keyClick(files, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(entries(files), are("b", "a", "c"));
    QCOMPARE(files->currentRow(), 0);
    QTest::keyClick(files, Qt::Key_Up, Qt::ControlModifier); // already first
    QCOMPARE(entries(files), are("b", "a", "c"));
    QTest::keyClick(files, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(files, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(files, Qt::Key_Down, Qt::ControlModifier); // already last
    QCOMPARE(entries(files), are("a", "c", "b"));
    QCOMPARE(files->currentRow(), 2);
    QCOMPARE(files->selectedItems().size(), 1);
    // Plain arrows still only move the selection.
    QTest::keyClick(files, Qt::Key_Up);
    QCOMPARE(entries(files), are("a", "c", "b"));
    QCOMPARE(files->currentRow(), 1);

    // Delete is "Del. MP3": the same handler, the same result.
    QSignalSpy deletes(child<QPushButton>("BUTjDEL"), &QPushButton::clicked);
    QTest::keyClick(files, Qt::Key_Delete);
    QCOMPARE(deletes.count(), 1);
    QCOMPARE(entries(files), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(files->selectedItems().size(), 0);
    QTest::keyClick(files, Qt::Key_Delete); // nothing selected: nothing happens
    QCOMPARE(files->count(), 2);
    QCOMPARE(QApplication::focusWidget(), files);
}

void DesktopTest::longEntryShowsItsEnd()
{
    QString deep = QDir::rootPath();
    for (int i = 0; i < 20; ++i)
        deep += QStringLiteral("Music Collection %1/").arg(i);
    const QString entry = QDir::toNativeSeparators(deep + QStringLiteral("Final Track.mp3"));
    dialog()->setNextAnswer(entry);
    click("BUTjADD");

    QListWidgetItem *item = list()->item(0);
    QCOMPARE(item->toolTip(), entry);
    // Shortened within the list, from its start, rather than scrolled off to the right.
    QVERIFY(list()->visualItemRect(item).width() <= list()->viewport()->width());
    QVERIFY(!list()->horizontalScrollBar()->isVisible());
    QCOMPARE(list()->textElideMode(), Qt::ElideLeft);
}

void DesktopTest::dialogStartsInTheLastFolder()
{
    const QString night = path(QStringLiteral("Live Sets/Night"));
    QCOMPARE(dialog()->startFolder(), QString()); // a new run: the platform's own choice

    dialog()->setNextAnswer(path(QStringLiteral("Live Sets/Night/one.mp3")));
    click("BUTjADD");
    QCOMPARE(dialog()->startFolder(), night);
    // Cancelling and typing leave it where the last chosen file was.
    dialog()->setNextAnswer(std::nullopt);
    click("BUTsbrowseOUT");
    child<QLineEdit>("Joutfile")->setText(QDir::rootPath() + QStringLiteral("elsewhere/typed.mp3"));
    QCOMPARE(dialog()->startFolder(), night);

    // A drop counts as a choice; the real dialog then opens there.
    QVERIFY(dropOn(child<QLineEdit>("Joutfile"), dragOf({QStringLiteral("in.mp3")}, QDir(m_dir->path()))));
    QCOMPARE(dialog()->startFolder(), m_dir->path());
    dialog()->setUseNativeDialog(false);
    QString opened;
    ModalAnswer look([&](QWidget *modal) {
        opened = qobject_cast<QFileDialog *>(modal)->directory().absolutePath();
        qobject_cast<QDialog *>(modal)->reject();
    });
    click("BUTsbrowseIN");
    QVERIFY(look.seen);
    QCOMPARE(opened, QDir(m_dir->path()).absolutePath());
}

void DesktopTest::dialTellsTheSizeForEveryTurn()
{
    Dial *dial = child<Dial>("SplitSegsDial");
    QLabel *status = child<QLabel>("SegStatus");
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(dial);
    QVERIFY(accessible);
    dial->setFocus();
    {
        ModalAnswer report([](QWidget *modal) { modal->close(); });
        QTest::keyClick(dial, Qt::Key_Up); // no input yet: a message says so, once
        QVERIFY(report.seen);
    }
    QCOMPARE(accessible->text(QAccessible::Description), QString());
    QTest::keyClick(dial, Qt::Key_Up);
    QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("Choose a file to split"));

    dialog()->setNextAnswer(path(QStringLiteral("in.mp3")));
    click("BUTsbrowseIN");
    QCOMPARE(status->text(), QStringLiteral("4 Segments of 1,250 Bytes"));
    QCOMPARE(accessible->text(QAccessible::Description), status->text());

    // Keys turn it without a click: the line and the description follow, and a listening screen reader is told.
#ifndef Q_OS_WIN // where accessibility comes on only once a screen reader asks for it
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QTRY_VERIFY(QAccessible::isActive());
#endif
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(recordDescription);
    const auto restore = qScopeGuard([&] { QAccessible::installUpdateHandler(previous); });
    g_descriptions.clear();
    QTest::keyClick(dial, Qt::Key_Up);
    QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("5 Segments of 1,000 Bytes"));
    QCOMPARE(status->text(), QStringLiteral("5 Segments of 1,000 Bytes"));
    QTest::keyClick(dial, Qt::Key_End);
    QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("100 Segments of 50 Bytes"));
    QCOMPARE(status->text(), QStringLiteral("100 Segments of 50 Bytes"));
    // Qt tells screen readers only while one listens: on the accessibility bus of a real display
    // (tst_desktop_atspi).
    if (QAccessible::isActive()) {
        const QList<std::pair<QObject *, QString>> told{{dial, QStringLiteral("5 Segments of 1,000 Bytes")},
                                                        {dial, QStringLiteral("100 Segments of 50 Bytes")}};
        QCOMPARE(g_descriptions, told);
    }
}

QTEST_MAIN(DesktopTest)
#include "tst_desktop.moc"
