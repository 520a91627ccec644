// How one line lies in the text blocks: its units (one or two bytes each,
// two-byte units at an even address), directly followed by a small header
// that gives their count and width. A line's cell points at its header; an
// empty line has no record and a null cell.
//
// Header: v = 2 * length + (two bytes a unit ? 1 : 0)
//   v < 0xC0           one byte: v
//   v < 0xC0 + 0x3F00  two bytes: 0xC0 + (v - 0xC0) / 256, (v - 0xC0) % 256
//   otherwise          0xFF, then v in eight bytes, low byte first
#pragma once

#include "lines/LineView.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rowsmith {

namespace textrecord {

using Cell = const uint8_t*;

constexpr size_t kMaxHeader = 9;
constexpr uint64_t kOneByte = 0xC0;
constexpr uint64_t kTwoBytes = kOneByte + 0x3F00;

inline size_t HeaderSize(size_t Length, bool Wide) {
    const uint64_t v = uint64_t(Length) * 2 + Wide;
    return v < kOneByte ? 1 : (v < kTwoBytes ? 2 : kMaxHeader);
}

// Writes the header at At; returns the end of what it wrote.
inline uint8_t* PutHeader(uint8_t* At, size_t Length, bool Wide) {
    const uint64_t v = uint64_t(Length) * 2 + Wide;
    if (v < kOneByte) {
        At[0] = uint8_t(v);
        return At + 1;
    }
    if (v < kTwoBytes) {
        At[0] = uint8_t(kOneByte + ((v - kOneByte) >> 8));
        At[1] = uint8_t(v - kOneByte);
        return At + 2;
    }
    At[0] = 0xFF;
    for (int i = 0; i < 8; ++i)
        At[1 + i] = uint8_t(v >> (8 * i));
    return At + kMaxHeader;
}

// Every block keeps this many bytes readable after its last record, so that
// a header can be read a byte ahead whatever its size.
constexpr size_t kReadAhead = 16;

// The header's value v at Record. One and two bytes long are about as
// common as each other, so both are worked out and one is picked, without
// a branch to mispredict.
inline uint64_t HeaderValue(Cell Record) {
    const uint64_t b = Record[0];
    if (b == 0xFF) [[unlikely]] {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | Record[1 + i];
        return v;
    }
    const uint64_t two = kOneByte + ((b - kOneByte) << 8) + Record[1];
    return b < kOneByte ? b : two;
}

// The line a cell stands for.
inline LineView ViewOf(Cell Record) {
    if (!Record)
        return {};
    const uint64_t v = HeaderValue(Record);
    const size_t length = size_t(v >> 1);
    const bool wide = v & 1;
    return LineView(Record - (length << wide), length, wide);
}

// The bytes of a record: its units and its header (a byte skipped before a
// two-byte text to reach an even address is not counted).
inline size_t RecordBytes(Cell Record) {
    if (!Record)
        return 0;
    const uint64_t v = HeaderValue(Record);
    const size_t length = size_t(v >> 1);
    return (length << (v & 1)) + HeaderSize(length, v & 1);
}

// Whether every unit is below 0x100, so one byte a unit keeps it exactly.
bool FitsNarrow(const char16_t* Units, size_t Count);
// Units (all below 0x100) as one byte each.
void NarrowUnits(const char16_t* Units, size_t Count, uint8_t* Out);

// The room one record of a line may need beyond its units: a byte to reach
// an even address, and the header.
constexpr size_t kRecordSlack = 1 + kMaxHeader;

// Writes the record of Line at At (At + 1 when a two-byte text needs an even
// address); returns its cell. At has room for Line's units and kRecordSlack.
// Returns null for an empty line, writing nothing.
inline Cell PutRecord(uint8_t* At, const LineView& Line, uint8_t** End) {
    const size_t n = Line.size();
    if (n == 0) {
        *End = At;
        return nullptr;
    }
    bool wide = Line.IsWide() && !FitsNarrow(Line.Wide(), n);
    uint8_t* text = At;
    if (wide) {
        text += reinterpret_cast<uintptr_t>(At) & 1;
        std::memcpy(text, Line.Wide(), 2 * n);
    } else if (Line.IsWide()) {
        NarrowUnits(Line.Wide(), n, text);
    } else {
        std::memcpy(text, Line.Narrow(), n);
    }
    uint8_t* header = text + (n << wide);
    *End = PutHeader(header, n, wide);
    return header;
}

} // namespace textrecord

} // namespace rowsmith
