// Long work beside the window. A command's work runs on another thread while
// the window keeps painting and answering the desktop (its liveness pings are
// answered by the event loop, which keeps running); the window takes no input
// meanwhile, as while a prompt is open, and from about half a second on a
// small progress window shows how far the work has come and offers to cancel
// it. Closing the window meanwhile cancels the work first, then closes it.
//
// The progress window does not use the toolkit's modality: a modal window
// makes the toolkit drop the main window's close requests, which must
// cancel the work instead. The main window's input is held back here.
#pragma once

#include <QString>

#include <chrono>
#include <functional>

class QWidget;

namespace rowsmith {

class Progress;

namespace platform {

class ProgressWindow;

class LongWork {
public:
    // How long work runs before the progress window shows.
    static constexpr std::chrono::milliseconds kShowAfter{500};

    explicit LongWork(QWidget* Window);
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

    // Runs Work on another thread, counting on P, and returns once it has
    // ended, with the window's events handled meanwhile. Text says what is
    // being done. False when the work was cancelled (P.IsCancelled()), or
    // when it failed by an exception (it is then taken as not done).
    bool Run(Progress& P, const QString& Text, const std::function<void()>& Work);
    bool IsRunning() const { return m_progress != nullptr; }
    // Cancels the work under way, if any.
    void Cancel();

    // The progress window while it shows (for tests), else null.
    ProgressWindow* Window() const { return m_shown; }

private:
    QWidget* m_window;
    Progress* m_progress = nullptr;
    ProgressWindow* m_shown = nullptr;
};

} // namespace platform

} // namespace rowsmith
