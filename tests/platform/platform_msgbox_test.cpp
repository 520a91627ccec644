// Message boxes: the caption "Rowsmith" fits in the title bar, OK alone, and
// a long text wraps inside a box that fits the screen; the question box.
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

    // The question: the same box with はい and いいえ; Return takes いいえ (the
    // default), Escape and the close box too; only はい says yes.
    void questionDefaultsToNo() {
        QWidget owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        enum class Press { Return, Escape, Close, Yes };
        for (const Press press : {Press::Return, Press::Escape, Press::Close, Press::Yes}) {
            QStringList labels;
            QString title;
            QTimer::singleShot(0, this, [&] {
                auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!box)
                    return;
                QTRY_VERIFY(box->isVisible());
                title = box->windowTitle();
                for (QPushButton* b : box->findChildren<QPushButton*>())
                    labels << b->text() + (b->isDefault() ? "*" : "");
                labels.sort();
                if (press == Press::Return)
                    QTest::keyClick(box, Qt::Key_Return);
                else if (press == Press::Escape)
                    QTest::keyClick(box, Qt::Key_Escape);
                else if (press == Press::Close)
                    box->close();
                else
                    for (QPushButton* b : box->findChildren<QPushButton*>())
                        if (b->text() == QStringLiteral("はい"))
                            b->click();
            });
            const platform::Answer answer = platform::AskYesNo(&owner, QStringLiteral("上書きしますか?"));
            QCOMPARE(title, QStringLiteral("Rowsmith"));
            QCOMPARE(labels, (QStringList{QStringLiteral("いいえ*"), QStringLiteral("はい")}));
            QCOMPARE(answer, press == Press::Yes ? platform::Answer::Yes : platform::Answer::No);
        }
    }
};

QTEST_MAIN(MsgBoxTest)
#include "platform_msgbox_test.moc"
