// Runs a join or a split from the command line through the same entries as the window's buttons, so that their
// speed and memory can be measured against standard tools.
#include "files/fileio.h"
#include "join/joinfiles.h"
#include "split/splitfile.h"

#include <QStringList>

#include <cstdio>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>
#endif

using namespace corvane;

namespace {

int usage()
{
    std::fputs("usage: corvane-bench [--portable] join OUTPUT INPUT...\n"
               "       corvane-bench [--portable] split INPUT N BASENAME\n"
               "--portable copies through Qt's reads and writes instead of the kernel's copy.\n",
               stderr);
    return 2;
}

int report(const Outcome &failure)
{
    if (!failure)
        return 0;
    const QString text = QStringLiteral("Error %1: %2\n").arg(QString::number(failure->number()), failure->description);
#ifdef Q_OS_WIN
    // A console shows UTF-16 as it is, whatever its code page; a file or a pipe gets UTF-8.
    const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(console, &mode)) {
        DWORD written = 0;
        WriteConsoleW(console, text.utf16(), DWORD(text.size()), &written, nullptr);
        return 1;
    }
#endif
    std::fputs(qUtf8Printable(text), stderr);
    return 1;
}

// The arguments as the system holds them. On Windows that is UTF-16: argv is in the ANSI code page, where a name
// such as "Café" or one with an emoji has no spelling at all.
Expected<QStringList> arguments([[maybe_unused]] int argc, [[maybe_unused]] char *argv[])
{
    QStringList args;
#ifdef Q_OS_WIN
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide && i < count; ++i)
        args.append(QString::fromWCharArray(wide[i]));
    LocalFree(wide);
#else
    // Text would hold U+FFFD for bytes that are not UTF-8, and such a path would name another file.
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        if (!isValidUtf8(bytes))
            return nameNotUtf8(QString::fromUtf8(bytes));
        args.append(QString::fromUtf8(bytes));
    }
#endif
    return args;
}

} // namespace

int main(int argc, char *argv[])
{
    // No application object: the engines need none, and starting one would weigh on the small benchmarks.
    const Expected<QStringList> given = arguments(argc, argv);
    if (!given)
        return report(given.failure());
    QStringList args = given.value();
    const bool portable = !args.isEmpty() && args.first() == QLatin1String("--portable");
    if (portable)
        args.removeFirst();
    if (args.size() < 2)
        return usage();

    NoProgress progress;
    const CopyMethod method = portable ? CopyMethod::Portable : defaultCopyMethod();
    const QString command = args.takeFirst();
    if (command == QLatin1String("join")) {
        const QString output = args.takeFirst();
        return report(JoinNow(args, output, progress, method));
    }
    if (command == QLatin1String("split") && args.size() == 3) {
        bool isNumber = false;
        const int count = args.at(1).toInt(&isNumber);
        if (!isNumber)
            return usage();
        return report(SplitNow(args.at(2), args.at(0), count, progress, method));
    }
    return usage();
}
