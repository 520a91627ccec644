#include "lines/clsStringArray.h"

#include "lines/clsRandom.h"

#include <algorithm>
#include <cmath>

namespace {
clsStringArray::TextCompare& textCompare() {
    static clsStringArray::TextCompare compare;
    return compare;
}
} // namespace

clsStringArray::clsStringArray() { InitSize(0); }

void clsStringArray::SetTextCompare(TextCompare Compare) { textCompare() = std::move(Compare); }

void clsStringArray::InitSize(int32_t Size) {
    cells_.assign(static_cast<size_t>(std::max(Size, 0)) + 1, std::u16string());
}

void clsStringArray::InitSplit(std::u16string_view Expression, std::u16string_view Delimiter) {
    cells_.clear();
    if (!Expression.empty()) {
        if (Delimiter.empty()) {
            cells_.emplace_back(Expression);
        } else {
            size_t start = 0;
            for (;;) {
                size_t at = Expression.find(Delimiter, start);
                if (at == std::u16string_view::npos) {
                    cells_.emplace_back(Expression.substr(start));
                    break;
                }
                cells_.emplace_back(Expression.substr(start, at - start));
                start = at + Delimiter.size();
            }
        }
    }
    cells_.emplace_back();
}

void clsStringArray::InitSplit(std::u16string&& Expression, char16_t Delimiter) {
    std::u16string text = std::move(Expression);
    InitSplit(std::u16string_view(text), std::u16string_view(&Delimiter, 1));
}

void clsStringArray::ChangeSize(int32_t Size) {
    if (Size < 0)
        return;
    cells_.resize(static_cast<size_t>(Size) + 1);
    cells_[static_cast<size_t>(Size)].clear();
}

int32_t clsStringArray::GetSize() const { return static_cast<int32_t>(cells_.size()) - 1; }

bool clsStringArray::IsExist(int32_t Index) const { return Index >= 0 && Index < GetSize(); }

std::optional<std::u16string> clsStringArray::GetElement(int32_t Index) const {
    if (!IsExist(Index))
        return std::nullopt;
    return cells_[static_cast<size_t>(Index)];
}

void clsStringArray::SetElement(int32_t Index, std::u16string_view NewValue) {
    if (IsExist(Index))
        cells_[static_cast<size_t>(Index)] = NewValue;
}

void clsStringArray::Unshift(std::u16string_view NewValue) { Insert(0, NewValue); }

std::u16string clsStringArray::Shift() { return Delete(0).value_or(std::u16string()); }

void clsStringArray::Push(std::u16string_view NewValue) {
    ChangeSize(GetSize() + 1);
    SetElement(GetSize() - 1, NewValue);
}

std::u16string clsStringArray::Pop() {
    if (GetSize() == 0)
        return {};
    std::u16string last = Element(GetSize() - 1);
    ChangeSize(GetSize() - 1);
    return last;
}

void clsStringArray::Insert(int32_t Index, std::u16string_view NewValue) {
    if (Index < 0 || GetSize() < Index)
        return;
    cells_.insert(cells_.begin() + Index, std::u16string(NewValue));
}

std::optional<std::u16string> clsStringArray::Delete(int32_t Index) {
    if (!IsExist(Index))
        return std::nullopt;
    std::u16string text = std::move(cells_[static_cast<size_t>(Index)]);
    cells_.erase(cells_.begin() + Index);
    return text;
}

std::u16string clsStringArray::Element(int32_t Index) const { return GetElement(Index).value_or(std::u16string()); }

void clsStringArray::Element(int32_t Index, std::u16string_view NewValue) { SetElement(Index, NewValue); }

std::u16string_view clsStringArray::View(int32_t Index) const {
    if (!IsExist(Index))
        return {};
    return cells_[static_cast<size_t>(Index)];
}

void clsStringArray::Swap(int32_t Index1, int32_t Index2) {
    if (Index1 == Index2 || !IsExist(Index1) || !IsExist(Index2))
        return;
    std::swap(cells_[static_cast<size_t>(Index1)], cells_[static_cast<size_t>(Index2)]);
}

void clsStringArray::Sort(int32_t lngCompare) {
    auto end = cells_.end() - 1;
    if (lngCompare == 1 && textCompare())
        std::stable_sort(cells_.begin(), end, [](auto& a, auto& b) { return textCompare()(a, b) < 0; });
    else
        std::sort(cells_.begin(), end);
}

void clsStringArray::ReverseSort(int32_t lngCompare) {
    auto end = cells_.end() - 1;
    if (lngCompare == 1 && textCompare())
        std::stable_sort(cells_.begin(), end, [](auto& a, auto& b) { return textCompare()(a, b) > 0; });
    else
        std::sort(cells_.begin(), end, std::greater<>());
}

void clsStringArray::Shuffle() { Shuffle(EditorRandom()); }

void clsStringArray::Shuffle(clsRandom& Generator) {
    const int32_t last = GetSize() - 1;
    for (int32_t i = 0; i <= last; ++i) {
        const int32_t n = GetSize();
        const auto j = static_cast<int32_t>(std::floor(Generator.Next() * n));
        Swap(i, j);
    }
}
