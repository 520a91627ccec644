// InitSplit against a plain reference split: pieces at every non-overlapping
// occurrence found left to right, none for an empty text, the whole text for
// an empty delimiter. Both overloads, over a list that already holds lines
// (which the split must replace), and with the text taken from the list itself.
#pragma once

#include "fuzz/FuzzCheck.h"

#include "lines/clsStringArray.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace rowsmith {

namespace fuzzcheck {

// Few distinct units, so that delimiters match often; surrogates and the
// escape range included since texts may hold them unpaired.
inline char16_t SmallAlphabet(uint8_t B) {
    static constexpr char16_t units[16] = {u'a', u'b', u'c',  u'\n',  0,      0xFFFF, 0xD800, 0xDC80,
                                           u'A', u'B', u'\r', 0x00E9, 0x3042, 0xDBFF, u'a',   u'b'};
    return units[B & 15];
}

inline std::vector<std::u16string> ReferenceSplit(std::u16string_view Text, std::u16string_view Delimiter) {
    std::vector<std::u16string> pieces;
    if (Text.empty())
        return pieces;
    if (Delimiter.empty()) {
        pieces.emplace_back(Text);
        return pieces;
    }
    size_t start = 0;
    for (size_t i = 0; i + Delimiter.size() <= Text.size();) {
        if (Text.substr(i, Delimiter.size()) == Delimiter) {
            pieces.emplace_back(Text.substr(start, i - start));
            i += Delimiter.size();
            start = i;
        } else {
            ++i;
        }
    }
    pieces.emplace_back(Text.substr(start));
    return pieces;
}

// The list holds exactly Model, and its sentinel cell reads as nothing.
inline void ExpectList(const clsStringArray& List, const std::vector<std::u16string>& Model,
                       const char* Where) {
    const auto size = static_cast<int32_t>(Model.size());
    FUZZ_CHECK(List.GetSize() == size, std::string(Where) + ": size " + std::to_string(List.GetSize()) +
                                           " != " + std::to_string(size));
    for (int32_t i = 0; i < size; ++i) {
        FUZZ_CHECK(List.IsExist(i), Where);
        const LineView got = List.View(i);
        const std::u16string& want = Model[static_cast<size_t>(i)];
        FUZZ_CHECK(got == LineView(want), std::string(Where) + ": line " + std::to_string(i) + " " +
                                              Show(List.Element(i)) + " != " + Show(want));
        // Held in the narrowest form: two bytes a unit only for a unit above 0xFF.
        const bool needsWide = std::any_of(want.begin(), want.end(), [](char16_t u) { return u > 0xFF; });
        FUZZ_CHECK(got.IsWide() == needsWide, std::string(Where) + ": width of line " + std::to_string(i));
    }
    FUZZ_CHECK(!List.IsExist(size) && !List.IsExist(-1), Where);
    FUZZ_CHECK(List.View(size).empty() && List.Element(size).empty(), Where);
    FUZZ_CHECK(!List.GetElement(size).has_value() && !List.GetElement(-1).has_value(), Where);
}

inline void CheckSplit(const uint8_t* Data, size_t Size) {
    Input in(Data, Size);
    const uint8_t shape = in.Byte();
    std::u16string delimiter;
    for (int i = 0; i < (shape & 3); ++i)
        delimiter += SmallAlphabet(in.Byte());
    std::u16string text;
    while (!in.Empty())
        text += SmallAlphabet(in.Byte());
    const std::vector<std::u16string> expected = ReferenceSplit(text, delimiter);

    clsStringArray list;
    for (int i = 0; i < (shape >> 2 & 3); ++i)
        list.Push(u"old line");
    list.InitSplit(text, delimiter);
    ExpectList(list, expected, "InitSplit(view, view)");

    if (delimiter.size() == 1) {
        clsStringArray taken;
        taken.Push(u"old");
        taken.InitSplit(std::u16string(text), delimiter[0]);
        ExpectList(taken, expected, "InitSplit(text&&, unit)");
    }

    // The text to split may be a line of the very list being replaced.
    clsStringArray own;
    own.Push(u"before");
    own.Push(text);
    own.InitSplit(own.View(1), delimiter);
    ExpectList(own, expected, "InitSplit(own line, view)");

    // So may the delimiter.
    clsStringArray ownDelimiter;
    ownDelimiter.Push(text);
    ownDelimiter.Push(delimiter);
    ownDelimiter.InitSplit(ownDelimiter.View(0), ownDelimiter.View(1));
    ExpectList(ownDelimiter, expected, "InitSplit(own line, own line)");

    // The list made by the split stays editable like any other.
    std::vector<std::u16string> model = expected;
    if (shape & 0x10) {
        list.Push(delimiter + u"x");
        model.push_back(delimiter + u"x");
    }
    if (!model.empty() && (shape & 0x20)) {
        list.SetElement(0, list.View(static_cast<int32_t>(model.size()) - 1));
        model[0] = model.back();
    }
    if (!model.empty() && (shape & 0x40)) {
        list.Delete(0);
        model.erase(model.begin());
    }
    ExpectList(list, model, "edits after InitSplit");
}

} // namespace fuzzcheck

} // namespace rowsmith
