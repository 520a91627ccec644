/*
 * Writes the code of a boxed unit as hex digits and builds the text a screen reader is told, with
 * BoxedCode deciding which units are boxes.
 */
#include "view/ShownText.h"

namespace rowsmith {

namespace showntext {

std::u16string BoxText(int Code) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string digits;
    // Shifts run from the top digit down: 0x1B with two digits takes shifts 4 then 0, giving 1 and
    // B.
    for (int shift = (BoxDigits(Code) - 1) * 4; shift >= 0; shift -= 4)
        digits += kHex[(Code >> shift) & 15];
    return digits;
}

std::u16string Spoken(std::u16string_view Text) {
    std::u16string out;
    out.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const int code = BoxedCode(Text, i);
        if (code < 0) {
            out += Text[i];
            continue;
        }
        // Two boxes in a row share one blank, since the blank after the first is already last.
        if (!out.empty() && out.back() != u' ')
            out += u' ';
        out += BoxText(code);
        if (i + 1 < Text.size() && Text[i + 1] != u' ')
            out += u' ';
    }
    return out;
}

} // namespace showntext

} // namespace rowsmith
