// The requests to end the process that come from outside: SIGTERM (shutdown,
// kill), SIGHUP (logout, a closed terminal), SIGINT (Ctrl+C in the terminal)
// and a lost connection to the display. None of them may end the process
// while a save has a file between its old and its new content.
//
// A signal is only noted by its handler (on a pipe); the window's thread
// takes it up as one of its events and calls the handler given here, which
// ends the editor as Exit does. A lost display makes the toolkit end the
// process at once (exit), without unwinding: whoever saves waits for the
// save at the process's exit (see editor/main.cpp).
#pragma once

#include <functional>

namespace rowsmith {

namespace platform {

// Installs the handlers; End runs on the window's thread for the first signal.
// Call once, with the application object made.
void WatchEndSignals(std::function<void()> End);

// The signal that ended the editor (0 for none). After the event loop has
// ended, EndAsSignalled() ends the process by that signal, as its parent expects.
int EndSignal();
[[noreturn]] void EndAsSignalled();

} // namespace platform

} // namespace rowsmith
