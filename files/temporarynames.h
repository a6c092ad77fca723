#pragma once

#include <QByteArray>

#include <csignal>

namespace corvane {

// Makes SIGXFSZ a write error ("File too large") rather than the end of the program, and lets every signal that ends
// a program by default and can be caught (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM,
// SIGXCPU, SIGVTALRM, SIGPROF) remove the temporary files that have names before the program ends. Once per process,
// then nothing; the writer calls it before it creates a file. A signal that the program was started ignoring, or
// that something in it handles already, is left as it is.
void installInterruptCleanup();

// A temporary name on its way into the list that the signal handler removes. Between begin() and end() the signals
// are held off in this thread, and a handler running in another waits for end(), so that no file is created unlisted;
// it waits half a second at most, as the creation may hang with its volume.
class ListedName {
public:
    ListedName() = default;
    ListedName(const ListedName &) = delete;
    ListedName &operator=(const ListedName &) = delete;

    // False, with errno set, where the name cannot be listed (the list is full, the program is ending).
    [[nodiscard]] bool begin(int folder, const QByteArray &name);
    // Whether the file was created: listed then, forgotten otherwise. Leaves errno as it was.
    // Gives the entry to hand to unlistName(), or -1.
    int end(bool created);

private:
    int m_slot = -1;
    sigset_t m_mask{};
};

// The name is gone, or is the output's now: a signal no longer removes it.
void unlistName(int slot);

} // namespace corvane
