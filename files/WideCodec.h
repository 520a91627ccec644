// UTF-16 and UTF-32, the forms of wider units, read and written here rather
// than through iconv so that every unit of a file comes back as it was, a
// character or not. Decoders remove every CR unit; encoders join the lines
// with CR LF in the form's units.
//
// A unit that is no character stays in the text: a surrogate of a UTF-16
// file that does not pair is kept as that unit. What a 16-bit unit cannot
// stand for is kept as the bytes it was (U+DC00 + byte, lines/Utf16.h), a
// whole unit at a time: a UTF-16 surrogate in U+DC00..U+DCFF (which would
// read as a byte), a UTF-32 value that is a surrogate or lies beyond
// U+10FFFF, and a lone high surrogate right before such bytes (which would
// pair with them); so are the bytes after the last whole unit of a file cut
// short. The encoders write those back, and no other bytes: a byte kept
// from a file in another form cannot be written in these units without
// shifting every unit after it.
#pragma once

#include "files/FileError.h"
#include "lines/Progress.h"
#include "lines/clsStringArray.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace rowsmith {

namespace linefile::detail {

// The units of a form: their width in bytes and their byte order. Width 0
// for any set but UTF-16LE/BE and UTF-32LE/BE.
struct UnitForm {
    size_t Width = 0;
    bool BigEndian = false;
    explicit operator bool() const { return Width != 0; }
};
UnitForm UnitFormOf(const std::string& Charset);

// Bytes in Form -> text, every CR unit removed. Never fails. P gets the
// bytes decoded added to its count a few MB at a time; when it is
// cancelled the result is cut short.
std::u16string DecodeWide(std::string_view Bytes, UnitForm Form, Progress* P = nullptr);

// Lines -> bytes in Form, joined by CR LF. Fails with Unencodable at the
// first line that holds a byte kept from elsewhere (escaped bytes other
// than whole units this form keeps as bytes, and than Tail, the bytes the
// file read ended with after its last whole unit, at the very end of the
// last line), or in UTF-32 a surrogate that does not pair; Out is then
// untouched and the error names that line. Cancelled when P is cancelled
// (P counts the lines).
FileError EncodeWide(const clsStringArray& Lines, UnitForm Form, std::string_view Tail, std::string& Out,
                     Progress* P = nullptr);
// The same for the lines of a text cut at every LF, without making them lines.
FileError EncodeWideText(std::u16string_view Text, UnitForm Form, std::string_view Tail, std::string& Out);

} // namespace linefile::detail

} // namespace rowsmith
