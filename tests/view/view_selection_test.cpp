// Selecting lines with the pointer, the arrow keys and the page keys;
// scrolling with the wheel; the context menu, by the right button and by the
// Menu key or Shift+F10.
#include "editor/FormMain.h"
#include "tests/support/WindowFixture.h"

#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <string>

using namespace rowsmith;

namespace {

using namespace windowtest;

void send(QWidget* target, QEvent::Type type, double y, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPointF local(20, y);
    QMouseEvent ev(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &ev);
}

// A wheel event over Target: Angle in eighths of a degree (120 a notch), or Pixels.
void wheel(QWidget* Target, QPoint Angle, QPoint Pixels = {}, Qt::KeyboardModifiers Mods = {}) {
    const QPointF local(20, Target->height() / 2);
    QWheelEvent ev(local, Target->mapToGlobal(local), Pixels, Angle, Qt::NoButton, Mods, Qt::NoScrollPhase,
                   false);
    QApplication::sendEvent(Target, &ev);
}

} // namespace

class SelectionTest : public QObject {
    Q_OBJECT

    FormMain* w = nullptr;
    int T = 0, h = 0, n = 0;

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
        for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                           Qt::KeyboardModifiers(Qt::ControlModifier)}) {
            selected(*w) = start;
            QTest::keyClick(w, Qt::Key(key), mods);
            QCOMPARE(selected(*w), expected);
        }
    }

    // The page keys, with and without Shift or Ctrl. A page is the whole
    // visible rows less one: Expected is Base + Pages pages.
    void pageKeys_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("pages");
        QTest::newRow("page down from the top") << 1000 << 0 << int(Qt::Key_PageDown) << 0 << 1;
        QTest::newRow("page down from none") << 1000 << -1 << int(Qt::Key_PageDown) << -1 << 1;
        QTest::newRow("page down near the end") << 1000 << 995 << int(Qt::Key_PageDown) << 999 << 0;
        QTest::newRow("page down at the last line") << 1000 << 999 << int(Qt::Key_PageDown) << 999 << 0;
        QTest::newRow("page down past the end") << 1000 << 1005 << int(Qt::Key_PageDown) << 1005 << 0;
        QTest::newRow("page down, short list") << 5 << 0 << int(Qt::Key_PageDown) << 4 << 0;
        QTest::newRow("page down, empty") << 0 << -1 << int(Qt::Key_PageDown) << -1 << 0;
        QTest::newRow("page up from the middle") << 1000 << 500 << int(Qt::Key_PageUp) << 500 << -1;
        QTest::newRow("page up near the top") << 1000 << 3 << int(Qt::Key_PageUp) << 0 << 0;
        QTest::newRow("page up at the top") << 1000 << 0 << int(Qt::Key_PageUp) << 0 << 0;
        QTest::newRow("page up from none") << 1000 << -1 << int(Qt::Key_PageUp) << -1 << 0;
        QTest::newRow("page up far past the end") << 1000 << 5000 << int(Qt::Key_PageUp) << 999 << 0;
        QTest::newRow("page up, empty") << 0 << 3 << int(Qt::Key_PageUp) << 3 << 0;
        QTest::newRow("home") << 1000 << 500 << int(Qt::Key_Home) << 0 << 0;
        QTest::newRow("home from none") << 1000 << -1 << int(Qt::Key_Home) << 0 << 0;
        QTest::newRow("home, empty") << 0 << -1 << int(Qt::Key_Home) << -1 << 0;
        QTest::newRow("end") << 1000 << 5 << int(Qt::Key_End) << 999 << 0;
        QTest::newRow("end from none") << 1000 << -1 << int(Qt::Key_End) << 999 << 0;
        QTest::newRow("end past the end") << 1000 << 1005 << int(Qt::Key_End) << 999 << 0;
        QTest::newRow("end, empty") << 0 << -1 << int(Qt::Key_End) << -1 << 0;
    }
    void pageKeys() {
        QFETCH(int, count);
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, base);
        QFETCH(int, pages);
        fill(*w, count);
        w->DrawLines();
        QCOMPARE(w->vscData->pageStep(), n - 1);
        const int expected = base + pages * (n - 1);
        for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                           Qt::KeyboardModifiers(Qt::ControlModifier)}) {
            selected(*w) = start;
            const int draws = drawCount(*w);
            QTest::keyClick(w, Qt::Key(key), mods);
            QCOMPARE(selected(*w), expected);
            // A move ends with the repaint; no move, no repaint.
            QCOMPARE(drawCount(*w) > draws, expected != start);
        }
    }

    // A page is the rows in view less one as the window is now: right after
    // start-up, whose first repaint ran before the window had its size, and
    // after the window grew, with no repaint since.
    void pageFollowsTheWindowsHeight() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        std::string text;
        for (int i = 0; i < 1000; ++i)
            text += "line\n";
        writeFile(dir.filePath("lines.txt"), text);
        FormMain form;
        form.resize(w->size());
        form.StartUp(dir.filePath("lines.txt"));
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        const int rows = surfaceOf(form)->VisibleRows();
        QVERIFY(rows > 3);
        QCOMPARE(selected(form), 0);
        QTest::keyClick(&form, Qt::Key_PageDown);
        QCOMPARE(selected(form), rows - 1);

        form.resize(form.width(), form.height() + 10 * h);
        QTRY_VERIFY(surfaceOf(form)->VisibleRows() > rows);
        const int more = surfaceOf(form)->VisibleRows();
        QTest::keyClick(&form, Qt::Key_PageDown);
        QCOMPARE(selected(form), rows - 1 + more - 1);
    }

    // Each page key scrolls the selection into view as the arrows do.
    void pageKeysFollowWithTheView() {
        fill(*w, 100000);
        w->DrawLines();
        selected(*w) = 0;
        const int page = n - 1;
        QTest::keyClick(w, Qt::Key_PageDown);
        QCOMPARE(selected(*w), page);
        QCOMPARE(vscroll(*w).Value(), 0); // on the last whole row
        QTest::keyClick(w, Qt::Key_PageDown);
        QCOMPARE(selected(*w), 2 * page);
        QCOMPARE(vscroll(*w).Value(), 2 * page - n + 1);
        QTest::keyClick(w, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(selected(*w), 99999);
        QCOMPARE(vscroll(*w).Value(), 99999 - n + 1);
        QTest::keyClick(w, Qt::Key_PageUp);
        QCOMPARE(selected(*w), 99999 - page);
        QCOMPARE(vscroll(*w).Value(), 99999 - page); // on the top row
        QTest::keyClick(w, Qt::Key_Home);
        QCOMPARE(selected(*w), 0);
        QCOMPARE(vscroll(*w).Value(), 0);
    }

    // A selection past the end of the list (a shorter file opened) scrolls
    // no further than the last line: the repaint brings the first visible
    // line back into the list, and the screen shows it.
    void viewStopsAtTheLastLine() {
        fill(*w, 100);
        w->DrawLines();
        selected(*w) = 500;
        QTest::keyClick(w, Qt::Key_Up);
        QCOMPARE(selected(*w), 499);
        QCOMPARE(vscroll(*w).Value(), 99);
        QCOMPARE(w->vscData->value(), 99);
        // What is on the screen, not what the surface would paint now.
        const QImage screen =
            w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint topRow = surfaceOf(*w)->mapTo(w, QPoint(surfaceOf(*w)->ListWidth() - 2, T + 1));
        const QRgb workspace = surfaceOf(*w)->palette().color(QPalette::Active, QPalette::Mid).rgb();
        QVERIFY2(screen.pixel(topRow * screen.devicePixelRatio()) != workspace, "the top row shows no line");
    }

    // The wheel scrolls by the desktop's lines a notch, in lines of the
    // document however long the list, over the rows and over the vertical
    // bar alike; the selection stays; each notch repaints once.
    void wheelScrollsByLines_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("10 lines") << 10;
        QTest::newRow("100 000 lines") << 100000;
        QTest::newRow("3 000 000 lines") << 3000000;
    }
    void wheelScrollsByLines() {
        QFETCH(int, count);
        fill(*w, count);
        w->DrawLines();
        selected(*w) = 1;
        const int notch = QApplication::wheelScrollLines();
        QCOMPARE(notch, 3);
        const int32_t last = count - 1;
        int32_t expected = 0;
        struct Turn {
            QWidget* over;
            int notches;
        };
        const Turn turns[] = {{surfaceOf(*w), -1}, {w->vscData, -1},   {surfaceOf(*w), -2},
                              {w->vscData, 1},     {surfaceOf(*w), 1}, {surfaceOf(*w), 5}};
        for (const Turn& t : turns) {
            const int draws = drawCount(*w);
            wheel(t.over, QPoint(0, 120 * t.notches));
            const int32_t before = expected;
            expected = std::clamp<int32_t>(expected - t.notches * notch, 0, last);
            QCOMPARE(vscroll(*w).Value(), expected);
            QCOMPARE(selected(*w), 1);
            QCOMPARE(drawCount(*w) - draws, expected != before ? 1 : 0);
            // The bar shows the line the view shows.
            QCOMPARE(w->vscData->value(), int(vscroll(*w).ToIntValue(expected)));
        }
        // A move of the bar itself still lands where the bar says.
        w->vscData->setValue(w->vscData->maximum() - 1);
        const int32_t moved = vscroll(*w).ToLongValue(int16_t(w->vscData->maximum() - 1));
        QCOMPARE(vscroll(*w).Value(), moved);
        wheel(surfaceOf(*w), QPoint(0, -120 * 1000));
        QCOMPARE(vscroll(*w).Value(), last);
        QCOMPARE(selected(*w), 1);
    }

    // Half notches and touchpad pixels add up to whole lines; a turn the
    // other way starts afresh.
    void wheelAddsUpFractions() {
        fill(*w, 100000);
        w->DrawLines();
        wheel(surfaceOf(*w), QPoint(0, -60));
        QCOMPARE(vscroll(*w).Value(), 1); // half a notch: one and a half lines
        wheel(surfaceOf(*w), QPoint(0, -60));
        QCOMPARE(vscroll(*w).Value(), 3);
        wheel(surfaceOf(*w), QPoint(0, -40), QPoint(0, -h / 2 - 1)); // pixels win over the angle
        QCOMPARE(vscroll(*w).Value(), 3);
        wheel(surfaceOf(*w), QPoint(0, -40), QPoint(0, -h / 2 - 1));
        QCOMPARE(vscroll(*w).Value(), 4);
        wheel(surfaceOf(*w), QPoint(0, 40), QPoint(0, 5 * h));
        QCOMPARE(vscroll(*w).Value(), 0);
    }

    // Shift+wheel and a sideways wheel move the horizontal bar; the view
    // stays where it is.
    void wheelSideways() {
        fill(*w, 1000);
        w->DrawLines();
        w->hscData->setValue(10);
        wheel(surfaceOf(*w), QPoint(0, -120), {}, Qt::ShiftModifier);
        QCOMPARE(w->hscData->value(), 13);
        wheel(surfaceOf(*w), QPoint(120, 0));
        QCOMPARE(w->hscData->value(), 10);
        wheel(surfaceOf(*w), QPoint(-240, 0));
        QCOMPARE(w->hscData->value(), 16);
        QCOMPARE(vscroll(*w).Value(), 0);
        wheel(surfaceOf(*w), QPoint(1200, 0));
        QCOMPARE(w->hscData->value(), 0);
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
        QTimer::singleShot(50, this, [&] {
            shown = QApplication::activePopupWidget() == w->mnuEdit;
            w->mnuEdit->close();
        });
        press(T + 6 * h, Qt::RightButton);
        release(T + 6 * h, Qt::RightButton);
        QVERIFY(shown);
        QCOMPARE(selected(*w), 3);
        QCOMPARE(vscroll(*w).Value(), 0);
    }

    // The Menu key and Shift+F10 pop up the Edit menu, whatever has the
    // focus: below the selected row, or at the top of the list area when no
    // row is selected or it is out of view. The keys then choose in it: D
    // deletes the selected line.
    void menuKeyPopsUpEditMenu_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("selectedLine");
        QTest::addColumn<int>("menuRow"); // the row the menu opens below; -1: the top of the list
        QTest::newRow("Menu") << "Menu" << 0 << 3 << 3;
        QTest::newRow("Shift+F10") << "Shift+F10" << 0 << 3 << 3;
        QTest::newRow("scrolled, on the first row") << "Menu" << 40 << 40 << 0;
        QTest::newRow("nothing selected") << "Menu" << 0 << -1 << -1;
        QTest::newRow("selected above the view") << "Shift+F10" << 40 << 10 << -1;
        QTest::newRow("selected below the view") << "Menu" << 0 << 90 << -1;
    }
    void menuKeyPopsUpEditMenu() {
        QFETCH(QString, key);
        QFETCH(int, top);
        QFETCH(int, selectedLine);
        QFETCH(int, menuRow);
        fill(*w, 100);
        w->DrawLines();
        vscroll(*w).Value(top);
        selected(*w) = selectedLine;
        w->DrawLines();
        const QStringList before = linesOf(*w);
        for (QWidget* focus : std::initializer_list<QWidget*>{w->cmdEdit, w->hscData}) {
            focus->setFocus();
            QPoint at;
            QTimer::singleShot(50, this, [&] {
                if (QApplication::activePopupWidget() != w->mnuEdit)
                    return;
                at = w->mnuEdit->pos();
                QTest::keyClick(w->mnuEdit, Qt::Key_D);
            });
            const QKeyCombination c = QKeySequence::fromString(key)[0];
            QTest::keyClick(w->windowHandle(), c.key(), c.keyboardModifiers());
            const int y = T + (menuRow < 0 ? 0 : (menuRow + 1) * h);
            QCOMPARE(at, surfaceOf(*w)->mapToGlobal(QPoint(h, y)));
            QTRY_VERIFY(!QApplication::activePopupWidget());
            if (selectedLine < 0)
                QCOMPARE(linesOf(*w), before);
            else
                QCOMPARE(linesOf(*w).size(), 100 - 1 - (focus == w->hscData ? 1 : 0));
        }
    }
};

QTEST_MAIN(SelectionTest)
#include "view_selection_test.moc"
