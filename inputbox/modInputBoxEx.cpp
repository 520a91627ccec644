#include "inputbox/modInputBoxEx.h"

#include "inputbox/FormInputBoxEx.h"
#include "inputbox/SingleLineEdit.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace rowsmith {

namespace modInputBoxEx {
namespace {
QString lastDefault;
QPointer<QWidget> owner;
DialogDriver driver;

// A screen coordinate in twips as pixels; nonsense values (NaN, infinities, far off any screen) are
// clamped rather than overflowing the conversion.
int screenPixels(float Twips, int Dpi) {
    if (!std::isfinite(Twips))
        return 0;
    const double px = std::clamp(double(Twips) * Dpi / 1440.0, -1.0e6, 1.0e6);
    return int(std::lround(px));
}

// Centres the dialog's outer frame on the owner's outer frame, kept on the owner's screen when it fits.
// The dialog has no frame before it is shown, so its frame is taken to be as thick as the owner's.
void centreOnOwner(FormInputBoxEx& Dialog, QWidget* Owner) {
    QRect area;
    QSize frameExtra(0, 0);
    QScreen* screen = Dialog.screen();
    if (Owner) {
        const QWidget* window = Owner->window();
        area = window->frameGeometry();
        frameExtra = window->frameGeometry().size() - window->geometry().size();
        screen = window->screen();
    } else if (screen) {
        area = screen->availableGeometry();
    } else {
        return;
    }
    const QSize outer = Dialog.size() + frameExtra;
    QPoint topLeft(area.x() + (area.width() - outer.width()) / 2,
                   area.y() + (area.height() - outer.height()) / 2);
    if (screen) {
        const QRect avail = screen->availableGeometry();
        if (outer.width() <= avail.width())
            topLeft.setX(std::clamp(topLeft.x(), avail.left(), avail.x() + avail.width() - outer.width()));
        if (outer.height() <= avail.height())
            topLeft.setY(std::clamp(topLeft.y(), avail.top(), avail.y() + avail.height() - outer.height()));
    }
    Dialog.move(topLeft);
}
} // namespace

QString InputBoxEx(const QString& Prompt, const std::optional<QString>& Title,
                   const std::optional<QString>& Default, std::optional<float> XPos,
                   std::optional<float> YPos, std::optional<int16_t> MaxLength) {
    // A fresh dialog per prompt: caption, size, position and limit always start from the design.
    QWidget* parent = owner ? owner.data() : QApplication::activeWindow();
    QPointer<FormInputBoxEx> dialog = new FormInputBoxEx(parent);
    centreOnOwner(*dialog, parent);

    dialog->lblMessage->setText(Prompt);
    if (Title)
        dialog->setWindowTitle(*Title);
    if (Default)
        lastDefault = *Default;
    dialog->txtInput->setText(lastDefault);

    // A given position wins over the centring.
    if (XPos)
        dialog->move(screenPixels(*XPos, dialog->logicalDpiX()), dialog->y());
    if (YPos)
        dialog->move(dialog->x(), screenPixels(*YPos, dialog->logicalDpiY()));

    // 0 means no limit; a negative length is no length at all and is taken the same way. The limit
    // holds typing back; a longer default is shown whole.
    if (MaxLength)
        dialog->txtInput->setMaxLength(std::max<int>(*MaxLength, 0));

    dialog->m = InputBoxState::Waiting;
    if (driver)
        driver(*dialog);
    else
        dialog->exec(); // Runs the application's events until the dialog hides; the owner takes no input.

    // The dialog may be gone already (its owner deleted under it): that counts as cancelled.
    QString result = lastDefault;
    if (dialog) {
        if (dialog->m == InputBoxState::Accepted)
            result = dialog->txtInput->text();
        dialog->m = InputBoxState::Idle;
        delete dialog.data();
    }
    return result;
}

void SetOwner(QWidget* Owner) {
    owner = Owner;
}

const QString& LastDefault() {
    return lastDefault;
}

void SetDialogDriver(DialogDriver Driver) {
    driver = std::move(Driver);
}

} // namespace modInputBoxEx

} // namespace rowsmith
