#include "platform/MsgBox.h"

#include <QMessageBox>

namespace platform {

namespace {
MsgBoxHook& hook() {
    static MsgBoxHook h;
    return h;
}
} // namespace

void SetMsgBoxHook(MsgBoxHook Hook) { hook() = std::move(Hook); }

void MsgBox(QWidget* Owner, const QString& Text) {
    if (hook()) {
        hook()(Text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, AppTitle, Text, QMessageBox::Ok, Owner);
    box.setObjectName(QStringLiteral("msgBox"));
    box.setWindowRole(QStringLiteral("msgBox"));
    box.exec();
}

} // namespace platform
