// Whole pages: the span inside a range, and a mapped buffer that gives pages
// back or faults them in keeps every byte outside the pages it names.
#include "lines/BigBuffer.h"
#include "lines/PageMemory.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace rowsmith;

namespace pm = rowsmith::pagememory;

TEST(PageMemory, WholePagesInsideARange) {
    const size_t page = pm::PageSize();
    ASSERT_GE(page, 4096u);
    ASSERT_EQ(page & (page - 1), 0u);
    alignas(64) static char base[1];
    const uintptr_t at = (reinterpret_cast<uintptr_t>(base) + page - 1) & ~(page - 1); // a page boundary
    struct Case {
        uintptr_t from;
        size_t bytes;
        uintptr_t begin, end; // relative to at; empty when end <= begin
    };
    const Case cases[] = {
        {at, 0, 0, 0},                       // nothing
        {at, page - 1, 0, 0},                // less than a page
        {at, page, 0, page},                 // exactly one
        {at + 1, page, page, page},          // one page's worth, astride two: none whole
        {at + 1, 3 * page, page, 3 * page},  // the two whole ones inside
        {at - 1, 2 * page + 2, 0, 2 * page}, // a byte on each side
    };
    for (const Case& c : cases) {
        const pm::PageSpan span = pm::WholePages(reinterpret_cast<const void*>(c.from), c.bytes);
        SCOPED_TRACE(testing::Message() << "from " << std::hex << c.from - at << " bytes " << c.bytes);
        if (c.end <= c.begin) {
            EXPECT_TRUE(span.empty());
            EXPECT_EQ(span.size(), 0u);
        } else {
            EXPECT_EQ(span.Begin, at + c.begin);
            EXPECT_EQ(span.End, at + c.end);
        }
    }
    EXPECT_TRUE(pm::WholePages(nullptr, 10 * page).empty());
    EXPECT_EQ(pm::RoundUp(0), 0u);
    EXPECT_EQ(pm::RoundUp(1), page);
    EXPECT_EQ(pm::RoundUp(page), page);
    EXPECT_EQ(pm::RoundUp(page + 1), 2 * page);
}

TEST(PageMemory, MappedBufferKeepsBytesOutsideTheWholePages) {
    const size_t page = pm::PageSize();
    BigBuffer b(size_t(8) << 20); // large enough to be mapped, on a large-page boundary
    ASSERT_EQ(reinterpret_cast<uintptr_t>(b.data()) % pm::kLargePage, 0u);
    std::memset(b.data(), 'x', b.size());
    b.Populate(0, b.size()); // faulting in writes nothing
    EXPECT_EQ(b.data()[b.size() - 1], 'x');
    // Bytes 10 .. 3 pages + 10: only pages 1 and 2 are whole inside, and only they read as zeros.
    b.Discard(10, 3 * page + 10);
    EXPECT_EQ(b.data()[page - 1], 'x');
    EXPECT_EQ(b.data()[page], 0);
    EXPECT_EQ(b.data()[3 * page - 1], 0);
    EXPECT_EQ(b.data()[3 * page], 'x');
    EXPECT_EQ(b.data()[3 * page + 10], 'x');
}
