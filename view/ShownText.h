// How the text of a line is shown wherever it is shown: on the rows, in the
// input box and to a screen reader. Most units are text. A unit that a text
// layout would act on or hide is shown instead as a small box holding its
// code in hex, apart from the characters around it:
// - a byte that did not decode, held as U+DC00 + byte: the byte;
// - a control character, C0 but the tab (which is blank room), DEL and C1
//   (U+0080..U+009F): its code in two digits;
// - the line and paragraph separators U+2028 and U+2029, after which a
//   layout would start a new line or that it would draw as nothing: their
//   code in four digits.
// A screen reader is told a box as its digits, set apart by blanks.
#pragma once

#include "lines/Utf16.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace rowsmith {

namespace showntext {

// A byte that did not decode: a unit U+DC00..U+DCFF that is not the second
// half of a surrogate pair.
inline bool IsByteUnit(std::u16string_view Text, std::size_t I) {
    const char16_t u = Text[I];
    return utf16::IsEscapedByte(u) && !(I > 0 && utf16::IsHighSurrogate(Text[I - 1]));
}

// A control character: U+0000..U+001F but the tab, U+007F..U+009F.
constexpr bool IsControlUnit(char16_t U) {
    return (U < 0x20 && U != u'\t') || (U >= 0x7F && U <= 0x9F);
}

// The line separator U+2028 and the paragraph separator U+2029.
constexpr bool IsSeparatorUnit(char16_t U) {
    return U == 0x2028 || U == 0x2029;
}

// The code the unit at I is shown with in a box of its own, or -1 for a
// unit shown as text. Only Text[I] and the unit before it are looked at.
inline int BoxedCode(std::u16string_view Text, std::size_t I) {
    if (IsByteUnit(Text, I))
        return utf16::EscapedByte(Text[I]);
    const char16_t u = Text[I];
    return IsControlUnit(u) || IsSeparatorUnit(u) ? int(u) : -1;
}

// How many hex digits a box shows for Code: two up to 0xFF, else four.
constexpr int BoxDigits(int Code) {
    return Code > 0xFF ? 4 : 2;
}

// Code in BoxDigits(Code) upper-case hex digits.
std::u16string BoxText(int Code);

// Text as a screen reader is told it: each boxed unit as its digits, with a
// blank before and after it where no blank is already there; the rest as it
// is. The result holds no control character and no unit of a byte that did
// not decode.
std::u16string Spoken(std::u16string_view Text);

} // namespace showntext

} // namespace rowsmith
