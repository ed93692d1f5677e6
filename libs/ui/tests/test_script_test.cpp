// The test script's commands as test builds read them.

#include "test_script_p.h"

#include <gtest/gtest.h>

using qz::ui::TestScript;

namespace {

// Parses one script that mixes comments, blank lines, both line endings and non-ASCII text, then
// checks each command's arguments and a few malformed lines.
TEST(TestScript, ReadsOneCommandPerLine) {
    auto commands = TestScript::parse("# a comment\n"
                                      "wait 5\n"
                                      "click Datei öffnen…   Strg+O\n"
                                      "\n"
                                      "key s ctrl shift\r\n"
                                      "text Grüße 🎬\n"
                                      "screenshot /tmp/a b.png\n"
                                      "close\n");
    ASSERT_TRUE(commands) << commands.error().to_string();
    // Eight lines give six commands, as the comment and the blank line yield none.
    ASSERT_EQ(commands->size(), 6u);
    EXPECT_EQ((*commands)[0].args, std::vector<std::string>{"5"});
    EXPECT_EQ((*commands)[1].args, std::vector<std::string>{"Datei öffnen…   Strg+O"});  // the label as it stands
    // Key arguments split at spaces, and the carriage return does not stick to "shift".
    EXPECT_EQ((*commands)[2].args, (std::vector<std::string>{"s", "ctrl", "shift"}));
    EXPECT_EQ((*commands)[3].args, std::vector<std::string>{"Grüße 🎬"});
    EXPECT_EQ((*commands)[4].args, std::vector<std::string>{"/tmp/a b.png"});
    EXPECT_TRUE((*commands)[5].args.empty());
    // An unknown command, missing arguments and a surplus one each fail the parse.
    for (const char* bad : {"jump 3", "wait", "move 1", "click", "close now"}) EXPECT_FALSE(TestScript::parse(bad)) << bad;
}

}  // namespace
