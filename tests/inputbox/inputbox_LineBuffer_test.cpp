// The one-line box's text buffer without a widget: edits, the caret and the
// selection, the undo history and what may go in. Written as scripts over a
// buffer; no application object, no display.
#include "inputbox/LineBuffer.h"

#include <QtTest>

using namespace rowsmith;
using Kind = LineBuffer::EditKind;

namespace {

// A buffer as text: "|" marks the caret, "[" the anchor when a selection is
// there. "ab[cd|" is "abcd" with "cd" selected from left to right.
QString shown(const LineBuffer& B) {
    QString s = B.Text();
    const qsizetype cursor = B.Cursor(), anchor = B.Anchor();
    if (anchor != cursor)
        s.insert(std::max(anchor, cursor), QLatin1Char(anchor > cursor ? '[' : '|'));
    s.insert(std::min(anchor, cursor), QLatin1Char(anchor < cursor ? '[' : '|'));
    return s;
}

// Runs a script of steps separated by spaces:
//   t:X type X   i:X insert X (goes alone in the history)   b Backspace   d Delete
//   m:N caret to N   x:N extend the selection to N   s:A,C select from A to C
//   u undo   r redo   e end the run (as preedit text does)   l:N length limit N
// "\n" and "\r" in X stand for line breaks, "_" for a space.
void run(LineBuffer& B, const QString& Script) {
    for (const QString& step : Script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString arg = step.mid(2);
        arg.replace(QLatin1String("\\n"), QLatin1String("\n"))
            .replace(QLatin1String("\\r"), QLatin1String("\r"))
            .replace(QLatin1Char('_'), QLatin1Char(' '));
        const qsizetype c = B.Cursor();
        switch (step.at(0).toLatin1()) {
        case 't':
            B.ReplaceSelection(arg, Kind::Typing);
            break;
        case 'i':
            B.ReplaceSelection(arg, Kind::Other);
            break;
        case 'b':
            B.Replace(LineBuffer::OffPair(B.Text(), std::max<qsizetype>(c - 1, 0)), c, {},
                      Kind::DeletingBack);
            break;
        case 'd':
            B.Replace(c, std::min(c + 1, B.Text().size()), {}, Kind::DeletingForward);
            break;
        case 'm':
            B.MoveCursor(arg.toInt(), LineBuffer::Selecting::Clear);
            break;
        case 'x':
            B.MoveCursor(arg.toInt(), LineBuffer::Selecting::Extend);
            break;
        case 's':
            B.Select(arg.section(QLatin1Char(','), 0, 0).toInt(), arg.section(QLatin1Char(','), 1).toInt());
            break;
        case 'u':
            B.Undo();
            break;
        case 'r':
            B.Redo();
            break;
        case 'e':
            B.EndRun();
            break;
        case 'l':
            B.SetMaxLength(arg.toInt());
            break;
        default:
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

} // namespace

class LineBufferTest : public QObject {
    Q_OBJECT

private slots:
    void scripts_data() {
        QTest::addColumn<QString>("start"); // given to SetText
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("undoLeft");
        QTest::addColumn<bool>("redoLeft");
        // The undo history.
        QTest::newRow("typing undoes as one") << ""
                                              << "t:a t:b t:c u"
                                              << "|" << false << true;
        QTest::newRow("a caret move starts a new step") << ""
                                                        << "t:a t:b m:1 t:X u"
                                                        << "a|b" << true << true;
        QTest::newRow("backspaces undo as one") << "abc"
                                                << "b b u"
                                                << "abc|" << false << true;
        QTest::newRow("deletes undo as one") << "abc"
                                             << "m:0 d d u"
                                             << "|abc" << false << true;
        QTest::newRow("typing after a backspace goes alone") << "ab"
                                                             << "b t:x u"
                                                             << "a|" << true << true;
        QTest::newRow("an insert goes alone") << ""
                                              << "t:a i:b t:c u u"
                                              << "a|" << true << true;
        QTest::newRow("preedit text ends the run") << ""
                                                   << "t:a e t:b u"
                                                   << "a|" << true << true;
        QTest::newRow("undo puts the selection back") << "hello"
                                                      << "s:1,4 t:X u"
                                                      << "h[ell|o" << false << true;
        QTest::newRow("redo puts the caret after the edit") << "ab"
                                                            << "t:c m:0 u r"
                                                            << "abc|" << true << false;
        QTest::newRow("a new edit drops what was undone") << ""
                                                          << "t:a u t:b r"
                                                          << "b|" << true << false;
        // Caret and selection.
        QTest::newRow("typing replaces the selection") << "hello"
                                                       << "s:0,5 t:X"
                                                       << "X|" << true << false;
        QTest::newRow("selection to the left") << "hello"
                                               << "m:4 x:1"
                                               << "h|ell[o" << false << false;
        QTest::newRow("caret clamped into the text") << "abc"
                                                     << "m:99"
                                                     << "abc|" << false << false;
        QTest::newRow("caret off the middle of a pair")
            << QString::fromUtf16(u"a😀b") << "m:2" << QString::fromUtf16(u"a|😀b") << false << false;
        QTest::newRow("selection off the middle of pairs")
            << QString::fromUtf16(u"😀😀") << "s:1,3" << QString::fromUtf16(u"[😀|😀") << false << false;
        // What may go in.
        QTest::newRow("a typed line break ends what goes in") << ""
                                                              << "t:ab\\ncd"
                                                              << "ab|" << true << false;
        QTest::newRow("a carriage return too") << ""
                                               << "i:a\\rb"
                                               << "a|" << true << false;
        QTest::newRow("a break alone brings nothing") << "xy"
                                                      << "i:\\n"
                                                      << "xy|" << false << false;
        QTest::newRow("the limit cuts what goes in") << "ab"
                                                     << "l:4 i:cdef"
                                                     << "abcd|" << true << false;
        QTest::newRow("the limit counts the replaced selection") << "abcd"
                                                                 << "l:4 s:1,3 i:XYZ"
                                                                 << "aXY|d" << true << false;
        QTest::newRow("never half a pair at the limit")
            << "ab" << QString::fromUtf16(u"l:3 i:😀c") << "ab|" << false << false;
        QTest::newRow("a pair that fits goes in")
            << "ab" << QString::fromUtf16(u"l:4 i:😀c") << QString::fromUtf16(u"ab😀|") << true << false;
        QTest::newRow("a full box takes nothing") << "abc"
                                                  << "l:3 t:d"
                                                  << "abc|" << false << false;
    }
    void scripts() {
        QFETCH(QString, start);
        QFETCH(QString, script);
        QFETCH(QString, after);
        QFETCH(bool, undoLeft);
        QFETCH(bool, redoLeft);
        LineBuffer b;
        b.SetText(start);
        run(b, script);
        QCOMPARE(shown(b), after);
        QCOMPARE(b.IsUndoAvailable(), undoLeft);
        QCOMPARE(b.IsRedoAvailable(), redoLeft);
    }

    // Given text is kept up to its first line break, and whole past the
    // limit; the caret goes to its end and the history is forgotten.
    void setText() {
        LineBuffer b;
        run(b, "t:a t:b m:0 t:c u");
        b.SetMaxLength(2);
        QCOMPARE(b.SetText(QStringLiteral("abc\r\ndef")).Inserted, QStringLiteral("abc"));
        QCOMPARE(shown(b), QStringLiteral("abc|"));
        QVERIFY(!b.IsUndoAvailable() && !b.IsRedoAvailable());
        const LineBuffer::Change c = b.SetText(QStringLiteral("\nx"));
        QCOMPARE(c.Removed, QStringLiteral("abc"));
        QCOMPARE(shown(b), QStringLiteral("|"));
    }

    // Each edit, undo and redo says what changed, for screen readers; an
    // edit that changes nothing says nothing.
    void changesTold() {
        LineBuffer b;
        b.SetText(QStringLiteral("hello world"));
        b.Select(6, 11);
        const auto typed = b.ReplaceSelection(QStringLiteral("you"), Kind::Typing);
        QVERIFY(typed);
        QCOMPARE(typed->At, 6);
        QCOMPARE(typed->Removed, QStringLiteral("world"));
        QCOMPARE(typed->Inserted, QStringLiteral("you"));
        const auto undone = b.Undo();
        QVERIFY(undone);
        QCOMPARE(undone->At, 6);
        QCOMPARE(undone->Removed, QStringLiteral("you"));
        QCOMPARE(undone->Inserted, QStringLiteral("world"));
        const auto redone = b.Redo();
        QVERIFY(redone && redone->Inserted == QStringLiteral("you"));
        QVERIFY(!b.Redo());
        QVERIFY(!b.Replace(3, 3, QString(), Kind::Other));
        b.MoveCursor(0, LineBuffer::Selecting::Clear);
        QVERIFY(!b.ReplaceSelection(QStringLiteral("\n"), Kind::Typing));
    }
};

QTEST_APPLESS_MAIN(LineBufferTest)
#include "inputbox_LineBuffer_test.moc"
