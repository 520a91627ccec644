/*
 * Gives the line list's text comparison a case-insensitive QCollator for the system locale, held
 * inside the function that is handed over.
 */
#include "platform/TextCollation.h"

#include "lines/clsStringArray.h"

#include <QCollator>
#include <QLocale>
#include <QStringView>

#include <memory>

namespace rowsmith {

namespace platform {

void InstallTextCompare() {
    // Shared ownership keeps the collator alive inside the stored function after this returns.
    auto collator = std::make_shared<QCollator>(QLocale::system());
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    clsStringArray::SetTextCompare([collator](std::u16string_view A, std::u16string_view B) {
        const int r = collator->compare(QStringView(A.data(), static_cast<qsizetype>(A.size())),
                                        QStringView(B.data(), static_cast<qsizetype>(B.size())));
        // Reduces the collator's result to its sign: -7 gives 0 - 1 = -1, 0 gives 0, 5 gives 1.
        return (r > 0) - (r < 0);
    });
}

} // namespace platform

} // namespace rowsmith
