// Input given while a long command works, through the window system's path
// (the keys and clicks go to the window as the display's would): until the
// progress window shows it is kept and handled in order once the command
// ends; once it shows, input for the main window is dropped; a cancel drops
// what was kept; button releases go through at once. A close during a save
// lets the save end, then closes the window. A kept key that opens a window
// (a prompt, a message, the changed-file question, a file dialog) hands the
// keys after it to that window, which also takes what is typed live.
#include "editor/FormMain.h"
#include "inputbox/FormInputBoxEx.h"
#include "lines/Progress.h"
#include "platform/MsgBox.h"
#include "platform/ProgressWindow.h"
#include "tests/support/WindowFixture.h"

#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

using namespace rowsmith;

namespace {

using namespace windowtest;

platform::ProgressWindow* shownProgressWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<platform::ProgressWindow*>(w); p && p->isVisible())
            return p;
    return nullptr;
}

// Holds the work at its first step until release is set or the work is
// cancelled (at most 20 s); from then on work goes through.
struct WorkGate {
    std::atomic<bool> release{false};
    std::atomic<bool> reached{false}; // the work waits at the gate
    void install() {
        release = false;
        reached = false;
        Progress::SetDefaultStepHook([this](Progress& P) {
            reached = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!release && !P.IsCancelled() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    }
};

// Keys as the window system gives them: through the window, its shortcuts first.
void press(FormMain& W, Qt::Key K, Qt::KeyboardModifiers M = Qt::NoModifier) {
    QTest::keyClick(W.windowHandle(), K, M);
}

// Runs During inside the next command's work, once it waits at the gate
// (the event loop turns while it works).
void duringWork(QObject* Context, const WorkGate& Gate, const std::function<void()>& During) {
    auto* poll = new QTimer(Context);
    QObject::connect(poll, &QTimer::timeout, Context, [poll, &Gate, During] {
        if (!Gate.reached)
            return;
        poll->stop();
        poll->deleteLater();
        During();
    });
    poll->start(1);
}

// Keys as the window system gives them, written "Ctrl+F C Return": each
// goes to the active window, or to W when none is active.
void type(FormMain& W, const QString& Keys) {
    for (const QString& k : Keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QKeyCombination c = QKeySequence::fromString(k)[0];
        QVERIFY2(c.key() != Qt::Key_unknown, qPrintable(k));
        QWidget* into = QApplication::activeWindow() ? QApplication::activeWindow() : &W;
        QTest::keyClick(into->windowHandle(), c.key(), c.keyboardModifiers());
    }
}

// The window manager's part that the offscreen platform leaves out: once a
// dialog has gone, the dialog under it or else the main window is active again.
class FocusReturns : public QObject {
public:
    explicit FocusReturns(QWidget* Main) : m_main(Main) { qApp->installEventFilter(this); }
    ~FocusReturns() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Hide && Watched != m_main && Watched->isWidgetType() &&
            static_cast<QWidget*>(Watched)->isWindow())
            QTimer::singleShot(0, this, [this] {
                QWidget* next =
                    QApplication::activeModalWidget() ? QApplication::activeModalWidget() : m_main.data();
                if (!QApplication::activeWindow() && next && next->isVisible())
                    next->activateWindow();
            });
        return false;
    }

private:
    QPointer<QWidget> m_main;
};

// A dialog still open after 10 s is closed, and named, so that a test that
// would wait for it for ever fails instead and says what stayed.
class StuckDialogs : public QObject {
public:
    StuckDialogs() {
        m_timer.setInterval(10000);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                Stuck << QStringLiteral("%1 \"%2\"").arg(dialog->objectName(), dialog->windowTitle());
                dialog->reject();
            }
        });
        m_timer.start();
    }
    QStringList Stuck;

private:
    QTimer m_timer;
};

// The message box and the question as the user sees them instead of the
// hooks; the hooks are set again afterwards.
class RealMessageBoxes {
public:
    explicit RealMessageBoxes(platform::MsgBoxHook Messages) : m_messages(std::move(Messages)) {
        platform::SetMsgBoxHook(nullptr);
        platform::SetAskHook(nullptr);
    }
    ~RealMessageBoxes() {
        platform::SetMsgBoxHook(m_messages);
        platform::SetAskHook([](const QString&) { return platform::Answer::Yes; });
    }

private:
    platform::MsgBoxHook m_messages;
};

} // namespace

class TypeAheadTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QStringList messages;
    WorkGate gate;

    QString path(const QString& Name) const { return tmp.filePath(Name); }

    // a b c d, read from doc.txt, the first line selected.
    std::unique_ptr<FormMain> fourLines() {
        writeFile(path("doc.txt"), "a\r\nb\r\nc\r\nd");
        auto w = shownWindow();
        w->OpenFile(path("doc.txt"));
        selected(*w) = 0;
        w->DrawLines();
        return w;
    }

private slots:
    void initTestCase() {
        QVERIFY(tmp.isValid());
        // The file dialogs open in the current folder.
        QVERIFY(QDir::setCurrent(tmp.path()));
        platform::SetMsgBoxHook([this](const QString& t) { messages << t; });
        // The tests put other bytes in the file after it was read, to see the
        // save write it; the question that this asks is answered yes.
        platform::SetAskHook([](const QString&) { return platform::Answer::Yes; });
    }
    void cleanupTestCase() {
        platform::SetMsgBoxHook(nullptr);
        platform::SetAskHook(nullptr);
    }
    void init() { messages.clear(); }
    void cleanup() { Progress::SetDefaultStepHook({}); }

    // Ctrl+S Down Down, then Delete: the two Down presses come during the
    // save, the Delete right after it, before what was kept is handed on.
    // It deletes c, as if the save had been instant; the file holds a b c d.
    void keysTypedAheadKeepTheirOrder() {
        const auto w = fourLines();
        gate.install();
        writeFile(path("doc.txt"), "old");
        duringWork(this, gate, [&] {
            press(*w, Qt::Key_Down);
            press(*w, Qt::Key_Down);
            QCOMPARE(selected(*w), 0); // kept, not yet handled
            gate.release = true;
        });
        press(*w, Qt::Key_S, Qt::ControlModifier);
        press(*w, Qt::Key_Delete);
        QTRY_COMPARE(linesOf(*w), (QStringList{"a", "b", "d"}));
        QCOMPARE(selected(*w), 2);
        QCOMPARE(readAll(path("doc.txt")), QByteArray("a\r\nb\r\nc\r\nd"));
        QVERIFY(messages.isEmpty());
    }

    // A kept Ctrl+S starts a second save when it is handed on; the keys
    // after it wait for that save too: Down, Ctrl+S, Delete saves a b c d,
    // then deletes b.
    void keptInputThatStartsWorkKeepsTheRest() {
        const auto w = fourLines();
        gate.install();
        writeFile(path("doc.txt"), "old");
        duringWork(this, gate, [&] {
            press(*w, Qt::Key_Down);
            press(*w, Qt::Key_S, Qt::ControlModifier);
            press(*w, Qt::Key_Delete);
            gate.release = true;
        });
        press(*w, Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(linesOf(*w), (QStringList{"a", "c", "d"}));
        QCOMPARE(readAll(path("doc.txt")), QByteArray("a\r\nb\r\nc\r\nd"));
    }

    // A menu opened by a kept key takes the keys after it: Alt+E R chooses
    // Reverse sort.
    void keptKeysGoToAMenuTheyOpen() {
        const auto w = fourLines();
        gate.install();
        duringWork(this, gate, [&] {
            press(*w, Qt::Key_E, Qt::AltModifier);
            press(*w, Qt::Key_R);
            gate.release = true;
        });
        press(*w, Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(linesOf(*w), (QStringList{"d", "c", "b", "a"}));
        QVERIFY(!QApplication::activePopupWidget());
    }

    // Once the progress window shows, keys for the main window are dropped;
    // a cancel drops what was kept before it showed.
    void droppedOnceShownOrCancelled_data() {
        QTest::addColumn<bool>("keysBeforeShown");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("selectedAfter");
        QTest::newRow("kept before it shows, the save ends") << true << false << 2;
        QTest::newRow("kept before it shows, the save is cancelled") << true << true << 0;
        QTest::newRow("given while it shows") << false << false << 0;
    }
    void droppedOnceShownOrCancelled() {
        QFETCH(bool, keysBeforeShown);
        QFETCH(bool, cancel);
        QFETCH(int, selectedAfter);
        const auto w = fourLines();
        gate.install();
        bool ran = false;
        duringWork(this, gate, [&] {
            if (keysBeforeShown) {
                press(*w, Qt::Key_Down);
                press(*w, Qt::Key_Down);
            }
            QTRY_VERIFY_WITH_TIMEOUT(shownProgressWindow() != nullptr, 10000);
            if (!keysBeforeShown) {
                press(*w, Qt::Key_Down);
                press(*w, Qt::Key_Down);
                w->mnuEditDelete->trigger();
            }
            if (cancel)
                QTest::keyClick(shownProgressWindow(), Qt::Key_Escape);
            else
                gate.release = true;
            ran = true;
        });
        w->mnuFileSave->trigger();
        QVERIFY(ran);
        // The window manager gives the focus back once the progress window has gone.
        w->activateWindow();
        if (selectedAfter)
            QTRY_COMPARE(selected(*w), selectedAfter);
        QTest::qWait(300); // nothing else comes
        QCOMPARE(selected(*w), selectedAfter);
        QCOMPARE(linesOf(*w), (QStringList{"a", "b", "c", "d"}));
    }

    // A click on the list during the work selects the row afterwards, and a
    // wheel turn over the scroll bar scrolls afterwards: they are kept with
    // the keys.
    void clicksAndWheelTurnsAreKept() {
        const auto w = fourLines();
        ListSurface* list = surfaceOf(*w);
        int clickY = -1;
        for (int y = 0; y < list->height(); ++y)
            if (list->HitTest(y) == 3) {
                clickY = y;
                break;
            }
        QVERIFY(clickY >= 0);
        fill(*w, QStringList{"a", "b", "c", "d"} + QStringList(996, QStringLiteral("more")));
        w->DrawLines();
        QScrollBar* bar = w->vscData;
        const int top = bar->value();
        gate.install();
        duringWork(this, gate, [&] {
            QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, QPoint(40, clickY));
            const QPoint at = bar->rect().center();
            QWheelEvent turn(at, bar->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(bar, &turn);
            QCOMPARE(selected(*w), 0);
            QCOMPARE(bar->value(), top);
            gate.release = true;
        });
        w->mnuFileSave->trigger();
        QTRY_COMPARE(selected(*w), 3);
        QTRY_VERIFY(bar->value() > top);
    }

    // A toolbar button pressed before the work and released during it comes
    // up at once, and its command runs after the work, as if the work had
    // been instant.
    void toolbarButtonReleasedDuringWork() {
        const auto w = fourLines();
        gate.install();
        const QPoint middle = w->cmdDelete->rect().center();
        QTest::mousePress(w->cmdDelete, Qt::LeftButton, Qt::NoModifier, middle);
        QVERIFY(w->cmdDelete->isDown());
        bool ran = false;
        duringWork(this, gate, [&] {
            QTest::mouseRelease(w->cmdDelete, Qt::LeftButton, Qt::NoModifier, middle);
            QVERIFY(!w->cmdDelete->isDown());
            QCOMPARE(linesOf(*w).size(), 4); // not while the save runs
            gate.release = true;
            ran = true;
        });
        press(*w, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(ran);
        QTRY_COMPARE(linesOf(*w), (QStringList{"b", "c", "d"}));
        QCOMPARE(readAll(path("doc.txt")), QByteArray("a\r\nb\r\nc\r\nd"));
    }

    // A scroll-bar arrow held when the work starts and released during it
    // stops repeating at once.
    void scrollBarReleasedDuringWork() {
        const auto w = fourLines();
        gate.install();
        fill(*w, 1000);
        w->DrawLines();
        QScrollBar* bar = w->vscData;
        const QPoint downArrow(bar->width() / 2, bar->height() - 3);
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, downArrow);
        QTRY_VERIFY(bar->value() >= 3); // it repeats while held
        bool ran = false;
        duringWork(this, gate, [&] {
            QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, downArrow);
            const int released = bar->value();
            QTest::qWait(300);
            QCOMPARE(bar->value(), released);
            gate.release = true;
            ran = true;
        });
        w->mnuFileSave->trigger();
        QVERIFY(ran);
        const int at = bar->value();
        QTest::qWait(300);
        QCOMPARE(bar->value(), at);
    }

    // Closing the window during a save that fails: the message shows and
    // the window stays, with its document. The message box takes the Return
    // that the user gives it.
    void closingDuringASaveThatFails_data() {
        QTest::addColumn<bool>("messageBox");
        QTest::newRow("the message") << false;
        QTest::newRow("the message box, answered with Return") << true;
    }
    void closingDuringASaveThatFails() {
        QFETCH(bool, messageBox);
        QVERIFY(QDir(tmp.path()).mkpath("sub"));
        const QString sub = path("sub/doc.txt");
        writeFile(sub, "a\r\nb\r\nc\r\nd");
        const auto w = shownWindow();
        w->OpenFile(sub);
        std::optional<RealMessageBoxes> boxes;
        if (messageBox)
            boxes.emplace([this](const QString& t) { messages << t; });
        const FocusReturns focus(w.get());
        const StuckDialogs stuck;
        gate.install();
        bool closed = false;
        duringWork(this, gate, [&] {
            w->close();
            QVERIFY(QDir(path("sub")).removeRecursively()); // the folder goes away under the save
            gate.release = true;
            closed = true;
        });
        bool answered = false;
        auto* shown = new QTimer(this);
        connect(shown, &QTimer::timeout, this, [&, shown] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || !box->isActiveWindow())
                return;
            shown->deleteLater();
            type(*w, "Return");
            answered = true;
        });
        if (messageBox)
            shown->start(1);
        w->mnuFileSave->trigger();
        QVERIFY(closed);
        QVERIFY2(stuck.Stuck.isEmpty(), qPrintable(QStringLiteral("still open: ") + stuck.Stuck.join(u", ")));
        QCOMPARE(answered, messageBox);
        QCOMPARE(messages.size(), messageBox ? 0 : 1);
        QTest::qWait(300);
        QVERIFY(w->isVisible());
        QCOMPARE(linesOf(*w), (QStringList{"a", "b", "c", "d"}));
    }

    // Closing the window during a save lets the save end, then closes the
    // window; the save's own Cancel keeps the window. Closing during other
    // work cancels it, then closes.
    void closingDuringWork_data() {
        QTest::addColumn<bool>("sort");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QByteArray>("onDisk");
        const QByteArray saved("a\r\nb\r\nc\r\nd");
        QTest::newRow("save") << false << false << true << saved;
        QTest::newRow("save, then its Cancel") << false << true << false << QByteArray("old");
        QTest::newRow("sort") << true << false << true << QByteArray("old");
    }
    void closingDuringWork() {
        QFETCH(bool, sort);
        QFETCH(bool, cancel);
        QFETCH(bool, closes);
        QFETCH(QByteArray, onDisk);
        const auto w = fourLines();
        gate.install();
        writeFile(path("doc.txt"), "old");
        if (sort)
            fill(*w, 70000); // from 65 536 lines the sort runs beside the window
        const QStringList before = linesOf(*w);
        bool ran = false;
        duringWork(this, gate, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(shownProgressWindow() != nullptr, 10000);
            w->close(); // the close box
            QVERIFY(w->isVisible());
            if (cancel)
                QTest::keyClick(shownProgressWindow(), Qt::Key_Escape);
            else
                gate.release = true;
            ran = true;
        });
        (sort ? w->mnuEditSort : w->mnuFileSave)->trigger();
        QVERIFY(ran);
        if (closes)
            QTRY_VERIFY(!w->isVisible());
        else
            QTest::qWait(300);
        QCOMPARE(w->isVisible(), !closes);
        QCOMPARE(readAll(path("doc.txt")), onDisk);
        if (sort)
            QCOMPARE(linesOf(*w), before);
        QVERIFY(messages.isEmpty());
    }

    // A kept key that opens a window: the keys kept after it go to that
    // window, in order, and those after it has closed to the main window, as
    // if the save to copy.txt had been instant. Once nothing kept waits, the
    // window takes the keys typed live.
    void keptKeysGoToTheWindowTheyOpen_data() {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("live"); // typed once the window has opened
        QTest::addColumn<bool>("changedOnDisk");
        QTest::addColumn<QStringList>("linesAfter");
        QTest::addColumn<int>("selectedAfter");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray abcd("a\r\nb\r\nc\r\nd");
        const QStringList bcd{"b", "c", "d"};
        QTest::newRow("the prompt") << "Ctrl+F C Return Delete"
                                    << "" << false << QStringList{"a", "b", "d"} << 2 << "doc.txt" << abcd;
        QTest::newRow("the prompt, answered live")
            << "Ctrl+F"
            << "C Return" << false << QStringList{"a", "b", "c", "d"} << 2 << "doc.txt" << abcd;
        QTest::newRow("a message box") << "F1 Return Down Delete"
                                       << "" << false << QStringList{"a", "c", "d"} << 1 << "doc.txt" << abcd;
        QTest::newRow("the message after the prompt") << "Ctrl+F Z Return Return Delete"
                                                      << "" << false << bcd << 0 << "doc.txt" << abcd;
        QTest::newRow("the changed-file question, no")
            << "Ctrl+S Escape Delete"
            << "" << true << bcd << 0 << "doc.txt" << QByteArray("changed");
        QTest::newRow("the changed-file question, yes") << "Ctrl+S Shift+Tab Space Delete"
                                                        << "" << true << bcd << 0 << "doc.txt" << abcd;
        QTest::newRow("the Edit menu of the Menu key") << "Menu D"
                                                       << "" << false << bcd << 0 << "doc.txt" << abcd;
        QTest::newRow("the open dialog, cancelled") << "Ctrl+O Escape Delete"
                                                    << "" << false << bcd << 0 << "doc.txt" << abcd;
        QTest::newRow("the save dialog") << "Ctrl+A N E W . T X T Return Delete"
                                         << "" << false << bcd << 0 << "new.txt" << abcd;
    }
    void keptKeysGoToTheWindowTheyOpen() {
        QFETCH(QString, kept);
        QFETCH(QString, live);
        QFETCH(bool, changedOnDisk);
        QFETCH(QStringList, linesAfter);
        QFETCH(int, selectedAfter);
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFile::remove(path("new.txt"));
        const auto w = fourLines();
        if (changedOnDisk)
            writeFile(path("doc.txt"), "changed");
        const RealMessageBoxes boxes([this](const QString& t) { messages << t; });
        const FocusReturns focus(w.get());
        const StuckDialogs stuck;
        gate.install();
        duringWork(this, gate, [&] {
            type(*w, kept);
            gate.release = true;
        });
        bool typedLive = false;
        auto* opened = new QTimer(this);
        connect(opened, &QTimer::timeout, this, [&, opened] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isActiveWindow())
                return;
            opened->deleteLater();
            type(*w, live);
            typedLive = true;
        });
        if (!live.isEmpty())
            opened->start(1);
        w->SaveFile(path("copy.txt"));
        const bool settled = QTest::qWaitFor(
            [&] {
                return (live.isEmpty() || typedLive) && !QApplication::activeModalWidget() &&
                       linesOf(*w) == linesAfter && selected(*w) == selectedAfter;
            },
            15000);
        if (!settled)
            qWarning("not as expected after 15 s");
        QVERIFY2(stuck.Stuck.isEmpty(), qPrintable(QStringLiteral("still open: ") + stuck.Stuck.join(u", ")));
        QVERIFY2(live.isEmpty() || typedLive, "no window of the editor took the keys typed live");
        QCOMPARE(linesOf(*w), linesAfter);
        QCOMPARE(selected(*w), selectedAfter);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(readAll(path(file)), bytes);
        QCOMPARE(readAll(path("copy.txt")), QByteArray("a\r\nb\r\nc\r\nd"));
    }

    // A double-click on a row during the work opens the Edit prompt on that
    // row after it, and the keys typed after the double-click go to the
    // prompt, which shows the line's text selected: c becomes x.
    void doubleClickDuringWork() {
        const auto w = fourLines();
        ListSurface* list = surfaceOf(*w);
        int rowY = -1;
        for (int y = 0; y < list->height() && rowY < 0; ++y)
            if (list->HitTest(y) == 2)
                rowY = y + 2;
        QVERIFY(rowY >= 0);
        const QPoint at = list->mapTo(w.get(), QPoint(40, rowY));
        const StuckDialogs stuck;
        gate.install();
        duringWork(this, gate, [&] {
            QTest::mouseDClick(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
            type(*w, "X Return");
            gate.release = true;
        });
        w->SaveFile(path("copy.txt"));
        QTRY_COMPARE(linesOf(*w), (QStringList{"a", "b", "x", "d"}));
        QCOMPARE(selected(*w), 2);
        QVERIFY2(stuck.Stuck.isEmpty(), qPrintable(QStringLiteral("still open: ") + stuck.Stuck.join(u", ")));
    }
};

QTEST_MAIN(TypeAheadTest)
#include "platform_typeahead_test.moc"
