// The prompt dialog and InputBoxEx, driven as a user would: the real modal dialog is answered from a poller.
#include "inputbox/FormInputBoxEx.h"
#include "inputbox/modInputBoxEx.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <optional>

using namespace rowsmith;

using modInputBoxEx::InputBoxEx;
using std::nullopt;
using OptText = std::optional<QString>;

// Lets std::optional<QString> serve as a QTest data column, as title_data() needs to tell an
// absent title from an empty one.
Q_DECLARE_METATYPE(OptText)

namespace {
// Caption the dialog shows when no Title is passed; the "absent" title row and
// nextCallStartsFromDesign() both expect it.
const QString kCaption = QStringLiteral("入力してください");

// Stands in for the main window: counts its paints.
class PaintCounter : public QWidget {
public:
    // Raised by every paint event, so a test can read it before and after update() to see whether
    // paints still get through.
    int Paints = 0;

protected:
    // Draws nothing; it only counts.
    void paintEvent(QPaintEvent*) override { ++Paints; }
};

// Types text as key presses carrying the text, the way an input method delivers it.
void typeText(QWidget* w, const QString& text) {
    // Each UTF-16 unit becomes its own press and release with key code 0, so only the event text
    // carries the character and the line edit must insert that text.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// The user's close command: the close box or Alt+F4 arrive as a spontaneous close event.
bool sendUserClose(QWidget* w) {
    QCloseEvent e;
    // The spontaneous mark is what separates a user's close from a programmatic close(): the tests
    // expect the first refused and the second accepted.
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(w, &e); // sendEvent() would clear the spontaneous mark

    // Reports whether the receiver accepted the close; answers() and driverSeam() both expect
    // false for a user close.
    return e.isAccepted();
}

// Twips to pixels at the 96 dpi checked in initTestCase(): 1440 twips an inch gives 15 a pixel, so
// 5055 becomes 337 and -90 becomes -6.
int px(int twips) {
    return qRound(twips * 96 / 1440.0);
}

// How answers() ends the dialog: the first two accept it, and the other five must cancel it.
enum class Answer { ClickOK, Enter, ClickCancel, Esc, TabTabEnter, UserClose, EditorClose };
} // namespace
// Needed so QFETCH can read an Answer column.
Q_DECLARE_METATYPE(Answer)

class InputBoxTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void answers_data();
    void answers();
    void lastDefaultSequence();
    void title_data();
    void title();
    void maxLengthAndPosition();
    void nextCallStartsFromDesign();
    void layout();
    void ownerRepaintsWhileWaiting();
    void idleDialogUnloadsWhenActivated();
    void ownerDestroyedWhileWaiting();
    void driverSeam();

private:
    // Answers the next modal FormInputBoxEx with act(); bounded, and the dialog is cancelled if act() left
    // it.
    void answerNext(std::function<void(FormInputBoxEx*)> act);
    // Arms the poller and then makes a real InputBoxEx call with the fixed prompt "prompt"; Title
    // stays absent unless given.
    QString ask(const OptText& Default, std::function<void(FormInputBoxEx*)> act,
                const OptText& Title = nullopt);

    // The window set as the dialog owner for the whole run; ownerDestroyedWhileWaiting() swaps it
    // out only briefly.
    PaintCounter* m_owner = nullptr;
    // One timer for each expected dialog; cleanup() fails the test if it is still running, because
    // a poller that is still searching never met its dialog.
    QTimer* m_poller = nullptr;
    // Set when the poller reaches a dialog, so ask() can check that act() really ran.
    bool m_answered = false;
};

void InputBoxTest::initTestCase() {
    m_owner = new PaintCounter;
    m_owner->setGeometry(150, 120, 480, 320);
    m_owner->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_owner));
    QCOMPARE(m_owner->logicalDpiX(), 96); // the pixel figures below assume 96 dpi (15 twips a pixel)
    // From here on every InputBoxEx call in these tests opens over m_owner.
    modInputBoxEx::SetOwner(m_owner);
}

void InputBoxTest::init() {
    // The previous test's dialog may have held activation, so each test starts again from an
    // active owner.
    m_owner->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_owner));
    m_answered = false;
}

void InputBoxTest::cleanup() {
    // Drops any driver left by driverSeam(), so later calls go back to the real modal dialog.
    modInputBoxEx::SetDialogDriver(nullptr);
    if (m_poller) {
        // Read before the delete; the check comes last, because a failing QVERIFY2 returns and
        // would otherwise skip the delete and reset.
        const bool leftover = m_poller->isActive();
        delete m_poller;
        m_poller = nullptr;
        QVERIFY2(!leftover, "a poller never found its dialog");
    }
}

void InputBoxTest::cleanupTestCase() {
    modInputBoxEx::SetOwner(nullptr);
    delete m_owner;
}

void InputBoxTest::answerNext(std::function<void(FormInputBoxEx*)> act) {
    // Only one poller at a time; the delete is a no-op when none exists yet.
    delete m_poller;
    m_poller = new QTimer;
    // With the 500-tick limit below, this gives a search of about five seconds.
    m_poller->setInterval(10);
    // Held in a shared_ptr because the lambda is not mutable: the captured copy cannot change, but
    // the count it points to can.
    auto ticks = std::make_shared<int>(0);
    // The timer itself is the connection's context, so the slot dies with it.
    connect(m_poller, &QTimer::timeout, m_poller, [this, act, ticks] {
        // The timer fires inside InputBoxEx's nested modal loop, and the dialog is the active
        // modal widget only while that loop runs.
        auto* box = qobject_cast<FormInputBoxEx*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            if (++*ticks > 500)
                m_poller->stop(); // cleanup() reports it
            return;
        }
        // Stops first, because act() may spin the event loop itself (the QTRY macros do), and a
        // running timer would then enter this slot again.
        m_poller->stop();
        m_answered = true;
        // act() may destroy the dialog, as ownerDestroyedWhileWaiting() does by deleting the
        // owner, so the dialog is checked through a QPointer.
        QPointer<FormInputBoxEx> guard(box);
        act(box);
        // A failed QCOMPARE returns early from act() and leaves the dialog open; clicking Cancel
        // ends the modal wait.
        if (guard && guard->isVisible())
            guard->cmdCancel->click(); // a failed check inside act() must not hang the test
    });
    m_poller->start();
}

QString InputBoxTest::ask(const OptText& Default, std::function<void(FormInputBoxEx*)> act,
                          const OptText& Title) {
    // Armed before the call, because InputBoxEx does not return until its dialog has closed.
    answerNext(std::move(act));
    const QString result = InputBoxEx(QStringLiteral("prompt"), Title, Default);
    // QVERIFY returns void, so it cannot stand directly in a function that returns QString; the
    // lambda records the failure and lets ask() return.
    [&] { QVERIFY(m_answered); }();
    return result;
}

void InputBoxTest::answers_data() {
    QTest::addColumn<QString>("defaultText");
    QTest::addColumn<QString>("typed"); // replaces the default when not null
    QTest::addColumn<Answer>("how");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("stateAfter");

    using namespace InputBoxState;
    // stateAfter holds an InputBoxState value as an int.
    QTest::newRow("OK returns the text") << "abc"
                                         << "xyz" << Answer::ClickOK << "xyz" << int(Accepted);
    // A null typed value means no typing, so the default is returned untouched.
    QTest::newRow("OK keeps the default") << "abc" << QString() << Answer::ClickOK << "abc" << int(Accepted);
    // An empty but non-null typed value clears the box, and Enter accepts the empty text.
    QTest::newRow("OK returns empty") << "abc"
                                      << "" << Answer::Enter << "" << int(Accepted);
    QTest::newRow("Japanese") << ""
                              << "あいう漢字ｶﾅ" << Answer::Enter << "あいう漢字ｶﾅ" << int(Accepted);
    // Each cancelling row types "zzz" first, to show that the typed text is thrown away and the
    // default comes back.
    QTest::newRow("Cancel") << "def"
                            << "zzz" << Answer::ClickCancel << "def" << int(Cancelled);
    QTest::newRow("Esc") << "def"
                         << "zzz" << Answer::Esc << "def" << int(Cancelled);
    // Tab moves focus txtInput, cmdOK, cmdCancel, and Return then presses the focused Cancel
    // rather than OK.
    QTest::newRow("Enter on focused Cancel") << "def"
                                             << "zzz" << Answer::TabTabEnter << "def" << int(Cancelled);
    QTest::newRow("close box") << "def"
                               << "zzz" << Answer::UserClose << "def" << int(Cancelled);
    QTest::newRow("closed by editor") << "def"
                                      << "zzz" << Answer::EditorClose << "def" << int(Cancelled);
}

void InputBoxTest::answers() {
    QFETCH(QString, defaultText);
    QFETCH(QString, typed);
    QFETCH(Answer, how);
    QFETCH(QString, expected);
    QFETCH(int, stateAfter);

    // Tracks the dialog past the call, to show that it has been destroyed by the time InputBoxEx
    // returns.
    QPointer<FormInputBoxEx> seen;
    // -1 matches no state, so the comparison fails if act() stopped before recording the state.
    int state = -1;
    const QString result = ask(defaultText, [&](FormInputBoxEx* box) {
        seen = box;
        QCOMPARE(box->m, InputBoxState::Waiting);
        QCOMPARE(box->lblMessage->text(), QStringLiteral("prompt"));
        QCOMPARE(box->txtInput->text(), defaultText);
        QCOMPARE(box->focusWidget(), box->txtInput);
        QVERIFY(box->txtInput->testAttribute(Qt::WA_InputMethodEnabled));
        const Qt::WindowFlags flags = box->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        if (!typed.isNull()) {
            // Clearing first makes the typed text replace the default rather than extend it.
            box->txtInput->clear();
            typeText(box->txtInput, typed);
        }
        switch (how) {
        case Answer::ClickOK:
            QTest::mouseClick(box->cmdOK, Qt::LeftButton);
            break;
        case Answer::Enter:
            QTest::keyClick(box->txtInput, Qt::Key_Return);
            break;
        case Answer::ClickCancel:
            QTest::mouseClick(box->cmdCancel, Qt::LeftButton);
            break;
        case Answer::Esc:
            QTest::keyClick(box->txtInput, Qt::Key_Escape);
            break;
        case Answer::TabTabEnter:
            QTest::keyClick(box->txtInput, Qt::Key_Tab);
            QCOMPARE(box->focusWidget(), box->cmdOK);
            QTest::keyClick(box->cmdOK, Qt::Key_Tab);
            QCOMPARE(box->focusWidget(), box->cmdCancel);
            QTest::keyClick(box->cmdCancel, Qt::Key_Return);
            break;
        case Answer::UserClose:
            // The close is refused, yet the row expects m to read Cancelled straight afterwards;
            // if the dialog is still visible, answerNext() clicks Cancel to end the wait.
            QVERIFY2(!sendUserClose(box), "the close command must be refused");
            break;
        case Answer::EditorClose:
            // close() sends a close event that is not spontaneous, and it returns true because the
            // dialog accepts it.
            QVERIFY(box->close());
            break;
        }
        // Read inside act(), because the dialog no longer exists once InputBoxEx returns.
        state = box->m;
    });
    QCOMPARE(result, expected);
    QCOMPARE(state, stateAfter);
    QVERIFY2(seen.isNull(), "the dialog is destroyed when the call returns");
    // Whether the dialog is accepted or cancelled, the remembered default is the one given, never
    // the typed text.
    QCOMPARE(modInputBoxEx::LastDefault(), defaultText);
}

void InputBoxTest::lastDefaultSequence() {
    struct Step {
        const char* name;
        OptText given;
        OptText typed; // accepted when given, else cancelled
        QString shown, returned, remembered;
    };
    // The steps share the module's remembered default and must run in order: step three, for
    // example, shows T, returns the typed U and still remembers T.
    const Step steps[] = {
        {"default T", QStringLiteral("T"), nullopt, "T", "T", "T"},
        {"no default shows T", nullopt, nullopt, "T", "T", "T"},
        {"accepted U is not remembered", nullopt, QStringLiteral("U"), "T", "U", "T"},
        {"next call still shows T", nullopt, nullopt, "T", "T", "T"},
        {"empty default empties it", QString(""), nullopt, "", "", ""},
        {"then no default shows empty", nullopt, nullopt, "", "", ""},
    };
    for (const Step& s : steps) {
        // Remains if act() never ran, so the shown comparison then fails.
        QString shown = QStringLiteral("<not shown>");
        const QString result = ask(s.given, [&](FormInputBoxEx* box) {
            shown = box->txtInput->text();
            if (s.typed) {
                box->txtInput->clear();
                typeText(box->txtInput, *s.typed);
                box->cmdOK->click();
            } else {
                box->cmdCancel->click();
            }
        });
        QVERIFY2(shown == s.shown, s.name);
        QVERIFY2(result == s.returned, s.name);
        QVERIFY2(modInputBoxEx::LastDefault() == s.remembered, s.name);
        // Repeats the framework's work between test functions, so each step gets a new poller and
        // an active owner.
        cleanup();
        init();
    }
}

void InputBoxTest::title_data() {
    QTest::addColumn<OptText>("title");
    QTest::addColumn<QString>("caption");
    QTest::newRow("absent") << OptText() << kCaption;
    // An empty title is a real value and gives an empty caption, not the default caption.
    QTest::newRow("empty") << OptText(QString("")) << QString("");
    QTest::newRow("given") << OptText(QStringLiteral("Rowsmith")) << QStringLiteral("Rowsmith");
}

void InputBoxTest::title() {
    QFETCH(OptText, title);
    QFETCH(QString, caption);
    QString shown = QStringLiteral("<not shown>");
    ask(
        nullopt, [&](FormInputBoxEx* box) { shown = box->windowTitle(); }, title);
    QCOMPARE(shown, caption);
}

void InputBoxTest::maxLengthAndPosition() {
    struct Case {
        const char* name;
        // The maximum length is optional; zero and negative values both mean no limit, which
        // txtInput reports as 0.
        std::optional<int16_t> maxLength;
        int expectedMax;
        QString typed, expected;
    };
    const Case cases[] = {
        {"limit 3", int16_t(3), 3, "abcdef", "abc"},
        {"0 is no limit", int16_t(0), 0, "abcdef", "abcdef"},
        {"negative is no limit", int16_t(-5), 0, "abcdef", "abcdef"},
        {"absent", nullopt, 0, "abcdef", "abcdef"},
    };
    for (const Case& c : cases) {
        int maxLength = -1;
        QPoint pos;
        // Uses answerNext() directly, because ask() cannot pass a position or a maximum length.
        answerNext([&](FormInputBoxEx* box) {
            maxLength = box->txtInput->maxLength();
            pos = box->pos();
            box->txtInput->clear();
            typeText(box->txtInput, c.typed);
            box->cmdOK->click();
        });
        // x and y in twips, screen coordinates: 1500 and 3000 twips are 100 and 200 pixels.
        const QString result =
            InputBoxEx(QStringLiteral("p"), nullopt, QString(), 1500.0f, 3000.0f, c.maxLength);
        QVERIFY2(maxLength == c.expectedMax, c.name);
        QVERIFY2(result == c.expected, c.name);
        // The dialog's top-left point lands at the requested place: 1500/15 and 3000/15.
        QVERIFY2(pos == QPoint(100, 200), c.name);
        cleanup();
        init();
    }
}

void InputBoxTest::nextCallStartsFromDesign() {
    // The first call moves, enlarges, retitles and limits its dialog...
    answerNext([](FormInputBoxEx* box) {
        // Moves and enlarges the first dialog far from its design, so the second call shows
        // whether any of it carries over.
        box->setGeometry(20, 30, 640, 300);
        // The window system applies geometry later, so the test waits for the new size.
        QTRY_COMPARE(box->size(), QSize(640, 300));
        box->cmdOK->click();
    });
    // x 300 and y 450 twips are 20 and 30 pixels, and the maximum length is 4: every one of these
    // must be gone on the next call.
    InputBoxEx(QStringLiteral("p"), QStringLiteral("first"), QString(), 300.0f, 450.0f, int16_t(4));
    cleanup();
    init();

    // ...and the next one still opens at the design values, centred on the owner.
    QSize size;
    QPoint centre;
    QString caption;
    int maxLength = 0;
    answerNext([&](FormInputBoxEx* box) {
        size = box->size();
        centre = box->frameGeometry().center();
        caption = box->windowTitle();
        maxLength = box->txtInput->maxLength();
        box->cmdCancel->click();
    });
    InputBoxEx(QStringLiteral("p"));
    // The design size is 5055 by 1215 twips, which is 337 by 81 pixels.
    QCOMPARE(size, QSize(px(5055), px(1215)));
    // Two pixels of total slack allow for rounding when the dialog is centred on the owner.
    QVERIFY2((centre - m_owner->frameGeometry().center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("dialog centre %1,%2").arg(centre.x()).arg(centre.y())));
    QCOMPARE(caption, kCaption);
    QCOMPARE(maxLength, 0);
}

void InputBoxTest::layout() {
    // A dialog in use (Waiting), shown without the modal wait so it can be resized at will.
    QPointer<FormInputBoxEx> box = new FormInputBoxEx(m_owner);
    box->m = InputBoxState::Waiting;
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box));

    // After waiting for the size, events are processed so the dialog's layout code has run before
    // the geometries are read.
    const auto resizeTo = [&](int w, int h) {
        box->resize(w, h);
        QTRY_COMPARE(box->size(), QSize(w, h));
        QCoreApplication::processEvents();
    };
    const auto rect = [](int l, int t, int w, int h) { return QRect(px(l), px(t), px(w), px(h)); };

    // Design size: text box 120 above the bottom at 825, label 585 high above it, buttons at the right.
    QCOMPARE(box->size(), QSize(px(5055), px(1215)));
    // 825 is 1215 minus the 120 margin minus the 270 height; the label's 585 is 825 minus 240; the
    // buttons' left edge of 3960 is 5055 minus 1095.
    QCOMPARE(box->txtInput->geometry(), rect(120, 825, 4815, 270));
    QCOMPARE(box->lblMessage->geometry(), rect(120, 120, 4815, 585));
    QCOMPARE(box->cmdOK->geometry(), rect(3960, 120, 975, 255));
    QCOMPARE(box->cmdCancel->geometry(), rect(3960, 480, 975, 255));

    // Larger: everything follows the right and bottom edges.
    resizeTo(px(7500), px(3000));
    // 3000 - 390 = 2610, 7500 - 240 = 7260, 2610 - 240 = 2370 for the label, and 7500 - 1095 =
    // 6405 for the buttons.
    QCOMPARE(box->txtInput->geometry(), rect(120, 2610, 7260, 270));
    QCOMPARE(box->lblMessage->geometry(), rect(120, 120, 7260, 2370));
    QCOMPARE(box->cmdOK->geometry(), rect(6405, 120, 975, 255));
    QCOMPARE(box->cmdCancel->geometry(), rect(6405, 480, 975, 255));

    // Lower than the text box plus 360: the text box still follows the bottom (its top goes negative),
    // the label would need a negative height and keeps its last placement.
    resizeTo(px(6000), px(300));
    // 300 - 390 = -90 and 6000 - 240 = 5760; the label height -90 - 240 is negative, so the label
    // keeps its earlier placement.
    QCOMPARE(box->txtInput->geometry(), rect(120, -90, 5760, 270));
    QCOMPARE(box->lblMessage->geometry(), rect(120, 120, 7260, 2370));
    QCOMPARE(box->cmdOK->geometry(), rect(4905, 120, 975, 255));
    QCOMPARE(box->cmdCancel->geometry(), rect(4905, 480, 975, 255));

    // Narrower than 240: neither the text box nor the label moves; the buttons still do.
    resizeTo(px(150), px(2000));
    // 150 - 240 gives a negative width, so even the text box's top stays at -90, although a height
    // of 2000 would put it at 1610; the buttons move to 150 - 1095 = -945.
    QCOMPARE(box->txtInput->geometry(), rect(120, -90, 5760, 270));
    QCOMPARE(box->lblMessage->geometry(), rect(120, 120, 7260, 2370));
    QCOMPARE(box->cmdOK->geometry(), rect(-945, 120, 975, 255));
    QCOMPARE(box->cmdCancel->geometry(), rect(-945, 480, 975, 255));

    delete box.data();
}

void InputBoxTest::ownerRepaintsWhileWaiting() {
    bool repainted = false;
    ask(nullopt, [&](FormInputBoxEx* box) {
        const int before = m_owner->Paints;
        // Requests a paint while the modal dialog is open; the QTRY below spins events for up to
        // three seconds until it arrives.
        m_owner->update();
        QTRY_VERIFY_WITH_TIMEOUT(m_owner->Paints > before, 3000);
        // The paint only counts if the dialog is still open and waiting when it arrives.
        repainted = box->isVisible() && box->m == InputBoxState::Waiting;
        box->cmdOK->click();
    });
    QVERIFY(repainted);
}

void InputBoxTest::idleDialogUnloadsWhenActivated() {
    // Shown and activated with no InputBoxEx call behind it, the dialog stays Idle and is expected
    // to delete itself; the QTRY waits until the QPointer is null.
    QPointer<FormInputBoxEx> box = new FormInputBoxEx(m_owner);
    QCOMPARE(box->m, InputBoxState::Idle);
    box->show();
    box->activateWindow();
    QTRY_VERIFY(box.isNull());
}

void InputBoxTest::ownerDestroyedWhileWaiting() {
    // A separate owner, so m_owner survives the delete inside act().
    auto* owner = new QWidget;
    owner->setGeometry(100, 100, 300, 200);
    owner->show();
    owner->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(owner));
    modInputBoxEx::SetOwner(owner);
    QPointer<FormInputBoxEx> seen;
    const QString result = ask(QStringLiteral("kept"), [&](FormInputBoxEx* box) {
        seen = box;
        // The text is typed but never accepted: when the owner's destruction takes the dialog with
        // it, the call returns the default "kept".
        box->txtInput->setText(QStringLiteral("typed"));
        delete owner; // takes the dialog with it
    });
    // The owner is restored before the checks, because a failed QCOMPARE returns and would leave
    // the deleted owner in place.
    modInputBoxEx::SetOwner(m_owner);
    QCOMPARE(result, QStringLiteral("kept"));
    QVERIFY(seen.isNull());
}

void InputBoxTest::driverSeam() {
    enum class Act { Accept, UserClose, EditorClose };
    struct Case {
        const char* name;
        Act act;
        QString expected;
        int16_t state;
        bool closeAccepted;
    };
    // A spontaneous user close is refused and an ordinary close event is accepted; both cancel and
    // return "dflt".
    const Case cases[] = {
        {"accept", Act::Accept, "from driver", InputBoxState::Accepted, false},
        {"close command", Act::UserClose, "dflt", InputBoxState::Cancelled, false},
        {"closed by editor", Act::EditorClose, "dflt", InputBoxState::Cancelled, true},
    };
    for (const Case& c : cases) {
        bool filled = false;
        int16_t state = -1;
        bool closeAccepted = false;
        // The driver receives the filled dialog while it is still hidden, so no poller is armed;
        // each pass through the loop replaces the driver, and cleanup() clears it at the end.
        modInputBoxEx::SetDialogDriver([&](FormInputBoxEx& box) {
            filled = !box.isVisible() && box.m == InputBoxState::Waiting && box.windowTitle() == "T" &&
                     box.lblMessage->text() == "asked" && box.txtInput->text() == "dflt" &&
                     box.findChild<QPushButton*>("cmdOK") == box.cmdOK &&
                     box.findChild<SingleLineEdit*>("txtInput") == box.txtInput;
            switch (c.act) {
            case Act::Accept:
                box.txtInput->setText(QStringLiteral("from driver"));
                box.cmdOK->click();
                break;
            case Act::UserClose:
                closeAccepted = sendUserClose(&box);
                break;
            case Act::EditorClose: {
                QCloseEvent e;
                // sendEvent() leaves the event non-spontaneous, like close() does.
                QApplication::sendEvent(&box, &e);
                closeAccepted = e.isAccepted();
                break;
            }
            }
            // Read inside the driver, while the dialog still exists.
            state = box.m;
        });
        const QString result =
            InputBoxEx(QStringLiteral("asked"), QStringLiteral("T"), QStringLiteral("dflt"));
        QVERIFY2(filled, c.name);
        QVERIFY2(result == c.expected, c.name);
        QVERIFY2(state == c.state, c.name);
        QVERIFY2(closeAccepted == c.closeAccepted, c.name);
    }
}

QTEST_MAIN(InputBoxTest)
#include "inputbox_test.moc"
