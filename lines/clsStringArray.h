// The document's lines: an ordered list of texts indexed from 0, with an
// always-empty sentinel cell at index GetSize(). Every operation that takes an
// index checks it and quietly does nothing (or yields an empty result) when it
// does not fit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class clsRandom;

class clsStringArray {
public:
    // Compare mode 1: a case-insensitive collation supplied by the platform.
    // Returns -1, 0 or 1.
    using TextCompare = std::function<int(std::u16string_view, std::u16string_view)>;

    clsStringArray();

    void InitSize(int32_t Size);
    void InitSplit(std::u16string_view Expression, std::u16string_view Delimiter);
    // InitSplit(Expression, Delimiter) that takes the text over instead of copying it.
    void InitSplit(std::u16string&& Expression, char16_t Delimiter);
    void ChangeSize(int32_t Size);
    int32_t GetSize() const;
    bool IsExist(int32_t Index) const;
    std::optional<std::u16string> GetElement(int32_t Index) const;
    void SetElement(int32_t Index, std::u16string_view NewValue);
    void Unshift(std::u16string_view NewValue);
    std::u16string Shift();
    void Push(std::u16string_view NewValue);
    std::u16string Pop();
    void Insert(int32_t Index, std::u16string_view NewValue);
    std::optional<std::u16string> Delete(int32_t Index);
    std::u16string Element(int32_t Index) const;
    void Element(int32_t Index, std::u16string_view NewValue);
    void Sort(int32_t lngCompare);
    void ReverseSort(int32_t lngCompare);
    void Shuffle();
    void Shuffle(clsRandom& Generator);
    void Swap(int32_t Index1, int32_t Index2);

    // A read-only view of line Index (empty outside the list), valid until the
    // next change of the list. For painting and searching without copies.
    std::u16string_view View(int32_t Index) const;

    // The collation used by compare mode 1; shared by all lists.
    static void SetTextCompare(TextCompare Compare);

private:
    std::vector<std::u16string> cells_; // GetSize() + 1 cells, the last one empty
};
