// Runs a join or a split from the command line through the same entries as the window's buttons, so that their
// speed and memory can be measured against standard tools.
#include "files/fileio.h"
#include "join/joinfiles.h"
#include "split/splitfile.h"

#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>
#endif

using namespace corvane;

namespace {

// Exit statuses: a failure, a mistake in the arguments, an action stopped by --stop-after.
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kStopped = 3;

int usage()
{
    std::fputs("usage: corvane-bench [--portable] [--stop-after MS] join OUTPUT INPUT...\n"
               "       corvane-bench [--portable] [--stop-after MS] split INPUT N BASENAME\n"
               "--portable copies through Qt's reads and writes instead of the kernel's copy.\n"
               "--stop-after asks the action to stop MS milliseconds after it starts, as the window's Stop does, and\n"
               "prints how long it took from there to its end. A stopped action exits with status 3.\n",
               stderr);
    return kUsage;
}

// Asks the engine to stop once a given time has passed, and times how long it takes from there to the end.
class StopAfter final : public ProgressSink {
public:
    explicit StopAfter(std::optional<std::chrono::milliseconds> after)
    {
        if (after)
            m_timer = std::thread([this, after] { run(*after); });
    }
    ~StopAfter() override { end(); }

    void setMaximum(int) override {}
    void setValue(int) override {}
    bool stopRequested() override { return m_stop.load(std::memory_order_relaxed); }

    // Ends the timer; how long after the request the action ended, when one was made.
    std::optional<std::chrono::duration<double>> end()
    {
        const auto now = std::chrono::steady_clock::now();
        {
            const std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_wake.notify_one();
        if (m_timer.joinable())
            m_timer.join();
        if (!m_stop)
            return std::nullopt;
        return now - m_requested;
    }

private:
    void run(std::chrono::milliseconds after)
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, after, [this] { return m_ended; }))
            return;
        m_requested = std::chrono::steady_clock::now();
        m_stop = true;
    }

    std::thread m_timer;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_ended = false;
    std::atomic<bool> m_stop = false;
    std::chrono::steady_clock::time_point m_requested;
};

int report(const Outcome &failure)
{
    if (!failure)
        return 0;
    const int status = failure->code == FailureCode::Stopped ? kStopped : kFailed;
    const QString text = QStringLiteral("Error %1: %2\n").arg(QString::number(failure->number()), failure->description);
#ifdef Q_OS_WIN
    // A console shows UTF-16 as it is, whatever its code page; a file or a pipe gets UTF-8.
    const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(console, &mode)) {
        DWORD written = 0;
        WriteConsoleW(console, text.utf16(), DWORD(text.size()), &written, nullptr);
        return status;
    }
#endif
    std::fputs(qUtf8Printable(text), stderr);
    return status;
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
    std::optional<std::chrono::milliseconds> stopAfter;
    if (args.size() >= 2 && args.first() == QLatin1String("--stop-after")) {
        bool isNumber = false;
        stopAfter = std::chrono::milliseconds(args.at(1).toInt(&isNumber));
        if (!isNumber || stopAfter->count() < 0)
            return usage();
        args.remove(0, 2);
    }
    if (args.size() < 2)
        return usage();

    const CopyMethod method = portable ? CopyMethod::Portable : defaultCopyMethod();
    const QString command = args.takeFirst();
    Outcome outcome;
    StopAfter progress(stopAfter);
    if (command == QLatin1String("join")) {
        const QString output = args.takeFirst();
        outcome = JoinNow(args, output, progress, method);
    } else if (command == QLatin1String("split") && args.size() == 3) {
        bool isNumber = false;
        const int count = args.at(1).toInt(&isNumber);
        if (!isNumber)
            return usage();
        outcome = SplitNow(args.at(2), args.at(0), count, progress, method);
    } else {
        return usage();
    }
    if (const auto stopping = progress.end())
        std::printf("stopped %.3f s after the request\n", stopping->count());
    return report(outcome);
}
