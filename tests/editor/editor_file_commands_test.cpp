// Open..., Save, Save As..., the start-up file and file drop, through the window.
#include "editor/FormMain.h"
#include "files/FaultInjection.h"
#include "platform/MsgBox.h"
#include "platform/ProgressWindow.h"
#include "tests/support/WindowFixture.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace rowsmith;

namespace {

using namespace windowtest;

struct SeenDialog {
    QString title;
    QStringList filters;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
    bool confirmOverwrite = false;
    QString nameBox;
    QString directory;
};

platform::ProgressWindow* shownProgressWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<platform::ProgressWindow*>(w); p && p->isVisible())
            return p;
    return nullptr;
}

} // namespace

class FileCommandsTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString startDir;
    QStringList messages;

    // Answers the next file dialog: records its settings, then chooses Path
    // (or cancels when Path is empty).
    void answerDialog(SeenDialog& seen, const QString& path) {
        auto* timer = new QTimer(this);
        auto deadline = std::make_shared<QDeadlineTimer>(10000);
        connect(timer, &QTimer::timeout, this, [=, &seen] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                if (deadline->hasExpired()) {
                    timer->stop();
                    timer->deleteLater();
                }
                return;
            }
            timer->stop();
            timer->deleteLater();
            seen.title = dialog->windowTitle();
            seen.filters = dialog->nameFilters();
            seen.mode = dialog->fileMode();
            seen.accept = dialog->acceptMode();
            seen.confirmOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            seen.directory = dialog->directory().absolutePath();
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            seen.nameBox = edit ? edit->text() : QStringLiteral("<no name box>");
            if (path.isEmpty() || !edit) {
                dialog->reject();
                return;
            }
            edit->setText(path);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        timer->start(10);
    }

private slots:
    void initTestCase() {
        QVERIFY(tmp.isValid());
        startDir = QDir::currentPath();
        platform::SetMsgBoxHook([this](const QString& t) { messages << t; });
    }
    void init() {
        messages.clear();
        QDir::setCurrent(startDir);
    }
    void cleanup() {
        platform::SetAskHook({});
        linefile::testing::Reset();
    }
    void cleanupTestCase() {
        platform::SetMsgBoxHook(nullptr);
        QDir::setCurrent(startDir);
    }

    // A path that names nothing starts the editor empty without a word; one
    // that names something that is there but is no file (a folder, a FIFO, a
    // device) gives the message Open... gives for it, then starts it empty.
    void startUpPaths_data() {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("message");
        const QString dir = tmp.path();
        QDir().mkpath(dir + "/sp");
        writeFile(dir + "/sp/plain.txt", "one\ntwo");
        writeFile(dir + "/sp/with\"quote.txt", "one\ntwo");
        writeFile(dir + "/sp/withquote.txt", "q");
        writeFile(dir + "/sp/two words.txt", "one\ntwo");
        QFile::link(dir + "/sp/plain.txt", dir + "/sp/link.txt");
        QFile::link(dir + "/sp/missing.txt", dir + "/sp/dangling.txt");
        ::mkfifo(QFile::encodeName(dir + "/sp/fifo").constData(), 0600);
        const QString notAFile = QStringLiteral(
            "」を開けませんでした。\n通常のファイルではありません（デバイス、FIFO、ソケットなど）。");
        QTest::newRow("plain") << dir + "/sp/plain.txt" << true << QString();
        // The shell has taken out the quoting: a quote left is part of the name.
        QTest::newRow("quoted") << "\"" + dir + "/sp/plain.txt\"" << false << QString();
        QTest::newRow("quote inside is kept") << dir + "/sp/with\"quote.txt" << true << QString();
        QTest::newRow("arguments joined by a blank") << dir + "/sp/two words.txt" << true << QString();
        QTest::newRow("symlink to a file") << dir + "/sp/link.txt" << true << QString();
        QTest::newRow("two quoted paths")
            << "\"" + dir + "/sp/plain.txt\" \"" + dir + "/sp/plain.txt\"" << false << QString();
        QTest::newRow("missing") << dir + "/sp/missing.txt" << false << QString();
        QTest::newRow("link that leads nowhere") << dir + "/sp/dangling.txt" << false << QString();
        QTest::newRow("empty") << QString() << false << QString();
        QTest::newRow("folder")
            << dir + "/sp" << false
            << QStringLiteral("ファイル「%1/sp」を開けませんでした。\nこの名前はフォルダーです。").arg(dir);
        QTest::newRow("fifo") << dir + "/sp/fifo" << false << "ファイル「" + dir + "/sp/fifo" + notAFile;
        QTest::newRow("device") << QStringLiteral("/dev/zero") << false << "ファイル「/dev/zero" + notAFile;
    }
    void startUpPaths() {
        QFETCH(QString, arguments);
        QFETCH(bool, opens);
        QFETCH(QString, message);
        FormMain w;
        w.StartUp(arguments);
        if (opens) {
            QCOMPARE(linesOf(w), (QStringList{"one", "two"}));
            QCOMPARE(selected(w), 0);
            QVERIFY(QFileInfo(fileName(w)).isAbsolute());
            QCOMPARE(fileName(w), arguments);
        } else {
            QCOMPARE(lines(w).GetSize(), 0);
            QCOMPARE(selected(w), -1);
            QCOMPARE(fileName(w), QString());
        }
        QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{message});
        // The same words as Open... has for it.
        if (!message.isEmpty()) {
            messages.clear();
            w.OpenFile(arguments);
            QCOMPARE(messages, QStringList{message});
        }
    }

    void openThroughDialogMovesCurrentFolder() {
        const QString dir = tmp.path() + "/open";
        QDir().mkpath(dir);
        writeFile(dir + "/README", "a\r\nb\r\n");
        FormMain w;
        w.StartUp(QString());
        selected(w) = 5;
        SeenDialog seen;
        answerDialog(seen, dir + "/README");
        w.mnuFileOpen->trigger();
        QCOMPARE(seen.title, QStringLiteral("ファイルを開く"));
        QCOMPARE(seen.filters, QStringList{QStringLiteral("全てのファイル (*)")});
        QCOMPARE(seen.mode, QFileDialog::ExistingFile);
        QCOMPARE(seen.accept, QFileDialog::AcceptOpen);
        QCOMPARE(seen.nameBox, QString());
        QCOMPARE(seen.directory, QDir(startDir).absolutePath());
        QCOMPARE(linesOf(w), (QStringList{"a", "b", ""}));
        QCOMPARE(fileName(w), dir + "/README"); // the full path
        QCOMPARE(selected(w), 5);               // opening keeps the selection
        QCOMPARE(QDir::currentPath(), dir);
        // Cancel changes nothing.
        answerDialog(seen, QString());
        w.mnuFileOpen->trigger();
        QCOMPARE(fileName(w), dir + "/README");
    }

    void saveWithoutNameRunsSaveAsAndKeepsFileName() {
        const QString dir = tmp.path() + "/save";
        QDir().mkpath(dir);
        FormMain w;
        w.StartUp(QString());
        lines(w).Push(u"x");
        lines(w).Push(u"y");
        SeenDialog seen;
        answerDialog(seen, dir + "/out.txt");
        w.mnuFileSave->trigger();
        QCOMPARE(seen.title, QStringLiteral("ファイルを保存"));
        QCOMPARE(seen.filters, QStringList{QStringLiteral("全てのファイル (*)")});
        QCOMPARE(seen.accept, QFileDialog::AcceptSave);
        QVERIFY(seen.confirmOverwrite);
        QCOMPARE(seen.nameBox, QString());
        QCOMPARE(readAll(dir + "/out.txt"), QByteArray("x\r\ny"));
        QCOMPARE(fileName(w), QString()); // Save As... leaves the name alone
        QCOMPARE(QDir::currentPath(), dir);
    }

    void saveAfterSaveAsWritesTheOpenedFile() {
        const QString one = tmp.path() + "/one", two = tmp.path() + "/two";
        QDir().mkpath(one);
        QDir().mkpath(two);
        writeFile(one + "/doc.txt", "1\n2");
        FormMain w;
        w.StartUp(QString());
        SeenDialog seen;
        answerDialog(seen, one + "/doc.txt");
        w.mnuFileOpen->trigger();
        answerDialog(seen, two + "/copy.txt");
        w.mnuFileSaveAs->trigger();
        QCOMPARE(seen.nameBox, QString()); // empty even though the document has a name
        lines(w).Push(u"3");
        w.mnuFileSave->trigger();
        QCOMPARE(readAll(one + "/doc.txt"), QByteArray("1\r\n2\r\n3"));
        QCOMPARE(readAll(two + "/copy.txt"), QByteArray("1\r\n2"));
        QVERIFY(!QFile::exists(two + "/doc.txt"));
    }

    void dropOpensTheFirstFile() {
        const QString dir = tmp.path() + "/drop";
        QDir().mkpath(dir);
        writeFile(dir + "/1.txt", "first");
        writeFile(dir + "/2.txt", "second");
        writeFile(dir + "/3.txt", "third");
        FormMain w;
        w.StartUp(QString());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(dir + "/1.txt"), QUrl::fromLocalFile(dir + "/2.txt"),
                      QUrl::fromLocalFile(dir + "/3.txt")});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &drop);
        QCOMPARE(linesOf(w), QStringList{"first"});
        QCOMPARE(fileName(w), dir + "/1.txt");
        // Text without a file list is ignored.
        QMimeData text;
        text.setText("not a file");
        QDropEvent textDrop(QPointF(50, 50), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &textDrop);
        QCOMPARE(fileName(w), dir + "/1.txt");
    }

    // Opening keeps the view where it was, but never past the end of the
    // new file: after the repaint the first visible line lies within the
    // file, and the vertical bar's thumb shows where.
    void theViewAfterOpenShowsTheFile_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<bool>("newFirst");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("top"); // the line on the top row: the last, the first, or as before
        QTest::newRow("shorter, scrolled to the end") << 1000 << false << 100 << "last";
        QTest::newRow("one line, scrolled to the end") << 1000 << false << 1 << "last";
        QTest::newRow("longer, after New") << 1000 << true << 1000 << "first";
        QTest::newRow("past the bar's limit, scrolled to the end") << 1000 << false << 100000 << "kept";
    }
    void theViewAfterOpenShowsTheFile() {
        QFETCH(int, before);
        QFETCH(bool, newFirst);
        QFETCH(int, after);
        QFETCH(QString, top);
        const QString dir = tmp.path() + "/view";
        QDir().mkpath(dir);
        const auto numbered = [&](int Count) {
            const QString path = dir + QStringLiteral("/%1.txt").arg(Count);
            std::string text;
            for (int i = 0; i < Count; ++i)
                text += (i ? "\nline " : "line ") + std::to_string(i);
            writeFile(path, text);
            return path;
        };
        FormMain w;
        w.StartUp(numbered(before));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ListSurface& surface = *surfaceOf(w);
        QVERIFY(surface.VisibleRows() > 2);
        surface.KeyDown(Qt::Key_End);
        const int32_t scrolled = vscroll(w).Value();
        QCOMPARE(scrolled, before - surface.VisibleRows());
        if (newFirst)
            w.mnuFileNew->trigger();
        w.OpenFile(numbered(after));
        QCOMPARE(lines(w).GetSize(), after);

        const int32_t f = vscroll(w).Value();
        QVERIFY2(f >= 0 && f <= vscroll(w).Max(), qPrintable(QStringLiteral("first visible line %1").arg(f)));
        QCOMPARE(vscroll(w).Max(), after - 1);
        QCOMPARE(f, top == "last" ? after - 1 : top == "first" ? 0 : scrolled);
        QCOMPARE(w.vscData->value(), int(vscroll(w).ToIntValue(f)));
        // The top row shows that line.
        const QRgb workspace = surface.palette().color(QPalette::Active, QPalette::Mid).rgb();
        const QImage shot = surface.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(shot.pixel(surface.ListWidth() - 2, surface.ToolBarHeight() + 1) != workspace);
    }

    void failuresShowMessageAndKeepDocument() {
        const QString dir = tmp.path() + "/fail";
        QDir().mkpath(dir + "/folder");
        writeFile(dir + "/doc.txt", "keep\nme");
        FormMain w;
        w.StartUp(dir + "/doc.txt");
        w.OpenFile(dir + "/missing.txt");
        w.OpenFile(dir + "/folder");
        QCOMPARE(messages.size(), 2);
        QVERIFY(messages[0].contains(dir + "/missing.txt"));
        QVERIFY(messages[1].contains(dir + "/folder"));
        QCOMPARE(linesOf(w), (QStringList{"keep", "me"}));
        QCOMPARE(fileName(w), dir + "/doc.txt");
        w.SaveFile(dir + "/no/such/folder/x.txt");
        QCOMPARE(messages.size(), 3);
        QVERIFY(messages[2].contains(QStringLiteral("保存できませんでした")));
        QVERIFY(!QFile::exists(dir + "/no"));
    }

    // A save over a file that another program changed after it was read (or
    // last saved) asks first; いいえ writes nothing, はい writes. A file that
    // is gone is simply written, and so is one that nobody changed.
    void aChangedFileIsOverwrittenOnlyWhenTheUserSaysSo() {
        const QString dir = tmp.path() + "/changed";
        QDir().mkpath(dir);
        const QString doc = dir + "/doc.txt";
        writeFile(doc, "a\r\nb");
        FormMain w;
        w.StartUp(doc);
        QStringList asked;
        platform::Answer answer = platform::Answer::No;
        platform::SetAskHook([&](const QString& Text) {
            asked << Text;
            return answer;
        });
        const auto bytes = [&] {
            QFile f(doc);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
        };
        const QString question =
            QStringLiteral("「%1」は、読み込んだ後にほかのプログラムで変更されています。上書きしますか?")
                .arg(doc);

        fill(w, {"a"});
        w.SaveFile(doc); // nobody changed it: no question
        QCOMPARE(asked.size(), 0);
        QCOMPARE(bytes(), QByteArray("a"));

        writeFile(doc, "a\r\nfrom another program"); // same inode, other size and time
        w.SaveFile(doc);
        QCOMPARE(asked, QStringList{question});
        QCOMPARE(bytes(), QByteArray("a\r\nfrom another program"));

        answer = platform::Answer::Yes;
        w.SaveFile(doc);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(bytes(), QByteArray("a"));
        w.SaveFile(doc); // the stamp of its own save: no question
        QCOMPARE(asked.size(), 2);

        // A change of the time alone counts too, to the nanosecond.
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(doc).constData(), &st), 0);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(doc).constData(), times, 0), 0);
        answer = platform::Answer::No;
        w.SaveFile(doc);
        QCOMPARE(asked.size(), 3);

        QVERIFY(QFile::remove(doc));
        w.SaveFile(doc); // gone: simply written
        QCOMPARE(asked.size(), 3);
        QCOMPARE(bytes(), QByteArray("a"));
        platform::SetAskHook({});
        QVERIFY(messages.isEmpty());
    }

    // The editor's own writes are no change by another program: after each
    // of these saves the next Save asks nothing. Escape in the progress
    // window while the new content goes into place (the folder's sync after
    // the rename; the last step in place) comes too late to stop the save:
    // it is done, says nothing, and the window goes on as after any save, so
    // a close asked for meanwhile closes it. A save in place that fails once
    // it has begun to overwrite the file leaves the file changed by the
    // editor: its message names the copy of the old content, and the next
    // Save asks nothing either.
    void theEditorsOwnWritesAreNoChange_data() {
        using linefile::testing::Step;
        QTest::addColumn<bool>("linked"); // a second name: the save goes in place
        QTest::addColumn<int>("heldAt");  // the step held until Escape, or -1
        QTest::addColumn<int>("failAt");  // the step that fails, or -1
        QTest::addColumn<bool>("closed"); // the window is closed during the save
        QTest::newRow("escape during the folder's sync") << false << int(Step::SyncFolder) << -1 << false;
        QTest::newRow("escape during the last step in place")
            << true << int(Step::CloseInPlace) << -1 << false;
        QTest::newRow("escape during the sync, window closed meanwhile")
            << false << int(Step::SyncFolder) << -1 << true;
        QTest::newRow("failed in place after writing") << true << -1 << int(Step::Truncate) << false;
    }
    void theEditorsOwnWritesAreNoChange() {
        using linefile::testing::Step;
        QFETCH(bool, linked);
        QFETCH(int, heldAt);
        QFETCH(int, failAt);
        QFETCH(bool, closed);
        static int round = 0;
        const QString dir = tmp.path() + "/own" + QString::number(++round);
        QVERIFY(QDir().mkpath(dir));
        const QString doc = dir + "/doc.txt";
        writeFile(doc, "a\r\nb");
        if (linked)
            QCOMPARE(
                ::link(QFile::encodeName(doc).constData(), QFile::encodeName(dir + "/other.txt").constData()),
                0);
        FormMain w;
        w.StartUp(doc);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QStringList asked;
        platform::SetAskHook([&](const QString& Text) {
            asked << Text;
            return platform::Answer::No;
        });
        fill(w, {"a", "b", "c"});

        // The work waits at that step until Escape has been pressed (at most 20 s).
        std::atomic<bool> reached{false}, escaped{false};
        bool pressed = false;
        if (heldAt >= 0) {
            linefile::testing::RunAt(Step(heldAt), [&] {
                reached = true;
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (!escaped && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            });
            QTimer::singleShot(0, this, [&] {
                QTRY_VERIFY_WITH_TIMEOUT(reached && shownProgressWindow(), 10000);
                if (closed)
                    w.close();
                QTest::keyClick(shownProgressWindow(), Qt::Key_Escape);
                pressed = true;
                escaped = true;
            });
        }
        if (failAt >= 0)
            linefile::testing::FailAt(Step(failAt), EIO);
        w.mnuFileSave->trigger();
        escaped = true;
        linefile::testing::Reset();
        if (heldAt >= 0) {
            QVERIFY2(pressed, "the progress window did not show while the save was held at that step");
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
            QCOMPARE(readAll(doc), QByteArray("a\r\nb\r\nc"));
        } else {
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages[0].contains(QStringLiteral("元の内容は「%1/.doc.txt.").arg(dir)),
                     qPrintable(messages[0]));
            messages.clear();
        }
        if (closed) {
            QTRY_VERIFY2(!w.isVisible(), "the window stayed open after the save");
            return;
        }
        QVERIFY(w.isVisible());

        fill(w, {"a"});
        w.mnuFileSave->trigger();
        platform::SetAskHook({});
        QCOMPARE(asked, QStringList());
        QCOMPARE(readAll(doc), QByteArray("a"));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
        if (linked)
            QCOMPARE(readAll(dir + "/other.txt"), QByteArray("a"));
    }

    // Another program that may write to the folder swaps the copy of the old
    // content for a link to a file of the user's while the save overwrites
    // the file in place; then the user cancels. The file gets its old
    // content back from the copy the save holds, the file the link leads
    // to is neither read nor written, the link stays, and a message says
    // where things stand.
    void aCopySwappedForALinkThenCancelled() {
        using linefile::testing::Step;
        const QString dir = tmp.path() + "/swapped";
        QVERIFY(QDir().mkpath(dir));
        const QString doc = dir + "/doc.txt", other = dir + "/other.txt", secret = dir + "/secret.txt";
        writeFile(doc, "a\r\nb");
        QCOMPARE(::link(QFile::encodeName(doc).constData(), QFile::encodeName(other).constData()), 0);
        writeFile(secret, "the user's own secret");
        FormMain w;
        w.StartUp(doc);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        fill(w, {"x", "y", "z"});

        QString copy;
        std::atomic<bool> planted{false}, escaped{false};
        linefile::testing::RunAt(Step::WriteInPlace, [&] {
            for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
                if (name.startsWith(".doc.txt.") && name.endsWith(".orig"))
                    copy = dir + "/" + name;
            if (!copy.isEmpty() && ::unlink(QFile::encodeName(copy).constData()) == 0 &&
                ::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(copy).constData()) == 0)
                planted = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!escaped && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(planted && shownProgressWindow(), 10000);
            QTest::keyClick(shownProgressWindow(), Qt::Key_Escape);
            escaped = true;
        });
        w.mnuFileSave->trigger();
        escaped = true;
        QVERIFY2(planted, "no copy beside the file while it was overwritten");

        QCOMPARE(readAll(doc), QByteArray("a\r\nb"));
        QCOMPARE(readAll(other), QByteArray("a\r\nb"));
        QCOMPARE(readAll(secret), QByteArray("the user's own secret"));
        QCOMPARE(QFileInfo(copy).symLinkTarget(), secret);
        QCOMPARE(messages,
                 QStringList{
                     QStringLiteral("ファイル「%1」の保存をキャンセルしました。ファイルは元のままです。\n"
                                    "保存のために作ったファイル「%2」は、保存の途中でほかのプログラムに別の"
                                    "ファイルと置き換えられました。いまその名前にあるファイルには手を付けて"
                                    "いません。")
                         .arg(doc, copy)});
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4);
    }

    // Whatever a read or a save throws is a message for that command: the
    // document and the file stay as they were.
    void aThrowInTheWorkIsAMessage() {
        using linefile::testing::Step;
        using linefile::testing::Thrown;
        const QString dir = tmp.path() + "/throw";
        QDir().mkpath(dir);
        writeFile(dir + "/doc.txt", "keep\r\nme");
        writeFile(dir + "/other.txt", "other");
        FormMain w;
        w.StartUp(dir + "/doc.txt");
        fill(w, {"keep", "me", "added"});
        const struct {
            Step step;
            Thrown what;
            bool save;
            const char* reason;
        } cases[] = {
            {Step::Write, Thrown::Other, true, "入出力エラーが発生しました。"},
            {Step::Write, Thrown::BadAlloc, true, "メモリが足りません。"},
            {Step::Read, Thrown::Other, false, "入出力エラーが発生しました。"},
            {Step::Read, Thrown::BadAlloc, false, "メモリが足りません。"},
        };
        for (const auto& c : cases) {
            messages.clear();
            linefile::testing::ThrowAt(c.step, c.what);
            if (c.save)
                w.SaveFile(dir + "/doc.txt");
            else
                w.OpenFile(dir + "/other.txt");
            linefile::testing::Reset();
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages[0].startsWith(QStringLiteral("ファイル「%1」を%2")
                                                .arg(dir + (c.save ? "/doc.txt" : "/other.txt"),
                                                     c.save ? QStringLiteral("保存できませんでした。")
                                                            : QStringLiteral("開けませんでした。"))),
                     qPrintable(messages[0]));
            QVERIFY2(messages[0].contains(QString::fromUtf8(c.reason)), qPrintable(messages[0]));
            QFile doc(dir + "/doc.txt");
            QVERIFY(doc.open(QIODevice::ReadOnly));
            QCOMPARE(doc.readAll(), QByteArray("keep\r\nme"));
            QCOMPARE(fileName(w), dir + "/doc.txt");
            QCOMPARE(linesOf(w), (QStringList{"keep", "me", "added"}));
            QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), (QStringList{"doc.txt", "other.txt"}));
        }
    }
};

QTEST_MAIN(FileCommandsTest)
#include "editor_file_commands_test.moc"
