// The pointer over the toolbar, its buttons and the scroll bars belongs to
// them: no press, move, release, double-click or wheel turn there reaches the
// list, whatever the button, unless a drag that began on the list holds the
// pointer. Events go in through the window, as the platform delivers them.
#include "editor/FormMain.h"
#include "inputbox/FormInputBoxEx.h"
#include "tests/support/WindowFixture.h"

#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

using namespace rowsmith;

namespace {

using namespace windowtest;

// Counts the pointer events that reach the list surface.
class SurfaceSpy : public QObject {
public:
    int Events = 0;

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            ++Events;
            break;
        default:
            break;
        }
        return false;
    }
};

enum class Gesture { LeftClick, LeftDoubleClick, LeftDrag, RightClick, RightDoubleClick, MiddleClick, Wheel };

} // namespace
Q_DECLARE_METATYPE(Gesture)

class ToolBarTest : public QObject {
    Q_OBJECT

    FormMain* w = nullptr;
    SurfaceSpy spy;
    QTimer* guard = nullptr;
    QStringList opened; // the Edit menu or prompts that came up, closed again by the guard

    QWindow* window() const { return w->windowHandle(); }
    QPoint inWindow(QWidget* Widget, QPoint At) const { return Widget->mapTo(w, At); }

    void perform(Gesture G, QWidget* Target, QPoint At) {
        const QPoint p = inWindow(Target, At);
        switch (G) {
        case Gesture::LeftClick:
            QTest::mouseClick(window(), Qt::LeftButton, {}, p);
            break;
        case Gesture::LeftDoubleClick:
            QTest::mouseDClick(window(), Qt::LeftButton, {}, p);
            break;
        case Gesture::LeftDrag:
            QTest::mousePress(window(), Qt::LeftButton, {}, p);
            QTest::mouseMove(window(), p + QPoint(3, 1));
            QTest::mouseMove(window(), p + QPoint(6, 2));
            QTest::mouseRelease(window(), Qt::LeftButton, {}, p + QPoint(6, 2));
            break;
        case Gesture::RightClick:
            QTest::mouseClick(window(), Qt::RightButton, {}, p);
            break;
        case Gesture::RightDoubleClick:
            QTest::mouseDClick(window(), Qt::RightButton, {}, p);
            break;
        case Gesture::MiddleClick:
            QTest::mouseClick(window(), Qt::MiddleButton, {}, p);
            break;
        case Gesture::Wheel: {
            // As from the platform: the application passes a wheel turn that the
            // widget under the pointer leaves on to its parents.
            const QPointF local(At);
            QWheelEvent wheel(local, Target->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QSpontaneKeyEvent::setSpontaneous(&wheel);
            qApp->notify(Target, &wheel);
            break;
        }
        }
        QCoreApplication::processEvents();
    }

private slots:
    void init() {
        w = new FormMain;
        w->resize(surfaceOf(*w)->TwipsToPixelsX(6705), surfaceOf(*w)->TwipsToPixelsY(5310) + 40);
        QVERIFY(showWindow(*w));
        fill(*w, 100);
        w->DrawLines();
        vscroll(*w).Value(50); // a press above the first row would select line 49
        selected(*w) = 55;
        w->DrawLines();
        surfaceOf(*w)->installEventFilter(&spy);
        spy.Events = 0;
        opened.clear();
        // A menu or a prompt that comes up is a failure; close it so the test goes on.
        guard = new QTimer;
        guard->setInterval(20);
        connect(guard, &QTimer::timeout, guard, [this] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                // The scroll bars' own menu is theirs to show.
                if (popup->parentWidget() != w->vscData && popup->parentWidget() != w->hscData)
                    opened << popup->objectName();
                popup->close();
            }
            if (auto* box = qobject_cast<FormInputBoxEx*>(QApplication::activeModalWidget())) {
                opened << QStringLiteral("prompt");
                box->cmdCancel->click();
            }
        });
        guard->start();
    }
    void cleanup() {
        delete guard;
        guard = nullptr;
        delete w;
        w = nullptr;
    }

    void controlsKeepTheirEvents_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<Gesture>("gesture");
        // The empty part of the toolbar: every gesture.
        for (const auto& [name, g] : std::initializer_list<std::pair<const char*, Gesture>>{
                 {"left click", Gesture::LeftClick},
                 {"left double-click", Gesture::LeftDoubleClick},
                 {"left drag", Gesture::LeftDrag},
                 {"right click", Gesture::RightClick},
                 {"right double-click", Gesture::RightDoubleClick},
                 {"middle click", Gesture::MiddleClick},
                 {"wheel", Gesture::Wheel}})
            QTest::addRow("toolbar, %s", name) << "picToolBar" << g;
        // The buttons and the bars: what they do not take themselves (the left
        // button would run a command or scroll, which is theirs to do).
        for (const char* target :
             {"cmdEdit", "cmdAdd", "cmdDelete", "cmdUp", "cmdDown", "vscData", "hscData"}) {
            QTest::addRow("%s, right click", target) << target << Gesture::RightClick;
            QTest::addRow("%s, right double-click", target) << target << Gesture::RightDoubleClick;
            QTest::addRow("%s, wheel", target) << target << Gesture::Wheel;
        }
        for (const char* target : {"cmdEdit", "cmdAdd", "cmdDelete", "cmdUp", "cmdDown"})
            QTest::addRow("%s, middle click", target) << target << Gesture::MiddleClick;
    }

    void controlsKeepTheirEvents() {
        QFETCH(QString, target);
        QFETCH(Gesture, gesture);
        auto* widget = w->findChild<QWidget*>(target);
        QVERIFY(widget);
        // The empty part of the toolbar lies right of the buttons.
        const QPoint at = widget == w->picToolBar ? QPoint(widget->width() - 10, widget->height() / 2)
                                                  : widget->rect().center();
        QCOMPARE(w->childAt(inWindow(widget, at)), widget);
        const int32_t top = vscroll(*w).Value();
        perform(gesture, widget, at);
        QCOMPARE(spy.Events, 0);
        QCOMPARE(selected(*w), 55);
        if (!target.endsWith(QLatin1String("Data")))
            QCOMPARE(vscroll(*w).Value(), top);
        QCOMPARE(opened, QStringList());
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
    }

    // A drag that began on the list goes on over the toolbar: the list holds
    // the pointer, selects the line above the top row and scrolls to it.
    void dragFromTheListGoesOnOverTheToolbar() {
        const int row =
            surfaceOf(*w)->ToolBarHeight() + 2 * surfaceOf(*w)->RowHeight() + surfaceOf(*w)->RowHeight() / 2;
        QTest::mousePress(window(), Qt::LeftButton, {}, inWindow(surfaceOf(*w), QPoint(40, row)));
        QCOMPARE(selected(*w), 52);
        QCOMPARE(QWidget::mouseGrabber(), static_cast<QWidget*>(surfaceOf(*w)));
        QTest::mouseMove(window(), inWindow(w->picToolBar, QPoint(w->picToolBar->width() - 10, 2)));
        QVERIFY(spy.Events >= 2);
        QVERIFY(selected(*w) < 50);
        QCOMPARE(vscroll(*w).Value(), selected(*w));
        QTest::mouseRelease(window(), Qt::LeftButton, {}, inWindow(w->picToolBar, QPoint(40, 2)));
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
    }
};

QTEST_MAIN(ToolBarTest)
#include "view_toolbar_test.moc"
