// The main window: menus, toolbar, Help messages, New, the scroll-bar layout,
// Focus, the vertical range and what the rows look like on screen.
#include "editor/FormMain.h"
#include "inputbox/FormInputBoxEx.h"
#include "inputbox/modInputBoxEx.h"
#include "platform/MsgBox.h"
#include "tests/support/WindowFixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

using namespace rowsmith;

using namespace windowtest;

class TestWindow : public QObject {
    Q_OBJECT

private:
    QStringList messages;

    // Converts twips to pixels with the surface's horizontal factor. toolBar uses it for both the
    // left and the top of each button and for their size, so those checks assume the two factors
    // agree.
    static int px(FormMain& form, double twips) { return surfaceOf(form)->TwipsToPixelsX(twips); }

private slots:
    void initTestCase() {
        // The lambda captures this, so the hook has to be removed in cleanupTestCase before the
        // test object is destroyed.
        platform::SetMsgBoxHook([this](const QString& Text) { messages << Text; });
    }
    void init() { messages.clear(); }
    // An empty function removes the hook, so later message boxes are no longer collected into a
    // dead list.
    void cleanupTestCase() { platform::SetMsgBoxHook({}); }

    void window() {
        auto form = shownWindow();
        QCOMPARE(form->windowTitle(), QStringLiteral("Rowsmith"));
        QVERIFY(form->acceptDrops());
        QVERIFY(!form->windowIcon().isNull());
        QCOMPARE(form->centralWidget(), surfaceOf(*form));
        // The width is converted with the X factor and the height with the Y factor, so the
        // surface starts at 6705 by 5310 twips whatever the screen's resolution.
        QCOMPARE(surfaceOf(*form)->size(), QSize(px(*form, 6705), surfaceOf(*form)->TwipsToPixelsY(5310)));
    }

    // Each top menu becomes one "objectName|caption|" entry and each item one
    // "objectName|caption|keys" entry, all in menu-bar order. The whole list is compared at once,
    // so a missing, extra or reordered item shows up as a list difference rather than as a single
    // failed field.
    void menuTable() {
        // Name, caption, shortcut; "-" marks a separator. Menus start with "mnu" and a caption.
        struct Item {
            const char* name;
            const char* caption;
            const char* keys;
        };
        // The order of this table must follow the menu bar exactly, because the comparison is
        // positional.
        const Item expected[] = {
            {"mnuFile", "ファイル(&F)", ""},
            {"mnuFileNew", "新規作成(&N)", "Ctrl+N"},
            {"mnuFileOpen", "開く(&O)...", "Ctrl+O"},
            {"mnuFileSave", "上書き保存(&S)", "Ctrl+S"},
            {"mnuFileSaveAs", "名前をつけて保存(&A)...", "Ctrl+A"},
            {"mnuFileS", "-", ""},
            {"mnuFileExit", "終了(&X)", ""},
            {"mnuEdit", "編集(&E)", ""},
            {"mnuEditEdit", "選択項目を編集(&E)", ""},
            {"mnuEditEditS", "-", ""},
            {"mnuEditAddBefore", "選択項目の前に追加(&B)", "Shift+Ins"},
            {"mnuEditAddAfter", "選択項目の後に追加(&A)", "Ctrl+Ins"},
            {"mnuEditAddFirst", "先頭に追加(&T)", ""},
            {"mnuEditAddLast", "最後に追加(&P)", ""},
            {"mnuEditAddS", "-", ""},
            {"mnuEditDelete", "削除(&D)", "Del"},
            {"mnuEditDeleteS", "-", ""},
            {"mnuEditMoveUp", "上へ移動(&U)", ""},
            {"mnuEditMoveDown", "下へ移動(&N)", ""},
            {"mnuEditMoveFirst", "一番上に移動(&F)", ""},
            {"mnuEditMoveLast", "一番下に移動(&L)", ""},
            {"mnuEditMoves", "-", ""},
            {"mnuEditFind", "検索(&1)", "Ctrl+F"},
            {"mnuEditFindDown", "下を検索(2)", "F3"},
            {"mnuEditFindUp", "上を検索(&2)", "Shift+F3"},
            {"mnuEditFindS", "-", ""},
            {"mnuEditSort", "ソート(&S)", ""},
            {"mnuEditSortReverse", "逆ソート(&R)", ""},
            {"mnuSortShuffle", "シャッフル(&J)", ""},
            {"mnuHelp", "ヘルプ(&H)", ""},
            {"mnuHelpHowTo", "使い方(&H)", ""},
            {"mnuHelpHowToS", "-", ""},
            {"mnuHelpAbout", "バージョン(&A)", "F1"},
        };
        FormMain form;
        QStringList actual;
        // Each top-level action must own a menu. The name recorded is the menu's, not the
        // action's.
        for (QAction* top : form.menuBar()->actions()) {
            QVERIFY(top->menu());
            actual << top->menu()->objectName() + QLatin1Char('|') + top->text() + QLatin1Char('|');
            for (QAction* a : top->menu()->actions()) {
                // This rule is checked for every item, separators included: enabled, visible, not
                // checkable, and with a window-wide shortcut context, so Ctrl+N or F3 fire
                // whichever child widget has the focus.
                QVERIFY(a->isEnabled() && a->isVisible() && !a->isCheckable());
                QCOMPARE(a->shortcutContext(), Qt::WindowShortcut);
                // Separators are written as "-" because their own text is not compared, and
                // shortcuts use the portable text form, giving "Del" and "Shift+F3" as in the
                // table.
                actual << a->objectName() + QLatin1Char('|') +
                              (a->isSeparator() ? QStringLiteral("-") : a->text()) + QLatin1Char('|') +
                              a->shortcut().toString(QKeySequence::PortableText);
            }
        }
        QStringList wanted;
        for (const Item& i : expected)
            wanted << QString::fromUtf8(i.name) + QLatin1Char('|') + QString::fromUtf8(i.caption) +
                          QLatin1Char('|') + QString::fromUtf8(i.keys);
        QCOMPARE(actual, wanted);
        // The named members must be the same objects whose names appear in the table.
        QCOMPARE(form.mnuEdit->objectName(), QStringLiteral("mnuEdit"));
        QCOMPARE(form.mnuEditMoveUp->objectName(), QStringLiteral("mnuEditMoveUp"));
    }

    void toolBar() {
        auto form = shownWindow();
        // The toolbar is 495 twips high and spans the full width of the surface, and the surface
        // reports that same height for use in its own layout.
        const int T = surfaceOf(*form)->TwipsToPixelsY(495);
        QCOMPARE(form->picToolBar->geometry(), QRect(0, 0, surfaceOf(*form)->width(), T));
        QCOMPARE(surfaceOf(*form)->ToolBarHeight(), T);
        struct Button {
            QPushButton* button;
            const char* caption;
            const char* tip;
            int left;
            QAction* runs;
        };
        // Lefts are in twips and step by 240 from 120. Each button is 255 twips square at a top of
        // 120, as the geometry check below builds it.
        const Button buttons[] = {
            {form->cmdEdit, "E", "編集", 120, form->mnuEditEdit},
            {form->cmdAdd, "+", "追加", 360, form->mnuEditAddAfter},
            {form->cmdDelete, "-", "削除", 600, form->mnuEditDelete},
            {form->cmdUp, "↑", "上へ", 840, form->mnuEditMoveUp},
            {form->cmdDown, "↓", "下へ", 1080, form->mnuEditMoveDown},
        };
        // The edit and add commands ask; answer every prompt with Cancel.
        modInputBoxEx::SetDialogDriver([](FormInputBoxEx& d) { d.cmdCancel->click(); });
        // The guard clears the driver even when a failed QCOMPARE returns early, so later slots
        // never inherit an automatic Cancel.
        const auto resetDriver = qScopeGuard([] { modInputBoxEx::SetDialogDriver(nullptr); });
        for (const Button& b : buttons) {
            QCOMPARE(b.button->parentWidget(), form->picToolBar);
            QCOMPARE(b.button->text(), QString::fromUtf8(b.caption));
            QCOMPARE(b.button->toolTip(), QString::fromUtf8(b.tip));
            QCOMPARE(b.button->accessibleName(), QString::fromUtf8(b.tip));
            QCOMPARE(b.button->geometry(),
                     QRect(px(*form, b.left), px(*form, 120), px(*form, 255), px(*form, 255)));
            // Exactly one trigger of the paired action per click ties each button to a single menu
            // command. The "+" button, for example, runs add-after.
            QSignalSpy spy(b.runs, &QAction::triggered);
            b.button->click();
            QCOMPARE(spy.count(), 1);
        }
        // Tab order: the toolbar, the five buttons, then the bars.
        QList<QWidget*> chain;
        QWidget* w = form->picToolBar;
        // Eight steps follow the focus chain from the toolbar, covering it, the five buttons and
        // both scroll bars.
        for (int i = 0; i < 8; ++i, w = w->nextInFocusChain())
            chain << w;
        const QList<QWidget*> order{form->picToolBar, form->cmdEdit, form->cmdAdd,  form->cmdDelete,
                                    form->cmdUp,      form->cmdDown, form->vscData, form->hscData};
        QCOMPARE(chain, order);
    }

    void helpMessages() {
        auto form = shownWindow();
        form->mnuHelpHowTo->trigger();
        // F1 works while a button or a bar has the focus.
        for (QWidget* focus : {static_cast<QWidget*>(form->cmdEdit), static_cast<QWidget*>(form->vscData)}) {
            focus->setFocus();
            // F1 is the About item's shortcut. Its window-wide context, checked in menuTable, is
            // what lets it fire from a button or a bar.
            QTest::keyClick(focus, Qt::Key_F1);
        }
        const QString about = QStringLiteral("Rowsmith version1.3\r\n© Rowsmith の開発者");
        // The list is expected in order: one How-to text and then two About texts, one for each F1
        // press.
        QCOMPARE(
            messages,
            QStringList({QStringLiteral("大事なファイルを変にしちゃわないようにだけは気をつけろ！\r\n以上。"),
                         about, about}));
    }

    void newDocument() {
        auto form = shownWindow();
        QCOMPARE(selected(*form), -1);
        QCOMPARE(lines(*form).GetSize(), 0);
        // Before New the window gets a scrolled, selected, named state, so each reset that follows
        // is a real change.
        fill(*form, 500);
        selected(*form) = 300;
        fileName(*form) = QStringLiteral("/tmp/x.txt");
        findText(*form) = u"abc";
        form->hscData->setValue(4);
        form->DrawLines();
        form->Focus();
        form->DrawLines();
        const int32_t scrolled = vscroll(*form).Value();
        // A non-zero position here proves that the zero checked after New comes from New, not from
        // the starting state.
        QVERIFY(scrolled > 0);

        form->mnuFileNew->trigger();
        QCOMPARE(lines(*form).GetSize(), 0);
        QCOMPARE(selected(*form), -1);
        QVERIFY(fileName(*form).isEmpty());
        // The search text and the horizontal position survive New. Only the list, the selection
        // and the file name are reset.
        QVERIFY(findText(*form) == u"abc");
        QCOMPARE(form->hscData->value(), 4);
        // New itself leaves the view; the range update brings the first
        // visible line down to the empty list's top.
        QCOMPARE(vscroll(*form).Max(), 0);
        QCOMPARE(form->vscData->maximum(), 0);
        QCOMPARE(form->vscData->value(), 0);
        QCOMPARE(vscroll(*form).Value(), 0);
    }

    void rangeAndPageStep() {
        auto form = shownWindow();
        fill(*form, 100);
        form->DrawLines();
        const int n = surfaceOf(*form)->VisibleRows();
        QVERIFY(n > 1);
        // The maximum is the line count minus one: 100 lines give 99, on both the adapter and the
        // bar.
        QCOMPARE(vscroll(*form).Max(), 99);
        QCOMPARE(form->vscData->maximum(), 99);
        // Paging moves one row less than a screenful, so the last row of one page becomes the
        // first row of the next.
        QCOMPARE(form->vscData->pageStep(), n - 1);
        // The horizontal bar has a fixed range of 0 to 32767 and moves one step at a time,
        // whatever the lines contain.
        QCOMPARE(form->hscData->maximum(), 32767);
        QCOMPARE(form->hscData->pageStep(), 1);

        // With one whole row or less the page step keeps its value.
        surfaceOf(*form)->setGeometry(0, surfaceOf(*form)->y(), 300,
                                      surfaceOf(*form)->ToolBarHeight() + form->hscData->height() +
                                          surfaceOf(*form)->RowHeight() + 2);
        // The height is the toolbar, the horizontal bar, one row and 2 pixels, so exactly one
        // whole row fits.
        QCOMPARE(surfaceOf(*form)->VisibleRows(), 1);
        form->DrawLines();
        // With one row in view, rows minus one would be 0. Instead the earlier step of n - 1 is
        // kept.
        QCOMPARE(form->vscData->pageStep(), n - 1);
    }

    // The vertical bar's thumb has its size from the first show on: the page
    // step follows the rows in view as soon as the window has its size (the
    // start-up's repaint runs before), not from the first scroll.
    void thumbSizeFromTheFirstShow() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        std::string text;
        for (int i = 0; i < 1000; ++i)
            text += "line\n";
        // A thousand lines is far more than fit, so the thumb size depends on the page step.
        writeFile(dir.filePath("lines.txt"), text);
        FormMain form;
        // StartUp runs before show, so its repaint sees a window that has not yet been sized. The
        // check below shows the page step is still right once the window is exposed.
        form.StartUp(dir.filePath("lines.txt"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const int n = surfaceOf(form)->VisibleRows();
        QVERIFY(n > 2);
        QCOMPARE(form.vscData->pageStep(), n - 1);
        // One single-step add moves the first visible line from 0 to 1 and leaves the page step
        // unchanged.
        form.vscData->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(vscroll(form).Value(), 1);
        QCOMPARE(form.vscData->pageStep(), n - 1);
        // A window made higher has the larger thumb at once.
        form.resize(form.width(), form.height() + 10 * surfaceOf(form)->RowHeight());
        // The resize is applied through events, so the check retries until more rows fit. The page
        // step must already match by then.
        QTRY_VERIFY(surfaceOf(form)->VisibleRows() > n);
        QCOMPARE(form.vscData->pageStep(), surfaceOf(form)->VisibleRows() - 1);
    }

    void barNotifications() {
        auto form = shownWindow();
        fill(*form, 100);
        form->DrawLines();
        form->vscData->setValue(7);
        QCOMPARE(vscroll(*form).Value(), 7);
        // Tracking is on for both bars, so dragging a thumb reports positions while it moves, not
        // only on release.
        QVERIFY(form->vscData->hasTracking() && form->hscData->hasTracking());
        // Writing the position through the adapter runs the notification inside the write.
        vscroll(*form).Value(20);
        QCOMPARE(form->vscData->value(), 20);
        QCOMPARE(vscroll(*form).Value(), 20);

        // The horizontal bar shifts the text part of the rows.
        const QImage before = surfaceOf(*form)->grab().toImage();
        form->hscData->setValue(3);
        // A horizontal offset of 3 must change the painted image, with no explicit repaint call in
        // between.
        QVERIFY(surfaceOf(*form)->grab().toImage() != before);
    }

    void layout_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("vscPlaced");
        QTest::addColumn<bool>("hscPlaced");
        // Rows marked false expect that bar to keep the geometry it had at 500 by 400.
        QTest::newRow("normal") << QSize(400, 300) << true << true;
        QTest::newRow("lower than the bars") << QSize(300, 40) << false << true;
        QTest::newRow("narrower than the bar") << QSize(10, 300) << true << false;
        QTest::newRow("both") << QSize(5, 5) << false << false;
    }

    void layout() {
        QFETCH(QSize, size);
        QFETCH(bool, vscPlaced);
        QFETCH(bool, hscPlaced);
        auto form = shownWindow();
        // The surface is first set to 500 by 400 so both bars have a known placement to fall back
        // on.
        surfaceOf(*form)->setGeometry(QRect(surfaceOf(*form)->pos(), QSize(500, 400)));
        const QRect vscBefore = form->vscData->geometry();
        const QRect hscBefore = form->hscData->geometry();

        surfaceOf(*form)->setGeometry(QRect(surfaceOf(*form)->pos(), size));
        const int T = surfaceOf(*form)->ToolBarHeight();
        // W is the width left of the vertical bar and L the height between the toolbar and the
        // horizontal bar. For example, with a 30-pixel toolbar and 16-pixel bars, 400 by 300 gives
        // W = 384 and L = 254.
        const int W = size.width() - form->vscData->width();
        const int L = size.height() - T - form->hscData->height();
        QCOMPARE(form->picToolBar->width(), size.width());
        QCOMPARE(form->vscData->geometry(), vscPlaced ? QRect(W, T, vscBefore.width(), L) : vscBefore);
        QCOMPARE(form->hscData->geometry(), hscPlaced ? QRect(0, T + L, W, hscBefore.height()) : hscBefore);
        // Painting such a window is harmless.
        form->DrawLines();
        surfaceOf(*form)->grab();
    }

    void focus_data() {
        // With n whole rows: the first visible line, the selection and the
        // first visible line Focus leaves, each as base + perRow x n.
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("selectedBase");
        QTest::addColumn<int>("selectedPerRow");
        QTest::addColumn<int>("expectedBase");
        QTest::addColumn<int>("expectedPerRow");
        // Take n = 20. "one below the last whole row" selects 70 with rows 50 to 69 in view, and
        // Focus makes 51 the top row. "far below" selects 500 and gets 481, which puts 500 on the
        // last whole row.
        QTest::newRow("above the top row") << 50 << 10 << 0 << 10 << 0;
        QTest::newRow("none selected") << 50 << -1 << 0 << 50 << 0;
        QTest::newRow("on the top row") << 50 << 50 << 0 << 50 << 0;
        QTest::newRow("on the last whole row") << 50 << 49 << 1 << 50 << 0;
        QTest::newRow("one below the last whole row") << 50 << 50 << 1 << 51 << 0;
        QTest::newRow("far below") << 0 << 500 << 0 << 501 << -1;
        QTest::newRow("past the end of the list") << 0 << 1200 << 0 << 1201 << -1;
    }

    void focus() {
        QFETCH(int, first);
        QFETCH(int, selectedBase);
        QFETCH(int, selectedPerRow);
        QFETCH(int, expectedBase);
        QFETCH(int, expectedPerRow);
        auto form = shownWindow();
        fill(*form, 1000);
        form->DrawLines();
        const int n = surfaceOf(*form)->VisibleRows();
        QVERIFY(n > 2);
        // The first visible line is set through the adapter, so the bar follows at once.
        vscroll(*form).Value(first);
        selected(*form) = selectedBase + selectedPerRow * n;
        form->Focus();
        const int expected = expectedBase + expectedPerRow * n;
        QCOMPARE(vscroll(*form).Value(), expected);
        // The adapter may hold a value past the last line, but the bar stays within 0 to 999. For
        // "past the end" with n = 20 this gives 1181 in the adapter and 999 on the bar.
        QCOMPARE(form->vscData->value(), std::min(expected, 999));
        // The repaint keeps it, but never past the last line.
        form->DrawLines();
        // After a repaint the adapter is brought back into range as well.
        QCOMPARE(vscroll(*form).Value(), std::min(expected, 999));
    }

    void focusWithNoWholeRow() {
        auto form = shownWindow();
        fill(*form, 20);
        form->DrawLines();
        const int h = surfaceOf(*form)->RowHeight();
        surfaceOf(*form)->setGeometry(
            QRect(surfaceOf(*form)->pos(),
                  QSize(300, surfaceOf(*form)->ToolBarHeight() + form->hscData->height() + h / 2)));
        // Half a row of height leaves no whole row, so VisibleRows is 0.
        QCOMPARE(surfaceOf(*form)->VisibleRows(), 0);
        selected(*form) = 10;
        form->Focus();
        // Focus places the selection on the last whole row, so the top becomes selected - n + 1.
        // With n = 0 that is 10 + 1 = 11.
        QCOMPARE(vscroll(*form).Value(), 11);
        // The last line: the line after it is asked for, the bar stays in its range.
        selected(*form) = 19;
        form->Focus();
        QCOMPARE(vscroll(*form).Value(), 20);
        // 19 + 1 = 20 is past the last line. The bar's maximum, 20 lines minus one, holds it at
        // 19.
        QCOMPARE(form->vscData->value(), 19);
    }

    void rowColours() {
        auto form = shownWindow();
        fill(*form, 10);
        selected(*form) = 2;
        form->DrawLines();
        const int n = surfaceOf(*form)->VisibleRows();
        // At least 12 rows are needed so that row 11, past the ten lines, is on screen.
        QVERIFY(n >= 12);
        const QImage image = surfaceOf(*form)->grab().toImage();
        const QPalette& pal = surfaceOf(*form)->palette();
        // The sample point is 3 pixels inside the right edge of the list area, where the row
        // background shows.
        const int x = surfaceOf(*form)->ListWidth() - 3;
        auto rowY = [&](int row) {
            return surfaceOf(*form)->ToolBarHeight() + row * surfaceOf(*form)->RowHeight() +
                   surfaceOf(*form)->RowHeight() / 2;
        };
        auto colour = [&](QPalette::ColorRole role) { return pal.color(QPalette::Active, role).rgb(); };
        // The selected row uses Highlight, an ordinary line uses Base, and a row below the end of
        // the list uses Mid.
        QCOMPARE(image.pixel(x, rowY(2)), colour(QPalette::Highlight));
        QCOMPARE(image.pixel(x, rowY(1)), colour(QPalette::Base));
        QCOMPARE(image.pixel(x, rowY(11)), colour(QPalette::Mid));
        // The selected row's text is drawn in the highlight text colour.
        bool textSeen = false;
        // The selected row is scanned for any pixel in HighlightedText colour. One such pixel is
        // enough to show its text was drawn in that colour.
        for (int xx = 0; xx < surfaceOf(*form)->ListWidth() && !textSeen; ++xx)
            for (int y = rowY(2) - surfaceOf(*form)->RowHeight() / 2;
                 y < rowY(2) + surfaceOf(*form)->RowHeight() / 2; ++y)
                if (image.pixel(xx, y) == colour(QPalette::HighlightedText))
                    textSeen = true;
        QVERIFY(textSeen);
    }

    void exitCloses() {
        auto form = shownWindow();
        fill(*form, 3);
        form->mnuFileExit->trigger();
        // Exit hides the window at once, even with three lines in the list.
        QVERIFY(!form->isVisible());
    }
};

QTEST_MAIN(TestWindow)
#include "editor_window_test.moc"
