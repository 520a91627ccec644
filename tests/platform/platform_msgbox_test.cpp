// Message boxes: the caption "Rowsmith" fits in the title bar, OK alone, and
// a long text wraps inside a box that fits the screen; the question box, its
// access keys and its focus mark.
#include "platform/MsgBox.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QtTest>

using namespace rowsmith;

class MsgBoxTest : public QObject {
    Q_OBJECT

    struct Seen {
        QString title, text;
        QRect frame;
        int buttons = 0;
        bool wraps = false;
        bool scrolls = false;
    };

    // Shows Text and records what the box looked like before OK closes it.
    Seen show(QWidget* Owner, const QString& Text) {
        Seen seen;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box)
                return;
            QTRY_VERIFY(box->isVisible());
            auto* view = box->findChild<QTextEdit*>(QStringLiteral("msgText"));
            seen.title = box->windowTitle();
            seen.frame = box->frameGeometry();
            seen.buttons = int(box->findChildren<QPushButton*>().size());
            if (view) {
                seen.text = view->toPlainText();
                seen.wraps = view->document()->idealWidth() <= view->viewport()->width();
                seen.scrolls = view->verticalScrollBar()->isVisible();
            }
            QTest::keyClick(box, Qt::Key_Return);
        });
        platform::MsgBox(Owner, Text);
        return seen;
    }

private slots:
    void captionFitsAndLongTextsWrap() {
        QWidget owner;
        owner.resize(400, 300);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        const QRect screen = owner.screen()->availableGeometry();
        QFont bold = owner.font();
        bold.setBold(true);
        const int caption = QFontMetrics(bold).horizontalAdvance(QStringLiteral("Rowsmith"));
        const int line = owner.fontMetrics().height();

        struct Case {
            const char* name;
            QString text;
            bool scrolls;
        };
        const Case cases[] = {
            {"version", QStringLiteral("Rowsmith version1.3\r\n© Rowsmith の開発者"), false},
            {"3000 characters without a break",
             QString(3000, QLatin1Char('a')) + QStringLiteral("が下方向に見つかりませんでした。"), false},
            {"30000 characters",
             QString(30000, QChar(0x65E5)) + QStringLiteral("が下方向に見つかりませんでした。"), true},
        };
        for (const Case& c : cases) {
            const Seen seen = show(&owner, c.text);
            QVERIFY2(seen.title == QStringLiteral("Rowsmith"), c.name);
            QVERIFY2(seen.buttons == 1, c.name);
            // The caption and, beside it, three title bar buttons of two lines each.
            QVERIFY2(seen.frame.width() >= caption + 6 * line, c.name);
            QVERIFY2(screen.contains(seen.frame), c.name);
            QVERIFY2(seen.wraps, c.name);
            QVERIFY2(seen.scrolls == c.scrolls, c.name);
            if (c.text.size() < 20000) {
                QVERIFY2(seen.text == QString(c.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                         c.name);
            } else {
                // The middle of a huge text is left out; its start and its end stay.
                QVERIFY2(seen.text.size() < 20010, c.name);
                QVERIFY2(seen.text.endsWith(QStringLiteral("が下方向に見つかりませんでした。")), c.name);
            }
        }
    }

    // The question: the same box with はい(&Y) and いいえ(&N); Return takes
    // いいえ (the default), Escape and the close box too; はい, Alt+Y or Y
    // alone say yes, Alt+N or N alone no.
    void questionDefaultsToNo_data() {
        QTest::addColumn<QString>("press"); // keys, "close", or "click" on はい
        QTest::addColumn<bool>("yes");
        QTest::newRow("Return") << "Return" << false;
        QTest::newRow("Escape") << "Esc" << false;
        QTest::newRow("the close box") << "close" << false;
        QTest::newRow("a click on はい") << "click" << true;
        QTest::newRow("Alt+Y") << "Alt+Y" << true;
        QTest::newRow("Y") << "Y" << true;
        QTest::newRow("Alt+N") << "Alt+N" << false;
        QTest::newRow("N") << "N" << false;
        QTest::newRow("Tab, then Space") << "Tab Space" << true;
    }
    void questionDefaultsToNo() {
        QFETCH(QString, press);
        QFETCH(bool, yes);
        QWidget owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QStringList labels;
        QString title;
        bool stayed = false;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box)
                return;
            QTRY_VERIFY(box->isActiveWindow());
            title = box->windowTitle();
            for (QPushButton* b : box->findChildren<QPushButton*>())
                labels << b->text() + (b->isDefault() ? "*" : "");
            labels.sort();
            if (press == QLatin1String("close")) {
                box->close();
            } else if (press == QLatin1String("click")) {
                for (QPushButton* b : box->findChildren<QPushButton*>())
                    if (b->text() == QStringLiteral("はい(&Y)"))
                        b->click();
            } else {
                // As the window system gives them: to the focus, the shortcuts first.
                for (const QString& k : press.split(QLatin1Char(' '))) {
                    const QKeyCombination c = QKeySequence::fromString(k)[0];
                    QTest::keyClick(box->windowHandle(), c.key(), c.keyboardModifiers());
                }
            }
            // A box that did not take the answer would wait for ever.
            QTimer::singleShot(5000, box, [&stayed, box] {
                stayed = true;
                box->reject();
            });
        });
        const platform::Answer answer = platform::AskYesNo(&owner, QStringLiteral("上書きしますか?"));
        QVERIFY2(!stayed, "the question stayed open");
        QCOMPARE(title, QStringLiteral("Rowsmith"));
        QCOMPARE(labels, (QStringList{QStringLiteral("いいえ(&N)*"), QStringLiteral("はい(&Y)")}));
        QCOMPARE(answer, yes ? platform::Answer::Yes : platform::Answer::No);
    }

    // The keyboard focus shows on the question's buttons: each looks other
    // with the focus than without it, the default button いいえ too (the
    // style marks the default one as it marks the focused one).
    void questionShowsTheFocus() {
        QWidget owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QImage before[2], after[2];
        QString focusAfter;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box)
                return;
            QTRY_VERIFY(box->isActiveWindow());
            QPushButton* yes = nullptr;
            QPushButton* no = nullptr;
            for (QPushButton* b : box->findChildren<QPushButton*>())
                (b->isDefault() ? no : yes) = b;
            QVERIFY(yes && no && no->hasFocus());
            before[0] = yes->grab().toImage();
            before[1] = no->grab().toImage();
            QTest::keyClick(box->windowHandle(), Qt::Key_Tab);
            QVERIFY(yes->hasFocus());
            after[0] = yes->grab().toImage();
            after[1] = no->grab().toImage();
            focusAfter = QApplication::focusWidget() == yes ? QStringLiteral("はい") : QString();
            QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
        });
        platform::AskYesNo(&owner, QStringLiteral("上書きしますか?"));
        QCOMPARE(focusAfter, QStringLiteral("はい"));
        QVERIFY2(before[0] != after[0], "はい looks the same with the focus as without it");
        QVERIFY2(before[1] != after[1], "いいえ looks the same with the focus as without it");
    }
};

QTEST_MAIN(MsgBoxTest)
#include "platform_msgbox_test.moc"
