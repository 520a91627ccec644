#include "inputbox/FormInputBoxEx.h"

#include "inputbox/SingleLineEdit.h"
#include "platform/Twips.h"
#include "platform/WindowTitle.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QtMath>

namespace rowsmith {

namespace {

// The design, in twips: inner size, then each control's left, top, width, height.
constexpr int kInnerWidth = 5055;
constexpr int kInnerHeight = 1215;
struct TwipsRect {
    int Left, Top, Width, Height;
};
constexpr TwipsRect kMessage{120, 120, 4815, 615};
constexpr TwipsRect kInput{120, 840, 4815, 270};
constexpr TwipsRect kOK{3960, 120, 975, 255};
constexpr TwipsRect kCancel{3960, 480, 975, 255};
constexpr int kMargin = 120;

const QString kCaption = QStringLiteral("入力してください");
const QString kOKCaption = QStringLiteral("OK");
const QString kCancelCaption = QStringLiteral("ｷｬｾﾙ");
} // namespace

FormInputBoxEx::FormInputBoxEx(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(kCaption);
    setObjectName(QStringLiteral("FormInputBoxEx"));
    // Lets desktop tools (and the end-to-end tests) tell the prompt from a message box.
    setWindowRole(QStringLiteral("FormInputBoxEx"));

    // Created in tab order: the label takes no focus, so the text box has it when the dialog opens.
    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setTextFormat(Qt::PlainText);
    lblMessage->setWordWrap(true);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    txtInput = new SingleLineEdit(this);
    txtInput->setObjectName(QStringLiteral("txtInput"));

    // Screen readers name the text box by its prompt.
    lblMessage->setBuddy(txtInput);

    cmdOK = new QPushButton(kOKCaption, this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);

    cmdCancel = new QPushButton(kCancelCaption, this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    setTabOrder(txtInput, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    txtInput->setFocus();

    const auto place = [this](QWidget* w, const TwipsRect& r) {
        w->setGeometry(TwipsToPixelsX(r.Left), TwipsToPixelsY(r.Top), TwipsToPixelsX(r.Width),
                       TwipsToPixelsY(r.Height));
    };
    place(lblMessage, kMessage);
    place(txtInput, kInput);
    place(cmdOK, kOK);
    place(cmdCancel, kCancel);
    resize(TwipsToPixelsX(kInnerWidth), TwipsToPixelsY(kInnerHeight));

    connect(cmdOK, &QPushButton::clicked, this, [this] { answer(InputBoxState::Accepted); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { answer(InputBoxState::Cancelled); });
}

int FormInputBoxEx::TwipsToPixelsX(double Twips) const {
    return platform::TwipsToPixels(Twips, logicalDpiX());
}

int FormInputBoxEx::TwipsToPixelsY(double Twips) const {
    return platform::TwipsToPixels(Twips, logicalDpiY());
}

void FormInputBoxEx::reject() {
    cmdCancel->click();
}

// The answer ends the wait: hiding the dialog ends exec().
void FormInputBoxEx::answer(int16_t State) {
    m = State;
    QDialog::done(State == InputBoxState::Accepted ? QDialog::Accepted : QDialog::Rejected);
}

bool FormInputBoxEx::event(QEvent* e) {
    // Only InputBoxEx uses this dialog; one shown any other way goes away at once.
    if (e->type() == QEvent::WindowActivate && m == InputBoxState::Idle) {
        hide();
        deleteLater();
        return true;
    }
    if (e->type() == QEvent::WindowTitleChange)
        platform::ShowEmptyTitle(this);
    return QDialog::event(e);
}

// An empty caption shows an empty title bar, not the application's name.
void FormInputBoxEx::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    platform::ShowEmptyTitle(this);
}

void FormInputBoxEx::closeEvent(QCloseEvent* e) {
    if (e->spontaneous()) {
        // The user's close command (close box, window menu, Alt+F4) is a Cancel; the prompt decides the rest.
        e->ignore();
        answer(InputBoxState::Cancelled);
        return;
    }
    // Any other close (the editor closing its windows, the session ending) goes ahead; a prompt still
    // waiting counts as cancelled.
    if (m == InputBoxState::Waiting)
        m = InputBoxState::Cancelled;
    e->accept();
}

void FormInputBoxEx::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    layoutControls();
}

// Each placement stands alone: one that would need a negative size is skipped and the rest still run.
void FormInputBoxEx::layoutControls() {
    const int w = width();
    const int h = height();
    const int marginX = TwipsToPixelsX(kMargin);
    const int marginY = TwipsToPixelsY(kMargin);

    // The text box hugs the bottom edge; its top may go above the window when the window is very low.
    const int inputWidth = w - 2 * marginX;
    if (inputWidth >= 0)
        txtInput->setGeometry(marginX, h - txtInput->height() - marginY, inputWidth, txtInput->height());

    const int messageHeight = txtInput->y() - 2 * marginY;
    if (inputWidth >= 0 && messageHeight >= 0)
        lblMessage->setGeometry(marginX, marginY, inputWidth, messageHeight);

    cmdOK->move(w - cmdOK->width() - marginX, cmdOK->y());
    cmdCancel->move(w - cmdCancel->width() - marginX, cmdCancel->y());
}

} // namespace rowsmith
