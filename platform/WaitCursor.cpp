/*
 * Sets Qt's wait cursor as an override for the object's lifetime when Amount reaches Threshold and
 * an application exists; the destructor restores it only if it was set.
 */
#include "platform/WaitCursor.h"

#include <QApplication>
#include <QCursor>

namespace platform {

WaitCursor::WaitCursor(int64_t Amount, int64_t Threshold) {
    if (Amount >= Threshold && qApp) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        shown_ = true;
    }
}

WaitCursor::~WaitCursor() {
    if (shown_)
        QApplication::restoreOverrideCursor();
}

} // namespace platform
