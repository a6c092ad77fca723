// Starts a program and prints the milliseconds until it maps a window of its own on the X display, then ends it.
// Measuring from outside treats every program alike, and needs nothing in the program itself.
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fputs("usage: map-timer PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("map-timer: cannot open the X display\n", stderr);
        return 1;
    }
    // Asked for before the fork, and pushed to the server by XSync(), so that even a window mapped
    // at once is reported.
    XSelectInput(display, XDefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        // _exit() rather than exit(), so that the child leaves the parent's exit handlers and
        // stdio buffers alone; the parent sees a program that ended without a window.
        _exit(127);
    }
    const auto finish = [child](int code) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        return code;
    };
    constexpr int kTimeoutMs = 20000;
    pollfd connection{XConnectionNumber(display), POLLIN, 0};
    for (;;) {
        // Xlib may already hold events it has read from the socket, which poll() would not see, so
        // its queue is emptied before each wait.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify) {
                const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
                std::printf("%.1f\n", took.count());
                return finish(0);
            }
        }
        // A match here has already reaped the child, so finish() is skipped: its process id may no
        // longer be the child's to signal.
        if (waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "map-timer: %s ended without mapping a window\n", argv[1]);
            return 1;
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited > std::chrono::milliseconds(kTimeoutMs)) {
            std::fprintf(stderr, "map-timer: %s mapped no window within %d ms\n", argv[1], kTimeoutMs);
            return finish(1);
        }
        // An arriving event ends the wait early; the 50 ms limit only sets how often the child's
        // exit and the timeout are checked.
        poll(&connection, 1, 50);
    }
}
