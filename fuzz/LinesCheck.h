// clsStringArray under a random sequence of operations against a plain model:
// a vector of texts plus the rules of the sentinel cell (index GetSize reads
// as nothing and can never be written) and of forgiving indexes (anything out
// of range reads empty and changes nothing). After every step the whole list
// is compared with the model.
#pragma once

#include "fuzz/FuzzCheck.h"
#include "fuzz/SplitCheck.h"

#include "lines/Random.h"
#include "lines/clsStringArray.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace rowsmith {

namespace fuzzcheck {

namespace lines_detail {

using Model = std::vector<std::u16string>;

// Lists are kept small so that each step can compare everything: few lines,
// and few units in all. A step that would go past either is skipped. Long
// texts still come (PickText), enough of them to fill several text blocks.
constexpr size_t kMaxModelLines = 600;
// Each step first checks the model would stay within these bounds and skips the operation on both
// sides if not, so list and model never diverge through a skipped step.
constexpr size_t kMaxModelUnits = size_t(1) << 18;

// Sums the lengths of all lines; with at most 600 lines this costs little even though it runs
// several times per step.
inline size_t UnitsOf(const Model& M) {
    size_t units = 0;
    for (const auto& s : M)
        units += s.size();
    return units;
}

// Whether Added more units keep the model within its budget.
inline bool Room(const Model& M, size_t Added) {
    // Uses the full length of the new text even when it replaces an existing line, so the check
    // errs toward skipping.
    return UnitsOf(M) + Added <= kMaxModelUnits;
}

inline int32_t PickIndex(Input& In, const Model& M) {
    const uint8_t b = In.Byte();
    const auto size = static_cast<int32_t>(M.size());
    // Most bytes give an index near the list, e.g. with 3 lines, b = 10 gives 10 % 8 - 2 = 0, and
    // b = 7 gives 5, one past the sentinel.
    if (b < 232)
        return static_cast<int32_t>(b % (M.size() + 5)) - 2; // -2 .. size + 2
    static constexpr int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -1000,     -1,
                                           1000,      INT32_MAX - 1, INT32_MAX, 0};
    // The top 24 byte values pick an extreme; the 0 slot stands for the current size, the sentinel
    // index.
    const int32_t e = extremes[b & 7];
    return e == 0 ? size : e;
}

// Units for texts of every width: ASCII and the rest of 0x00..0xFF, the
// edges 0xFF and 0x100, escaped bytes, surrogates, kana.
inline char16_t WideAlphabet(uint8_t B) {
    static constexpr char16_t units[16] = {u'a',   u'b',  0x00FF, 0x0100, 0xDC80, 0xDCFF, 0xD83D, 0xDE00,
                                           0x3042, u'\n', 0x0080, 0x00E9, 0xFFFF, 0,      u'A',   0x0101};
    // Only the low four bits choose, so bytes 16 apart give the same unit.
    return units[B & 15];
}

// A text of one of three kinds: units below 0x100 only, such a text with one
// wider unit somewhere, or any mix.
inline std::u16string PickText(Input& In) {
    const uint8_t b = In.Byte();
    size_t length = b & 7;
    // Only a low field of 7 switches to the longer form, e.g. b = 0x3F gives (0x3F >> 3) * 3 = 21
    // units.
    if (length == 7)
        length = (b >> 3) * 3; // up to 93 units
    // 0xFF also has a low field of 7, but this overrides it: 40000 to 56320 units.
    if (b == 0xFF)
        length = 40000 + In.Byte() * 64u; // longer than one text block
    std::u16string t(length, u'\0');
    const uint8_t seed = In.Byte();
    const uint8_t kind = In.Byte();
    for (size_t i = 0; i < length; ++i) {
        // A cheap pattern from the seed, e.g. seed 2 steps by 3: 2, 5, 8, and so on, plus one more
        // every eight units.
        const auto r = static_cast<uint8_t>(seed + i * (seed | 1) + (i >> 3));
        t[i] = (kind & 3) == 0 ? SmallAlphabet(r) : WideAlphabet(r);
        // Kinds 1 and 2 keep only the low byte of a wide unit, so their texts stay below 0x100;
        // kind 3 keeps the full mix.
        if ((kind & 3) != 0 && (kind & 3) != 3 && t[i] > 0xFF)
            t[i] = static_cast<char16_t>(t[i] & 0xFF);
    }
    // Kind 2 then writes one unit whose table index always has bit 1 set, at a place chosen by the
    // kind byte.
    if ((kind & 3) == 2 && length != 0)
        t[kind % length] = WideAlphabet(kind >> 2 | 2);
    return t;
}

inline bool InRange(int32_t Index, const Model& M) {
    return Index >= 0 && static_cast<size_t>(Index) < M.size();
}

// Checks contents, live units and that dead storage stays bounded; a failing check names the step
// that led to it.
inline void Compare(const clsStringArray& L, const Model& M, const char* Step) {
    ExpectList(L, M, Step);
    const size_t live = UnitsOf(M);
    FUZZ_CHECK(L.LiveUnits() == live, std::string(Step) + ": live units " + std::to_string(L.LiveUnits()) +
                                          " != " + std::to_string(live));
    FUZZ_CHECK(L.StoredBytes() >= L.LiveBytes(), Step);
    // Text left dead by edits is reclaimed once it outweighs the live text
    // (a small amount may wait; the floor here is generous).
    const size_t dead = L.StoredBytes() - L.LiveBytes();
    // Dead storage is allowed under 1 MiB or up to the live size, whichever is more.
    FUZZ_CHECK(dead < (size_t(1) << 20) || dead <= L.LiveBytes(), std::string(Step) + ": dead bytes " +
                                                                      std::to_string(dead) + ", live " +
                                                                      std::to_string(L.LiveBytes()));
}

} // namespace lines_detail

// Each byte chooses one of 24 operations by op % 24, some through two cases so they come twice as
// often; bit 7 of op picks between two overloads where both exist. The second list and its model
// receive copies and moves.
inline void CheckLineOperations(const uint8_t* Data, size_t Size) {
    using namespace lines_detail;
    Input in(Data, Size);
    clsStringArray list;
    Model model;
    clsStringArray other;
    Model otherModel;
    Random random;
    Compare(list, model, "new list");

    // Reads past the end give 0, but the loop stops once the input is used up, so each step reads
    // what it needs from what is left.
    while (!in.Empty()) {
        const uint8_t op = in.Byte();
        const char* step = "";
        switch (op % 24) {
        case 0: {
            step = "InitSize";
            // The condition byte is read before the branch's byte; a negative size runs from -1 to
            // -256 and must leave the list as it was, so the model is untouched.
            const int32_t n = in.Byte() < 200 ? in.Byte() % 40 : -static_cast<int32_t>(in.Byte()) - 1;
            list.InitSize(n);
            if (n >= 0)
                model.assign(static_cast<size_t>(n), std::u16string());
            break;
        }
        case 1: {
            step = "ChangeSize";
            const uint8_t b = in.Byte();
            // Moves the size by -4 to +4, e.g. 2 lines and b = 0 gives -2, a negative size that
            // changes nothing.
            int32_t n = static_cast<int32_t>(model.size()) + (b % 9) - 4;
            if (b >= 240)
                n = b == 255 ? INT32_MIN : -1;
            // Growth is capped at the line limit; every new line is empty, so the unit budget is
            // not affected.
            if (n >= 0 && static_cast<size_t>(n) > kMaxModelLines)
                n = static_cast<int32_t>(kMaxModelLines);
            list.ChangeSize(n);
            if (n >= 0)
                model.resize(static_cast<size_t>(n));
            break;
        }
        case 2:
        case 3: {
            step = "Push";
            const std::u16string t = PickText(in);
            if (model.size() < kMaxModelLines && Room(model, t.size())) {
                list.Push(t);
                model.push_back(t);
            }
            break;
        }
        case 4: {
            step = "Pop";
            // On an empty list Pop must return an empty text, which is what want holds then.
            const std::u16string got = list.Pop();
            std::u16string want;
            if (!model.empty()) {
                want = model.back();
                model.pop_back();
            }
            FUZZ_CHECK(got == want, "Pop");
            break;
        }
        case 5: {
            step = "Shift";
            const std::u16string got = list.Shift();
            std::u16string want;
            if (!model.empty()) {
                want = model.front();
                model.erase(model.begin());
            }
            FUZZ_CHECK(got == want, "Shift");
            break;
        }
        case 6: {
            step = "Unshift";
            const std::u16string t = PickText(in);
            if (model.size() < kMaxModelLines && Room(model, t.size())) {
                list.Unshift(t);
                model.insert(model.begin(), t);
            }
            break;
        }
        case 7:
        case 8: {
            step = "Insert";
            const int32_t i = PickIndex(in, model);
            const std::u16string t = PickText(in);
            if (model.size() < kMaxModelLines && Room(model, t.size())) {
                list.Insert(i, t);
                // Index equal to the size inserts at the end; anything else out of range leaves
                // the model as is.
                if (i >= 0 && static_cast<size_t>(i) <= model.size())
                    model.insert(model.begin() + i, t);
            }
            break;
        }
        case 9:
        case 10: {
            step = "Delete";
            const int32_t i = PickIndex(in, model);
            const std::optional<std::u16string> got = list.Delete(i);
            // Only an index of an existing line may return a value; the sentinel and all other
            // indexes give none.
            if (InRange(i, model)) {
                FUZZ_CHECK(got && *got == model[static_cast<size_t>(i)], "Delete");
                model.erase(model.begin() + i);
            } else {
                FUZZ_CHECK(!got, "Delete out of range");
            }
            break;
        }
        case 11: {
            step = "Swap";
            const int32_t i = PickIndex(in, model);
            const int32_t j = PickIndex(in, model);
            list.Swap(i, j);
            // A swap with either index out of range must change nothing.
            if (InRange(i, model) && InRange(j, model))
                std::swap(model[static_cast<size_t>(i)], model[static_cast<size_t>(j)]);
            break;
        }
        case 12:
        case 13: {
            step = "SetElement / Element write";
            const int32_t i = PickIndex(in, model);
            const std::u16string t = PickText(in);
            if (!Room(model, t.size()))
                break;
            // op % 24 is 12 or 13 for both bit-7 values (e.g. 12 and 132), so both write paths are
            // reached.
            if (op & 0x80)
                list.Element(i, t);
            else
                list.SetElement(i, t);
            if (InRange(i, model))
                model[static_cast<size_t>(i)] = t;
            break;
        }
        case 14: {
            step = "reads";
            const int32_t i = PickIndex(in, model);
            const std::u16string want = InRange(i, model) ? model[static_cast<size_t>(i)] : std::u16string();
            FUZZ_CHECK(list.IsExist(i) == InRange(i, model), "IsExist");
            FUZZ_CHECK(list.Element(i) == want, "Element");
            FUZZ_CHECK(list.View(i) == want, "View");
            FUZZ_CHECK(list.GetElement(i).has_value() == InRange(i, model), "GetElement");
            // The "-" fallback tells an absent line apart from an existing empty one.
            FUZZ_CHECK(list.GetElement(i).value_or(u"-") == (InRange(i, model) ? want : u"-"), "GetElement");
            break;
        }
        case 15: {
            // A new text taken from the list itself.
            step = "write a line's own text";
            const int32_t from = PickIndex(in, model);
            const int32_t to = PickIndex(in, model);
            // The expected text is copied from the model before the list is written, since the
            // view passed below points into the list's own storage.
            const std::u16string t =
                InRange(from, model) ? model[static_cast<size_t>(from)] : std::u16string();
            if (!Room(model, t.size()))
                break;
            switch (in.Byte() % 3) {
            case 0:
                // The source view refers to the list being modified, so the write must cope with
                // its input living in the same text storage.
                list.SetElement(to, list.View(from));
                if (InRange(to, model))
                    model[static_cast<size_t>(to)] = t;
                break;
            case 1:
                if (model.size() < kMaxModelLines) {
                    list.Insert(to, list.View(from));
                    if (to >= 0 && static_cast<size_t>(to) <= model.size())
                        model.insert(model.begin() + to, t);
                }
                break;
            default:
                if (model.size() < kMaxModelLines) {
                    list.Push(list.View(from));
                    model.push_back(t);
                }
                break;
            }
            break;
        }
        case 16:
            step = "Sort(0)";
            list.Sort(0);
            // Mode 0 compares code units as unsigned numbers, the same order std::u16string's
            // operator< gives.
            std::sort(model.begin(), model.end());
            break;
        case 17:
            step = "ReverseSort(0)";
            list.ReverseSort(0);
            std::sort(model.begin(), model.end(), std::greater<>());
            break;
        case 18: {
            step = "Shuffle";
            // The order is not predictable, so the check only requires the same multiset of lines
            // and then adopts the list's order as the model.
            list.Shuffle(random);
            std::vector<std::u16string> got, want(model.begin(), model.end());
            for (int32_t i = 0; i < list.GetSize(); ++i)
                got.push_back(list.Element(i));
            std::vector<std::u16string> sortedGot = got;
            std::sort(sortedGot.begin(), sortedGot.end());
            std::sort(want.begin(), want.end());
            FUZZ_CHECK(sortedGot == want, "Shuffle is not a permutation");
            model.assign(got.begin(), got.end());
            break;
        }
        case 19: {
            step = "InitSplit";
            // The newline joins two texts so that both line breaks and the chosen delimiter take
            // part in the split.
            const std::u16string t = PickText(in) + u"\n" + PickText(in);
            const std::u16string d(1, SmallAlphabet(in.Byte()));
            Model pieces = ReferenceSplit(t, d);
            // The reference split runs first, so an oversized result is skipped before the list is
            // touched.
            if (pieces.size() <= kMaxModelLines && UnitsOf(pieces) <= kMaxModelUnits) {
                // Bit 7 selects the overload taking an owned text and one delimiter unit over the
                // one taking a delimiter text.
                if (op & 0x80)
                    list.InitSplit(std::u16string(t), d[0]);
                else
                    list.InitSplit(t, d);
                model = std::move(pieces);
            }
            break;
        }
        case 20:
            step = "copy";
            // A copy taken here is compared at once; later steps edit only the first list, so any
            // shared storage would show up when the copy is compared again.
            other = list;
            otherModel = model;
            Compare(other, otherModel, "copy");
            break;
        case 21:
            step = "swap with the copy by moves";
            {
                // Three moves swap the two lists without a copy; the models swap to match, and the
                // first list is compared after the switch.
                clsStringArray held(std::move(list));
                list = std::move(other);
                other = std::move(held);
                std::swap(model, otherModel);
                Compare(other, otherModel, "moved-to copy");
            }
            break;
        case 22:
            step = "self assignment";
            {
                clsStringArray& same = list;
                // The source and target are the same object, and the list must come out unchanged.
                list = same;
            }
            break;
        default: {
            // Many small edits in place: the text storage must not grow without bound.
            step = "rewrite every line";
            const std::u16string t = PickText(in);
            // Each line becomes the new text plus at most two of its old units, so this bounds the
            // total.
            if ((t.size() + 2) * model.size() > kMaxModelUnits)
                break;
            for (int32_t i = 0; i < list.GetSize(); ++i)
                list.SetElement(i, t + std::u16string(list.View(i).substr(0, 2)));
            for (auto& s : model)
                s = t + s.substr(0, 2);
            break;
        }
        }
        // Runs after every operation, including skipped ones, so each step leaves the list equal
        // to the model.
        Compare(list, model, step);
    }
    // The moved-from and copied lists stay usable.
    other.Push(u"tail");
    otherModel.push_back(u"tail");
    Compare(other, otherModel, "copy at the end");
}

} // namespace fuzzcheck

} // namespace rowsmith
