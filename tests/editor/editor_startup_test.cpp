// The start-up file: a path of any bytes opens the file it names and saves
// back to it; ".." after a symbolic link is left to the kernel; a file that
// exists but cannot be read leaves, after its message, the editor as New does.
#include "editor/FormMain.h"
#include "files/FaultInjection.h"
#include "files/PathText.h"
#include "inputbox/FormInputBoxEx.h"
#include "inputbox/modInputBoxEx.h"
#include "platform/MsgBox.h"
#include "tests/support/WindowFixture.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace rowsmith;

namespace {

using namespace windowtest;

void spit(const std::string& Path, const std::string& Bytes) {
    std::ofstream(Path, std::ios::binary) << Bytes;
}

std::string slurp(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

QString asText(const std::string& Bytes) {
    return QString::fromStdU16String(linefile::PathToText(Bytes));
}

} // namespace

class StartUpTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    std::string dir;
    QStringList messages;
    char startFolder[4096] = {};

private slots:
    void initTestCase() {
        QVERIFY(tmp.isValid());
        dir = tmp.path().toStdString();
        QVERIFY(::getcwd(startFolder, sizeof startFolder));
        platform::SetMsgBoxHook([this](const QString& Text) { messages << Text; });
    }
    void init() { messages.clear(); }
    void cleanup() {
        linefile::testing::Reset();
        modInputBoxEx::SetDialogDriver(nullptr);
        QVERIFY(::chdir(startFolder) == 0);
    }
    void cleanupTestCase() { platform::SetMsgBoxHook(nullptr); }

    // Latin-1 and EUC-JP names: opened, and saved back to the same bytes.
    void pathBytesAreKept() {
        for (const std::string name : {"caf\xE9.txt", "\xC6\xFC\xCB\xDC.txt"}) {
            const std::string path = dir + "/" + name;
            spit(path, "one\ntwo");
            FormMain w;
            w.StartUp(asText(path));
            QCOMPARE(lines(w).GetSize(), 2);
            QCOMPARE(linefile::TextToPath(fileName(w).toStdU16String()), path);
            lines(w).Push(u"three");
            w.mnuFileSave->trigger();
            QCOMPARE(slurp(path), std::string("one\r\ntwo\r\nthree"));
            QVERIFY(messages.isEmpty());
        }
    }

    // link/../notes.txt is the notes.txt beside the folder the link points
    // to, not the one beside the link.
    void dotDotAfterALinkIsTheKernels() {
        QVERIFY(::mkdir((dir + "/real").c_str(), 0755) == 0);
        QVERIFY(::mkdir((dir + "/real/sub").c_str(), 0755) == 0);
        QVERIFY(::symlink("real/sub", (dir + "/link").c_str()) == 0);
        spit(dir + "/real/notes.txt", "the right file");
        spit(dir + "/notes.txt", "the wrong file");
        QVERIFY(::chdir(dir.c_str()) == 0);
        FormMain w;
        w.StartUp(QStringLiteral("link/../notes.txt"));
        QCOMPARE(lines(w).View(0), std::u16string_view(u"the right file"));
        QCOMPARE(fileName(w), asText(dir) + QStringLiteral("/link/../notes.txt"));
        QVERIFY(::chdir("/") == 0); // Save writes the same file from anywhere
        lines(w).Push(u"saved");
        w.mnuFileSave->trigger();
        QCOMPARE(slurp(dir + "/real/notes.txt"), std::string("the right file\r\nsaved"));
        QCOMPARE(slurp(dir + "/notes.txt"), std::string("the wrong file"));
    }

    // After the message the editor is exactly as after New: nothing
    // selected, no name, the bar's range of an empty list, and "+" adds
    // line 0.
    void unreadableStartUpFileEndsAsNew() {
        const std::string path = dir + "/locked.txt";
        spit(path, "a\nb\nc");
        FormMain fresh;
        fresh.StartUp(QString());

        linefile::testing::FailAt(linefile::testing::Step::Open, EACCES);
        FormMain w;
        w.StartUp(asText(path));
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].contains(asText(path)));
        QCOMPARE(lines(w).GetSize(), 0);
        QCOMPARE(selected(w), -1);
        QCOMPARE(fileName(w), QString());
        QCOMPARE(w.vscData->maximum(), fresh.vscData->maximum());
        QCOMPARE(vscroll(w).Max(), vscroll(fresh).Max());
        QCOMPARE(w.vscData->pageStep(), fresh.vscData->pageStep());
        modInputBoxEx::SetDialogDriver([](FormInputBoxEx& Box) {
            Box.txtInput->setText(QStringLiteral("added"));
            Box.cmdOK->click();
        });
        w.cmdAdd->click();
        QCOMPARE(lines(w).GetSize(), 1);
        QCOMPARE(lines(w).View(0), std::u16string_view(u"added"));
        QCOMPARE(selected(w), 0);
    }
};

QTEST_MAIN(StartUpTest)
#include "editor_startup_test.moc"
