// The line and search commands of the main window, driven through the window.
#include "editor/FormMain.h"
#include "inputbox/FormInputBoxEx.h"
#include "inputbox/modInputBoxEx.h"
#include "lines/Random.h"
#include "platform/MsgBox.h"
#include "tests/support/WindowFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>
#include <deque>

using namespace rowsmith;

namespace {

using namespace windowtest;

// One prepared reply to an input dialog: OK with the text, or Cancel when ok is false.
struct Answer {
    bool ok;
    QString text;
};

} // namespace

// Runs the line and search commands through the window's actions and buttons, with input dialogs
// answered from a queue and message boxes captured.
class EditorCommandsTest : public QObject {
    Q_OBJECT

    FormMain* w = nullptr;
    // Replies are used first in, first out, one per dialog. The driver fails on a dialog when none
    // are left, and cleanup fails if any are left unused.
    std::deque<Answer> answers;
    QStringList prompts;   // prompt text seen by each dialog
    QStringList shownText; // text box contents when each dialog opened
    // The title of each dialog opened.
    QStringList captions;
    QStringList messages;

    void answer(std::initializer_list<Answer> a) { answers.insert(answers.end(), a); }

private slots:
    // Runs before each test: it empties the records, sets the dialog driver and message hook, and
    // builds a fresh, shown window.
    void init() {
        answers.clear();
        prompts.clear();
        shownText.clear();
        captions.clear();
        messages.clear();
        // Called with each input dialog the window opens. It records the prompt, the text box and
        // the title as they are first shown, then types the next reply and clicks OK, or clicks
        // Cancel.
        modInputBoxEx::SetDialogDriver([this](FormInputBoxEx& d) {
            prompts << d.lblMessage->text();
            shownText << d.txtInput->text();
            captions << d.windowTitle();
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
        // Message box texts go into messages, so a test can read them.
        platform::SetMsgBoxHook([this](const QString& t) { messages << t; });
        w = new FormMain;
        w->StartUp(QString());
        // Sizes the window from twips through the surface's own conversion; at 96 DPI and 1440
        // twips to the inch that is 447 by 354 pixels, and the height gets 40 more.
        w->resize(surfaceOf(*w)->TwipsToPixelsX(6705), surfaceOf(*w)->TwipsToPixelsY(5310) + 40);
        w->show();
        // Waiting for exposure lets the window lay out and draw before a test counts draws or
        // visible rows.
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    void cleanup() {
        // A reply still queued means a command asked fewer questions than the test expected.
        QVERIFY2(answers.empty(), "a prepared answer was not used");
        delete w;
        modInputBoxEx::SetDialogDriver(nullptr);
        platform::SetMsgBoxHook(nullptr);
    }

    // ---- The menu items, each through its action -----------------------------
    // The index rules of every command are tabled in editor_LineCommands_test;
    // here each menu item runs its command on the window's document, asks what
    // it must ask, and focuses and repaints as its command says.
    void menuItems_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("prompt"); // empty: the command asks nothing
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("selectedAfter");
        // Whether the window must draw again, as counted by drawCount.
        QTest::addColumn<bool>("repaints");
        const QStringList abcd{"a", "b", "c", "d"};
        const QString edit = QStringLiteral("新しい値は？");
        const QString add = QStringLiteral("追加する行のデータを入力してください。");
        const QString title = QStringLiteral("Rowsmith");
        // The Edit dialog shows no title, while the add dialogs show "Rowsmith".
        QTest::newRow("edit") << "mnuEditEdit" << 1 << edit << QString() << QStringList{"a", "N", "c", "d"}
                              << 1 << true;
        // With no line selected, Edit neither asks nor draws.
        QTest::newRow("edit, none selected")
            << "mnuEditEdit" << -1 << QString() << QString() << abcd << -1 << false;
        QTest::newRow("add before") << "mnuEditAddBefore" << 1 << add << title
                                    << QStringList{"a", "N", "b", "c", "d"} << 1 << true;
        QTest::newRow("add after") << "mnuEditAddAfter" << 1 << add << title
                                   << QStringList{"a", "b", "N", "c", "d"} << 2 << true;
        QTest::newRow("add first") << "mnuEditAddFirst" << 2 << add << title
                                   << QStringList{"N", "a", "b", "c", "d"} << 0 << true;
        QTest::newRow("add last") << "mnuEditAddLast" << -1 << add << title
                                  << QStringList{"a", "b", "c", "d", "N"} << 4 << true;
        QTest::newRow("delete") << "mnuEditDelete" << 1 << QString() << QString()
                                << QStringList{"a", "c", "d"} << 1 << true;
        QTest::newRow("move up") << "mnuEditMoveUp" << 2 << QString() << QString()
                                 << QStringList{"a", "c", "b", "d"} << 1 << true;
        QTest::newRow("move up from the top")
            << "mnuEditMoveUp" << 0 << QString() << QString() << abcd << 0 << false;
        QTest::newRow("move down") << "mnuEditMoveDown" << 1 << QString() << QString()
                                   << QStringList{"a", "c", "b", "d"} << 2 << true;
        QTest::newRow("move down from the last")
            << "mnuEditMoveDown" << 3 << QString() << QString() << abcd << 3 << false;
        QTest::newRow("move to top") << "mnuEditMoveFirst" << 2 << QString() << QString()
                                     << QStringList{"c", "a", "b", "d"} << 0 << true;
        QTest::newRow("move to bottom") << "mnuEditMoveLast" << 1 << QString() << QString()
                                        << QStringList{"a", "c", "d", "b"} << 3 << true;
        // Sorting lines already in order changes nothing but still repaints.
        QTest::newRow("sort") << "mnuEditSort" << 1 << QString() << QString() << abcd << 1 << true;
        QTest::newRow("reverse sort") << "mnuEditSortReverse" << 1 << QString() << QString()
                                      << QStringList{"d", "c", "b", "a"} << 1 << true;
    }
    void menuItems() {
        QFETCH(QString, item);
        QFETCH(int, start);
        QFETCH(QString, prompt);
        QFETCH(QString, caption);
        QFETCH(QStringList, expected);
        QFETCH(int, selectedAfter);
        QFETCH(bool, repaints);
        fill(*w, {"a", "b", "c", "d"});
        selected(*w) = start;
        // A reply is queued only when a prompt is expected, so an extra prompt fails in the driver
        // and a missing one fails in cleanup.
        if (!prompt.isEmpty())
            answer({{true, "N"}});
        // The action is found by its object name, so the row's item must match the menu item's
        // name.
        auto* action = w->findChild<QAction*>(item);
        QVERIFY(action);
        // Draws are counted before the action, so the check below sees only the ones it caused.
        const int draws = drawCount(*w);
        action->trigger();
        QCOMPARE(linesOf(*w), expected);
        QCOMPARE(selected(*w), selectedAfter);
        QCOMPARE(drawCount(*w) > draws, repaints);
        if (!prompt.isEmpty()) {
            QCOMPARE(prompts.last(), prompt);
            QCOMPARE(captions.last(), caption);
        } else {
            // A command that asks nothing must open no dialog at all.
            QVERIFY(prompts.isEmpty());
        }
    }

    // The Edit dialog opens showing the selected line's text, and Cancel leaves that line
    // unchanged.
    void editCancelKeepsTheLineAndShowsIt() {
        fill(*w, {"a", "b", "c"});
        selected(*w) = 2;
        answer({{false, ""}});
        w->mnuEditEdit->trigger();
        QCOMPARE(shownText.last(), QStringLiteral("c"));
        QCOMPARE(linesOf(*w), (QStringList{"a", "b", "c"}));
    }

    void editShowsLineAndRemembersItForAdd() {
        fill(*w, {"first", "second"});
        selected(*w) = 1;
        // Two replies: OK with "changed" for the edit, then Cancel for the add.
        answer({{true, "changed"}, {false, ""}});
        w->mnuEditEdit->trigger();
        QCOMPARE(shownText.last(), QStringLiteral("second"));
        // The add prompt passes no default: it shows, and on Cancel adds, the edited line's old text.
        w->mnuEditAddLast->trigger();
        QCOMPARE(shownText.last(), QStringLiteral("second"));
        QCOMPARE(captions.last(), QStringLiteral("Rowsmith"));
        QCOMPARE(prompts.last(), QStringLiteral("追加する行のデータを入力してください。"));
        // Cancel on the add still appended the shown text, the edited line's old value, and
        // selected the new last line.
        QCOMPARE(linesOf(*w), (QStringList{"first", "changed", "second"}));
        QCOMPARE(selected(*w), 2);
    }

    // A default-built generator gives the first value of the sequence before any reseed; after the
    // double-click, the editor's generator must not give that same value.
    void doubleClickReseedsThenEdits() {
        fill(*w, {"x"});
        selected(*w) = 0;
        Random fresh;
        const double firstFresh = fresh.Next();
        answer({{true, "y"}});
        // A double-click on the first row: its press selects the line, the double-click edits it.
        QTest::mouseDClick(surfaceOf(*w), Qt::LeftButton, {}, QPoint(20, surfaceOf(*w)->ToolBarHeight() + 2));
        QCOMPARE(linesOf(*w), QStringList{"y"});
        QVERIFY(EditorRandom().Next() != firstFresh);
    }

    // The Find prompt is cancelled with an empty search text, which empties the remembered
    // default. So the Add prompt shows empty text, and its Cancel adds an empty line after the
    // selection.
    void addCancelAddsTheDefaultShown() {
        fill(*w, {"a"});
        selected(*w) = 0;
        // A search prompt empties the remembered default.
        findText(*w).clear();
        answer({{false, ""}, {false, ""}});
        w->mnuEditFind->trigger();
        w->mnuEditAddAfter->trigger();
        QCOMPARE(linesOf(*w), (QStringList{"a", ""}));
        QCOMPARE(shownText.last(), QString());
    }

    void addScrollsNewLineIntoView() {
        QStringList many;
        for (int i = 0; i < 200; ++i)
            many << QString::number(i);
        fill(*w, many);
        w->DrawLines();
        selected(*w) = 150;
        answer({{true, "new"}});
        w->mnuEditAddAfter->trigger();
        const int n = surfaceOf(*w)->VisibleRows();
        QCOMPARE(selected(*w), 151);
        QCOMPARE(vscroll(*w).Value(), 151 - n + 1);
    }

    void moveToBottomScrollsButDeleteDoesNot() {
        QStringList many;
        for (int i = 0; i < 300; ++i)
            many << QString::number(i);
        fill(*w, many);
        selected(*w) = 0;
        w->DrawLines();
        w->mnuEditDelete->trigger();
        QCOMPARE(vscroll(*w).Value(), 0);
        w->mnuEditMoveLast->trigger();
        QCOMPARE(selected(*w), 298);
        QCOMPARE(vscroll(*w).Value(), 298 - surfaceOf(*w)->VisibleRows() + 1);
        QCOMPARE(q(lines(*w).View(298)), QStringLiteral("1"));
        w->mnuEditMoveFirst->trigger();
        QCOMPARE(vscroll(*w).Value(), 0);
        QCOMPARE(q(lines(*w).View(0)), QStringLiteral("1"));
    }

    // ---- Sort and shuffle -------------------------------------------------
    void sortsKeepSelectionAndView() {
        // 37 and 100 share no factor, so (i * 37) % 100 gives each of 0..99 once, out of order;
        // "B", "a", "" and "A" test case and the empty line.
        QStringList many;
        for (int i = 0; i < 100; ++i)
            many << QString::number((i * 37) % 100);
        many << "B"
             << "a"
             << ""
             << "A";
        fill(*w, many);
        w->DrawLines();
        vscroll(*w).Value(20);
        selected(*w) = 30;
        w->mnuEditSort->trigger();
        QStringList sorted = many;
        // The expected order is by UTF-16 code unit, which the window's Sort is expected to match.
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString& a, const QString& b) { return a.toStdU16String() < b.toStdU16String(); });
        QCOMPARE(linesOf(*w), sorted);
        QCOMPARE(selected(*w), 30);
        // Sorting keeps the selection's index and the view's top, though the line at index 30
        // changes.
        QCOMPARE(vscroll(*w).Value(), 20);
        w->mnuEditSortReverse->trigger();
        std::reverse(sorted.begin(), sorted.end());
        QCOMPARE(linesOf(*w), sorted);
        const int draws = drawCount(*w);
        w->mnuSortShuffle->trigger();
        QVERIFY(drawCount(*w) > draws);
        QStringList shuffled = linesOf(*w);
        // With 104 lines a shuffle that returns the sorted order is not expected; sorting both
        // sides then shows that the shuffle kept every line.
        QVERIFY(shuffled != sorted);
        std::sort(shuffled.begin(), shuffled.end());
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(shuffled, sorted);
        // Shuffling also leaves the view's top where it was.
        QCOMPARE(vscroll(*w).Value(), 20);
    }

    // ---- Search -------------------------------------------------------------
    void search() {
        fill(*w, {"alpha", "Beta", "beta", "gamma beta", "ｶﾀｶﾅ", "end beta"});
        selected(*w) = 0;
        answer({{true, "beta"}});
        w->mnuEditFind->trigger();
        QCOMPARE(selected(*w), 2);
        QCOMPARE(prompts.last(), QStringLiteral("検索文字列？"));
        // The Find dialog has no title and starts empty.
        QCOMPARE(captions.last(), QString());
        QCOMPARE(shownText.last(), QString());
        w->mnuEditFindDown->trigger(); // no prompt: FindText is kept
        QCOMPARE(selected(*w), 3);
        w->mnuEditFindDown->trigger();
        QCOMPARE(selected(*w), 5); // a match at the line's end
        w->mnuEditFindDown->trigger();
        QCOMPARE(selected(*w), 5);
        QCOMPARE(messages, QStringList{QStringLiteral("betaが下方向に見つかりませんでした。")});
        w->mnuEditFindUp->trigger();
        QCOMPARE(selected(*w), 3);
        w->mnuEditFindUp->trigger();
        QCOMPARE(selected(*w), 2);
        w->mnuEditFindUp->trigger();
        QCOMPARE(selected(*w), 2);
        QCOMPARE(messages.last(), QStringLiteral("betaが上方向に見つかりませんでした。"));
        // Cancel or an empty answer changes nothing and keeps FindText.
        answer({{false, ""}, {true, ""}});
        const int draws = drawCount(*w);
        w->mnuEditFind->trigger();
        w->mnuEditFind->trigger();
        QCOMPARE(drawCount(*w), draws);
        QCOMPARE(q(findText(*w)), QStringLiteral("beta"));
        // Neither the Cancel nor the empty answer gave a message or changed the remembered search
        // text.
        QCOMPARE(messages.size(), 2);
        // Half-width and full-width forms are told apart.
        answer({{true, "カタカナ"}});
        // With nothing selected and no match, the selection stays at -1.
        selected(*w) = -1;
        w->mnuEditFind->trigger();
        QCOMPARE(selected(*w), -1);
        QCOMPARE(messages.last(), QStringLiteral("カタカナが下方向に見つかりませんでした。"));
    }

    // With no remembered search text, Find up asks first; an empty answer does nothing and says
    // nothing.
    void searchAsksWhenEmptyAndSurvivesNew() {
        fill(*w, {"x", "y", "x"});
        selected(*w) = 0;
        answer({{true, ""}});
        w->mnuEditFindUp->trigger(); // empty answer: nothing, no message
        QVERIFY(messages.isEmpty());
        QCOMPARE(prompts.size(), 1);
        answer({{true, "x"}});
        w->mnuEditFindDown->trigger();
        QCOMPARE(selected(*w), 2);
        // New keeps the remembered search text, so the next search runs without asking and reports
        // no match.
        w->mnuFileNew->trigger();
        QCOMPARE(q(findText(*w)), QStringLiteral("x"));
        w->mnuEditFindDown->trigger(); // no prompt after New
        QCOMPARE(prompts.size(), 2);
        QCOMPARE(messages.last(), QStringLiteral("xが下方向に見つかりませんでした。"));
        // Past the end, the upward scan starts at the last line.
        fill(*w, {"x", "y"});
        selected(*w) = 7;
        w->mnuEditFindUp->trigger();
        QCOMPARE(selected(*w), 0);
    }

    void searchScrollsToMatch() {
        QStringList many;
        for (int i = 0; i < 500; ++i)
            many << QStringLiteral("line %1").arg(i);
        many[400] = QStringLiteral("needle");
        fill(*w, many);
        selected(*w) = 0;
        w->DrawLines();
        answer({{true, "needle"}});
        w->mnuEditFind->trigger();
        QCOMPARE(selected(*w), 400);
        QCOMPARE(vscroll(*w).Value(), 400 - surfaceOf(*w)->VisibleRows() + 1);
        // The search text is set directly, so Find up runs without asking.
        findText(*w) = u"line 3";
        w->mnuEditFindUp->trigger();
        QCOMPARE(selected(*w), 399);
        w->mnuEditFindUp->trigger();
        QCOMPARE(selected(*w), 398);
        // The view is moved down past the selection; an upward match above the view is then shown
        // as the first visible row.
        vscroll(*w).Value(450);
        w->mnuEditFindUp->trigger();
        QCOMPARE(selected(*w), 397);
        QCOMPARE(vscroll(*w).Value(), 397);
    }

    // The toolbar runs the same commands as the menu.
    void toolbarRunsCommands() {
        // The toolbar buttons act on the selection as the menu does: Up from 1 selects 0, Down
        // takes it back to 1, Delete removes "b", Add puts "n" after the selected "c", and Edit
        // replaces the new line.
        fill(*w, {"a", "b", "c"});
        selected(*w) = 1;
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
