#pragma once
// Checks that malformed tag bodies fail with the expected reason.

#include "swf_writer.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace qz::swf::testing {

struct MalformedTag {
    const char* name;
    uint16_t code;
    std::vector<uint8_t> body;
    const char* error; // a part of the error text
};

inline void expect_failure(const MalformedTag& c) {
    SCOPED_TRACE(c.name);
    auto r = parse_body(c.code, c.body);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find(c.error), std::string::npos) << r.error().message;
}

inline void expect_failures(std::span<const MalformedTag> cases) {
    for (const auto& c : cases)
        expect_failure(c);
}

} // namespace qz::swf::testing
