// The member spellings of the runtime's entry points reach the same movie as the free functions.

#include <qz/runtime/runtime.h>

#include <gtest/gtest.h>

namespace {

TEST(Runtime, MemberEntryPointsPlayTheMovie) {
    qz::Document doc = qz::Document::make(100, 100, 24);
    doc.root.layers[0].keyframes[0].script = "let n = 1; print(`frame ${n}`);";
    doc.root.layers[0].keyframes[0].duration = 3;
    qz::runtime::Runtime rt = qz::runtime::Runtime::create(doc);
    rt.tick();
    rt.apply_script_requests();
    ASSERT_FALSE(rt.world->log_lines.empty());
    EXPECT_NE(rt.world->log_lines.front().find("frame 1"), std::string::npos);
}

}  // namespace
