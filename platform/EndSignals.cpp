/*
 * Turns SIGTERM, SIGHUP and SIGINT into a call on the event loop's thread. The handler records the
 * first signal and writes a byte to a nonblocking pipe, whose read end a QSocketNotifier watches.
 * Its slot drains the pipe, then records the signal and runs End only once. EndAsSignalled later
 * restores the default action and re-raises that signal.
 */
#include "platform/EndSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace rowsmith {

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

int wakeRead = -1;
int wakeWrite = -1;
std::atomic<int> caught{0};
int ended = 0;

extern "C" void onSignal(int Signal) {
    // Saved and restored because write may change errno under the interrupted code.
    const int saved = errno;
    int none = 0;
    caught.compare_exchange_strong(none, Signal);
    const char byte = 1;
    (void)!::write(wakeWrite, &byte, 1);
    errno = saved;
}

} // namespace

void WatchEndSignals(std::function<void()> End) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    wakeRead = fds[0];
    wakeWrite = fds[1];

    auto* notifier = new QSocketNotifier(wakeRead, QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [End = std::move(End)] {
        char bytes[64];
        while (::read(wakeRead, bytes, sizeof bytes) > 0) {
        }
        if (ended != 0)
            return; // ending already
        ended = caught.load();
        End();
    });

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : kSignals)
        ::sigaction(s, &action, nullptr);
}

int EndSignal() {
    return ended;
}

void EndAsSignalled() {
    const int s = ended;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(s, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, s);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(s);
    // Reached only if raising did not end the process; 128 + s is the shell's status for death by
    // signal s.
    std::_Exit(128 + s);
}

} // namespace platform

} // namespace rowsmith
