#include "platform/LongWork.h"

#include "lines/Progress.h"
#include "platform/MsgBox.h"
#include "platform/ProgressWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <atomic>
#include <deque>
#include <exception>
#include <thread>
#include <variant>
#include <vector>

QT_BEGIN_NAMESPACE
// The toolkit's own way of offering a key to the application's shortcuts
// before its widgets, as it does with the keys of the window system; its
// test library sends keys through it. True when a shortcut took the key.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text = QString(), bool autorep = false,
                                               ushort count = 1);
QT_END_NAMESPACE

namespace rowsmith {

namespace platform {

namespace {

// How often the bar follows the count.
constexpr std::chrono::milliseconds kUpdateEvery{100};
// When the window that takes the input changes (the progress window has
// gone, a dialog has opened or closed), how long the kept input waits for the
// window manager to make it the active window (the shortcuts and the keys
// follow the focus).
constexpr qint64 kWaitActiveMs = 1500;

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
    case QEvent::ShortcutOverride:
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

// What was kept, as plain values: the toolkit's events share their points
// with the ones that follow, so they are made anew when they are handed on.
struct KeptKey {
    QEvent::Type Type;
    int Key;
    Qt::KeyboardModifiers Modifiers;
    quint32 ScanCode;
    quint32 VirtualKey;
    quint32 NativeModifiers;
    QString Text;
    bool AutoRepeat;
    quint16 Count;
    quint64 Timestamp;
};
struct KeptMouse {
    QEvent::Type Type;
    QPointF Local;
    QPointF Scene;
    QPointF Global;
    Qt::MouseButton Button;
    Qt::MouseButtons Buttons;
    Qt::KeyboardModifiers Modifiers;
    quint64 Timestamp;
    const QPointingDevice* Device;
};
struct KeptWheel {
    QPointF Local;
    QPointF Global;
    QPoint PixelDelta;
    QPoint AngleDelta;
    Qt::MouseButtons Buttons;
    Qt::KeyboardModifiers Modifiers;
    Qt::ScrollPhase Phase;
    bool Inverted;
    quint64 Timestamp;
    const QPointingDevice* Device;
};
struct KeptContextMenu {
    QContextMenuEvent::Reason Reason;
    QPoint Local;
    QPoint Global;
    Qt::KeyboardModifiers Modifiers;
};
// A close of the window asked for during a save.
struct KeptClose {};
using KeptCommand = std::function<void()>;

struct Kept {
    QPointer<QObject> Receiver;
    std::variant<KeptKey, KeptMouse, KeptWheel, KeptContextMenu, KeptClose, KeptCommand> Input;
};

} // namespace

// Keeps the window's input while work runs and hands it on, in order, once
// the work has ended. Input that comes while the kept input is handed on
// waits its turn behind it; what is handed on may start long work again,
// which then keeps what follows for after it.
//
// Each kept input is handed on from the event loop, one at a time. What it
// starts may open a window with a loop of its own (a prompt, a message, the
// changed-file question, a file dialog, a menu): that loop hands on the
// input kept after it to that window, as if the work had been instant, and
// once nothing kept waits, the window takes what the user gives it directly.
// Anything else that input starts (a command that goes on after its dialog
// has closed) ends before the next kept input is handed on.
class InputHold : public QObject {
public:
    explicit InputHold(QWidget* Window) : m_window(Window) {}
    ~InputHold() override { stopListening(); }

    void BeginWork(Progress& P, WhenClosed OnClose) {
        m_progress = &P;
        m_onClose = OnClose;
        m_shown = false;
        m_closeAsked = false;
        if (!m_listening) {
            qApp->installEventFilter(this);
            m_listening = true;
        }
        // The wait cursor over the window, as before there was a progress window.
        if (m_window) {
            m_hadCursor = m_window->testAttribute(Qt::WA_SetCursor);
            m_cursor = m_window->cursor();
            m_window->setCursor(Qt::WaitCursor);
        }
    }

    // The progress window shows: from now on the main window is as if
    // behind a modal dialog.
    void Shown() { m_shown = true; }

    void EndWork() {
        if (m_window) {
            if (m_hadCursor)
                m_window->setCursor(m_cursor);
            else
                m_window->unsetCursor();
        }
        // A cancel drops what was kept: the user changed course.
        if (m_progress->IsCancelled())
            dropKept();
        m_progress = nullptr;
        m_messagesAtEnd = MessageCount();
        m_messageKnown = false;
        if (m_closeAsked)
            m_kept.push_back({m_window.data(), KeptClose{}});
        m_closeAsked = false;
        m_closeKept = false;
        // The focus comes back to the main window once the progress window has gone.
        m_inputWindow = m_shown ? nullptr : m_window.data();
        m_shown = false;
        if (!m_kept.empty())
            nextStep(0);
        else if (m_handing.empty())
            stopListening();
    }

    void Perform(const std::function<void()>& Command) {
        if (!m_progress) {
            Command();
            return;
        }
        // A button released meanwhile chose it: as if the work had been
        // instant, its command comes after the work.
        if (!m_shown || m_inRelease > 0)
            m_kept.push_back({nullptr, Command});
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event == m_passing || !m_window || !Watched->isWidgetType())
            return false;
        const QEvent::Type type = Event->type();
        if (m_progress) {
            if (type == QEvent::Close && Watched == m_window) {
                Event->ignore();
                closeDuringWork();
                return true;
            }
            if (!isInput(type) || static_cast<QWidget*>(Watched)->window() != m_window)
                return false;
            return hold(Watched, Event, !m_shown);
        }
        // A window shown while input waits may be the one that takes it.
        if (type == QEvent::Show && !m_kept.empty() && static_cast<QWidget*>(Watched)->isWindow())
            nextStep(0);
        // Handing on what was kept: what the user gives meanwhile (it comes
        // from the window system) waits its turn; what is handed on passes.
        // Once nothing waits, what the user gives goes where it goes: to a
        // dialog that input handed on opened.
        if (!Event->spontaneous() || m_kept.empty())
            return false;
        if (type == QEvent::Close && Watched == m_window) {
            Event->ignore();
            m_kept.push_back({m_window.data(), KeptClose{}});
            return true;
        }
        if (!isInput(type))
            return false;
        return hold(Watched, Event, true);
    }

private:
    void closeDuringWork() {
        if (m_onClose == WhenClosed::CancelWork) {
            m_closeAsked = true;
            m_progress->Cancel();
        } else if (!m_closeKept) {
            m_closeKept = true;
            m_kept.push_back({m_window.data(), KeptClose{}});
        }
    }

    // Keeps Event, drops it, or (a release of a press that was not kept)
    // hands it on at once. KeepNew: whether new input is kept or dropped.
    bool hold(QObject* Watched, QEvent* Event, bool KeepNew) {
        switch (Event->type()) {
        case QEvent::ShortcutOverride:
            // The key's shortcut waits with the key.
            Event->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(Event);
            const bool press = Event->type() == QEvent::KeyPress;
            if (press && KeepNew)
                m_keptKeys.insert(key->key());
            if (!m_keptKeys.contains(key->key()))
                return press ? true : deliverNow(Watched, Event);
            if (!press && !key->isAutoRepeat())
                m_keptKeys.remove(key->key());
            m_kept.push_back({Watched, KeptKey{Event->type(), key->key(), key->modifiers(),
                                               key->nativeScanCode(), key->nativeVirtualKey(),
                                               key->nativeModifiers(), key->text(), key->isAutoRepeat(),
                                               static_cast<quint16>(key->count()), key->timestamp()}});
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(Event);
            const QEvent::Type type = Event->type();
            // The second press of a double-click comes as the double-click itself.
            if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && KeepNew)
                m_keptButtons |= mouse->button();
            if (type == QEvent::MouseMove ? m_keptButtons == Qt::NoButton
                                          : !(m_keptButtons & mouse->button())) {
                // Not part of a kept click.
                if (type == QEvent::MouseButtonRelease)
                    return deliverNow(Watched, Event);
                return m_progress != nullptr || type != QEvent::MouseMove;
            }
            if (type == QEvent::MouseButtonRelease)
                m_keptButtons &= ~mouse->button();
            m_kept.push_back(
                {Watched, KeptMouse{type, mouse->position(), mouse->scenePosition(), mouse->globalPosition(),
                                    mouse->button(), mouse->buttons(), mouse->modifiers(), mouse->timestamp(),
                                    mouse->pointingDevice()}});
            return true;
        }
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(Event);
            if (KeepNew)
                m_kept.push_back(
                    {Watched,
                     KeptWheel{wheel->position(), wheel->globalPosition(), wheel->pixelDelta(),
                               wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                               wheel->inverted(), wheel->timestamp(), wheel->pointingDevice()}});
            return true;
        }
        case QEvent::ContextMenu: {
            auto* menu = static_cast<QContextMenuEvent*>(Event);
            if (KeepNew)
                m_kept.push_back({Watched, KeptContextMenu{menu->reason(), menu->pos(), menu->globalPos(),
                                                           menu->modifiers()}});
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            // A drop cannot wait: the work refuses it; afterwards it goes through.
            if (!m_progress)
                return false;
            Event->ignore();
            return true;
        default:
            // Touch, tablet, input method, help: dropped while work runs.
            return m_progress != nullptr;
        }
    }

    // A button release goes through at once, so that what was pressed
    // before the work comes up; a command it chooses waits for the work.
    bool deliverNow(QObject* Watched, QEvent* Event) {
        if (!m_progress)
            return false;
        QEvent* const outer = m_passing;
        m_passing = Event;
        ++m_inRelease;
        QCoreApplication::instance()->notify(Watched, Event);
        --m_inRelease;
        m_passing = outer;
        // It went to the widget and on to its parents as it would have; it goes no further.
        Event->accept();
        return true;
    }

    void dropKept() {
        m_kept.clear();
        m_keptKeys.clear();
        m_keptButtons = Qt::NoButton;
    }

    void stopListening() {
        if (m_listening)
            qApp->removeEventFilter(this);
        m_listening = false;
        m_keptKeys.clear();
        m_keptButtons = Qt::NoButton;
    }

    void nextStep(int AfterMs) {
        if (m_stepPending)
            return;
        m_stepPending = true;
        QTimer::singleShot(AfterMs, this, [this] {
            m_stepPending = false;
            step();
        });
    }

    // The window that takes the input now: a menu or a dialog that is open,
    // else the main window.
    QWidget* inputWindow() const {
        if (QWidget* popup = QApplication::activePopupWidget())
            return popup;
        if (QWidget* modal = QApplication::activeModalWidget())
            return modal;
        return m_window;
    }

    // Hands on the next kept input.
    void step() {
        if (m_progress)
            return; // long work started by what was handed on keeps the rest for after it
        if (!m_window || !m_window->isVisible())
            m_kept.clear();
        if (m_kept.empty()) {
            if (m_handing.empty())
                stopListening();
            return;
        }
        // Input handed on before is still at work: what follows waits for
        // it, unless it opened a window whose loop runs now, which takes it.
        QWidget* const into = inputWindow();
        if (!m_handing.empty() && (into == m_window || into == m_handing.back()))
            return; // the step that handed it on goes on once it has ended
        // Whether the command whose work ended showed a message (it shows it
        // before anything kept is handed on, maybe into that message).
        if (!m_messageKnown) {
            m_endedWithMessage = MessageCount() != m_messagesAtEnd;
            m_messageKnown = true;
        }
        if (into != m_inputWindow) {
            m_inputWindow = into;
            m_waitActive.start();
        }
        if (m_waitActive.isValid() && !into->isActiveWindow() && !m_waitActive.hasExpired(kWaitActiveMs)) {
            nextStep(20);
            return;
        }
        m_waitActive.invalidate();
        if (std::holds_alternative<KeptClose>(m_kept.front().Input)) {
            m_kept.pop_front();
            // The window closes once the command has ended. A message it
            // showed (a save that failed) keeps the window and its document,
            // and so does a dialog or a menu that is open: the toolkit refuses
            // to close a window under it.
            if (m_endedWithMessage || into != m_window) {
                nextStep(0);
                return;
            }
            dropKept();
            if (m_handing.empty())
                stopListening();
            m_window->close();
            return;
        }
        Kept next = std::move(m_kept.front());
        m_kept.pop_front();
        // The rest is handed on from the event loop: also from the loop of
        // a window that this input opens.
        if (!m_kept.empty())
            nextStep(0);
        m_handing.push_back(into);
        handOn(next);
        m_handing.pop_back();
        if (!m_kept.empty())
            nextStep(0);
        else if (m_handing.empty() && !m_progress)
            stopListening();
    }

    void handOn(Kept& K) {
        if (auto* command = std::get_if<KeptCommand>(&K.Input)) {
            (*command)();
            return;
        }
        if (auto* key = std::get_if<KeptKey>(&K.Input)) {
            // Keys go where the focus is now: a key handed on before may
            // have moved it, or opened a menu or a dialog that takes the rest.
            QWidget* const into = inputWindow();
            QObject* target = into && into->focusWidget() ? into->focusWidget() : into;
            if (!target)
                target = K.Receiver;
            if (!target)
                return;
            if (key->Type == QEvent::KeyPress &&
                qt_sendShortcutOverrideEvent(target, key->Timestamp, key->Key, key->Modifiers, key->Text,
                                             key->AutoRepeat, key->Count))
                return; // a shortcut took it
            QKeyEvent e(key->Type, key->Key, key->Modifiers, key->ScanCode, key->VirtualKey,
                        key->NativeModifiers, key->Text, key->AutoRepeat, key->Count);
            e.setTimestamp(key->Timestamp);
            QCoreApplication::sendEvent(target, &e);
            return;
        }
        QObject* receiver = K.Receiver;
        if (!receiver)
            return;
        // A dialog that something handed on opened blocks the window under it.
        if (QWidget* modal = QApplication::activeModalWidget();
            modal && static_cast<QWidget*>(receiver)->window() != modal)
            return;
        if (auto* mouse = std::get_if<KeptMouse>(&K.Input)) {
            // A menu that something handed on opened takes the pointer, as it would have.
            QPointF local = mouse->Local;
            QPointF scene = mouse->Scene;
            if (QWidget* popup = QApplication::activePopupWidget();
                popup && static_cast<QWidget*>(receiver)->window() != popup) {
                receiver = popup;
                local = scene = popup->mapFromGlobal(mouse->Global);
            }
            QMouseEvent e(mouse->Type, local, scene, mouse->Global, mouse->Button, mouse->Buttons,
                          mouse->Modifiers, mouse->Device);
            e.setTimestamp(mouse->Timestamp);
            QCoreApplication::sendEvent(receiver, &e);
        } else if (auto* wheel = std::get_if<KeptWheel>(&K.Input)) {
            QWheelEvent e(wheel->Local, wheel->Global, wheel->PixelDelta, wheel->AngleDelta, wheel->Buttons,
                          wheel->Modifiers, wheel->Phase, wheel->Inverted, Qt::MouseEventNotSynthesized,
                          wheel->Device);
            e.setTimestamp(wheel->Timestamp);
            QCoreApplication::sendEvent(receiver, &e);
        } else if (auto* menu = std::get_if<KeptContextMenu>(&K.Input)) {
            QContextMenuEvent e(menu->Reason, menu->Local, menu->Global, menu->Modifiers);
            QCoreApplication::sendEvent(receiver, &e);
        }
    }

    QPointer<QWidget> m_window;
    Progress* m_progress = nullptr; // the work under way, else null
    WhenClosed m_onClose = WhenClosed::CancelWork;
    bool m_shown = false;            // the progress window shows
    bool m_closeAsked = false;       // a close cancelled the work; the window closes after it
    bool m_closeKept = false;        // a close waits for the save
    int m_messagesAtEnd = 0;         // MessageCount() when the work ended
    bool m_messageKnown = true;      // m_endedWithMessage is set for the work that ended last
    bool m_endedWithMessage = false; // the command whose work ended last showed a message
    bool m_listening = false;
    bool m_stepPending = false;
    std::deque<Kept> m_kept;
    QSet<int> m_keptKeys;                          // keys whose press was kept: their release goes with it
    Qt::MouseButtons m_keptButtons = Qt::NoButton; // the same for the pointer's buttons
    QEvent* m_passing = nullptr;                   // a release going through at once
    int m_inRelease = 0;
    // The window that takes the input, as the last step found it (null: the
    // main window, once it is active again), and since when the step waits
    // for it to be active.
    QPointer<QWidget> m_inputWindow;
    QElapsedTimer m_waitActive;
    // The window that took the input when each input being handed on was
    // handed on, the innermost last.
    std::vector<QPointer<QWidget>> m_handing;
    bool m_hadCursor = false;
    QCursor m_cursor;
};

namespace {

// The work's span in the hold.
class Holding {
public:
    Holding(InputHold& Hold, Progress& P, WhenClosed OnClose) : m_hold(Hold) { m_hold.BeginWork(P, OnClose); }
    ~Holding() { m_hold.EndWork(); }
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;

private:
    InputHold& m_hold;
};

} // namespace

LongWork::LongWork(QWidget* Window) : m_window(Window), m_hold(std::make_unique<InputHold>(Window)) {}

LongWork::~LongWork() = default;

void LongWork::Cancel() {
    if (m_progress)
        m_progress->Cancel();
}

void LongWork::Perform(const std::function<void()>& Command) {
    m_hold->Perform(Command);
}

bool LongWork::Run(Progress& P, const QString& Text, const std::function<void()>& Work, WhenClosed OnClose) {
    if (m_progress) {
        // One at a time: the window takes no input while work runs.
        P.Cancel();
        return false;
    }
    m_progress = &P;
    m_failure = nullptr;
    bool failed = false;
    {
        const Holding hold(*m_hold, P, OnClose);
        QEventLoop loop;
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            try {
                Work();
            } catch (...) {
                failed = true;
                m_failure = std::current_exception();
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
            m_hold->Shown();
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
    }
    if (m_shown) {
        m_shown->hide();
        delete m_shown;
        m_shown = nullptr;
    }
    m_progress = nullptr;
    return !failed && !P.IsCancelled();
}

} // namespace platform

} // namespace rowsmith
