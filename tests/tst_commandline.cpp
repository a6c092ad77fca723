/*
 * Checks the command line in two stages: first what parseCommandLine makes of an argument list,
 * then what the main window's join list shows when given the resulting files. The first stage is
 * table-driven and needs no window, so each row compares the files, exit status, output and errors
 * of one request. The second opens a window on a temporary folder, parses with that folder as the
 * current one, and waits for the list to fill.
 */
#include "app/commandline.h"
#include "app/mainwindow.h"
#include "testsupport.h"
#include "windowsupport.h"

#include <QDir>
#include <QListWidget>

using namespace corvane;
using namespace corvane::test;

// What the command line asks for, and the window started with the files it names.
class CommandLineTest : public WindowFixture {
    Q_OBJECT

private slots:
    void cleanup();

    void readsTheArguments_data();
    void readsTheArguments();
    void windowStartsWithTheFilesGiven();
};

void CommandLineTest::cleanup()
{
    // Qt Test calls this after each data row as well, so it also runs when no window was opened.
    m_window.reset();
}

void CommandLineTest::readsTheArguments_data()
{
    QTest::addColumn<QStringList>("arguments"); // after the program's name
    QTest::addColumn<QStringList>("files");     // relative to the current folder
    QTest::addColumn<int>("exitStatus");        // -1: the window opens
    QTest::addColumn<QString>("output");        // what standard output begins with
    QTest::addColumn<QString>("errors");

    QTest::newRow("none") << QStringList() << QStringList() << -1 << QString() << QString();
    // The repeated b.mp3 is expected twice: duplicates are kept, not merged.
    QTest::newRow("files in their order, relative made absolute")
        << QStringList{QStringLiteral("b.mp3"), QStringLiteral("Sub/a.mp3"), QStringLiteral("b.mp3")}
        << QStringList{QStringLiteral("b.mp3"), QStringLiteral("Sub/a.mp3"), QStringLiteral("b.mp3")} << -1 << QString()
        << QString();
    QTest::newRow("a file whose name starts with a dash, after --")
        << QStringList{QStringLiteral("--"), QStringLiteral("-x.mp3")} << QStringList{QStringLiteral("-x.mp3")} << -1
        << QString() << QString();
    // Asking for help wins over the file beside it: a.mp3 is given, yet no files are expected.
    QTest::newRow("--help") << QStringList{QStringLiteral("--help"), QStringLiteral("a.mp3")} << QStringList() << 0
                            << QStringLiteral("Usage: ") << QString();
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << QStringList() << 0 << QStringLiteral("Usage: ")
                        << QString();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << QStringList() << 0
                               << QStringLiteral("Corvane ") << QString();
    QTest::newRow("no options of Qt's") << QStringList{QStringLiteral("--help-all")} << QStringList() << 1 << QString()
                                        << QStringLiteral(
                                               "Unknown option 'help-all'.\nTry \"--help\" for the options.\n");
    QTest::newRow("an unknown option") << QStringList{QStringLiteral("--frobnicate"), QStringLiteral("a.mp3")}
                                       << QStringList() << 1 << QString()
                                       << QStringLiteral(
                                              "Unknown option 'frobnicate'.\nTry \"--help\" for the options.\n");
}

void CommandLineTest::readsTheArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, files);
    QFETCH(int, exitStatus);
    QFETCH(QString, output);
    QFETCH(QString, errors);

    const StartRequest request = parseCommandLine(QStringList{QStringLiteral("corvane")} + arguments);

    QStringList expected;
    // absoluteFilePath() only joins names to the current folder, so the files in the table need
    // not exist.
    for (const QString &file : files)
        expected.append(QDir::toNativeSeparators(QDir::current().absoluteFilePath(file)));
    QCOMPARE(request.files, expected);
    QCOMPARE(request.exitStatus.value_or(-1), exitStatus);
    // Every string starts with an empty one, so an empty column has to be checked separately or
    // unexpected output would pass.
    QVERIFY2(output.isEmpty() ? request.output.isEmpty() : request.output.startsWith(output),
             qPrintable(request.output));
    QCOMPARE(request.errors, errors);
    // Matches a whole argument, so the "--help-all" row does not enter here.
    if (arguments.contains(QLatin1String("--help"))) {
        for (const char *option : {"--help", "--version", "files"})
            QVERIFY2(request.output.contains(QLatin1String(option)), option);
        QVERIFY2(!request.output.contains(QLatin1String("--help-all")), qPrintable(request.output));
    }
}

void CommandLineTest::windowStartsWithTheFilesGiven()
{
    openWindow();
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Album")));
    // Numeric order puts 2 before 10, where plain text order would put "10 x" first.
    writeFile(path(QStringLiteral("Album/2 x.mp3")), patternBytes(10));
    writeFile(path(QStringLiteral("Album/10 x.mp3")), patternBytes(10));
    const QString previous = QDir::currentPath();
    // The current folder belongs to the whole process. It must be changed before parsing, which
    // resolves the relative names, and can be put back afterwards because request.files is
    // absolute by then.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const StartRequest request = parseCommandLine(
        {QStringLiteral("corvane"), QStringLiteral("b.mp3"), QStringLiteral("Album"), path(QStringLiteral("a.mp3"))});
    QVERIFY(QDir::setCurrent(previous));

    // As main() hands them over: before the event loop runs.
    m_window->addToJoinList(request.files);

    const auto *list = child<QListWidget>("ListJoin");
    // Three arguments become four rows: Album is replaced, in its place, by its two files.
    const QStringList expected{QStringLiteral("b.mp3"), QStringLiteral("Album/2 x.mp3"),
                               QStringLiteral("Album/10 x.mp3"), QStringLiteral("a.mp3")};
    // Retries while running the event loop, since the rows may arrive later. Equal counts also
    // keep expected[row] in range below.
    QTRY_COMPARE(list->count(), int(expected.size()));
    for (int row = 0; row < list->count(); ++row)
        QCOMPARE(list->item(row)->text(), QDir::toNativeSeparators(path(expected[row])));
}

QTEST_MAIN(CommandLineTest)
#include "tst_commandline.moc"
