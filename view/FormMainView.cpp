// The list area: painting the rows, keeping the selected row in view, placing
// the scroll bars, and the bars' notifications.
#include "editor/FormMain.h"

#include "platform/Twips.h"
#include "view/ListAccessible.h"
#include "view/RowModel.h"
#include "view/RowPainter.h"
#include "view/clsListSurface.h"

#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

int FormMain::TwipsToPixelsX(double Twips) const {
    return platform::TwipsToPixels(Twips, surface->logicalDpiX());
}

int FormMain::TwipsToPixelsY(double Twips) const {
    return platform::TwipsToPixels(Twips, surface->logicalDpiY());
}

int FormMain::ToolBarHeight() const {
    return picToolBar->height();
}

int FormMain::RowHeight() const {
    return std::max(1, QFontMetrics(font()).height());
}

int FormMain::ListWidth() const {
    return surface->width() - vscData->width();
}

int FormMain::ListHeight() const {
    return surface->height() - ToolBarHeight() - hscData->height();
}

int FormMain::VisibleRows() const {
    return static_cast<int>(std::floor(static_cast<double>(ListHeight()) / RowHeight()));
}

qreal FormMain::narrowestAdvance() const {
    // The narrowest printable ASCII character gives the first guess of how
    // many characters fill a row. It is measured once per font, not on every paint.
    const QFont current = font();
    if (narrowestAdvance_ <= 0 || current != narrowestFont_) {
        const QFontMetricsF metrics(current);
        qreal narrowest = metrics.horizontalAdvance(QLatin1Char(' '));
        for (char16_t c = 0x21; c < 0x7F; ++c)
            narrowest = std::min(narrowest, metrics.horizontalAdvance(QChar(c)));
        narrowestAdvance_ = std::max<qreal>(narrowest, 1.0);
        narrowestFont_ = current;
    }
    return narrowestAdvance_;
}

void FormMain::DrawLines() {
    ++DrawLinesCount;
    const int T = ToolBarHeight();
    const int W = ListWidth();
    const int n = VisibleRows();
    // The rows are painted by the surface's paint event, from the state as it is now.
    if (n >= 0 && W > 0)
        surface->repaint(0, T, W, (n + 1) * RowHeight());
    const int32_t size = Lines.GetSize();
    VScroll.Max(size >= 1 ? size - 1 : 0);
    if (n > 1)
        vscData->setPageStep(n - 1);
    listaccessible::SelectionChanged(*this);
}

void FormMain::Form_Paint(QPainter& Painter) {
    const int T = ToolBarHeight();
    const int W = ListWidth();
    const int h = RowHeight();
    const int n = VisibleRows();
    if (n < 0 || W <= 0)
        return;

    // Only the rows inside the area being painted are looked at.
    int first = 0;
    int last = n;
    if (Painter.hasClipping()) {
        const QRect clip = Painter.clipBoundingRect().toAlignedRect();
        first = std::max(first, (clip.top() - T) / h);
        last = std::min(last, (clip.bottom() - T) / h);
        if (clip.bottom() < T || first > last)
            return;
    }

    const int32_t f = VScroll.Value();
    const auto rows = rowmodel::VisibleRows(Lines, static_cast<int64_t>(f) + first, last - first + 1,
                                            SelectedIndex, hscData->value(), RowPainter::kMaxUnits);
    const QPalette& palette = surface->palette();
    Painter.setFont(font());
    RowPainter rowPainter(Painter, font(), narrowestAdvance());
    for (int i = first; i <= last; ++i) {
        const rowmodel::Row& row = rows[static_cast<std::size_t>(i - first)];
        const QRect band(0, T + i * h, W, h);
        QColor text, bytes;
        switch (row.Role) {
        case rowmodel::RowRole::Workspace:
            Painter.fillRect(band, palette.color(QPalette::Active, QPalette::Mid));
            continue;
        case rowmodel::RowRole::Selected:
            Painter.fillRect(band, palette.color(QPalette::Active, QPalette::Highlight));
            text = bytes = palette.color(QPalette::Active, QPalette::HighlightedText);
            break;
        case rowmodel::RowRole::Normal:
            Painter.fillRect(band, palette.color(QPalette::Active, QPalette::Base));
            text = palette.color(QPalette::Active, QPalette::Text);
            bytes = palette.color(QPalette::Active, QPalette::Link);
            break;
        }
        rowPainter.Draw(band.top(), row.Number, row.Text, text, bytes, W);
    }
}

void FormMain::Focus() {
    const int n = VisibleRows();
    const int32_t f = VScroll.Value();
    if (f > SelectedIndex) {
        if (SelectedIndex >= 0)
            VScroll.Value(SelectedIndex);
        return;
    }
    const int64_t g = static_cast<int64_t>(SelectedIndex) - n + 1;
    if (f < g)
        VScroll.Value(static_cast<int32_t>(std::min<int64_t>(g, std::numeric_limits<int32_t>::max())));
}

void FormMain::Form_Resize() {
    // The toolbar is docked across the top at the full width.
    picToolBar->setGeometry(0, 0, surface->width(), picToolBar->height());

    const int T = ToolBarHeight();
    const int W = ListWidth();
    const int L = ListHeight();
    // Each bar is placed on its own: a bar that would get a negative size keeps
    // its place, and the other is still placed.
    if (L >= 0)
        vscData->setGeometry(W, T, vscData->width(), L);
    if (W >= 0)
        hscData->setGeometry(0, T + L, W, hscData->height());
}

void FormMain::vscData_Change() {
    VScroll.Update();
    DrawLines();
}

void FormMain::hscData_Change() {
    DrawLines();
}
