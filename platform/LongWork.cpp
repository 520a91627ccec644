#include "platform/LongWork.h"

#include "lines/Progress.h"
#include "platform/ProgressWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <exception>
#include <thread>

namespace rowsmith {

namespace platform {

namespace {

// How often the bar follows the count.
constexpr std::chrono::milliseconds kUpdateEvery{100};

bool isInput(QEvent::Type T) {
    switch (T) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::InputMethod:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
        return true;
    default:
        return false;
    }
}

// While the work runs: the window and everything in it take no input, and a
// request to close the window cancels the work and closes it once the work
// has ended.
class InputHold : public QObject {
public:
    InputHold(QWidget* Window, Progress& P) : m_window(Window), m_progress(P) {
        qApp->installEventFilter(this);
        // The wait cursor over the window, as before there was a progress window.
        m_hadCursor = Window->testAttribute(Qt::WA_SetCursor);
        m_cursor = Window->cursor();
        Window->setCursor(Qt::WaitCursor);
    }
    ~InputHold() override {
        qApp->removeEventFilter(this);
        if (m_window) {
            if (m_hadCursor)
                m_window->setCursor(m_cursor);
            else
                m_window->unsetCursor();
        }
    }
    bool CloseRequested() const { return m_closeRequested; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        const QEvent::Type type = Event->type();
        if (type == QEvent::Close && Watched == m_window) {
            Event->ignore();
            m_closeRequested = true;
            m_progress.Cancel();
            return true;
        }
        // A key that would trigger a shortcut is taken by the window's own
        // widget, so that the shortcut stays silent.
        if (type == QEvent::ShortcutOverride && inWindow(Watched)) {
            Event->accept();
            return true;
        }
        if (!isInput(type) || !inWindow(Watched))
            return false;
        // A drag that holds the pointer ends as usual.
        if (type == QEvent::MouseButtonRelease && Watched == QWidget::mouseGrabber())
            return false;
        if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)
            Event->ignore();
        return true;
    }

private:
    // Whether Object is the window, one of its widgets, or an action of its menus.
    bool inWindow(QObject* Object) const {
        for (QObject* o = Object; o; o = o->parent())
            if (o->isWidgetType())
                return static_cast<QWidget*>(o)->window() == m_window;
        return false;
    }

    QPointer<QWidget> m_window;
    Progress& m_progress;
    bool m_hadCursor = false;
    QCursor m_cursor;
    bool m_closeRequested = false;
};

} // namespace

LongWork::LongWork(QWidget* Window) : m_window(Window) {}

void LongWork::Cancel() {
    if (m_progress)
        m_progress->Cancel();
}

bool LongWork::Run(Progress& P, const QString& Text, const std::function<void()>& Work) {
    if (m_progress) {
        // One at a time: the window takes no input while work runs.
        P.Cancel();
        return false;
    }
    m_progress = &P;
    bool failed = false;
    bool closeRequested = false;
    {
        InputHold hold(m_window, P);
        QEventLoop loop;
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            try {
                Work();
            } catch (...) {
                failed = true;
            }
            finished.store(true);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });

        QTimer show;
        show.setSingleShot(true);
        QObject::connect(&show, &QTimer::timeout, &loop, [&] {
            if (finished.load())
                return;
            m_shown = new ProgressWindow(m_window, Text);
            m_shown->SetFraction(P.Fraction());
            QObject::connect(m_shown, &ProgressWindow::CancelRequested, &loop, [&P] { P.Cancel(); });
            // Over the middle of the window, or of the screen before the window shows (start-up).
            m_shown->adjustSize();
            const QRect over =
                m_window->isVisible() ? m_window->frameGeometry() : m_window->screen()->availableGeometry();
            m_shown->move(over.center() - m_shown->rect().center());
            m_shown->show();
        });
        show.start(kShowAfter);
        QTimer update;
        QObject::connect(&update, &QTimer::timeout, &loop, [&] {
            if (m_shown)
                m_shown->SetFraction(P.Fraction());
        });
        update.start(kUpdateEvery);

        loop.exec();
        worker.join();
        closeRequested = hold.CloseRequested();
    }
    if (m_shown) {
        m_shown->hide();
        delete m_shown;
        m_shown = nullptr;
    }
    m_progress = nullptr;
    if (closeRequested && m_window)
        QMetaObject::invokeMethod(m_window, &QWidget::close, Qt::QueuedConnection);
    return !failed && !P.IsCancelled();
}

} // namespace platform

} // namespace rowsmith
