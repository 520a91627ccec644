// Selecting a line with the pointer and the arrow keys; the context menu.
#include "editor/FormMain.h"

#include "view/clsListSurface.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <cmath>

namespace {

// The line under a pointer at height Y (pixels from the top of the surface):
// floor((Y - T) / h) + f, in floating point so that a pointer just above the
// first row gives f - 1. Heights far outside the window give an index far
// outside the list; the result is held within 32 bits.
int32_t hitTest(double Y, int T, int h, int32_t f) {
    const double row = std::floor((Y - T) / (h > 0 ? h : 1));
    const double k = row + static_cast<double>(f);
    if (k < -2147483648.0)
        return INT32_MIN;
    if (k > 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(k);
}

} // namespace

int32_t FormMain::HitTest(double Y) const {
    return hitTest(Y, ToolBarHeight(), RowHeight(), VScroll.Value());
}

void FormMain::Form_MouseDown(int Button, int, double Y, const QPoint& GlobalPos) {
    if (Button == Qt::LeftButton) {
        const int32_t k = HitTest(Y);
        if (Lines.IsExist(k))
            SelectedIndex = k;
        DrawLines();
        surface->grabMouse();
    } else if (Button == Qt::RightButton) {
        // Commands chosen here act on the selected line, not on the row under the pointer.
        mnuEdit->exec(GlobalPos);
    }
}

void FormMain::Form_MouseMove(int Buttons, double Y) {
    if (Buttons != Qt::LeftButton)
        return;
    const int32_t k = HitTest(Y);
    if (Lines.IsExist(k))
        SelectedIndex = k;
    Focus();
    DrawLines();
}

void FormMain::Form_MouseUp(int) {
    if (QWidget::mouseGrabber() == surface)
        surface->releaseMouse();
}

void FormMain::Form_KeyDown(int KeyCode) {
    if (KeyCode == Qt::Key_Up) {
        if (SelectedIndex <= 0)
            return;
        --SelectedIndex;
    } else if (KeyCode == Qt::Key_Down) {
        if (SelectedIndex >= Lines.GetSize() - 1)
            return;
        ++SelectedIndex;
    } else {
        return;
    }
    Focus();
    DrawLines();
}

// Key preview: the window sees every key press meant for it or one of its
// children before that child does, and leaves the key for the child. A key
// that the child ignores travels on to its parents; it is previewed once.
bool FormMain::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress && Watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(Watched);
        auto* key = static_cast<QKeyEvent*>(Event);
        if (widget->window() == this) {
            const bool propagated = key == previewedEvent_ && key->timestamp() == previewedStamp_ &&
                                    previewedReceiver_ && widget != previewedReceiver_ &&
                                    widget->isAncestorOf(previewedReceiver_);
            if (!propagated) {
                previewedEvent_ = key;
                previewedStamp_ = key->timestamp();
                previewedReceiver_ = widget;
                Form_KeyDown(key->key());
            }
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}
