// Long commands through the window: each one cancelled at several points
// (the step hook stops the work at a fraction of it, or holds it until the
// progress window's Escape stops it) leaves the document, the file name, the
// selection, the view, the file on disk and the shuffle generator exactly as
// they were, and says nothing; run to its end it gives what the command gives
// on a small document. Closing the window during long work cancels it first.
#include "editor/FormMain.h"
#include "inputbox/FormInputBoxEx.h"
#include "inputbox/modInputBoxEx.h"
#include "lines/Progress.h"
#include "lines/Random.h"
#include "platform/MsgBox.h"
#include "platform/ProgressWindow.h"
#include "tests/support/WindowFixture.h"

#include <QDir>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

using namespace rowsmith;

namespace {

using namespace windowtest;

// Large enough for every long command to run beside the window.
constexpr int kLines = 150000;

// Lines of many shapes, in no order; "needle" in two of them, near either end.
QStringList documentLines() {
    QStringList out;
    out.reserve(kLines);
    uint32_t x = 12345;
    for (int i = 0; i < kLines; ++i) {
        x = x * 1103515245u + 12345u;
        const uint32_t r = (x >> 8) % 1000;
        if (i == 5 || i == kLines - 5)
            out << QStringLiteral("a needle here %1").arg(i);
        else if (r < 100)
            out << QString();
        else if (r < 300)
            out << QStringLiteral("日本語の行 %1").arg(r);
        else
            out << QStringLiteral("line %1 word %2").arg(r).arg(i % 97);
    }
    return out;
}

// The lines of other.txt, the file that Open reads.
constexpr int kOtherLines = 100000;
std::u16string otherLine(int I) {
    return u"another document, line " + QString::number(I).toStdU16String();
}

// The next few values of a generator, from a copy (the generator itself is untouched).
QList<double> nextValues(const Random& G) {
    Random copy = G;
    return {copy.Next(), copy.Next(), copy.Next()};
}

// Holds every step until the work is cancelled (at most 20 s).
void holdUntilCancelled(Progress& P) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!P.IsCancelled() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// A command as the user starts it, and what the core command does.
using Command = std::function<void(FormMain&)>;
using Reference = std::function<void(clsStringArray&, int32_t&, Random&)>;

platform::ProgressWindow* shownProgressWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<platform::ProgressWindow*>(w); p && p->isVisible())
            return p;
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Reference)

class ProgressWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QStringList messages;
    QStringList document;

    QString path(const QString& Name) const { return tmp.filePath(Name); }
    QStringList folder() const {
        return QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    // Everything a cancelled command must leave as it was.
    struct State {
        QStringList lines;
        QString fileName;
        int32_t selected;
        int64_t top;
        int draws;
        QList<double> generator;
        QStringList folder;
        QByteArray onDisk;
    };
    State stateOf(FormMain& W) const {
        return {linesOf(W),   fileName(W),
                selected(W),  vscroll(W).Value(),
                drawCount(W), nextValues(EditorRandom()),
                folder(),     readAll(path("doc.txt"))};
    }
    static void compare(const State& A, const State& B) {
        QCOMPARE(A.lines, B.lines);
        QCOMPARE(A.fileName, B.fileName);
        QCOMPARE(A.selected, B.selected);
        QCOMPARE(A.top, B.top);
        QCOMPARE(A.draws, B.draws);
        QCOMPARE(A.generator, B.generator);
        QCOMPARE(A.folder, B.folder);
        QCOMPARE(A.onDisk, B.onDisk);
    }

    // A window with the document on show, saved as doc.txt, the selection
    // and the view in the middle; prev.txt is a small file that Save As may
    // overwrite, other.txt a large one that Open reads.
    std::unique_ptr<FormMain> prepared() {
        for (const QString& f : folder())
            if (f != QLatin1String("other.txt"))
                QFile::remove(path(f));
        writeFile(path("prev.txt"), "first\r\nsecond\r\nthird");
        auto w = shownWindow();
        fill(*w, document);
        fileName(*w) = path("doc.txt");
        w->SaveFile(path("doc.txt"));
        selected(*w) = kLines / 2;
        vscroll(*w).Value(kLines / 2 - 3);
        findText(*w) = u"needle";
        w->DrawLines();
        return w;
    }

    // The commands, each as the user starts it, and what each must do to
    // the document (as the core commands do it) and to the files when it
    // runs to its end.
    void commands_data() {
        using rowsmith::SearchDirection;
        using rowsmith::SortOrder;
        namespace LC = rowsmith::linecommands;
        QTest::addColumn<Command>("command");
        QTest::addColumn<Reference>("reference");
        QTest::addColumn<QString>("written"); // the file that gets the document, if any
        const auto menu = [](QAction* FormMain::*Item) {
            return Command([Item](FormMain& W) { (W.*Item)->trigger(); });
        };
        const Reference unchanged = [](clsStringArray&, int32_t&, Random&) {};
        QTest::newRow("open") << Command([this](FormMain& W) { W.OpenFile(path("other.txt")); })
                              << Reference([](clsStringArray& L, int32_t&, Random&) {
                                     L.InitSize(0);
                                     for (int i = 0; i < kOtherLines; ++i)
                                         L.Push(otherLine(i));
                                 })
                              << QString();
        QTest::newRow("save") << menu(&FormMain::mnuFileSave) << unchanged << QStringLiteral("doc.txt");
        QTest::newRow("save as, a new file") << Command([this](FormMain& W) { W.SaveFile(path("new.txt")); })
                                             << unchanged << QStringLiteral("new.txt");
        QTest::newRow("save as, over another file")
            << Command([this](FormMain& W) { W.SaveFile(path("prev.txt")); }) << unchanged
            << QStringLiteral("prev.txt");
        QTest::newRow("sort") << menu(&FormMain::mnuEditSort)
                              << Reference([](clsStringArray& L, int32_t&, Random&) { L.Sort(0); })
                              << QString();
        QTest::newRow("reverse sort")
            << menu(&FormMain::mnuEditSortReverse)
            << Reference([](clsStringArray& L, int32_t&, Random&) { L.ReverseSort(0); }) << QString();
        QTest::newRow("shuffle") << menu(&FormMain::mnuSortShuffle)
                                 << Reference([](clsStringArray& L, int32_t&, Random& G) { L.Shuffle(G); })
                                 << QString();
        QTest::newRow("find, asking") << Command([](FormMain& W) {
            modInputBoxEx::SetDialogDriver([](FormInputBoxEx& D) {
                D.txtInput->setText(QStringLiteral("needle"));
                D.cmdOK->click();
            });
            W.mnuEditFind->trigger();
            modInputBoxEx::SetDialogDriver(nullptr);
        }) << Reference([](clsStringArray& L, int32_t& S, Random&) {
            LC::FindNext(L, S, u"needle", SearchDirection::Down);
        }) << QString();
        QTest::newRow("find down") << menu(&FormMain::mnuEditFindDown)
                                   << Reference([](clsStringArray& L, int32_t& S, Random&) {
                                          LC::FindNext(L, S, u"needle", SearchDirection::Down);
                                      })
                                   << QString();
        QTest::newRow("find up") << menu(&FormMain::mnuEditFindUp)
                                 << Reference([](clsStringArray& L, int32_t& S, Random&) {
                                        LC::FindNext(L, S, u"needle", SearchDirection::Up);
                                    })
                                 << QString();
        QTest::newRow("move to top") << menu(&FormMain::mnuEditMoveFirst)
                                     << Reference([](clsStringArray& L, int32_t& S, Random&) {
                                            LC::MoveToTop(L, S);
                                        })
                                     << QString();
        QTest::newRow("move to bottom")
            << menu(&FormMain::mnuEditMoveLast)
            << Reference([](clsStringArray& L, int32_t& S, Random&) { LC::MoveToBottom(L, S); }) << QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(tmp.isValid());
        document = documentLines();
        std::string other;
        for (int i = 0; i < kOtherLines; ++i)
            other += (i ? "\r\n" : "") + QString::fromStdU16String(otherLine(i)).toStdString();
        writeFile(path("other.txt"), other);
        platform::SetMsgBoxHook([this](const QString& t) { messages << t; });
    }
    void cleanupTestCase() { platform::SetMsgBoxHook(nullptr); }
    void init() { messages.clear(); }
    void cleanup() { Progress::SetDefaultStepHook({}); }

    // Out of memory half way: one message that says so, and the document,
    // the view and the files as they were.
    void failedHalfWayIsAMessage_data() { commands_data(); }
    void failedHalfWayIsAMessage() {
        QFETCH(Command, command);
        std::atomic<int> steps{0};
        const std::unique_ptr<FormMain> counted = prepared();
        Progress::SetDefaultStepHook([&](Progress&) { ++steps; });
        command(*counted);
        const int half = steps / 2;
        const std::unique_ptr<FormMain> w = prepared();
        const State before = stateOf(*w);
        steps = 0;
        Progress::SetDefaultStepHook([&](Progress&) {
            if (steps++ == half)
                throw std::bad_alloc();
        });
        command(*w);
        Progress::SetDefaultStepHook({});
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QStringLiteral("ませんでした。")) &&
                     messages[0].contains(QStringLiteral("メモリが足りません。")),
                 qPrintable(messages[0]));
        compare(stateOf(*w), before);
    }

    // A short list is worked on at once, on the window's thread: a failure
    // there is the same message, with its reason.
    void failedAtOnceIsAMessage() {
        auto w = shownWindow();
        fill(*w, QStringList{"b", "a", "c"});
        const struct {
            std::function<void()> thrower;
            QString message;
        } cases[] = {
            {[] { throw std::bad_alloc(); },
             QStringLiteral("並べ替えできませんでした。メモリが足りません。")},
            {[] { throw std::runtime_error("no"); },
             QStringLiteral("並べ替えできませんでした。予期しないエラーが発生しました。")},
        };
        for (const auto& c : cases) {
            messages.clear();
            Progress::SetDefaultStepHook([&](Progress&) { c.thrower(); });
            w->mnuEditSort->trigger();
            Progress::SetDefaultStepHook({});
            QCOMPARE(messages, QStringList{c.message});
            QCOMPARE(linesOf(*w), (QStringList{"b", "a", "c"}));
        }
    }

    // Stopped at its first step, half way, or at its very last step (for a
    // save, after the content is written and flushed).
    void cancelledAnywhereLeavesEverything_data() { commands_data(); }
    void cancelledAnywhereLeavesEverything() {
        QFETCH(Command, command);
        std::atomic<int> steps{0};
        const std::unique_ptr<FormMain> counted = prepared();
        Progress::SetDefaultStepHook([&](Progress&) { ++steps; });
        command(*counted);
        const int count = steps;
        QVERIFY(count > 2);
        for (const int at : {0, count / 2, count - 1}) {
            const std::unique_ptr<FormMain> w = prepared();
            const State before = stateOf(*w);
            steps = 0;
            Progress::SetDefaultStepHook([&](Progress& P) {
                if (steps++ == at)
                    P.Cancel();
            });
            command(*w);
            Progress::SetDefaultStepHook({});
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
            compare(stateOf(*w), before);
            if (QTest::currentTestFailed()) {
                qWarning("cancelled at step %d of %d", at, count);
                return;
            }
        }
    }

    // Through the progress window: it shows after half a second with the
    // bar under way, the main window ignores keys and menu items meanwhile,
    // and Escape in the progress window stops the work.
    void escapeInTheProgressWindow_data() { commands_data(); }
    void escapeInTheProgressWindow() {
        QFETCH(Command, command);
        const std::unique_ptr<FormMain> w = prepared();
        const State before = stateOf(*w);
        Progress::SetDefaultStepHook([](Progress& P) {
            if (P.Fraction() > 0)
                holdUntilCancelled(P);
        });
        bool escaped = false;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(shownProgressWindow() != nullptr, 10000);
            platform::ProgressWindow* p = shownProgressWindow();
            QVERIFY(p->barDone->value() > 0);
            // The main window takes no input meanwhile: neither keys nor menu items.
            QTest::keyClick(surfaceOf(*w), Qt::Key_Delete);
            QTest::keyClick(w.get(), Qt::Key_N, Qt::ControlModifier);
            w->mnuEditDelete->trigger();
            w->mnuFileNew->trigger();
            QTest::keyClick(p, Qt::Key_Escape);
            escaped = true;
        });
        command(*w);
        QVERIFY(escaped);
        QVERIFY(messages.isEmpty());
        QVERIFY(!shownProgressWindow());
        compare(stateOf(*w), before);
    }

    // Run to its end beside the window, each command does exactly what the
    // core command does, and repaints.
    void completedIsTheSame_data() { commands_data(); }
    void completedIsTheSame() {
        QFETCH(Command, command);
        QFETCH(Reference, reference);
        QFETCH(QString, written);
        const std::unique_ptr<FormMain> w = prepared();
        clsStringArray expected = lines(*w);
        int32_t expectedSelected = selected(*w);
        Random expectedGenerator = EditorRandom();
        reference(expected, expectedSelected, expectedGenerator);
        const State before = stateOf(*w);
        int slowSteps = 0;
        Progress::SetDefaultStepHook([&](Progress&) { ++slowSteps; });
        command(*w);
        Progress::SetDefaultStepHook({});
        QVERIFY(slowSteps > 0);
        QVERIFY(messages.isEmpty());
        QCOMPARE(lines(*w).GetSize(), expected.GetSize());
        for (int32_t i = 0; i < expected.GetSize(); ++i)
            QCOMPARE(q(lines(*w).View(i)), q(expected.View(i)));
        QCOMPARE(selected(*w), expectedSelected);
        QCOMPARE(nextValues(EditorRandom()), nextValues(expectedGenerator));
        if (!written.isEmpty()) {
            std::string bytes;
            QVERIFY(!linefile::EncodeLines(lines(*w), linefile::LocaleCodec(), bytes));
            QCOMPARE(readAll(path(written)), QByteArray::fromStdString(bytes));
            QCOMPARE(fileName(*w), before.fileName);
        } else {
            QVERIFY(drawCount(*w) > before.draws);
        }
    }

    // A cancelled open at start-up leaves the editor as after New.
    void cancelledStartUpIsNew() {
        for (const double at : {0.0, 0.5, 1.0}) {
            Progress::SetDefaultStepHook([at](Progress& P) {
                if (P.Fraction() >= at)
                    P.Cancel();
            });
            FormMain w;
            w.StartUp(path("other.txt"));
            Progress::SetDefaultStepHook({});
            QCOMPARE(lines(w).GetSize(), 0);
            QCOMPARE(selected(w), -1);
            QVERIFY(fileName(w).isEmpty());
            QVERIFY(messages.isEmpty());
        }
    }

    // Closing the main window while work other than a save runs cancels the
    // work, then closes the window as Exit does; the document and the file
    // are as they were.
    void closingTheWindowCancelsFirst() {
        const std::unique_ptr<FormMain> w = prepared();
        const State before = stateOf(*w);
        Progress::SetDefaultStepHook([](Progress& P) {
            if (P.Fraction() > 0)
                holdUntilCancelled(P);
        });
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(shownProgressWindow() != nullptr, 10000);
            w->close(); // the close box
            // Still open while the work puts things back.
            QVERIFY(w->isVisible());
        });
        w->mnuEditSort->trigger();
        QTRY_VERIFY(!w->isVisible());
        QVERIFY(messages.isEmpty());
        QCOMPARE(linesOf(*w), before.lines);
        QCOMPARE(readAll(path("doc.txt")), before.onDisk);
        QCOMPARE(folder(), before.folder);
    }
};

QTEST_MAIN(ProgressWindowTest)
#include "platform_progress_test.moc"
