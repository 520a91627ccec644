// The window on a desktop: scaled screens and assistive technology.
// Run with QT_SCALE_FACTOR set (ctest runs it at 2 and at 1.5).
#include "editor/FormMain.h"
#include "tests/support/WindowFixture.h"
#include "view/ListAccessible.h"

#include <QAccessible>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include <vector>

using namespace rowsmith;

namespace {

using namespace windowtest;

// What assistive technology was told about the lines.
struct Heard {
    QAccessible::Event Type;
    QString Name;
};
std::vector<Heard> g_heard;

void listen(QAccessibleEvent* Event) {
    QAccessibleInterface* iface = Event->accessibleInterface();
    if (iface && iface->role() == QAccessible::ListItem)
        g_heard.push_back({Event->type(), iface->text(QAccessible::Name)});
}

QAccessibleInterface* linesOf(QAccessibleInterface* Surface) {
    for (int i = 0; i < Surface->childCount(); ++i) {
        QAccessibleInterface* c = Surface->child(i);
        if (c && c->role() == QAccessible::List)
            return c;
    }
    return nullptr;
}

} // namespace

class DesktopTest : public QObject {
    Q_OBJECT

    FormMain* w = nullptr;

private slots:
    void initTestCase() { listaccessible::SetListener(listen); }

    void init() {
        w = new FormMain;
        QVERIFY(showWindow(*w));
        g_heard.clear();
    }
    void cleanup() {
        delete w;
        w = nullptr;
    }

    // The hit test works in the window's logical pixels; on a scaled screen the
    // pointer arrives in device pixels and must still land on the row drawn under it.
    void clickSelectsRowUnderPointer() {
        const double scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
        QCOMPARE(w->devicePixelRatioF(), scale);
        fill(*w, 1000);
        w->DrawLines();
        vscroll(*w).Value(50);
        const int T = surfaceOf(*w)->ToolBarHeight();
        const int h = surfaceOf(*w)->RowHeight();
        const int n = surfaceOf(*w)->VisibleRows();
        QVERIFY(n > 3);
        // The layout is in twips, so in logical pixels it does not change with the scale.
        QCOMPARE(T, surfaceOf(*w)->TwipsToPixelsY(495));

        const int x = surfaceOf(*w)->ListWidth() - 4; // right of the text
        for (int k : {0, 1, n / 2, n - 1}) {
            const QPoint inSurface(x, T + k * h + h / 2);
            QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, surfaceOf(*w)->mapTo(w, inSurface));
            QCOMPARE(selected(*w), 50 + k);

            // The highlight is painted on the same row, at the screen's resolution.
            const QImage shot = surfaceOf(*w)->grab().toImage();
            QCOMPARE(shot.size(), (QSizeF(surfaceOf(*w)->size()) * scale).toSize());
            const QColor highlight = surfaceOf(*w)->palette().color(QPalette::Active, QPalette::Highlight);
            const int column = static_cast<int>(x * scale);
            int band = 0;
            for (int y = 0; y < shot.height(); ++y) {
                if (shot.pixelColor(column, y) == highlight) {
                    const double logical = y / scale;
                    QVERIFY2(logical >= T + k * h - 1 && logical < T + (k + 1) * h + 1,
                             qPrintable(QStringLiteral("highlight at device row %1").arg(y)));
                    ++band;
                }
            }
            QVERIFY(std::abs(band - h * scale) <= 1.0);
        }
    }

    void surfaceListsTheLines() {
        fill(*w, 1000);
        selected(*w) = 2;
        w->DrawLines();
        QAccessibleInterface* surface = QAccessible::queryAccessibleInterface(surfaceOf(*w));
        QVERIFY(surface);
        QAccessibleInterface* list = linesOf(surface);
        QVERIFY(list);
        QCOMPARE(list->parent(), surface);
        QCOMPARE(list->childCount(), 1000);
        QCOMPARE(list->focusChild()->text(QAccessible::Name), QStringLiteral("0000002 : line 2"));
        QVERIFY(list->focusChild()->state().selected);
        QCOMPARE(list->indexOfChild(list->focusChild()), 2);
        QCOMPARE(list->child(999)->text(QAccessible::Name), QStringLiteral("0000999 : line 999"));
        QCOMPARE(list->child(1000), nullptr);
        QCOMPARE(list->child(-1), nullptr);

        // An item on screen covers its row; one scrolled away is off screen.
        const int T = surfaceOf(*w)->ToolBarHeight();
        const int h = surfaceOf(*w)->RowHeight();
        const QRect row(surfaceOf(*w)->mapToGlobal(QPoint(0, T + 2 * h)),
                        QSize(surfaceOf(*w)->ListWidth(), h));
        QCOMPARE(list->child(2)->rect(), row);
        QCOMPARE(list->childAt(row.center().x(), row.center().y()), list->child(2));
        QVERIFY(list->child(900)->state().offscreen);
        QVERIFY(!list->child(2)->state().offscreen);

        // The other children of the surface are still there, the toolbar buttons
        // named after their tooltips.
        for (QPushButton* b : {w->cmdEdit, w->cmdAdd, w->cmdDelete, w->cmdUp, w->cmdDown}) {
            QAccessibleInterface* button = QAccessible::queryAccessibleInterface(b);
            QCOMPARE(button->text(QAccessible::Name), b->toolTip());
            QAccessibleInterface* up = button->parent();
            while (up && up != surface)
                up = up->parent();
            QCOMPARE(up, surface);
        }
        QVERIFY(surface->indexOfChild(QAccessible::queryAccessibleInterface(w->vscData)) >= 0);
    }

    void selectionChangesAreAnnounced() {
        fill(*w, 100);
        selected(*w) = 10;
        w->DrawLines();
        QAccessibleInterface* list = linesOf(QAccessible::queryAccessibleInterface(surfaceOf(*w)));
        QVERIFY(list);

        g_heard.clear();
        QTest::keyClick(w, Qt::Key_Down);
        QCOMPARE(selected(*w), 11);
        const QString eleven = QStringLiteral("0000011 : line 11");
        QCOMPARE(list->focusChild()->text(QAccessible::Name), eleven);
        QCOMPARE(g_heard.size(), std::size_t(2));
        QCOMPARE(g_heard[0].Type, QAccessible::Selection);
        QCOMPARE(g_heard[1].Type, QAccessible::Focus);
        QCOMPARE(g_heard[1].Name, eleven);

        // A repaint that changes nothing says nothing.
        g_heard.clear();
        w->DrawLines();
        vscroll(*w).Value(5);
        QVERIFY(g_heard.empty());

        // Deleting the selected line leaves the index and changes what it says.
        w->mnuEditDelete->trigger();
        QCOMPARE(list->childCount(), 99);
        QCOMPARE(g_heard.size(), std::size_t(1));
        QCOMPARE(g_heard[0].Type, QAccessible::NameChanged);
        QCOMPARE(g_heard[0].Name, QStringLiteral("0000011 : line 12"));

        // A click moves it too.
        g_heard.clear();
        const int y = surfaceOf(*w)->ToolBarHeight() + 3 * surfaceOf(*w)->RowHeight() + 1;
        QTest::mouseClick(surfaceOf(*w), Qt::LeftButton, {}, QPoint(20, y));
        QCOMPARE(selected(*w), 5 + 3);
        QVERIFY(!g_heard.empty());
        QCOMPARE(g_heard.back().Type, QAccessible::Focus);
        QCOMPARE(g_heard.back().Name, QStringLiteral("0000008 : line 8"));

        // Selecting nothing announces nothing and leaves no current item.
        g_heard.clear();
        w->mnuFileNew->trigger();
        QVERIFY(g_heard.empty());
        QCOMPARE(list->childCount(), 0);
        QCOMPARE(list->focusChild(), nullptr);
    }

    // A screen reader may walk every line; the items it leaves behind are dropped
    // and made again, and each still says the right thing.
    void walkingEveryLine() {
        fill(*w, 5000);
        selected(*w) = 4321;
        w->DrawLines();
        QAccessibleInterface* list = linesOf(QAccessible::queryAccessibleInterface(surfaceOf(*w)));
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* item = list->child(i);
            QCOMPARE(list->indexOfChild(item), i);
            const QString number = QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0'));
            QCOMPARE(item->text(QAccessible::Name), QStringLiteral("%1 : line %2").arg(number).arg(i));
        }
        QCOMPARE(list->focusChild()->text(QAccessible::Name), QStringLiteral("0004321 : line 4321"));
    }

    // A unit the row shows as a box is read as the box's hex digits, set
    // apart: a byte that did not decode, a control character (a NUL too,
    // which neither ends the name nor is lost) and a line separator.
    void namesReadAsTheRowShows_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::newRow("bytes") << QString::fromUtf16(u"a\xDCA2\xDC0A"
                                                     u"b c \xDCFF")
                               << "0000000 : a A2 0A b c FF";
        QTest::newRow("NUL") << QString::fromUtf16(u"b\0c", 3) << "0000000 : b 00 c";
        QTest::newRow("C0 controls") << QString::fromUtf16(u"\x1B[0m \x0C\x01x")
                                     << "0000000 : 1B [0m 0C 01 x";
        QTest::newRow("C1 control") << QString::fromUtf16(u"next\x85line") << "0000000 : next 85 line";
        QTest::newRow("separators") << QString::fromUtf16(u"abc\u2028def\u2029")
                                    << "0000000 : abc 2028 def 2029";
        QTest::newRow("a tab is text") << QString::fromUtf16(u"a\tb") << "0000000 : a\tb";
    }
    void namesReadAsTheRowShows() {
        QFETCH(QString, line);
        QFETCH(QString, name);
        lines(*w).InitSize(0);
        lines(*w).Push(line.toStdU16String());
        selected(*w) = 0;
        w->DrawLines();
        QAccessibleInterface* list = linesOf(QAccessible::queryAccessibleInterface(surfaceOf(*w)));
        QCOMPARE(list->focusChild()->text(QAccessible::Name), name);
    }

    void longLinesAreCut() {
        lines(*w).InitSize(0);
        lines(*w).Push(std::u16string(1'000'000, u'x'));
        selected(*w) = 0;
        w->DrawLines();
        QAccessibleInterface* list = linesOf(QAccessible::queryAccessibleInterface(surfaceOf(*w)));
        const QString name = list->focusChild()->text(QAccessible::Name);
        QVERIFY(name.startsWith(QStringLiteral("0000000 : xxx")));
        QVERIFY(name.size() < 10'000);
    }
};

QTEST_MAIN(DesktopTest)
#include "editor_desktop_test.moc"
