// Finding and starting child programs.

#include <qz/core/process.h>

#include "temp_dir.h"

#include <gtest/gtest.h>

using namespace qz;
namespace fs = std::filesystem;

namespace {

using qz::test::TempDir;

// Checks that a program is looked up by name in a colon-separated list of folders and then started
// with its arguments passed on literally. Relative entries, files that are not executable and a
// relative path such as ./tool find nothing; an absolute path is accepted even with an empty list.
TEST(ChildPrograms, AreFoundOnAbsolutePathEntriesOnly) {
    TempDir dir;
    dir.write("tool", "#!/bin/sh\n", true);
    dir.write("plain", "not executable");
    std::string abs = dir.path.native();
    EXPECT_EQ(find_program("tool", "relative/bin:" + abs), dir.path / "tool");
    EXPECT_FALSE(find_program("plain", abs));
    // The working folder belongs to the whole process and must be put back. EXPECT, unlike ASSERT,
    // carries on to that step after a failure.
    fs::path before = fs::current_path();
    fs::current_path(dir.path);
    EXPECT_FALSE(find_program("tool", ".:"));  // the working folder does not decide what runs
    fs::current_path(before);
    EXPECT_FALSE(find_program("./tool", abs));
    EXPECT_EQ(find_program((dir.path / "tool").native(), ""), dir.path / "tool");
}

TEST(ChildPrograms, ArgumentsReachTheChildUnchangedAndItIsReaped) {
    TempDir dir;
    fs::path script = dir.write("echo-args", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done\nexit 3\n", true);
    SpawnOptions o;
    o.program = script;
    o.args = {"a b", "$(touch x)", "; rm -rf /", "*"};
    o.capture_stdout = true;
    auto child = ChildProcess::spawn(o);
    ASSERT_TRUE(child) << child.error().to_string();
    EXPECT_EQ(child->wait(), 3);
    EXPECT_EQ(child->output(), "[a b]\n[$(touch x)]\n[; rm -rf /]\n[*]\n");
    EXPECT_FALSE(fs::exists(dir.path / "x"));

    // A missing program fails in spawn itself, not as an exit code of the child.
    o.program = dir.path / "missing";
    EXPECT_FALSE(ChildProcess::spawn(o));
}

}  // namespace
