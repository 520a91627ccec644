// The editor's one prompt: a modal one-line input box that remembers the last
// default text given to it.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace rowsmith {

class FormInputBoxEx;

namespace modInputBoxEx {

// Shows FormInputBoxEx modally over the owner window and returns the answer:
// on OK the text box's contents, otherwise the default in force (LastDefault).
QString InputBoxEx(const QString& Prompt, const std::optional<QString>& Title = std::nullopt,
                   const std::optional<QString>& Default = std::nullopt,
                   std::optional<float> XPos = std::nullopt, std::optional<float> YPos = std::nullopt,
                   std::optional<int16_t> MaxLength = std::nullopt);

// The window the dialog is centred on and owned by (the main window).
void SetOwner(QWidget* Owner);

// The remembered default text (read-only outside InputBoxEx; exposed for tests).
const QString& LastDefault();

// Test seam: while set, InputBoxEx fills the dialog as usual but, instead of
// showing it, calls the driver, which answers by setting the text box and
// clicking a button (or by any other action a user could take).
using DialogDriver = std::function<void(FormInputBoxEx& Dialog)>;
void SetDialogDriver(DialogDriver Driver);

} // namespace modInputBoxEx

} // namespace rowsmith
