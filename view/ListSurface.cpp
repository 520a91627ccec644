#include "view/ListSurface.h"

#include "platform/Twips.h"
#include "view/ListAccessible.h"
#include "view/QtScrollBar16.h"
#include "view/RowModel.h"
#include "view/RowPainter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace rowsmith {

namespace {

// The line under a pointer at height Y (pixels from the top of the surface):
// floor((Y - T) / h) + f, in floating point so that a pointer just above the
// first row gives f - 1. Heights far outside the window give an index far
// outside the list; the result is held within 32 bits.
int32_t lineAt(double Y, int T, int h, int32_t f) {
    const double row = std::floor((Y - T) / (h > 0 ? h : 1));
    const double k = row + static_cast<double>(f);
    if (k < -2147483648.0)
        return INT32_MIN;
    if (k > 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(k);
}

} // namespace

ListSurface::ListSurface(QWidget* Parent, const Document& Doc, Owner& Owner)
    : QWidget(Parent), m_doc(Doc), m_owner(Owner) {
    setObjectName(QStringLiteral("surface"));
    setAutoFillBackground(true);
}

// The bars are children of the surface; their last notifications must not
// reach a document that is going away.
ListSurface::~ListSurface() {
    if (m_vertical)
        m_vertical->disconnect(this);
    if (m_horizontal)
        m_horizontal->disconnect(this);
    if (m_doc.VScroll.ScrollBar() == m_verticalAdapter.get())
        m_doc.VScroll.ScrollBar(nullptr);
}

void ListSurface::SetControls(QWidget* ToolBar, QScrollBar* Vertical, QScrollBar* Horizontal) {
    m_toolBar = ToolBar;
    m_vertical = Vertical;
    m_horizontal = Horizontal;
    // Direct connections: a write of the position runs the handler before the write returns.
    connect(m_vertical, &QScrollBar::valueChanged, this, &ListSurface::verticalChanged, Qt::DirectConnection);
    connect(m_horizontal, &QScrollBar::valueChanged, this, &ListSurface::DrawLines, Qt::DirectConnection);
    m_verticalAdapter = std::make_unique<QtScrollBar16>(m_vertical);
    m_vertical->installEventFilter(this);
}

void ListSurface::BindVScroll() {
    m_doc.VScroll.ScrollBar(m_verticalAdapter.get());
}

int ListSurface::TwipsToPixelsX(double Twips) const {
    return platform::TwipsToPixels(Twips, logicalDpiX());
}

int ListSurface::TwipsToPixelsY(double Twips) const {
    return platform::TwipsToPixels(Twips, logicalDpiY());
}

int ListSurface::ToolBarHeight() const {
    return m_toolBar->height();
}

int ListSurface::RowHeight() const {
    return std::max(1, QFontMetrics(font()).height());
}

int ListSurface::ListWidth() const {
    return width() - m_vertical->width();
}

int ListSurface::ListHeight() const {
    return height() - ToolBarHeight() - m_horizontal->height();
}

int ListSurface::VisibleRows() const {
    return static_cast<int>(std::floor(static_cast<double>(ListHeight()) / RowHeight()));
}

int32_t ListSurface::HitTest(double Y) const {
    return lineAt(Y, ToolBarHeight(), RowHeight(), m_doc.VScroll.Value());
}

qreal ListSurface::narrowestAdvance() const {
    // The narrowest printable ASCII character gives the first guess of how
    // many characters fill a row. It is measured once per font, not on every paint.
    const QFont current = font();
    if (m_narrowestAdvance <= 0 || current != m_narrowestFont) {
        const QFontMetricsF metrics(current);
        qreal narrowest = metrics.horizontalAdvance(QLatin1Char(' '));
        for (char16_t c = 0x21; c < 0x7F; ++c)
            narrowest = std::min(narrowest, metrics.horizontalAdvance(QChar(c)));
        m_narrowestAdvance = std::max<qreal>(narrowest, 1.0);
        m_narrowestFont = current;
    }
    return m_narrowestAdvance;
}

void ListSurface::DrawLines() {
    ++m_drawCount;
    const int T = ToolBarHeight();
    const int W = ListWidth();
    const int n = VisibleRows();
    const auto paint = [&] {
        // The rows are painted by the paint event, from the state as it is now.
        if (n >= 0 && W > 0)
            repaint(0, T, W, (n + 1) * RowHeight());
    };
    const int32_t painted = m_doc.VScroll.Value();
    paint();
    // The range brings a first line past the end of the list back to its
    // last line. When the bar was already there, no notification has
    // repainted the rows from that line: they are painted again.
    const int32_t size = m_doc.Lines.GetSize();
    m_doc.VScroll.Max(size >= 1 ? size - 1 : 0);
    if (m_doc.VScroll.Value() != painted)
        paint();
    updatePageStep();
    listaccessible::SelectionChanged(*this);
}

void ListSurface::Focus() {
    const int n = VisibleRows();
    const int32_t f = m_doc.VScroll.Value();
    const int32_t selected = m_doc.SelectedIndex;
    if (f > selected) {
        if (selected >= 0)
            m_doc.VScroll.Value(selected);
        return;
    }
    const int64_t g = static_cast<int64_t>(selected) - n + 1;
    if (f < g)
        m_doc.VScroll.Value(static_cast<int32_t>(std::min<int64_t>(g, std::numeric_limits<int32_t>::max())));
}

void ListSurface::paintEvent(QPaintEvent* Event) {
    QPainter painter(this);
    // Only the rows that meet the area asked for are painted.
    painter.setClipRect(Event->rect());
    paintRows(painter);
}

void ListSurface::paintRows(QPainter& Painter) {
    const int T = ToolBarHeight();
    const int W = ListWidth();
    const int h = RowHeight();
    const int n = VisibleRows();
    if (n < 0 || W <= 0)
        return;

    int first = 0;
    int last = n;
    if (Painter.hasClipping()) {
        const QRect clip = Painter.clipBoundingRect().toAlignedRect();
        first = std::max(first, (clip.top() - T) / h);
        last = std::min(last, (clip.bottom() - T) / h);
        if (clip.bottom() < T || first > last)
            return;
    }

    const int32_t f = m_doc.VScroll.Value();
    const auto rows =
        rowmodel::VisibleRows(m_doc.Lines, static_cast<int64_t>(f) + first, last - first + 1,
                              m_doc.SelectedIndex, m_horizontal->value(), RowPainter::kMaxUnits);
    const QPalette& colours = palette();
    Painter.setFont(font());
    RowPainter rowPainter(Painter, font(), narrowestAdvance());
    std::u16string units; // a row's text held one byte a unit, widened for drawing
    for (int i = first; i <= last; ++i) {
        const rowmodel::Row& row = rows[static_cast<std::size_t>(i - first)];
        const QRect band(0, T + i * h, W, h);
        QColor text, bytes;
        switch (row.Role) {
        case rowmodel::RowRole::Workspace:
            Painter.fillRect(band, colours.color(QPalette::Active, QPalette::Mid));
            continue;
        case rowmodel::RowRole::Selected:
            Painter.fillRect(band, colours.color(QPalette::Active, QPalette::Highlight));
            text = bytes = colours.color(QPalette::Active, QPalette::HighlightedText);
            break;
        case rowmodel::RowRole::Normal:
            Painter.fillRect(band, colours.color(QPalette::Active, QPalette::Base));
            text = colours.color(QPalette::Active, QPalette::Text);
            bytes = colours.color(QPalette::Active, QPalette::Link);
            break;
        }
        rowPainter.Draw(band.top(), row.Number, row.Text.Widened(units), text, bytes, W);
    }
}

// The bars are placed, and the thumb takes the size of the rows that now
// fit: the repaints before the window first has its size cannot give it.
void ListSurface::resizeEvent(QResizeEvent*) {
    layoutBars();
    updatePageStep();
}

// A page step scrolls by one row less than the whole rows shown. With one
// whole row or none it keeps the value it has.
void ListSurface::updatePageStep() {
    const int n = VisibleRows();
    if (n > 1)
        m_vertical->setPageStep(n - 1);
}

void ListSurface::layoutBars() {
    // The toolbar is docked across the top at the full width.
    m_toolBar->setGeometry(0, 0, width(), m_toolBar->height());

    const int T = ToolBarHeight();
    const int W = ListWidth();
    const int L = ListHeight();
    // Each bar is placed on its own: a bar that would get a negative size keeps
    // its place, and the other is still placed.
    if (L >= 0)
        m_vertical->setGeometry(W, T, m_vertical->width(), L);
    if (W >= 0)
        m_horizontal->setGeometry(0, T + L, W, m_horizontal->height());
}

void ListSurface::verticalChanged() {
    m_doc.VScroll.Update();
    DrawLines();
}

void ListSurface::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) {
        const int32_t k = HitTest(Event->position().y());
        if (m_doc.Lines.IsExist(k))
            m_doc.SelectedIndex = k;
        DrawLines();
        grabMouse();
    } else if (Event->button() == Qt::RightButton) {
        // Commands chosen there act on the selected line, not on the row under the pointer.
        m_owner.ShowEditMenu(Event->globalPosition().toPoint());
    }
}

void ListSurface::mouseMoveEvent(QMouseEvent* Event) {
    if (Event->buttons() != Qt::LeftButton)
        return;
    const int32_t k = HitTest(Event->position().y());
    if (m_doc.Lines.IsExist(k))
        m_doc.SelectedIndex = k;
    Focus();
    DrawLines();
}

void ListSurface::mouseReleaseEvent(QMouseEvent*) {
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
}

void ListSurface::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton)
        m_owner.EditByDoubleClick();
}

bool ListSurface::MenuKey(int KeyCode, Qt::KeyboardModifiers Modifiers) {
    const Qt::KeyboardModifiers held =
        Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (KeyCode != Qt::Key_Menu && !(KeyCode == Qt::Key_F10 && held == Qt::ShiftModifier))
        return false;
    // The menu opens below the selected row, so that the row stays in sight,
    // a row's height in from the left edge.
    const int h = RowHeight();
    int y = ToolBarHeight();
    const int64_t row = int64_t(m_doc.SelectedIndex) - m_doc.VScroll.Value();
    if (m_doc.Lines.IsExist(m_doc.SelectedIndex) && row >= 0 && row < VisibleRows())
        y += static_cast<int>(row + 1) * h;
    m_owner.ShowEditMenu(mapToGlobal(QPoint(h, y)));
    return true;
}

void ListSurface::KeyDown(int KeyCode) {
    int32_t& selected = m_doc.SelectedIndex;
    const int32_t last = m_doc.Lines.GetSize() - 1;
    // A page is the whole visible rows less one, as the list is now: the
    // bar's large change is only as fresh as the last repaint, and the first
    // one runs before the window has its size.
    const int64_t page = std::max(1, VisibleRows() - 1);
    switch (KeyCode) {
    case Qt::Key_Up:
        if (selected <= 0)
            return;
        --selected;
        break;
    case Qt::Key_Down:
        if (selected >= last)
            return;
        ++selected;
        break;
    // The page keys move as the arrows do, by more: nothing at the end they
    // move towards, and never past the first or the last line.
    case Qt::Key_PageUp:
        if (selected <= 0 || last < 0)
            return;
        selected = static_cast<int32_t>(std::clamp<int64_t>(int64_t(selected) - page, 0, last));
        break;
    case Qt::Key_PageDown:
        if (selected >= last)
            return;
        selected = static_cast<int32_t>(std::clamp<int64_t>(int64_t(selected) + page, 0, last));
        break;
    case Qt::Key_Home:
        if (last < 0 || selected == 0)
            return;
        selected = 0;
        break;
    case Qt::Key_End:
        if (last < 0 || selected == last)
            return;
        selected = last;
        break;
    default:
        return;
    }
    Focus();
    DrawLines();
}

void ListSurface::wheelEvent(QWheelEvent* Event) {
    wheel(*Event);
    Event->accept();
}

bool ListSurface::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == m_vertical && Event->type() == QEvent::Wheel) {
        wheel(*static_cast<QWheelEvent*>(Event));
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

void ListSurface::wheel(const QWheelEvent& Event) {
    QPoint angle = Event.angleDelta();
    QPoint pixels = Event.pixelDelta();
    // Shift turns the wheel sideways.
    if ((Event.modifiers() & Qt::ShiftModifier) && angle.x() == 0 && pixels.x() == 0) {
        angle = QPoint(angle.y(), 0);
        pixels = QPoint(pixels.y(), 0);
    }
    const int notch = QApplication::wheelScrollLines();
    // Touchpads and high-resolution wheels report pixels; they add up to whole rows.
    const bool byPixels = !pixels.isNull();
    const int64_t down = byPixels ? -m_verticalWheel.AddPixels(pixels.y(), RowHeight())
                                  : -m_verticalWheel.AddAngle(angle.y(), notch);
    if (down != 0) {
        switch (m_doc.VScroll.Scroll(down)) {
        case clsLongScroll::ScrollResult::Unchanged:
        case clsLongScroll::ScrollResult::BarMoved: // its change notification has repainted
            break;
        case clsLongScroll::ScrollResult::ValueOnly:
            DrawLines();
            break;
        }
    }
    const int charWidth = std::max(1, static_cast<int>(std::lround(narrowestAdvance())));
    const int64_t right = byPixels ? -m_horizontalWheel.AddPixels(pixels.x(), charWidth)
                                   : -m_horizontalWheel.AddAngle(angle.x(), notch);
    if (right != 0 && m_horizontal) {
        // The bar holds the offset in range and repaints through its change notification.
        const int64_t to = int64_t(m_horizontal->value()) + right * m_horizontal->singleStep();
        m_horizontal->setValue(
            static_cast<int>(std::clamp<int64_t>(to, m_horizontal->minimum(), m_horizontal->maximum())));
    }
}

} // namespace rowsmith
