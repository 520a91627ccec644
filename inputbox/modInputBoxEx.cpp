#include "inputbox/modInputBoxEx.h"

// Placeholder until the dialog lands: answers with the default in force.
namespace modInputBoxEx {
namespace {
QString lastDefault;
QWidget* owner = nullptr;
DialogDriver driver;
} // namespace

QString InputBoxEx(const QString&, const std::optional<QString>&, const std::optional<QString>& Default,
                   std::optional<float>, std::optional<float>, std::optional<int16_t>) {
    if (Default)
        lastDefault = *Default;
    return lastDefault;
}
void SetOwner(QWidget* Owner) { owner = Owner; }
const QString& LastDefault() { return lastDefault; }
void SetDialogDriver(DialogDriver Driver) { driver = std::move(Driver); }
} // namespace modInputBoxEx
