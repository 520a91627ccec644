// The document's character set through the window: a file is saved in the
// set it was read in; New and opening another file start over.
#include "editor/FormMain.h"
#include "platform/MsgBox.h"
#include "tests/support/WindowFixture.h"

#include "tests/support/TestText.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace rowsmith;

namespace {

using namespace windowtest;

// Copies the bytes by their size, NULs and all, so UTF-16 text can be compared with a file read
// back.
QByteArray bytes(const std::string& s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

// Three lines split by CR LF with no break after the last, written in several sets by the tests
// below.
const char kText[] = "会議の資料は昨日のうちに印刷しておいた。\r\n"
                     "髙橋様へ ～ 見積書を送付 ①②③ ｶﾀｶﾅ\r\n"
                     "お昼は近くの食堂で焼き魚定食を食べた。";

} // namespace

// Drives the main window through reading and saving files in several character sets, with message
// boxes captured, not shown.
class CharsetWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // The text of every message box, collected by the hook set in initTestCase; init empties it
    // before each test.
    QStringList messages;

private slots:
    void initTestCase() {
        QVERIFY(tmp.isValid());
        // From here on each message box's text is appended to messages, so a test can count and
        // read what was said.
        platform::SetMsgBoxHook([this](const QString& t) { messages << t; });
    }
    void init() { messages.clear(); }
    // The hook is cleared once all the tests have run.
    void cleanupTestCase() { platform::SetMsgBoxHook(nullptr); }

    void savedInTheSetItWasReadIn() {
        const QString doc = tmp.path() + "/cp932.txt", copy = tmp.path() + "/copy.txt";
        const std::string original = testtext::encodeAs(kText, "CP932");
        writeFile(doc, original);
        FormMain w;
        w.StartUp(doc);
        // The set found when the file was read is kept as the document's set.
        QCOMPARE(w.DocumentCharset().Charset(), std::string("CP932"));
        QCOMPARE(QString::fromStdU16String(std::u16string(lines(w).View(1))),
                 QStringLiteral("髙橋様へ ～ 見積書を送付 ①②③ ｶﾀｶﾅ"));
        lines(w).Push(u"追加した行");
        w.mnuFileSave->trigger();
        // The expected file is the old text plus a CR LF and the new line, encoded again in CP932:
        // the save kept both the set and the CR LF line breaks.
        const std::string added = testtext::encodeAs(std::string(kText) + "\r\n追加した行", "CP932");
        QCOMPARE(readAll(doc), bytes(added));
        // SaveFile writes the copy in the same set, byte for byte the same as the saved file.
        w.SaveFile(copy); // Save As... writes the same set
        QCOMPARE(readAll(copy), bytes(added));
        QVERIFY(messages.isEmpty());

        // A character CP932 cannot hold: the message names the set, nothing is written.
        lines(w).Push(u"\U0001F600");
        // The line pushed just before holds an emoji, which CP932 cannot hold, so this save must
        // be refused with one message.
        w.mnuFileSave->trigger();
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].contains(QStringLiteral("文字コード「CP932」で表せない文字")));
        // The refused save left the file as it was after the last good save.
        QCOMPARE(readAll(doc), bytes(added));

        // A failed open keeps the document and its set.
        w.OpenFile(tmp.path() + "/missing.txt");
        QCOMPARE(messages.size(), 2);
        QCOMPARE(w.DocumentCharset().Charset(), std::string("CP932"));
    }

    // A Notepad "Unicode" file: Save and Save As... write its form and its
    // mark back; New starts without either.
    void savedWithItsMark() {
        const QString doc = tmp.path() + "/unicode.txt", copy = tmp.path() + "/unicode-copy.txt";
        // FF FE, the little-endian byte order mark, is put before the UTF-16LE body by hand.
        writeFile(doc, "\xFF\xFE" + testtext::encodeAs(kText, "UTF-16LE"));
        FormMain w;
        w.StartUp(doc);
        QCOMPARE(w.DocumentCharset().Charset(), std::string("UTF-16LE"));
        QCOMPARE(w.DocumentCharset().Mark(), linefile::ByteOrderMark::Present);
        // Three lines: the mark is read as the set's mark, not as text.
        QCOMPARE(lines(w).GetSize(), 3);
        QCOMPARE(QString::fromStdU16String(std::u16string(lines(w).View(0))),
                 QStringLiteral("会議の資料は昨日のうちに印刷しておいた。"));
        lines(w).Push(u"追加した行");
        w.mnuFileSave->trigger();
        const QByteArray added =
            bytes("\xFF\xFE" + testtext::encodeAs(std::string(kText) + "\r\n追加した行", "UTF-16LE"));
        QCOMPARE(readAll(doc), added);
        w.SaveFile(copy);
        QCOMPARE(readAll(copy), added);
        // New drops the mark, so a new document would be written without one.
        w.mnuFileNew->trigger();
        QCOMPARE(w.DocumentCharset().Mark(), linefile::ByteOrderMark::Absent);
        QVERIFY(messages.isEmpty());
    }

    // A save refused for a character the file's set cannot hold names the
    // first line that holds one, and after OK that line is selected and
    // in view, to be mended; the file stays as it was.
    void refusedSaveShowsTheLine_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("locale"); // the locale's set; empty: UTF-8
        QTest::addColumn<QString>("charset");
        // first and second are the two lines given the bad text; the message must name first.
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("number");
        // A thousand lines numbered 0 to 999. The message gives the line's index in seven digits,
        // so first = 700 reads "0000700".
        std::string lines;
        for (int i = 0; i < 1000; ++i)
            lines += (i ? "\r\n" : "") + std::to_string(i) + " 行目の文字";
        std::string ascii;
        for (int i = 0; i < 1000; ++i)
            ascii += (i ? "\r\n" : "") + std::string("line ") + std::to_string(i);
        QTest::newRow("CP932, an emoji") << bytes(testtext::encodeAs(lines, "CP932")) << QString() << "CP932"
                                         << 700 << 900 << QStringLiteral("絵文字 \U0001F600") << "0000700";
        // A byte kept from a file in another form, pasted.
        QTest::newRow("UTF-16LE with a mark, a byte from elsewhere")
            << bytes("\xFF\xFE" + testtext::encodeAs(lines, "UTF-16LE")) << QString() << "UTF-16LE" << 123
            << 900 << QString::fromStdU16String(u"pasted \xDCFF") << "0000123";
        QTest::newRow("UTF-8, a surrogate alone from a UTF-16 file")
            << bytes(lines) << QString() << "UTF-8" << 998 << 999 << QString::fromStdU16String(u"x\xD800")
            << "0000998";
        // ANSI_X3.4-1968 is iconv's name for ASCII; with it as the locale's set, an ASCII-only
        // file is read in it and kana cannot be saved.
        QTest::newRow("ASCII under LANG=C")
            << bytes(ascii) << "ANSI_X3.4-1968"
            << "ANSI_X3.4-1968" << 42 << 43 << QStringLiteral("かな") << "0000042";
    }
    void refusedSaveShowsTheLine() {
        QFETCH(QByteArray, file);
        QFETCH(QString, locale);
        QFETCH(QString, charset);
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(QString, bad);
        QFETCH(QString, number);
        // Only the LANG=C row sets the locale's set; the other rows read under the default.
        if (!locale.isEmpty())
            linefile::SetLocaleCodec(linefile::Codec(locale.toStdString()));
        const QString doc = tmp.path() + "/refused.txt";
        writeFile(doc, file);
        FormMain w;
        w.StartUp(doc);
        // The window is shown and made active so that scrolling and its count of visible rows work
        // on a real layout.
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(QString::fromStdString(w.DocumentCharset().Charset()), charset);
        // second is set before first, and first is the lower in every row, so the message must
        // name the lowest bad line, not the last one changed.
        lines(w).SetElement(second, bad.toStdU16String());
        lines(w).SetElement(first, bad.toStdU16String());
        // The selection starts at 0, so selecting first afterwards can only come from the refused
        // save.
        QCOMPARE(selected(w), 0);
        w.mnuFileSave->trigger();
        // The default is put back before any check, because a failed QCOMPARE returns at once and
        // would leave the locale's set changed for later rows.
        linefile::SetLocaleCodec(linefile::Codec());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0], QStringLiteral("ファイル「") + doc +
                                  QStringLiteral("」を保存できませんでした。\n文字コード「") + charset +
                                  QStringLiteral("」で表せない文字が含まれています（最初は ") + number +
                                  QStringLiteral(" の行）。"));
        // The file is byte for byte as it was written at the start.
        QCOMPARE(readAll(doc), file);
        QCOMPARE(selected(w), first);
        // The named line must be in view: top <= first < top + rows.
        const int top = vscroll(w).Value(), rows = surfaceOf(w)->VisibleRows();
        QVERIFY2(rows > 0 && top <= first && first < top + rows,
                 qPrintable(QStringLiteral("rows %1..%2 in view").arg(top).arg(top + rows - 1)));
    }

    void newAndOpenStartOver() {
        const QString legacy = tmp.path() + "/eucjp.txt", utf8 = tmp.path() + "/utf8.txt";
        writeFile(legacy, testtext::encodeAs("会議の資料は昨日のうちに印刷しておいた。\n"
                                             "お昼は近くの食堂で焼き魚定食を食べた。",
                                             "EUC-JP"));
        // An ASCII line, then UTF-8 multibyte text, with LF breaks; it is read as UTF-8.
        writeFile(utf8, "plain\nUTF-8 \xE6\x97\xA5\xE6\x9C\xAC");
        FormMain w;
        w.StartUp(legacy);
        QCOMPARE(w.DocumentCharset().Charset(), std::string("EUC-JP"));
        // Opening another file takes that file's set in place of EUC-JP.
        w.OpenFile(utf8);
        QCOMPARE(w.DocumentCharset().Charset(), std::string("UTF-8"));

        w.OpenFile(legacy);
        QCOMPARE(w.DocumentCharset().Charset(), std::string("EUC-JP"));
        w.mnuFileNew->trigger();
        // New takes the locale's set, not the set of the last file opened.
        QCOMPARE(w.DocumentCharset().Charset(), linefile::LocaleCodec().Charset());
        lines(w).Push(u"日本");
        w.SaveFile(tmp.path() + "/new.txt");
        // The expected bytes hold no mark and no line break after the single line.
        QCOMPARE(readAll(tmp.path() + "/new.txt"), QByteArray("\xE6\x97\xA5\xE6\x9C\xAC"));
        QVERIFY(messages.isEmpty());
    }
};

QTEST_MAIN(CharsetWindowTest)
#include "editor_charsets_test.moc"
