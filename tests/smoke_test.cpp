/*
 * Checks that a default-constructed clsStringArray reports a size of zero.
 */
#include "lines/clsStringArray.h"

#include <gtest/gtest.h>

TEST(Smoke, NewListIsEmpty) {
    clsStringArray a;
    EXPECT_EQ(a.GetSize(), 0);
}
