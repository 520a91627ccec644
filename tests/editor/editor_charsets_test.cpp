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

QByteArray bytes(const std::string& s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

const char kText[] = "会議の資料は昨日のうちに印刷しておいた。\r\n"
                     "髙橋様へ ～ 見積書を送付 ①②③ ｶﾀｶﾅ\r\n"
                     "お昼は近くの食堂で焼き魚定食を食べた。";

} // namespace

class CharsetWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QStringList messages;

private slots:
    void initTestCase() {
        QVERIFY(tmp.isValid());
        platform::SetMsgBoxHook([this](const QString& t) { messages << t; });
    }
    void init() { messages.clear(); }
    void cleanupTestCase() { platform::SetMsgBoxHook(nullptr); }

    void savedInTheSetItWasReadIn() {
        const QString doc = tmp.path() + "/cp932.txt", copy = tmp.path() + "/copy.txt";
        const std::string original = testtext::encodeAs(kText, "CP932");
        writeFile(doc, original);
        FormMain w;
        w.StartUp(doc);
        QCOMPARE(w.DocumentCharset().Charset(), std::string("CP932"));
        QCOMPARE(QString::fromStdU16String(std::u16string(lines(w).View(1))),
                 QStringLiteral("髙橋様へ ～ 見積書を送付 ①②③ ｶﾀｶﾅ"));
        lines(w).Push(u"追加した行");
        w.mnuFileSave->trigger();
        const std::string added = testtext::encodeAs(std::string(kText) + "\r\n追加した行", "CP932");
        QCOMPARE(readAll(doc), bytes(added));
        w.SaveFile(copy); // Save As... writes the same set
        QCOMPARE(readAll(copy), bytes(added));
        QVERIFY(messages.isEmpty());

        // A character CP932 cannot hold: the message names the set, nothing is written.
        lines(w).Push(u"\U0001F600");
        w.mnuFileSave->trigger();
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].contains(QStringLiteral("文字コード「CP932」で表せない文字")));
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
        writeFile(doc, "\xFF\xFE" + testtext::encodeAs(kText, "UTF-16LE"));
        FormMain w;
        w.StartUp(doc);
        QCOMPARE(w.DocumentCharset().Charset(), std::string("UTF-16LE"));
        QCOMPARE(w.DocumentCharset().Mark(), linefile::ByteOrderMark::Present);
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
        w.mnuFileNew->trigger();
        QCOMPARE(w.DocumentCharset().Mark(), linefile::ByteOrderMark::Absent);
        QVERIFY(messages.isEmpty());
    }

    void newAndOpenStartOver() {
        const QString legacy = tmp.path() + "/eucjp.txt", utf8 = tmp.path() + "/utf8.txt";
        writeFile(legacy, testtext::encodeAs("会議の資料は昨日のうちに印刷しておいた。\n"
                                             "お昼は近くの食堂で焼き魚定食を食べた。",
                                             "EUC-JP"));
        writeFile(utf8, "plain\nUTF-8 \xE6\x97\xA5\xE6\x9C\xAC");
        FormMain w;
        w.StartUp(legacy);
        QCOMPARE(w.DocumentCharset().Charset(), std::string("EUC-JP"));
        w.OpenFile(utf8);
        QCOMPARE(w.DocumentCharset().Charset(), std::string("UTF-8"));

        w.OpenFile(legacy);
        QCOMPARE(w.DocumentCharset().Charset(), std::string("EUC-JP"));
        w.mnuFileNew->trigger();
        QCOMPARE(w.DocumentCharset().Charset(), linefile::LocaleCodec().Charset());
        lines(w).Push(u"日本");
        w.SaveFile(tmp.path() + "/new.txt");
        QCOMPARE(readAll(tmp.path() + "/new.txt"), QByteArray("\xE6\x97\xA5\xE6\x9C\xAC"));
        QVERIFY(messages.isEmpty());
    }
};

QTEST_MAIN(CharsetWindowTest)
#include "editor_charsets_test.moc"
