// The editor's prompt dialog: a message, a one-line text box, OK and Cancel.
#pragma once

#include "inputbox/SingleLineEdit.h"

#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;

namespace rowsmith {

// Values of FormInputBoxEx::m.
namespace InputBoxState {
constexpr int16_t Idle = 0;      // not in use
constexpr int16_t Waiting = 1;   // shown, no answer yet
constexpr int16_t Accepted = 2;  // OK clicked
constexpr int16_t Cancelled = 3; // Cancel clicked, Esc, the close box, or the dialog closed under the prompt
} // namespace InputBoxState

// Created for one prompt by modInputBoxEx::InputBoxEx and deleted when it returns. It must live on the heap:
// shown while Idle (not through InputBoxEx), it deletes itself. Sizes are designed in twips (1/1440 inch).
class FormInputBoxEx : public QDialog {
    Q_OBJECT
public:
    explicit FormInputBoxEx(QWidget* parent = nullptr);

    // Twips as pixels of this dialog's screen, horizontally and vertically.
    int TwipsToPixelsX(double Twips) const;
    int TwipsToPixelsY(double Twips) const;

    QLabel* lblMessage = nullptr;
    SingleLineEdit* txtInput = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The answer so far, one of InputBoxState.
    int16_t m = InputBoxState::Idle;

public slots:
    // Whatever rejects the dialog (Esc included) clicks cmdCancel.
    void reject() override;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void answer(int16_t State);
    void layoutControls();
};

} // namespace rowsmith
