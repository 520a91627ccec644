// Selecting lines with the pointer and the arrow keys; the context menu.
#include "editor/FormMain.h"
#include "tests/WindowFixture.h"

#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

using namespace rowsmith;

namespace {

using namespace windowtest;

// Builds a mouse event at x = 20 and the given y in the list surface's coordinates, with its
// global position from mapToGlobal. It uses sendEvent, so the surface has handled it before the
// call returns and the next check sees the result.
void send(QWidget* target, QEvent::Type type, double y, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPointF local(20, y);
    QMouseEvent ev(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &ev);
}

} // namespace

class SelectionTest : public QObject {
    Q_OBJECT

    FormMain* w = nullptr;
    // These are filled in init from the surface: the toolbar height, the row height and the number
    // of visible rows. A y of T + k * h is the top edge of the k-th row in view.
    int T = 0, h = 0, n = 0;

    // The held buttons include the one pressed, as in a real press event. A release, by contrast,
    // reports no buttons held.
    void press(double y, Qt::MouseButton b = Qt::LeftButton, Qt::MouseButtons held = {}) {
        send(surfaceOf(*w), QEvent::MouseButtonPress, y, b, held | b);
    }
    void move(double y, Qt::MouseButtons held = Qt::LeftButton) {
        send(surfaceOf(*w), QEvent::MouseMove, y, Qt::NoButton, held);
    }
    void release(double y, Qt::MouseButton b = Qt::LeftButton) {
        send(surfaceOf(*w), QEvent::MouseButtonRelease, y, b, {});
    }

private slots:
    void init() {
        w = new FormMain;
        w->resize(surfaceOf(*w)->TwipsToPixelsX(6705), surfaceOf(*w)->TwipsToPixelsY(5310) + 40);
        QVERIFY(showWindow(*w));
        T = surfaceOf(*w)->ToolBarHeight();
        h = surfaceOf(*w)->RowHeight();
        n = surfaceOf(*w)->VisibleRows();
        // Several tests place rows as far down as n + 4 or work with a page of n - 1, so the
        // window must show more than three rows.
        QVERIFY(n > 3);
    }
    void cleanup() {
        delete w;
        w = nullptr;
    }

    void hitTestBoundary() {
        fill(*w, 1000);
        w->DrawLines();
        vscroll(*w).Value(100);
        selected(*w) = 0;
        press(T);
        release(T);
        QCOMPARE(selected(*w), 100);
        press(T - 1);
        release(T - 1);
        QCOMPARE(selected(*w), 99);
        press(T + h - 0.5);
        release(T + h - 0.5);
        QCOMPARE(selected(*w), 100);
        press(T + 3 * h);
        release(T + 3 * h);
        QCOMPARE(selected(*w), 103);
        QCOMPARE(vscroll(*w).Value(), 100); // a press never scrolls
    }

    // The list has only 3 lines, and the press lands on the 6th row. The selection stays at 1, but
    // the list still repaints and the surface takes the pointer.
    void pressPastTheEndKeepsSelectionButRepaints() {
        fill(*w, 3);
        w->DrawLines();
        selected(*w) = 1;
        const int draws = drawCount(*w);
        press(T + 5 * h);
        QCOMPARE(selected(*w), 1);
        QVERIFY(drawCount(*w) > draws);
        QCOMPARE(QWidget::mouseGrabber(), static_cast<QWidget*>(surfaceOf(*w)));
        release(T + 5 * h, Qt::RightButton); // any release ends the capture
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
    }

    // With the view at the top, the press selects line n without scrolling. The following move
    // scrolls the top to 1, making row n the last whole row (1 + n - 1 = n).
    void partlyVisibleRowSelectsThenMoveScrolls() {
        fill(*w, 1000);
        w->DrawLines();
        const double y = T + n * h + 1; // on row n, below the last whole row
        press(y);
        QCOMPARE(selected(*w), n);
        QCOMPARE(vscroll(*w).Value(), 0);
        move(y);
        QCOMPARE(vscroll(*w).Value(), 1);
        release(y);
    }

    void dragBeyondEdgesScrollsByTheDistance() {
        fill(*w, 1000);
        w->DrawLines();
        vscroll(*w).Value(500);
        press(T + 2 * h);
        QCOMPARE(selected(*w), 502);
        move(T - 3 * h + 1); // three rows above the top
        QCOMPARE(selected(*w), 497);
        QCOMPARE(vscroll(*w).Value(), 497);
        move(T + (n + 4) * h + 1); // far below: k = 497 + n + 4
        QCOMPARE(selected(*w), 497 + n + 4);
        QCOMPARE(vscroll(*w).Value(), 497 + n + 4 - n + 1);
        // Outside the list the selection stays and stays in view.
        const int32_t kept = selected(*w);
        vscroll(*w).Value(0);
        move(1e9);
        QCOMPARE(selected(*w), kept);
        QCOMPARE(vscroll(*w).Value(), kept - n + 1);
        move(-1e9);
        QCOMPARE(selected(*w), kept);
        release(-1e9);
    }

    // A move changes nothing and repaints nothing unless the left button alone is held. Even left
    // together with right does nothing.
    void moveWithOtherButtonsDoesNothing() {
        fill(*w, 100);
        w->DrawLines();
        selected(*w) = 5;
        const int draws = drawCount(*w);
        move(T + 10 * h, Qt::LeftButton | Qt::RightButton);
        move(T + 10 * h, Qt::NoButton);
        move(T + 10 * h, Qt::MiddleButton);
        QCOMPARE(selected(*w), 5);
        QCOMPARE(drawCount(*w), draws);
        // A left press counts whatever else is held.
        press(T + 7 * h, Qt::LeftButton, Qt::RightButton);
        QCOMPARE(selected(*w), 7);
        release(T + 7 * h);
    }

    void arrows_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        // A start of -1 means no line is selected. Past the end, Down leaves the selection as it
        // is, while Up subtracts one (9 becomes 8).
        QTest::newRow("down from none") << 5 << -1 << int(Qt::Key_Down) << 0;
        QTest::newRow("down from none, empty") << 0 << -1 << int(Qt::Key_Down) << -1;
        QTest::newRow("down middle") << 5 << 2 << int(Qt::Key_Down) << 3;
        QTest::newRow("down last") << 5 << 4 << int(Qt::Key_Down) << 4;
        QTest::newRow("down past end") << 5 << 5 << int(Qt::Key_Down) << 5;
        QTest::newRow("up from none") << 5 << -1 << int(Qt::Key_Up) << -1;
        QTest::newRow("up first") << 5 << 0 << int(Qt::Key_Up) << 0;
        QTest::newRow("up middle") << 5 << 3 << int(Qt::Key_Up) << 2;
        QTest::newRow("up just past end") << 5 << 5 << int(Qt::Key_Up) << 4;
        QTest::newRow("up far past end") << 5 << 9 << int(Qt::Key_Up) << 8;
        QTest::newRow("other key") << 5 << 2 << int(Qt::Key_Left) << 2;
    }
    void arrows() {
        QFETCH(int, count);
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, expected);
        fill(*w, count);
        w->DrawLines();
        // The selection is reset before each modifier, so Shift and Ctrl must give the same result
        // as the plain key.
        for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                           Qt::KeyboardModifiers(Qt::ControlModifier)}) {
            selected(*w) = start;
            QTest::keyClick(w, Qt::Key(key), mods);
            QCOMPARE(selected(*w), expected);
        }
    }

    void arrowsReachWindowWhateverHasFocus() {
        fill(*w, 100);
        w->DrawLines();
        selected(*w) = 10;
        w->cmdEdit->setFocus();
        QTest::keyClick(w->cmdEdit, Qt::Key_Down);
        QCOMPARE(selected(*w), 11);
        w->hscData->setFocus();
        QTest::keyClick(w->hscData, Qt::Key_Up);
        QCOMPARE(selected(*w), 10);
        // Auto-repeat: one line per repeated press, and the view follows.
        for (int i = 0; i < 60; ++i)
            QTest::simulateEvent(w->cmdEdit, true, Qt::Key_Down, {}, QString(), true);
        QCOMPARE(selected(*w), 70);
        QCOMPARE(vscroll(*w).Value(), 70 - n + 1);
    }

    void rightButtonPopsUpEditMenu() {
        fill(*w, 10);
        w->DrawLines();
        selected(*w) = 3;
        bool shown = false;
        // The timer records whether mnuEdit is the active popup and then closes it. Because shown
        // is checked right after the release, the timer must already have fired while the press or
        // release was still being handled.
        QTimer::singleShot(50, this, [&] {
            shown = QApplication::activePopupWidget() == w->mnuEdit;
            w->mnuEdit->close();
        });
        press(T + 6 * h, Qt::RightButton);
        release(T + 6 * h, Qt::RightButton);
        QVERIFY(shown);
        // A right press opens the menu without moving the selection from 3 and without scrolling.
        QCOMPARE(selected(*w), 3);
        QCOMPARE(vscroll(*w).Value(), 0);
    }
};

QTEST_MAIN(SelectionTest)
#include "view_selection_test.moc"
