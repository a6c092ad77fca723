#include "app/commandline.h"

#include "app/identity.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace corvane {

StartRequest parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Joins MP3 files into one, or splits one into numbered segments."));
    // Qt's own help option also offers "--help-all" with Qt's options, which this program does not take.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Print this help and end, without a window."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Print the version and end, without a window."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(
        QStringLiteral("files"),
        QStringLiteral("MP3 files, or folders of them, to put in the join list in this order."),
        QStringLiteral("[files...]"));

    StartRequest request;
    if (!parser.parse(arguments)) {
        request.errors = parser.errorText() + QStringLiteral("\nTry \"--help\" for the options.\n");
        request.exitStatus = 1;
    } else if (parser.isSet(help)) {
        request.output = parser.helpText();
        request.exitStatus = 0;
    } else if (parser.isSet(version)) {
        request.output =
            QStringLiteral("%1 %2\n").arg(QLatin1String(identity::kProductName), QLatin1String(identity::kFileVersion));
        request.exitStatus = 0;
    } else {
        for (const QString &file : parser.positionalArguments())
            request.files.append(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()));
    }
    return request;
}

StartRequest readCommandLine(int argc, char *argv[])
{
    StartRequest request;
    {
        // A core application gives the arguments as the system passed them (in UTF-16 on Windows) and needs no
        // display; it is gone before the window's application starts.
        QCoreApplication core(argc, argv);
        request = parseCommandLine(QCoreApplication::arguments());
    }
#ifdef Q_OS_WIN
    // A windowed program has no console of its own. Unless its output is redirected, what it prints goes to the
    // console it was started from, if any.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (request.exitStatus && (out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        static_cast<void>(std::freopen("CONOUT$", "w", stdout));
        static_cast<void>(std::freopen("CONOUT$", "w", stderr));
    }
#endif
    std::fputs(request.output.toLocal8Bit().constData(), stdout);
    std::fputs(request.errors.toLocal8Bit().constData(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    return request;
}

} // namespace corvane
