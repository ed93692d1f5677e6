/*
 * Checks that a result yields its value or its error, and how the error's text is put together.
 */
#include "qz/core/result.h"

#include <gtest/gtest.h>

namespace {

qz::Result<int> half(int v) {
    if (v % 2) return qz::fail("ungerade", "cause");
    return v / 2;
}

TEST(Result, CarriesValueOrError) {
    auto ok = half(4);
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, 2);
    auto bad = half(3);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().to_string(), "ungerade: cause");
    EXPECT_EQ(qz::Error("nur").to_string(), "nur");
}

}  // namespace
