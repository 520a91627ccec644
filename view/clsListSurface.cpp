#include "view/clsListSurface.h"

#include "editor/FormMain.h"

#include <QMouseEvent>
#include <QPainter>

clsListSurface::clsListSurface(FormMain* Owner) : QWidget(Owner), owner_(Owner) {
    setObjectName(QStringLiteral("surface"));
}

void clsListSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    owner_->Form_Paint(painter);
}

void clsListSurface::resizeEvent(QResizeEvent*) { owner_->Form_Resize(); }

void clsListSurface::mousePressEvent(QMouseEvent* Event) {
    owner_->Form_MouseDown(Event->button(), Event->buttons(), Event->position().y(),
                           Event->globalPosition().toPoint());
}

void clsListSurface::mouseMoveEvent(QMouseEvent* Event) {
    owner_->Form_MouseMove(Event->buttons(), Event->position().y());
}

void clsListSurface::mouseReleaseEvent(QMouseEvent* Event) { owner_->Form_MouseUp(Event->button()); }

void clsListSurface::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton)
        owner_->Form_DblClick();
}
