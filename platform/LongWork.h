// Long work beside the window. A command's work runs on another thread while
// the window keeps painting and answering the desktop (its liveness pings are
// answered by the event loop, which keeps running), and from about half a
// second on a small progress window shows how far the work has come and
// offers to cancel it.
//
// To the user the command behaves as if it had been instant. Until the
// progress window shows, what they give the window (keys, clicks, wheel
// turns) is kept in order and handled as soon as the command has ended;
// from then on the progress window is like a modal dialog: it takes its own
// keys, and what is given to the main window is dropped. A cancel drops what
// was kept. Button releases always go through at once, so that a held
// scroll-bar arrow stops and a held button comes up.
//
// Closing the window meanwhile cancels the work, then closes the window; a
// save instead goes on to its end and the window closes after it.
//
// The progress window does not use the toolkit's modality: a modal window
// makes the toolkit drop the main window's close requests, which must reach
// the work instead. The main window's input is held back here.
#pragma once

#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

class QWidget;

namespace rowsmith {

class Progress;

namespace platform {

class InputHold;
class ProgressWindow;

// What closing the window while the work runs does.
enum class WhenClosed {
    CancelWork, // cancels the work, then closes the window
    FinishWork, // lets the work end, then closes the window (unless the work is cancelled)
};

class LongWork {
public:
    // How long work runs before the progress window shows.
    static constexpr std::chrono::milliseconds kShowAfter{500};

    explicit LongWork(QWidget* Window);
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

    // Runs Work on another thread, counting on P, and returns once it has
    // ended, with the window's events handled meanwhile. Text says what is
    // being done. False when the work was cancelled (P.IsCancelled()), or
    // when it failed by an exception (it is then taken as not done).
    bool Run(Progress& P, const QString& Text, const std::function<void()>& Work,
             WhenClosed OnClose = WhenClosed::CancelWork);
    bool IsRunning() const { return m_progress != nullptr; }
    // Cancels the work under way, if any.
    void Cancel();

    // Runs Command now, or, while work runs, keeps it with the window's input
    // to run in its turn after the work: a menu item or a button chosen
    // meanwhile. Dropped once the progress window shows (unless a button
    // release chose it) and when the work is cancelled.
    void Perform(const std::function<void()>& Command);

    // The progress window while it shows (for tests), else null.
    ProgressWindow* Window() const { return m_shown; }
    // What the work of the last Run threw, or null when it threw nothing.
    std::exception_ptr Failure() const { return m_failure; }

private:
    QWidget* m_window;
    Progress* m_progress = nullptr;
    std::exception_ptr m_failure;
    ProgressWindow* m_shown = nullptr;
    // Keeps and replays the window's input; lives as long as the window's
    // long work, since replaying may outlast a single Run.
    std::unique_ptr<InputHold> m_hold;
};

} // namespace platform

} // namespace rowsmith
