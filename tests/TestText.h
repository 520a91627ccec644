// Small helpers shared by the core tests.
#pragma once

#include "lines/clsStringArray.h"

#include <string>
#include <string_view>
#include <vector>

namespace testtext {

using Lines = std::vector<std::u16string>;

// The lines of a list, copied out.
inline Lines contents(const clsStringArray& a) {
    Lines out;
    for (int32_t i = 0; i < a.GetSize(); ++i)
        out.emplace_back(a.View(i));
    return out;
}

// A list holding the given lines.
inline clsStringArray make(const Lines& lines) {
    clsStringArray a;
    for (const auto& l : lines)
        a.Push(l);
    return a;
}

// What the line format makes of any byte string: CRs gone, every LF a CR LF.
inline std::string normalised(std::string_view Bytes) {
    std::string out;
    for (const char c : Bytes) {
        if (c == '\r')
            continue;
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace testtext
