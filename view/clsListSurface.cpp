/*
 * Hands this widget's painting, resizing and pointer events straight to the FormMain that owns it,
 * which paints the rows and handles the pointer; the widget keeps no state beyond that owner.
 */
#include "view/clsListSurface.h"

#include "editor/FormMain.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

clsListSurface::clsListSurface(FormMain* Owner) : QWidget(Owner), owner_(Owner) {
    setObjectName(QStringLiteral("surface"));
    // Qt fills the background from the palette before each paint, so any part the owner leaves
    // unpainted shows the background.
    setAutoFillBackground(true);
}

void clsListSurface::paintEvent(QPaintEvent* Event) {
    QPainter painter(this);
    // The owner paints only the rows that meet the area asked for.
    painter.setClipRect(Event->rect());
    owner_->Form_Paint(painter);
}

void clsListSurface::resizeEvent(QResizeEvent*) {
    owner_->Form_Resize();
}

void clsListSurface::mousePressEvent(QMouseEvent* Event) {
    owner_->Form_MouseDown(Event->button(), Event->buttons(), Event->position().y(),
                           Event->globalPosition().toPoint());
}

void clsListSurface::mouseMoveEvent(QMouseEvent* Event) {
    owner_->Form_MouseMove(Event->buttons(), Event->position().y());
}

void clsListSurface::mouseReleaseEvent(QMouseEvent* Event) {
    owner_->Form_MouseUp(Event->button());
}

void clsListSurface::mouseDoubleClickEvent(QMouseEvent* Event) {
    // Double clicks with any other button go nowhere.
    if (Event->button() == Qt::LeftButton)
        owner_->Form_DblClick();
}
