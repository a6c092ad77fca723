// The list of temporary names lives in static storage and is read by a signal handler, so it is made of what a
// handler may touch: lock-free atomics, plain arrays, unlinkat(), and clock_gettime() and nanosleep() to wait with.
#include "files/temporarynames.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace corvane {

namespace {

// A slot is filled while busy, and read only by the handler that has claimed it for removal.
enum SlotState : int { kFree, kBusy, kListed, kRemoving };

struct Slot {
    std::atomic<int> state{kFree};
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};

// Enough for every segment that waits to be named, and the one being written.
constexpr std::size_t kSlots = 256;
std::array<Slot, kSlots> g_slots;
std::atomic<bool> g_ending{false};

// Every signal that a user or the system sends and that ends a program by default; SIGKILL cannot be caught.
constexpr std::array<int, 11> kEndingSignals{SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGUSR1,
                                             SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};

// How long the handler waits for the slots that other threads are filling: such a thread may be stuck creating its
// file on a hung network or FUSE volume, and the program must end all the same.
constexpr long kFillWaitMilliseconds = 500;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kEndingSignals)
        sigaddset(&set, signal);
    return set;
}

qint64 monotonicMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void removeListedNames(int signal)
{
    const int savedErrno = errno;
    g_ending.store(true);
    const qint64 deadline = monotonicMilliseconds() + kFillWaitMilliseconds;
    for (Slot &slot : g_slots) {
        int state;
        // A thread between begin() and end() has these signals held off, so it gets there, unless its volume hangs.
        while ((state = slot.state.load()) == kBusy && monotonicMilliseconds() < deadline) {
            const timespec pause{0, 1'000'000};
            ::nanosleep(&pause, nullptr);
        }
        // Claimed before it is read: its owner can then neither free it nor fill it with another name meanwhile.
        if (state == kListed && slot.state.compare_exchange_strong(state, kRemoving)) {
            ::unlinkat(slot.folder, slot.name, 0);
            slot.state.store(kFree);
        }
    }
    // Ends the program as the signal would have, once this handler returns and the signal is let through.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
    errno = savedErrno;
}

// Whether `signal` still does what it does by default. Where the program was started ignoring it (nohup, say), or
// something in it handles it already, it is left alone.
bool actsByDefault(int signal, struct sigaction &current)
{
    return ::sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
           current.sa_handler == SIG_DFL;
}

bool install()
{
    struct sigaction handler {};
    handler.sa_handler = removeListedNames;
    handler.sa_flags = SA_RESTART;
    handler.sa_mask = endingSignals();
    for (const int signal : kEndingSignals) {
        if (struct sigaction current{}; actsByDefault(signal, current))
            ::sigaction(signal, &handler, nullptr);
    }
    if (struct sigaction sizeLimit{}; actsByDefault(SIGXFSZ, sizeLimit)) {
        sizeLimit.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &sizeLimit, nullptr);
    }
    return true;
}

} // namespace

void installInterruptCleanup()
{
    [[maybe_unused]] static const bool installed = install();
}

bool ListedName::begin(int folder, const QByteArray &name)
{
    installInterruptCleanup();
    if (name.size() > NAME_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    const sigset_t held = endingSignals();
    ::pthread_sigmask(SIG_BLOCK, &held, &m_mask);
    for (std::size_t i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (g_slots[i].state.compare_exchange_strong(expected, kBusy)) {
            m_slot = int(i);
            break;
        }
    }
    if (m_slot < 0) {
        ::pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
        errno = EMFILE;
        return false;
    }
    Slot &slot = g_slots[std::size_t(m_slot)];
    slot.folder = folder;
    std::copy(name.cbegin(), name.cend(), slot.name);
    slot.name[name.size()] = '\0';
    // Seen after the slot became busy: a handler that set it first does not wait for this slot, so nothing is made.
    if (g_ending.load()) {
        end(false);
        errno = EINTR;
        return false;
    }
    return true;
}

int ListedName::end(bool created)
{
    const int savedErrno = errno;
    const int slot = m_slot;
    if (slot >= 0)
        g_slots[std::size_t(slot)].state.store(created ? kListed : kFree);
    m_slot = -1;
    ::pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    errno = savedErrno;
    return created ? slot : -1;
}

void unlistName(int slot)
{
    // A slot that a handler has claimed is freed by that handler.
    int listed = kListed;
    if (slot >= 0)
        g_slots[std::size_t(slot)].state.compare_exchange_strong(listed, kFree);
}

} // namespace corvane
