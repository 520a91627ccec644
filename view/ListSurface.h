// The list area of the main window: the widget the rows are painted on, and
// everything the rows need — the repaint (DrawLines), keeping the selected
// line in view (Focus), the scroll-bar layout and notifications, and the
// selection by pointer and arrow keys. It works on the window's document
// through references and asks the window, through Owner, only for what is
// the window's own: the Edit menu and the Edit command.
#pragma once

#include "lines/clsStringArray.h"
#include "view/clsLongScroll.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class QPainter;
class QScrollBar;
class QWheelEvent;

namespace rowsmith {

class ListSurface : public QWidget {
    Q_OBJECT

public:
    // The parts of the window's document the list shows and the selection
    // moves. They belong to the window and outlive the surface.
    struct Document {
        const clsStringArray& Lines;
        int32_t& SelectedIndex;
        clsLongScroll& VScroll;
        const QString& FileName;
    };

    // What a right press and a double-click ask of the window.
    class Owner {
    public:
        virtual void ShowEditMenu(const QPoint& GlobalPos) = 0;
        virtual void EditByDoubleClick() = 0;

    protected:
        ~Owner() = default;
    };

    ListSurface(QWidget* Parent, const Document& Doc, Owner& Owner);
    ~ListSurface() override;

    // The toolbar docked across the top, and the two bars; called once, when
    // the window has made them.
    void SetControls(QWidget* ToolBar, QScrollBar* Vertical, QScrollBar* Horizontal);
    // Binds VScroll to the vertical bar: the first step of start-up.
    void BindVScroll();

    // Repaints every visible row, then sets the vertical range from the
    // list's size and the page step from the rows shown.
    void DrawLines();
    // Moves the first visible line so that the selected line is on a whole row.
    void Focus();
    // How many times DrawLines has run (tests count repaints with it).
    int DrawCount() const { return m_drawCount; }

    // The arrow keys and the page keys (PageUp, PageDown, Home, End, with or
    // without Ctrl), as the window previews them.
    void KeyDown(int KeyCode);
    // The Menu key and Shift+F10, as the window previews them: the Edit menu
    // pops up at the selected row, or at the top of the list area when no
    // row is selected or the selected one is out of view. False for any
    // other key.
    bool MenuKey(int KeyCode, Qt::KeyboardModifiers Modifiers);

    // The geometry of the list area, in pixels of the surface: toolbar height
    // T, row height h, list width W, list height L, whole visible rows
    // n = floor(L / h).
    int ToolBarHeight() const;
    int RowHeight() const;
    int ListWidth() const;
    int ListHeight() const;
    int VisibleRows() const;
    // The line under a pointer at height Y (it may lie outside the list).
    int32_t HitTest(double Y) const;
    // Twips to pixels with the surface's logical DPI.
    int TwipsToPixelsX(double Twips) const;
    int TwipsToPixelsY(double Twips) const;

    const Document& Doc() const { return m_doc; }
    bool HasControls() const { return m_toolBar && m_vertical && m_horizontal; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    // The wheel over the vertical bar scrolls as it does over the rows.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void paintRows(QPainter& Painter);
    void layoutBars();
    void updatePageStep();
    void verticalChanged();
    // Scrolls by a wheel or touchpad event: vertically by lines of the
    // document, horizontally through the horizontal bar.
    void wheel(const QWheelEvent& Event);
    // The narrowest printable ASCII advance in the window's font, kept with
    // the font it was measured in.
    qreal narrowestAdvance() const;

    Document m_doc;
    Owner& m_owner;
    QWidget* m_toolBar = nullptr;
    QScrollBar* m_vertical = nullptr;
    QScrollBar* m_horizontal = nullptr;
    std::unique_ptr<ScrollBar16> m_verticalAdapter;
    int m_drawCount = 0;
    WheelSteps m_verticalWheel;
    WheelSteps m_horizontalWheel;
    mutable QFont m_narrowestFont;
    mutable qreal m_narrowestAdvance = 0;
};

} // namespace rowsmith
