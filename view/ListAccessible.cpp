#include "view/ListAccessible.h"

#include "view/ListSurface.h"
#include "view/RowModel.h"
#include "view/ShownText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>

#include <cstdint>
#include <limits>
#include <string>

namespace rowsmith {

namespace {

// A line of a few megabytes would reach the screen reader whole on every
// announcement; what a listener can use is far shorter.
constexpr std::size_t kMaxNameUnits = 4000;
// Items a screen reader asked for are kept; past this many they are dropped
// and made again on demand.
constexpr int kMaxCachedItems = 1024;

// A row as a screen reader is to read it: as the row shows it, each unit
// shown as a box (a byte that did not decode, a control character, a line
// or paragraph separator) read as the box's hex digits, set apart from the
// characters around it. Nothing of the line reaches the reader raw that it
// would read otherwise (a lone surrogate as "?") or that would end the name
// (a NUL, as the name travels on as a C string).
QString rowText(const ListSurface& Surface, int32_t Index) {
    std::u16string line;
    rowmodel::VisibleText(Surface.Doc().Lines.View(Index), 0, kMaxNameUnits).AppendTo(line);
    return QString::fromStdU16String(rowmodel::RowNumber(Index) + showntext::Spoken(line));
}

class LineList;

listaccessible::Listener g_listener = &QAccessible::updateAccessibility;

// One line of the document, by index: what it says is read when asked.
class LineItem : public QAccessibleInterface {
public:
    LineItem(LineList* List, int32_t Index) : m_list(List), m_index(Index) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text Kind) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;

    int32_t Index() const { return m_index; }

private:
    LineList* m_list;
    int32_t m_index;
};

// The rows of the surface as a list of all the document's lines.
class LineList : public QAccessibleInterface {
public:
    explicit LineList(ListSurface* Surface) : m_surface(Surface) {}
    ~LineList() override { dropItems(); }

    bool isValid() const override { return m_surface && m_surface->HasControls(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_surface ? m_surface->window()->windowHandle() : nullptr; }

    QAccessibleInterface* childAt(int X, int Y) const override {
        if (!isValid())
            return nullptr;
        const QPoint local = m_surface->mapFromGlobal(QPoint(X, Y));
        if (local.x() < 0 || local.x() >= m_surface->ListWidth() || local.y() < m_surface->ToolBarHeight())
            return nullptr;
        const int32_t k = m_surface->HitTest(local.y());
        return RowOf(k) >= 0 ? Item(k) : nullptr;
    }

    QAccessibleInterface* parent() const override {
        return m_surface ? QAccessible::queryAccessibleInterface(m_surface.data()) : nullptr;
    }
    QAccessibleInterface* child(int Index) const override { return Item(Index); }
    int childCount() const override { return isValid() ? doc().Lines.GetSize() : 0; }

    int indexOfChild(const QAccessibleInterface* Child) const override {
        const auto* item = dynamic_cast<const LineItem*>(Child);
        return item && isValid() && doc().Lines.IsExist(item->Index()) ? item->Index() : -1;
    }

    QAccessibleInterface* focusChild() const override {
        return isValid() ? Item(doc().SelectedIndex) : nullptr;
    }

    QString text(QAccessible::Text Kind) const override {
        if (Kind != QAccessible::Name || !isValid())
            return QString();
        return QFileInfo(doc().FileName).fileName();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return QRect();
        const int top = m_surface->ToolBarHeight();
        return QRect(m_surface->mapToGlobal(QPoint(0, top)),
                     QSize(std::max(0, m_surface->ListWidth()), std::max(0, m_surface->ListHeight())));
    }

    QAccessible::Role role() const override { return QAccessible::List; }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid() || !m_surface->isVisible())
            s.invisible = true;
        s.readOnly = true;
        return s;
    }

    ListSurface* Surface() const { return m_surface; }
    const ListSurface::Document& doc() const { return m_surface->Doc(); }

    // The screen row that shows line Index, or -1 when it is not on screen.
    int RowOf(int32_t Index) const {
        if (!isValid() || !doc().Lines.IsExist(Index))
            return -1;
        const int64_t row = static_cast<int64_t>(Index) - doc().VScroll.Value();
        return row >= 0 && row <= m_surface->VisibleRows() ? static_cast<int>(row) : -1;
    }

    // The item of line Index, made on first use; null outside the list.
    LineItem* Item(int32_t Index) const {
        if (!isValid() || !doc().Lines.IsExist(Index))
            return nullptr;
        if (const auto it = m_items.constFind(Index); it != m_items.cend()) {
            if (auto* known = static_cast<LineItem*>(QAccessible::accessibleInterface(it.value())))
                return known;
        }
        if (m_items.size() >= kMaxCachedItems)
            dropItems();
        auto* item = new LineItem(const_cast<LineList*>(this), Index);
        m_items.insert(Index, QAccessible::registerAccessibleInterface(item));
        return item;
    }

private:
    void dropItems() const {
        const auto ids = m_items;
        m_items.clear();
        for (const QAccessible::Id id : ids)
            QAccessible::deleteAccessibleInterface(id);
    }

    QPointer<ListSurface> m_surface;
    mutable QHash<int32_t, QAccessible::Id> m_items;
};

bool LineItem::isValid() const {
    return m_list->isValid() && m_list->doc().Lines.IsExist(m_index);
}

QWindow* LineItem::window() const {
    return m_list->window();
}

QAccessibleInterface* LineItem::parent() const {
    return m_list;
}

QString LineItem::text(QAccessible::Text Kind) const {
    if (Kind != QAccessible::Name || !isValid())
        return QString();
    return rowText(*m_list->Surface(), m_index);
}

QRect LineItem::rect() const {
    const int row = m_list->RowOf(m_index);
    if (row < 0)
        return QRect();
    const ListSurface* surface = m_list->Surface();
    const int h = surface->RowHeight();
    return QRect(surface->mapToGlobal(QPoint(0, surface->ToolBarHeight() + row * h)),
                 QSize(std::max(0, surface->ListWidth()), h));
}

QAccessible::State LineItem::state() const {
    QAccessible::State s;
    s.selectable = true;
    s.focusable = true;
    s.readOnly = true;
    if (!isValid()) {
        s.invisible = true;
        return s;
    }
    if (m_list->doc().SelectedIndex == m_index) {
        s.selected = true;
        s.focused = m_list->Surface()->isActiveWindow();
    }
    if (m_list->RowOf(m_index) < 0)
        s.offscreen = true;
    return s;
}

// The surface: its child widgets as usual, then the list of lines.
class SurfaceAccessible : public QAccessibleWidget {
public:
    explicit SurfaceAccessible(ListSurface* Surface)
        : QAccessibleWidget(Surface, QAccessible::Client), m_list(new LineList(Surface)) {
        m_listId = QAccessible::registerAccessibleInterface(m_list);
    }
    ~SurfaceAccessible() override { QAccessible::deleteAccessibleInterface(m_listId); }

    int childCount() const override { return QAccessibleWidget::childCount() + 1; }

    QAccessibleInterface* child(int Index) const override {
        const int widgets = QAccessibleWidget::childCount();
        if (Index == widgets)
            return m_list;
        return Index >= 0 && Index < widgets ? QAccessibleWidget::child(Index) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* Child) const override {
        if (Child == m_list)
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(Child);
    }

    QAccessibleInterface* childAt(int X, int Y) const override {
        if (QAccessibleInterface* widget = QAccessibleWidget::childAt(X, Y))
            return widget;
        return m_list->rect().contains(X, Y) ? m_list : nullptr;
    }

    LineList* List() const { return m_list; }

    // Announces the selected line when it differs from the one announced last.
    void Announce() {
        if (!m_list->isValid())
            return;
        const ListSurface::Document& doc = m_list->doc();
        const int32_t size = doc.Lines.GetSize();
        if (size != m_announcedSize) {
            m_announcedSize = size;
            QAccessibleEvent reorder(m_list, QAccessible::ObjectReorder);
            g_listener(&reorder);
        }
        const int32_t k = doc.SelectedIndex;
        LineItem* item = m_list->Item(k);
        if (!item) {
            m_announcedIndex = k;
            m_announcedText.clear();
            return;
        }
        const QString text = item->text(QAccessible::Name);
        if (k == m_announcedIndex && text == m_announcedText)
            return;
        const bool moved = k != m_announcedIndex;
        m_announcedIndex = k;
        m_announcedText = text;
        if (!moved) {
            QAccessibleEvent renamed(item, QAccessible::NameChanged);
            g_listener(&renamed);
            return;
        }
        QAccessibleEvent selected(item, QAccessible::Selection);
        g_listener(&selected);
        // Only the active window moves the screen reader's focus.
        if (m_list->Surface()->isActiveWindow()) {
            QAccessibleEvent focus(item, QAccessible::Focus);
            g_listener(&focus);
        }
    }

private:
    LineList* m_list;
    QAccessible::Id m_listId = 0;
    int64_t m_announcedIndex = std::numeric_limits<int64_t>::min();
    QString m_announcedText;
    int32_t m_announcedSize = -1;
};

QAccessibleInterface* surfaceFactory(const QString& ClassName, QObject* Object) {
    if (ClassName != QLatin1String(ListSurface::staticMetaObject.className()))
        return nullptr;
    auto* surface = qobject_cast<ListSurface*>(Object);
    return surface ? new SurfaceAccessible(surface) : nullptr;
}

} // namespace

namespace listaccessible {

void Install() {
    static const bool installed = [] {
        QAccessible::installFactory(surfaceFactory);
        return true;
    }();
    (void)installed;
}

void SelectionChanged(ListSurface& Surface) {
    // Without a screen reader the toolkit drops every announcement: skip the work.
    if ((!QAccessible::isActive() && g_listener == &QAccessible::updateAccessibility) ||
        !Surface.HasControls())
        return;
    if (auto* iface = dynamic_cast<SurfaceAccessible*>(QAccessible::queryAccessibleInterface(&Surface)))
        iface->Announce();
}

void SetListener(Listener NewListener) {
    g_listener = NewListener ? NewListener : &QAccessible::updateAccessibility;
}

} // namespace listaccessible

} // namespace rowsmith
