// Input given while a long command works, through the window system's path
// (the keys and clicks go to the window as the display's would): until the
// progress window shows it is kept and handled in order once the command
// ends; once it shows, input for the main window is dropped; a cancel drops
// what was kept; button releases go through at once. A close during a save
// lets the save end, then closes the window.
#include "editor/FormMain.h"
#include "lines/Progress.h"
#include "platform/MsgBox.h"
#include "platform/ProgressWindow.h"
#include "tests/support/WindowFixture.h"

#include <QDir>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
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
    // the window stays, with its document.
    void closingDuringASaveThatFails() {
        QVERIFY(QDir(tmp.path()).mkpath("sub"));
        const QString sub = path("sub/doc.txt");
        writeFile(sub, "old");
        const auto w = fourLines();
        fileName(*w) = sub;
        gate.install();
        duringWork(this, gate, [&] {
            w->close();
            QVERIFY(QDir(path("sub")).removeRecursively()); // the folder goes away under the save
            gate.release = true;
        });
        w->mnuFileSave->trigger();
        QCOMPARE(messages.size(), 1);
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
};

QTEST_MAIN(TypeAheadTest)
#include "platform_typeahead_test.moc"
