// One editing session through the main window, as a user runs it: start with
// a file, edit, add, delete, move, sort, shuffle, search, save, fail to open
// and to save, open a binary file, New. In the sanitizer build LeakSanitizer
// checks the whole run when the program ends, so anything the window, the
// list, the dialogs or the file code fail to free shows up here.
#include "editor/FormMain.h"
#include "inputbox/FormInputBoxEx.h"
#include "inputbox/modInputBoxEx.h"
#include "platform/MsgBox.h"
#include "tests/support/WindowFixture.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <deque>

using namespace rowsmith;

namespace {

using namespace windowtest;

void writeAll(const QString& Path, const QByteArray& Bytes) {
    QFile f(Path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(Bytes), Bytes.size());
}

} // namespace

class HostileSessionTest : public QObject {
    Q_OBJECT

    std::deque<QString> answers;
    QStringList messages;

private slots:
    void init() {
        answers.clear();
        messages.clear();
        modInputBoxEx::SetDialogDriver([this](FormInputBoxEx& d) {
            QVERIFY2(!answers.empty(), "unexpected prompt");
            d.txtInput->setText(answers.front());
            answers.pop_front();
            d.cmdOK->click();
        });
        platform::SetMsgBoxHook([this](const QString& t) { messages << t; });
    }
    void cleanup() {
        modInputBoxEx::SetDialogDriver(nullptr);
        platform::SetMsgBoxHook(nullptr);
    }

    void openEditSortSave() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("doc.txt");
        writeAll(path, "delta\r\ncharlie\r\nalpha\r\n\xFF\xFE bytes\r\nbravo");

        auto* w = new FormMain;
        w->StartUp(path);
        w->resize(640, 480);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(fileName(*w), path);
        QCOMPARE(lines(*w).GetSize(), 5);

        selected(*w) = 0;
        answers = {"DELTA", "echo", "ech"};
        w->mnuEditEdit->trigger();
        w->mnuEditAddAfter->trigger(); // "echo" after "DELTA", selected
        w->mnuEditMoveDown->trigger();
        w->mnuEditMoveFirst->trigger();
        selected(*w) = 2;
        w->mnuEditDelete->trigger(); // "charlie"
        w->mnuEditSortReverse->trigger();
        w->mnuSortShuffle->trigger();
        w->mnuEditSort->trigger();
        selected(*w) = -1;
        w->mnuEditFind->trigger();
        QVERIFY(answers.empty());
        QCOMPARE(selected(*w), 3);
        const std::u16string escapes = std::u16string{0xDCFF, 0xDCFE} + u" bytes";
        const QStringList expected{"DELTA", "alpha", "bravo", "echo", QString::fromStdU16String(escapes)};
        QCOMPARE(linesOf(*w), expected);

        w->SaveFile(path);
        QCOMPARE(messages, QStringList());
        QCOMPARE(readAll(path), QByteArray("DELTA\r\nalpha\r\nbravo\r\necho\r\n\xFF\xFE bytes"));

        // Failures leave the document and the file alone, with a message each.
        w->OpenFile(dir.filePath("missing.txt"));
        w->SaveFile(dir.filePath("no-folder/doc.txt"));
        w->OpenFile(dir.path());
        QCOMPARE(messages.size(), 3);
        QCOMPARE(linesOf(*w), expected);
        QCOMPARE(fileName(*w), path);

        // A binary file opens like any other; New empties the list again.
        QByteArray binary;
        for (int i = 0; i < 64 * 1024; ++i)
            binary += char(i * 131 % 256);
        writeAll(dir.filePath("binary"), binary);
        w->OpenFile(dir.filePath("binary"));
        QCOMPARE(fileName(*w), dir.filePath("binary"));
        QVERIFY(lines(*w).GetSize() > 100);
        w->DrawLines();
        w->mnuEditSort->trigger();
        w->mnuFileNew->trigger();
        QCOMPARE(lines(*w).GetSize(), 0);
        QCOMPARE(messages.size(), 3);
        delete w;
    }
};

QTEST_MAIN(HostileSessionTest)
#include "editor_hostile_session_test.moc"
