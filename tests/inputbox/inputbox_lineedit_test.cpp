// The input box's one-line text box: texts of any length kept whole, no line
// break ever inside, caret and deletions by whole characters, undo, the
// clipboard, the pointer, input methods and the context menu.
#include "editor/FormMain.h"
#include "inputbox/FormInputBoxEx.h"
#include "inputbox/SingleLineEdit.h"
#include "inputbox/modInputBoxEx.h"
#include "tests/support/WindowFixture.h"

#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

using namespace rowsmith;

namespace {

using namespace windowtest;

// The first key sequence the platform binds to a standard key.
void press(QWidget* W, QKeySequence::StandardKey Key) {
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(Key);
    QVERIFY(!bindings.isEmpty());
    const QKeyCombination k = bindings.first()[0];
    QTest::keyClick(W, k.key(), k.keyboardModifiers());
}

// Text as a key press carries it, as from an input method without preedit.
void type(QWidget* W, const QString& Text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, Text);
    QApplication::sendEvent(W, &press);
}

QString repeated(const QString& Piece, qsizetype Units) {
    QString s;
    while (s.size() < Units)
        s += Piece;
    s.truncate(Units);
    return s;
}

// The colour an input method gives the clause it is converting, here.
const QColor kFocusColour(255, 0, 0);

// Preedit text as an input method sends it: the caret at Caret, and the
// first FocusLength characters marked as the focused clause. W is painted
// after it, as between two events from a real input method.
void sendPreedit(QWidget* W, const QString& Preedit, int Caret, int FocusLength = 0) {
    QList<QInputMethodEvent::Attribute> attributes{{QInputMethodEvent::Cursor, Caret, 1}};
    if (FocusLength > 0) {
        QTextCharFormat focus;
        focus.setBackground(kFocusColour);
        attributes.append({QInputMethodEvent::TextFormat, 0, FocusLength, focus});
    }
    QInputMethodEvent event(Preedit, attributes);
    QApplication::sendEvent(W, &event);
    W->grab();
}

// Columns of W where the focused clause is painted.
int focusColumns(QWidget* W) {
    const QImage image = W->grab().toImage();
    int columns = 0;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y) == kFocusColour) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}

// The caret's x in W, as W tells input methods.
int caretX(QWidget* W) {
    return W->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
}

} // namespace

class LineEditTest : public QObject {
    Q_OBJECT

    SingleLineEdit* edit = nullptr;

    // X of the caret before position P, as the box tells an input method.
    int xBefore(qsizetype P) const {
        const qsizetype was = edit->cursorPosition();
        edit->setCursorPosition(P);
        const int x = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
        edit->setCursorPosition(was);
        return x;
    }

private slots:
    void init() {
        edit = new SingleLineEdit;
        edit->resize(300, edit->sizeHint().height());
        edit->show();
        edit->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(edit));
        edit->setFocus();
    }
    void cleanup() {
        delete edit;
        edit = nullptr;
    }

    // An Edit of a 40 000-character line appends a character and keeps every
    // other one; so does a 1 MB line (the old box cut at 32 767).
    void longLinesAreKeptWhole() {
        for (const qsizetype units : {qsizetype(40000), qsizetype(1) << 20}) {
            FormMain form;
            form.StartUp(QString());
            const QString line = repeated(QStringLiteral("長い行 long line 😀 "), units);
            lines(form).Push(line.toStdU16String());
            selected(form) = 0;
            modInputBoxEx::SetDialogDriver([](FormInputBoxEx& Box) {
                Box.txtInput->setCursorPosition(Box.txtInput->text().size());
                type(Box.txtInput, QStringLiteral("x"));
                Box.cmdOK->click();
            });
            form.mnuEditEdit->trigger();
            modInputBoxEx::SetDialogDriver(nullptr);
            QCOMPARE(QString::fromStdU16String(std::u16string(lines(form).View(0))), line + QLatin1Char('x'));
        }
    }

    void lineBreaksNeverEnter_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("before"); // "|" marks the caret
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("after");
        QTest::newRow("default with LF") << "set"
                                         << ""
                                         << "abc\ndef"
                                         << "abc|";
        QTest::newRow("default with CR") << "set"
                                         << ""
                                         << "a\rb"
                                         << "a|";
        QTest::newRow("default starting with CR LF") << "set"
                                                     << ""
                                                     << "\r\nx"
                                                     << "|";
        QTest::newRow("paste with breaks") << "paste"
                                           << ""
                                           << "abc\ndef\r\nghi"
                                           << "abc|";
        QTest::newRow("paste inside") << "paste"
                                      << "XY|Z"
                                      << "ab\r\ncd"
                                      << "XYab|Z";
        QTest::newRow("paste of a break alone") << "paste"
                                                << "XY|Z"
                                                << "\n"
                                                << "XY|Z";
        QTest::newRow("paste with line and paragraph separators")
            << "paste"
            << "|" << QString::fromUtf16(u"ab\u2028cd\u2029ef") << QString::fromUtf16(u"ab\u2028cd\u2029ef|");
        QTest::newRow("input method commit") << "commit"
                                             << "p|"
                                             << "q\nr"
                                             << "pq|";
    }
    void lineBreaksNeverEnter() {
        QFETCH(QString, how);
        QFETCH(QString, before);
        QFETCH(QString, given);
        QFETCH(QString, after);
        edit->setText(QString(before).remove(QLatin1Char('|')));
        edit->setCursorPosition(std::max<qsizetype>(before.indexOf(QLatin1Char('|')), 0));
        if (how == "set") {
            edit->setText(given);
        } else if (how == "paste") {
            QGuiApplication::clipboard()->setText(given);
            press(edit, QKeySequence::Paste);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(given);
            QApplication::sendEvent(edit, &commit);
        }
        QCOMPARE(edit->text(), QString(after).remove(QLatin1Char('|')));
        QCOMPARE(edit->cursorPosition(), after.indexOf(QLatin1Char('|')));
    }

    // The limit holds typing and pasting back, never by half a pair; a longer
    // text given to the box is kept whole.
    void lengthLimit() {
        struct Case {
            const char* name;
            int limit;
            QString start, pasted, result;
        };
        const Case cases[] = {
            {"pair does not fit", 3, "ab", QString::fromUtf16(u"😀c"), "ab"},
            {"pair fits", 4, "ab", QString::fromUtf16(u"😀c"), QString::fromUtf16(u"ab😀")},
            {"cut to the room", 4, "ab", "cdef", "abcd"},
            {"given text kept", 3, "abcdef", "x", "abcdef"},
        };
        for (const Case& c : cases) {
            edit->setMaxLength(c.limit);
            edit->setText(c.start);
            QGuiApplication::clipboard()->setText(c.pasted);
            edit->paste();
            QVERIFY2(edit->text() == c.result, c.name);
        }
    }

    void caretAndDeletion_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>(
            "keys"); // R right, L left, B backspace, D delete, W ctrl+right, V ctrl+left
        QTest::addColumn<QString>("after"); // "|" marks the caret
        const QString s = QString::fromUtf16(u"a😀e\u0301 b");
        QTest::newRow("right over a pair and a cluster")
            << s << 0 << "RRR" << QString::fromUtf16(u"a😀e\u0301| b");
        QTest::newRow("left over them") << s << 5 << "LL" << QString::fromUtf16(u"a|😀e\u0301 b");
        QTest::newRow("backspace takes a pair whole") << s << 3 << "B" << QString::fromUtf16(u"a|e\u0301 b");
        QTest::newRow("backspace takes one accent") << s << 5 << "B" << QString::fromUtf16(u"a😀e| b");
        QTest::newRow("delete takes a cluster") << s << 3 << "D" << QString::fromUtf16(u"a😀| b");
        QTest::newRow("words forward") << "one two  three" << 0 << "WW"
                                       << "one two  |three";
        QTest::newRow("words back") << "one two  three" << 14 << "V"
                                    << "one two  |three";
    }
    void caretAndDeletion() {
        QFETCH(QString, text);
        QFETCH(int, at);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        edit->setText(text);
        edit->setCursorPosition(at);
        for (const QChar k : keys) {
            switch (k.toLatin1()) {
            case 'R':
                QTest::keyClick(edit, Qt::Key_Right);
                break;
            case 'L':
                QTest::keyClick(edit, Qt::Key_Left);
                break;
            case 'B':
                QTest::keyClick(edit, Qt::Key_Backspace);
                break;
            case 'D':
                QTest::keyClick(edit, Qt::Key_Delete);
                break;
            case 'W':
                press(edit, QKeySequence::MoveToNextWord);
                break;
            case 'V':
                press(edit, QKeySequence::MoveToPreviousWord);
                break;
            }
        }
        QCOMPARE(edit->text(), QString(after).remove(QLatin1Char('|')));
        QCOMPARE(edit->cursorPosition(), after.indexOf(QLatin1Char('|')));
    }

    void undoAndRedo() {
        edit->setText(QString());
        QTest::keyClicks(edit, "abc");
        QTest::keyClick(edit, Qt::Key_Left);
        QTest::keyClicks(edit, "X");
        QCOMPARE(edit->text(), QStringLiteral("abXc"));
        press(edit, QKeySequence::Undo); // the X, typed after a caret move, goes alone
        QCOMPARE(edit->text(), QStringLiteral("abc"));
        press(edit, QKeySequence::Undo); // the typing before it goes as one
        QCOMPARE(edit->text(), QString());
        press(edit, QKeySequence::Redo);
        QCOMPARE(edit->text(), QStringLiteral("abc"));
        press(edit, QKeySequence::Undo);
        QTest::keyClick(edit, Qt::Key_Y, Qt::ControlModifier); // on every platform
        QCOMPARE(edit->text(), QStringLiteral("abc"));
        press(edit, QKeySequence::SelectAll);
        QTest::keyClick(edit, Qt::Key_Delete);
        QCOMPARE(edit->text(), QString());
        press(edit, QKeySequence::Undo);
        QCOMPARE(edit->text(), QStringLiteral("abc"));
        QCOMPARE(edit->selectedText(), QStringLiteral("abc"));
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Backspace);
        press(edit, QKeySequence::Undo); // both backspaces at once
        QCOMPARE(edit->text(), QStringLiteral("abc"));
        QVERIFY(edit->isRedoAvailable());
        edit->setText(QStringLiteral("new"));
        QVERIFY(!edit->isUndoAvailable() && !edit->isRedoAvailable());
    }

    void clipboard() {
        QClipboard* board = QGuiApplication::clipboard();
        edit->setText(QStringLiteral("hello world"));
        edit->setSelection(6, 5);
        press(edit, QKeySequence::Copy);
        QCOMPARE(board->text(), QStringLiteral("world"));
        QTest::keyClick(edit, Qt::Key_Delete, Qt::ShiftModifier); // cut
        QCOMPARE(edit->text(), QStringLiteral("hello "));
        QCOMPARE(board->text(), QStringLiteral("world"));
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier); // paste
        QCOMPARE(edit->text(), QStringLiteral("worldhello "));
        edit->setSelection(0, 5);
        QTest::keyClick(edit, Qt::Key_Insert, Qt::ControlModifier); // copy
        press(edit, QKeySequence::Cut);
        press(edit, QKeySequence::Paste);
        press(edit, QKeySequence::Paste);
        QCOMPARE(edit->text(), QStringLiteral("worldworldhello "));
    }

    void pointer() {
        const QString text = QStringLiteral("hello wide world");
        edit->setText(text);
        const int y = edit->height() / 2;
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 4, y));
        QCOMPARE(edit->cursorPosition(), text.size());
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(1, y));
        QCOMPARE(edit->cursorPosition(), 0);
        // A drag from before "wide" to after it selects it.
        const int wideStart = xBefore(6), wideEnd = xBefore(10), inWorld = xBefore(13);
        QTest::mousePress(edit, Qt::LeftButton, {}, QPoint(wideStart, y));
        QTest::mouseMove(edit, QPoint(wideEnd, y));
        QTest::mouseRelease(edit, Qt::LeftButton, {}, QPoint(wideEnd, y));
        QCOMPARE(edit->selectedText(), QStringLiteral("wide"));
        // A double-click selects the word under the pointer.
        edit->deselect();
        QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(inWorld, y));
        QCOMPARE(edit->selectedText(), QStringLiteral("world"));
    }

    // Units that a text layout would act on or hide show as boxes with their
    // code, as on the rows: the line separator, after which the layout would
    // start a line that is never shown, the paragraph separator, control
    // characters and bytes that did not decode. The text after them shows,
    // typed text included, and the caret follows it.
    void boxesForWhatALayoutWouldHide() {
        const QRgb link = edit->palette().color(QPalette::Link).rgb();
        const auto boxPixels = [&] {
            const QImage image = edit->grab().toImage().convertToFormat(QImage::Format_RGB32);
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    count += image.pixel(x, y) == link;
            return count;
        };
        for (const char16_t* text : {u"abc\u2028def", u"abc\u2029def",
                                     u"abc\x1B"
                                     "def",
                                     u"abc\x85"
                                     "def",
                                     u"abc\xDC80"
                                     "def"}) {
            const QString given = QString::fromUtf16(text);
            edit->setText(given);
            QVERIFY2(boxPixels() > 10, qPrintable(given));
            const QImage before = edit->grab().toImage();
            const int caret = caretX(edit);
            type(edit, QStringLiteral("XYZ"));
            QCOMPARE(edit->text(), given + QStringLiteral("XYZ"));
            QVERIFY2(edit->grab().toImage() != before, "typed text does not show");
            QVERIFY(caretX(edit) > caret + edit->fontMetrics().horizontalAdvance(QStringLiteral("XY")));
        }
        // Different codes look different; the box is as wide as its digits.
        edit->setText(QString::fromUtf16(u"a\x1B"));
        const QImage escape = edit->grab().toImage();
        edit->setText(QString::fromUtf16(u"a\x1C"));
        QVERIFY(edit->grab().toImage() != escape);
        QVERIFY(xBefore(2) - xBefore(1) < [&] {
            edit->setText(QString::fromUtf16(u"a\u2028"));
            return xBefore(2) - xBefore(1);
        }());
        // The pointer lands on either side of a box.
        edit->setText(QString::fromUtf16(u"ab\u2028cd"));
        const int y = edit->height() / 2;
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(xBefore(3) + 1, y));
        QCOMPARE(edit->cursorPosition(), 3);
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(xBefore(4) + 1, y));
        QCOMPARE(edit->cursorPosition(), 4);
    }

    // Only the text around the caret is laid out: a 1 MB line shows its end
    // with the caret there, its start after Home, and tells an input method
    // only about the text near the caret.
    void longTextInViewAndToInputMethods() {
        const QString text = repeated(QStringLiteral("0123456789 "), qsizetype(1) << 20);
        edit->setText(text);
        QVERIFY(edit->firstVisible() > text.size() - 200);
        const QImage end = edit->grab().toImage();
        QTest::keyClick(edit, Qt::Key_Home);
        QCOMPARE(edit->firstVisible(), 0);
        QVERIFY(edit->grab().toImage() != end);
        const QString around = edit->inputMethodQuery(Qt::ImSurroundingText).toString();
        QVERIFY(around.size() <= 1024);
        QCOMPARE(around, text.left(around.size()));
        QCOMPARE(edit->inputMethodQuery(Qt::ImCursorPosition).toInt(), 0);

        // Preedit text shows in place without entering the text; the commit enters.
        QList<QInputMethodEvent::Attribute> attributes;
        QInputMethodEvent preedit(QStringLiteral("かな"), attributes);
        QApplication::sendEvent(edit, &preedit);
        QCOMPARE(edit->text().size(), text.size());
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("漢字"));
        QApplication::sendEvent(edit, &commit);
        QCOMPARE(edit->text().left(3), QStringLiteral("漢字0"));
        QCOMPARE(edit->cursorPosition(), 2);
    }

    // Preedit text wider than the box (kana typed and not yet converted)
    // shows its end and the caret, as the toolkit's line edit beside it does.
    // At the end of a line wider than the box, the word being converted (the
    // caret at its start) is in view whole, not pushed out at the right; once
    // committed, the caret after it is.
    void preeditInView() {
        QLineEdit reference;
        reference.resize(edit->size());
        reference.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reference));
        const QString kana = repeated(QStringLiteral("あいうえおかきくけこ"), 40);
        for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(&reference)}) {
            sendPreedit(w, kana, int(kana.size()));
            const int x = caretX(w);
            QVERIFY2(x > w->width() / 2 && x < w->width(), w->metaObject()->className());
            sendPreedit(w, QString(), 0);
        }

        const QString line = repeated(QStringLiteral("0123456789 "), 200);
        const QString converted = QStringLiteral("日本語");
        edit->setText(line);
        sendPreedit(edit, QStringLiteral("にほんご"), 4);
        sendPreedit(edit, converted, 0, int(converted.size()));
        const int x = caretX(edit);
        QVERIFY(x >= 0 && x < edit->width());
        const int clause = edit->fontMetrics().horizontalAdvance(converted);
        QVERIFY2(focusColumns(edit) >= clause - 2,
                 qPrintable(QStringLiteral("%1 of %2").arg(focusColumns(edit)).arg(clause)));
        QCOMPARE(edit->text(), line);
        QInputMethodEvent commit;
        commit.setCommitString(converted);
        QApplication::sendEvent(edit, &commit);
        QCOMPARE(edit->text(), line + converted);
        QVERIFY(caretX(edit) >= edit->width() - clause && caretX(edit) < edit->width());
    }

    // Assistive technology reads and edits the text, and names the box by
    // the prompt above it.
    void accessibility() {
        edit->setText(QStringLiteral("hello world"));
        edit->setSelection(6, 5);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(edit);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::EditableText);
        QCOMPARE(a->text(QAccessible::Value), QStringLiteral("hello world"));
        QVERIFY(a->state().editable);
        QAccessibleTextInterface* text = a->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), 11);
        QCOMPARE(text->text(0, 5), QStringLiteral("hello"));
        QCOMPARE(text->cursorPosition(), 11);
        int start = -1, end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(start, 6);
        QCOMPARE(end, 11);
        QVERIFY(text->characterRect(0).isValid());
        a->editableTextInterface()->replaceText(0, 5, QStringLiteral("good\nbye"));
        QCOMPARE(edit->text(), QStringLiteral("good world"));

        FormInputBoxEx box;
        box.lblMessage->setText(QStringLiteral("新しい値は？"));
        QCOMPARE(QAccessible::queryAccessibleInterface(box.txtInput)->text(QAccessible::Name),
                 QStringLiteral("新しい値は？"));
    }

    // The context menu is the toolkit's line edit menu, in its translation.
    void contextMenu() {
        QTranslator translator;
        QVERIFY(translator.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        QCoreApplication::installTranslator(&translator);
        edit->setText(QStringLiteral("abc"));
        edit->setSelection(0, 1);
        QStringList entries;
        QTimer::singleShot(50, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    entries << a->text().section(QLatin1Char('\t'), 0, 0) + (a->isEnabled() ? "" : " (off)");
            for (QAction* a : menu->actions())
                if (a->text().startsWith(QStringLiteral("切り取り")))
                    a->trigger();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(edit, &event);
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(entries, (QStringList{"元に戻す(&U) (off)", "やり直す(&R) (off)", "切り取り(&T)",
                                       "コピー(&C)", "貼り付け(&P)", "削除", "すべてを選択"}));
        QCOMPARE(edit->text(), QStringLiteral("bc"));
    }
};

QTEST_MAIN(LineEditTest)
#include "inputbox_lineedit_test.moc"
