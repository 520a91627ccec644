#include "platform/MsgBox.h"

#include <QMessageBox>

namespace platform {

namespace {
MsgBoxHook& hook() {
    static MsgBoxHook h;
    return h;
}
} // namespace

void SetMsgBoxHook(MsgBoxHook Hook) {
    hook() = std::move(Hook);
}

void MsgBox(QWidget* Owner, const QString& Text) {
    if (hook()) {
        hook()(Text);
        return;
    }
    // The texts end their lines with CR LF; the label breaks lines at LF alone.
    QString shown = Text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::NoIcon, AppTitle, shown, QMessageBox::Ok, Owner);
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("msgBox"));
    box.setWindowRole(QStringLiteral("msgBox"));
    box.exec();
}

} // namespace platform
