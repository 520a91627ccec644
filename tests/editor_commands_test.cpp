// The line and search commands of the main window, driven through the window.
#include "editor/FormMain.h"
#include "inputbox/FormInputBoxEx.h"
#include "inputbox/modInputBoxEx.h"
#include "lines/clsRandom.h"
#include "platform/MsgBox.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>
#include <deque>

namespace {

// One prepared reply for an input dialog. With ok set, text is typed and OK is clicked; otherwise
// Cancel is clicked and text is ignored.
struct Answer {
    bool ok;
    QString text;
};

QString q(const LineView& s) {
    return QString::fromStdU16String(s.ToU16String());
}

// Copies every line in order, so a whole list can be compared in one QCOMPARE.
QStringList linesOf(const FormMain& w) {
    QStringList out;
    for (int32_t i = 0; i < w.Lines.GetSize(); ++i)
        out << q(w.Lines.View(i));
    return out;
}

void fill(FormMain& w, const QStringList& lines) {
    // Emptying first makes the list equal exactly the given lines. Neither the selection nor the
    // view is touched, and no repaint happens.
    w.Lines.InitSize(0);
    for (const QString& l : lines)
        w.Lines.Push(l.toStdU16String());
}

} // namespace

// Each test gets a new, shown window. Every input dialog it opens is answered from answers, front
// first, after its prompt, starting text and caption are recorded.
class EditorCommandsTest : public QObject {
    Q_OBJECT

    FormMain* w = nullptr;
    // Replies are queued in the order the dialogs will open.
    std::deque<Answer> answers;
    QStringList prompts;   // prompt text seen by each dialog
    QStringList shownText; // text box contents when each dialog opened
    QStringList captions;
    QStringList messages;

    // The replies are appended, so several calls queue up in call order.
    void answer(std::initializer_list<Answer> a) { answers.insert(answers.end(), a); }

private slots:
    void init() {
        answers.clear();
        prompts.clear();
        shownText.clear();
        captions.clear();
        messages.clear();
        modInputBoxEx::SetDialogDriver([this](FormInputBoxEx& d) {
            // The dialog is recorded before the reply is taken, so an unexpected prompt still
            // appears in prompts.
            prompts << d.lblMessage->text();
            shownText << d.txtInput->text();
            captions << d.windowTitle();
            // A dialog that opens with no reply left records a failure and gets no click.
            QVERIFY2(!answers.empty(), "unexpected prompt");
            const Answer a = answers.front();
            answers.pop_front();
            if (a.ok) {
                d.txtInput->setText(a.text);
                d.cmdOK->click();
            } else {
                d.cmdCancel->click();
            }
        });
        platform::SetMsgBoxHook([this](const QString& t) { messages << t; });
        w = new FormMain;
        // An empty path starts the editor as New does: no lines, nothing selected and no name.
        w->StartUp(QString());
        // The window is 6705 by 5310 twips plus 40 pixels of height, which leaves room for several
        // rows.
        w->resize(w->TwipsToPixelsX(6705), w->TwipsToPixelsY(5310) + 40);
        w->show();
        // Waiting for exposure gives the window real geometry, so VisibleRows and scrolling have
        // real values.
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    void cleanup() {
        // This is checked before the window is deleted, so a test that prepared more replies than
        // its dialogs used fails.
        QVERIFY2(answers.empty(), "a prepared answer was not used");
        delete w;
        modInputBoxEx::SetDialogDriver(nullptr);
        platform::SetMsgBoxHook(nullptr);
    }

    // ---- Edit ----------------------------------------------------------
    void edit_data() {
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("asked");
        const QStringList abc{"a", "b", "c"};
        // Rows where asked is false (no selection, or a selection equal to the size) expect no
        // prompt, no repaint and no change to the list.
        QTest::newRow("ok replaces") << 1 << true << "B!" << QStringList{"a", "B!", "c"} << true;
        QTest::newRow("ok empty empties") << 0 << true << "" << QStringList{"", "b", "c"} << true;
        QTest::newRow("cancel keeps") << 2 << false << "" << abc << true;
        QTest::newRow("none selected") << -1 << true << "x" << abc << false;
        QTest::newRow("past end") << 3 << true << "x" << abc << false;
    }
    void edit() {
        QFETCH(int, selected);
        QFETCH(bool, ok);
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        QFETCH(bool, asked);
        fill(*w, {"a", "b", "c"});
        w->SelectedIndex = selected;
        if (asked)
            answer({{ok, typed}});
        // DrawLinesCount is compared with its value before the command to tell whether the command
        // repainted.
        const int draws = w->DrawLinesCount;
        w->mnuEditEdit_Click();
        QCOMPARE(linesOf(*w), expected);
        // Editing never moves the selection, whether the dialog is answered with OK or with
        // Cancel.
        QCOMPARE(w->SelectedIndex, selected);
        QCOMPARE(w->DrawLinesCount > draws, asked);
        if (asked) {
            QCOMPARE(prompts.last(), QStringLiteral("新しい値は？"));
            QCOMPARE(captions.last(), QString());
            // The dialog opens holding the current text of the selected line.
            QCOMPARE(shownText.last(), (QStringList{"a", "b", "c"}).at(selected));
        }
    }

    void editShowsLineAndRemembersItForAdd() {
        fill(*w, {"first", "second"});
        w->SelectedIndex = 1;
        // The first reply is for the edit. The Cancel that follows is for the add, which then
        // appends the text the dialog showed.
        answer({{true, "changed"}, {false, ""}});
        w->mnuEditEdit_Click();
        QCOMPARE(shownText.last(), QStringLiteral("second"));
        // The add prompt passes no default: it shows, and on Cancel adds, the edited line's old text.
        w->mnuEditAddLast_Click();
        QCOMPARE(shownText.last(), QStringLiteral("second"));
        QCOMPARE(captions.last(), QStringLiteral("Rowsmith"));
        QCOMPARE(prompts.last(), QStringLiteral("追加する行のデータを入力してください。"));
        // "second", the edited line's old text, is added after the last line, and the selection
        // moves to it at index 2.
        QCOMPARE(linesOf(*w), (QStringList{"first", "changed", "second"}));
        QCOMPARE(w->SelectedIndex, 2);
    }

    void doubleClickReseedsThenEdits() {
        fill(*w, {"x"});
        w->SelectedIndex = 0;
        clsRandom fresh;
        // The first value of a newly built generator is the reference. A different next value from
        // the editor's generator shows it was reseeded before the edit ran.
        const double firstFresh = fresh.Next();
        answer({{true, "y"}});
        w->Form_DblClick();
        QCOMPARE(linesOf(*w), QStringList{"y"});
        QVERIFY(EditorRandom().Next() != firstFresh);
    }

    // ---- Add -------------------------------------------------------------
    void add_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("selectedAfter");
        const QStringList abc{"a", "b", "c"};
        QTest::newRow("before middle") << "before" << abc << 1 << QStringList{"a", "N", "b", "c"} << 1;
        QTest::newRow("before none") << "before" << abc << -1 << abc << -1;
        // Before at the size appends and keeps the selection. Before with -1 or past the size adds
        // nothing.
        QTest::newRow("before at size appends")
            << "before" << abc << 3 << QStringList{"a", "b", "c", "N"} << 3;
        QTest::newRow("before past size") << "before" << abc << 5 << abc << 5;
        QTest::newRow("before empty sel 0") << "before" << QStringList{} << 0 << QStringList{"N"} << 0;
        QTest::newRow("after middle") << "after" << abc << 1 << QStringList{"a", "b", "N", "c"} << 2;
        QTest::newRow("after last") << "after" << abc << 2 << QStringList{"a", "b", "c", "N"} << 3;
        // After with nothing selected inserts at the top and selects 0. After at or past the size
        // adds nothing, yet the selection still goes up by one, for example 7 to 8, or 0 to 1 on
        // an empty list.
        QTest::newRow("after none goes first")
            << "after" << abc << -1 << QStringList{"N", "a", "b", "c"} << 0;
        QTest::newRow("after at size") << "after" << abc << 3 << abc << 4;
        QTest::newRow("after past size") << "after" << abc << 7 << abc << 8;
        QTest::newRow("after empty sel 0") << "after" << QStringList{} << 0 << QStringList{} << 1;
        QTest::newRow("first") << "first" << abc << 2 << QStringList{"N", "a", "b", "c"} << 0;
        QTest::newRow("first empty") << "first" << QStringList{} << -1 << QStringList{"N"} << 0;
        // Last always selects the new final index, size - 1, whatever the selection was.
        QTest::newRow("last") << "last" << abc << -1 << QStringList{"a", "b", "c", "N"} << 3;
        QTest::newRow("last past size") << "last" << abc << 9 << QStringList{"a", "b", "c", "N"} << 3;
    }
    void add() {
        QFETCH(QString, command);
        QFETCH(QStringList, start);
        QFETCH(int, selected);
        QFETCH(QStringList, expected);
        QFETCH(int, selectedAfter);
        fill(*w, start);
        w->SelectedIndex = selected;
        // Every row queues one reply, including rows that add nothing. The prompt must therefore
        // open in each case, or cleanup fails.
        answer({{true, "N"}});
        const int draws = w->DrawLinesCount;
        if (command == "before")
            w->mnuEditAddBefore_Click();
        else if (command == "after")
            w->mnuEditAddAfter_Click();
        else if (command == "first")
            w->mnuEditAddFirst_Click();
        else
            w->mnuEditAddLast_Click();
        QCOMPARE(linesOf(*w), expected);
        QCOMPARE(w->SelectedIndex, selectedAfter);
        // All add commands repaint, even when nothing is added.
        QVERIFY(w->DrawLinesCount > draws);
    }

    void addCancelAddsTheDefaultShown() {
        fill(*w, {"a"});
        w->SelectedIndex = 0;
        // A search prompt empties the remembered default.
        w->FindText.clear();
        // The first Cancel answers the search, which starts empty. The second answers the add,
        // which still appends its shown default, here "".
        answer({{false, ""}, {false, ""}});
        w->mnuEditFind_Click();
        w->mnuEditAddAfter_Click();
        QCOMPARE(linesOf(*w), (QStringList{"a", ""}));
        QCOMPARE(shownText.last(), QString());
    }

    void addScrollsNewLineIntoView() {
        QStringList many;
        for (int i = 0; i < 200; ++i)
            many << QString::number(i);
        fill(*w, many);
        w->DrawLines();
        w->SelectedIndex = 150;
        answer({{true, "new"}});
        w->mnuEditAddAfter_Click();
        const int n = w->VisibleRows();
        QCOMPARE(w->SelectedIndex, 151);
        // After adding at 151 the view scrolls so the new line is the last whole row. With n = 20
        // the top becomes 151 - 20 + 1 = 132.
        QCOMPARE(w->VScroll.Value(), 151 - n + 1);
    }

    // ---- Delete and moves -------------------------------------------------
    void moves_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("selectedAfter");
        QTest::addColumn<bool>("repaint");
        const QStringList abcd{"a", "b", "c", "d"};
        // Delete keeps the selection index, and it repaints even when nothing is removed (-1, or
        // at the size).
        QTest::newRow("delete middle") << "delete" << abcd << 1 << QStringList{"a", "c", "d"} << 1 << true;
        QTest::newRow("delete last") << "delete" << abcd << 3 << QStringList{"a", "b", "c"} << 3 << true;
        QTest::newRow("delete none") << "delete" << abcd << -1 << abcd << -1 << true;
        QTest::newRow("delete at size") << "delete" << abcd << 4 << abcd << 4 << true;
        QTest::newRow("up middle") << "up" << abcd << 2 << QStringList{"a", "c", "b", "d"} << 1 << true;
        QTest::newRow("up top") << "up" << abcd << 0 << abcd << 0 << false;
        QTest::newRow("up none") << "up" << abcd << -1 << abcd << -1 << false;
        // Up at or past the size lowers the selection by one without moving any line.
        QTest::newRow("up at size") << "up" << abcd << 4 << abcd << 3 << true;
        QTest::newRow("up past size") << "up" << abcd << 6 << abcd << 5 << true;
        QTest::newRow("down middle") << "down" << abcd << 1 << QStringList{"a", "c", "b", "d"} << 2 << true;
        QTest::newRow("down last") << "down" << abcd << 3 << abcd << 3 << false;
        // Down with nothing selected selects 0 and repaints. Down on the last line or at the size
        // does nothing and does not repaint.
        QTest::newRow("down none") << "down" << abcd << -1 << abcd << 0 << true;
        QTest::newRow("down at size") << "down" << abcd << 4 << abcd << 4 << false;
        QTest::newRow("down empty") << "down" << QStringList{} << -1 << QStringList{} << -1 << false;
        QTest::newRow("top middle") << "top" << abcd << 2 << QStringList{"c", "a", "b", "d"} << 0 << true;
        QTest::newRow("top first") << "top" << abcd << 0 << abcd << 0 << true;
        QTest::newRow("top none") << "top" << abcd << -1 << abcd << -1 << true;
        QTest::newRow("top at size") << "top" << abcd << 4 << QStringList{"d", "a", "b", "c"} << 0 << true;
        // Top with a selection past the size moves the last line to the top. With an empty list it
        // only sets the selection to 0.
        QTest::newRow("top past size") << "top" << abcd << 9 << QStringList{"d", "a", "b", "c"} << 0 << true;
        QTest::newRow("top empty past") << "top" << QStringList{} << 2 << QStringList{} << 0 << true;
        QTest::newRow("bottom middle")
            << "bottom" << abcd << 1 << QStringList{"a", "c", "d", "b"} << 3 << true;
        QTest::newRow("bottom last") << "bottom" << abcd << 3 << abcd << 3 << true;
        // Bottom with nothing selected moves the first line to the bottom and selects the last
        // index.
        QTest::newRow("bottom none") << "bottom" << abcd << -1 << QStringList{"b", "c", "d", "a"} << 3
                                     << true;
        QTest::newRow("bottom at size") << "bottom" << abcd << 4 << abcd << 4 << true;
        QTest::newRow("bottom none one line")
            << "bottom" << QStringList{"a"} << -1 << QStringList{"a"} << 0 << true;
    }
    void moves() {
        QFETCH(QString, command);
        QFETCH(QStringList, start);
        QFETCH(int, selected);
        QFETCH(QStringList, expected);
        QFETCH(int, selectedAfter);
        QFETCH(bool, repaint);
        fill(*w, start);
        w->SelectedIndex = selected;
        const int draws = w->DrawLinesCount;
        if (command == "delete")
            w->mnuEditDelete_Click();
        else if (command == "up")
            w->mnuEditMoveUp_Click();
        else if (command == "down")
            w->mnuEditMoveDown_Click();
        else if (command == "top")
            w->mnuEditMoveFirst_Click();
        else
            w->mnuEditMoveLast_Click();
        QCOMPARE(linesOf(*w), expected);
        QCOMPARE(w->SelectedIndex, selectedAfter);
        QCOMPARE(w->DrawLinesCount > draws, repaint);
    }

    void moveToBottomScrollsButDeleteDoesNot() {
        QStringList many;
        for (int i = 0; i < 300; ++i)
            many << QString::number(i);
        fill(*w, many);
        w->SelectedIndex = 0;
        w->DrawLines();
        w->mnuEditDelete_Click();
        QCOMPARE(w->VScroll.Value(), 0);
        w->mnuEditMoveLast_Click();
        // After the delete 299 lines remain. Bottom puts the old "1" at 298 and scrolls so it is
        // the last whole row.
        QCOMPARE(w->SelectedIndex, 298);
        QCOMPARE(w->VScroll.Value(), 298 - w->VisibleRows() + 1);
        QCOMPARE(q(w->Lines.View(298)), QStringLiteral("1"));
        w->mnuEditMoveFirst_Click();
        // Top brings both the moved line and the view back to 0.
        QCOMPARE(w->VScroll.Value(), 0);
        QCOMPARE(q(w->Lines.View(0)), QStringLiteral("1"));
    }

    // ---- Sort and shuffle -------------------------------------------------
    void sortsKeepSelectionAndView() {
        QStringList many;
        // 37 and 100 share no factor, so each number 0 to 99 appears once, in a scrambled order.
        for (int i = 0; i < 100; ++i)
            many << QString::number((i * 37) % 100);
        many << "B"
             << "a"
             << ""
             << "A";
        fill(*w, many);
        w->DrawLines();
        w->VScroll.Value(20);
        w->SelectedIndex = 30;
        w->mnuEditSort_Click();
        QStringList sorted = many;
        // The expected order compares UTF-16 code units. This puts "" first and digits before "A",
        // "B" and "a", and the editor's sort must give the same order.
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString& a, const QString& b) { return a.toStdU16String() < b.toStdU16String(); });
        QCOMPARE(linesOf(*w), sorted);
        QCOMPARE(w->SelectedIndex, 30);
        // Sorting keeps the selection index and the first visible line, even though the lines
        // under them change.
        QCOMPARE(w->VScroll.Value(), 20);
        w->mnuEditSortReverse_Click();
        std::reverse(sorted.begin(), sorted.end());
        QCOMPARE(linesOf(*w), sorted);
        const int draws = w->DrawLinesCount;
        w->mnuSortShuffle_Click();
        QVERIFY(w->DrawLinesCount > draws);
        QStringList shuffled = linesOf(*w);
        QVERIFY(shuffled != sorted);
        // Sorting both lists shows the shuffle is a rearrangement: no line is lost, added or
        // changed.
        std::sort(shuffled.begin(), shuffled.end());
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(shuffled, sorted);
        QCOMPARE(w->VScroll.Value(), 20);
    }

    // ---- Search -------------------------------------------------------------
    void search() {
        fill(*w, {"alpha", "Beta", "beta", "gamma beta", "ｶﾀｶﾅ", "end beta"});
        w->SelectedIndex = 0;
        answer({{true, "beta"}});
        w->mnuEditFind_Click();
        // The search starts below the selection and is case-sensitive, so "Beta" at 1 is skipped
        // and "beta" at 2 is found.
        QCOMPARE(w->SelectedIndex, 2);
        QCOMPARE(prompts.last(), QStringLiteral("検索文字列？"));
        QCOMPARE(captions.last(), QString());
        QCOMPARE(shownText.last(), QString());
        w->mnuEditFindDown_Click(); // no prompt: FindText is kept
        QCOMPARE(w->SelectedIndex, 3);
        w->mnuEditFindDown_Click();
        QCOMPARE(w->SelectedIndex, 5); // a match at the line's end
        w->mnuEditFindDown_Click();
        // No match below 5 leaves the selection where it is and shows one message built from the
        // search text.
        QCOMPARE(w->SelectedIndex, 5);
        QCOMPARE(messages, QStringList{QStringLiteral("betaが下方向に見つかりませんでした。")});
        w->mnuEditFindUp_Click();
        QCOMPARE(w->SelectedIndex, 3);
        w->mnuEditFindUp_Click();
        QCOMPARE(w->SelectedIndex, 2);
        w->mnuEditFindUp_Click();
        // Upwards, 3 and 2 match. Above 2 only "Beta" and "alpha" remain, so the selection stays
        // and the upward message is shown.
        QCOMPARE(w->SelectedIndex, 2);
        QCOMPARE(messages.last(), QStringLiteral("betaが上方向に見つかりませんでした。"));
        // Cancel or an empty answer changes nothing and keeps FindText.
        answer({{false, ""}, {true, ""}});
        const int draws = w->DrawLinesCount;
        w->mnuEditFind_Click();
        w->mnuEditFind_Click();
        QCOMPARE(w->DrawLinesCount, draws);
        QCOMPARE(q(w->FindText), QStringLiteral("beta"));
        // The Cancel and the empty reply add no messages and no repaints.
        QCOMPARE(messages.size(), 2);
        // Half-width and full-width forms are told apart.
        answer({{true, "カタカナ"}});
        w->SelectedIndex = -1;
        w->mnuEditFind_Click();
        // The half-width line is not matched by the full-width text, so nothing is selected and
        // the not-found message appears.
        QCOMPARE(w->SelectedIndex, -1);
        QCOMPARE(messages.last(), QStringLiteral("カタカナが下方向に見つかりませんでした。"));
    }

    void searchAsksWhenEmptyAndSurvivesNew() {
        fill(*w, {"x", "y", "x"});
        w->SelectedIndex = 0;
        answer({{true, ""}});
        w->mnuEditFindUp_Click(); // empty answer: nothing, no message
        QVERIFY(messages.isEmpty());
        // An empty reply ends the command with no search and no message.
        QCOMPARE(prompts.size(), 1);
        answer({{true, "x"}});
        w->mnuEditFindDown_Click();
        QCOMPARE(w->SelectedIndex, 2);
        // New keeps FindText, so FindDown afterwards runs without a prompt and reports not found
        // in the empty list.
        w->mnuFileNew_Click();
        QCOMPARE(q(w->FindText), QStringLiteral("x"));
        w->mnuEditFindDown_Click(); // no prompt after New
        QCOMPARE(prompts.size(), 2);
        QCOMPARE(messages.last(), QStringLiteral("xが下方向に見つかりませんでした。"));
        // Past the end, the upward scan starts at the last line.
        fill(*w, {"x", "y"});
        w->SelectedIndex = 7;
        w->mnuEditFindUp_Click();
        // With the selection at 7 and two lines, the scan starts at "y" at index 1, then matches
        // "x" at 0.
        QCOMPARE(w->SelectedIndex, 0);
    }

    void searchScrollsToMatch() {
        QStringList many;
        for (int i = 0; i < 500; ++i)
            many << QStringLiteral("line %1").arg(i);
        many[400] = QStringLiteral("needle");
        fill(*w, many);
        w->SelectedIndex = 0;
        w->DrawLines();
        answer({{true, "needle"}});
        w->mnuEditFind_Click();
        QCOMPARE(w->SelectedIndex, 400);
        // A match below the view scrolls it so the match is the last whole row.
        QCOMPARE(w->VScroll.Value(), 400 - w->VisibleRows() + 1);
        w->FindText = u"line 3";
        w->mnuEditFindUp_Click();
        QCOMPARE(w->SelectedIndex, 399);
        w->mnuEditFindUp_Click();
        QCOMPARE(w->SelectedIndex, 398);
        w->VScroll.Value(450);
        w->mnuEditFindUp_Click();
        QCOMPARE(w->SelectedIndex, 397);
        // With the view scrolled to 450, a match above it becomes the top row, so the first
        // visible line is 397.
        QCOMPARE(w->VScroll.Value(), 397);
    }

    // The toolbar runs the same commands as the menu.
    void toolbarRunsCommands() {
        fill(*w, {"a", "b", "c"});
        w->SelectedIndex = 1;
        // The toolbar commands follow the same selection rules as the menu, traced here. Up turns
        // b,a,c with selection 0. Down turns a,b,c with selection 1. Delete gives a,c with the
        // selection still 1. "+" adds "n" after "c" and selects 2, which "E" then edits to "e".
        w->cmdUp->click();
        QCOMPARE(linesOf(*w), (QStringList{"b", "a", "c"}));
        w->cmdDown->click();
        QCOMPARE(linesOf(*w), (QStringList{"a", "b", "c"}));
        w->cmdDelete->click();
        QCOMPARE(linesOf(*w), (QStringList{"a", "c"}));
        answer({{true, "n"}, {true, "e"}});
        w->cmdAdd->click();
        QCOMPARE(linesOf(*w), (QStringList{"a", "c", "n"}));
        w->cmdEdit->click();
        QCOMPARE(linesOf(*w), (QStringList{"a", "c", "e"}));
    }
};

QTEST_MAIN(EditorCommandsTest)
#include "editor_commands_test.moc"
