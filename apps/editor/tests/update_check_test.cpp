// The update check's threads and channel, and the version comparison.

#include "qz/editor_app/update_check.h"

#include <gtest/gtest.h>

#include <thread>

namespace qz::editor_app {
namespace {

// Checks how version texts are split and compared, and how UpdateChecks runs checks on threads of
// their own. spawn starts a check and hands back a receiver for its message, wait_for polls that
// receiver, and shutdown raises the cancel flag and waits for the threads up to a budget. A
// message holds either an UpdateInfo or an error, so the tests look at two levels: whether
// something arrived, and whether it is a success.
TEST(VersionParts, NumbersBetweenDotsAndDashes) {
    // A part that is not a whole 32-bit number counts as 0: 4294967295 is kept, while 4294967296
    // and 0x10 become 0. Empty parts are 0 too, so "1..0" gives 1, 0, 0. One leading plus is
    // accepted, two are not.
    const std::pair<const char*, std::vector<std::uint32_t>> cases[] = {
        {"1.2.3-beta", {1, 2, 3, 0}}, {"", {0}},           {"1..0", {1, 0, 0}},    {".5-", {0, 5, 0}},
        {"+7.+", {7, 0}},             {"++1", {0}},        {"+-1", {0, 1}},        {"4294967295", {4294967295u}},
        {"4294967296", {0}},          {"1 .2", {0, 2}},    {"0x10", {0}},          {"007", {7}},
    };
    for (const auto& [text, parts] : cases) EXPECT_EQ(version_parts(text), parts) << '"' << text << '"';
}

TEST(IsNewerVersion, AgainstTheInstalledVersion) {
    // "0.2.0-1" counts as newer: a number after "-" is a further part, as the comparison is specified.
    for (const char* newer : {"0.2.1", "v0.3.0", "vv0.3", "0.10.0", "1", "0.2.0.1", "0.2.0-1", "+1.0", "1..0", "V0.3.0",
                              "4294967295"})
        EXPECT_TRUE(is_newer_version(newer, "0.2.0")) << newer;
    // "0.2.0-beta" reads as 0, 2, 0, 0 and equals 0.2.0, as missing parts count as 0. "V1.0" reads
    // as 0, 0, because "V1" is no number; "V0.3.0" above is newer only through its second part.
    for (const char* not_newer : {"0.2.0", "0.2", "0.2.0.0", "v0.2.0", "0.2.0-beta", "0.2.0-rc1", "", "x.y.z", "0.1.9",
                                  "V1.0", "4294967296"})
        EXPECT_FALSE(is_newer_version(not_newer, "0.2.0")) << not_newer;
    // One-sided, and the installed version is read the same way.
    EXPECT_FALSE(is_newer_version("0.2.0", "0.3.0"));
    EXPECT_TRUE(is_newer_version("0.3.0", "v0.2"));
}

// Polls the receiver until its message arrives (a few seconds at most).
std::optional<UpdateResult> wait_for(UpdateReceiver& r) {
    for (int i = 0; i < 2000; ++i) {
        // A failed check is a message too and ends the wait.
        if (auto m = r.try_receive()) return m;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

TEST(UpdateChecks, EachCheckSendsOneMessageThroughItsOwnChannel) {
    UpdateChecks checks;
    auto first = checks.spawn([](const std::atomic<bool>&) -> UpdateResult { return UpdateInfo{"1.0", "u", "n"}; });
    auto second = checks.spawn([](const std::atomic<bool>&) -> UpdateResult { return fail("weg"); });
    ASSERT_TRUE(first && second);
    auto a = wait_for(*first);
    ASSERT_TRUE(a && *a);
    EXPECT_EQ(**a, (UpdateInfo{"1.0", "u", "n"}));
    EXPECT_FALSE(first->try_receive());  // once
    auto b = wait_for(*second);
    ASSERT_TRUE(b && !*b);
    EXPECT_EQ(b->error().message, "weg");
    EXPECT_TRUE(checks.shutdown());
    EXPECT_EQ(checks.threads(), 0u);
}

TEST(UpdateChecks, AnUnconfiguredServerFailsAtOnce) {
    UpdateChecks checks;
    auto r = checks.spawn(endpoint_check(""));
    auto m = wait_for(*r);
    ASSERT_TRUE(m && !*m);
    EXPECT_EQ(m->error().message, "no update server configured");
}

TEST(UpdateChecks, AThreadThatDiesWithoutSendingIsNoAnswer) {
    UpdateChecks checks;
    auto r = checks.spawn([](const std::atomic<bool>&) -> UpdateResult { throw std::runtime_error("kaputt"); });
    // Joins first, so the thread has ended and the empty receiver is final. The exception must be
    // caught inside the thread, as one that leaves a std::thread ends the process.
    EXPECT_TRUE(checks.shutdown());
    EXPECT_FALSE(r->try_receive());
}

TEST(UpdateChecks, ShutdownCancelsAndJoinsWithinItsBudget) {
    UpdateChecks checks;
    std::atomic<int> cancelled{0};
    for (int i = 0; i < 3; ++i)
        checks.spawn([&](const std::atomic<bool>& cancel) -> UpdateResult {
            while (!cancel) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++cancelled;
            return fail("abgebrochen");
        });
    // A dropped receiver leaves its thread to the registry.
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(checks.shutdown(std::chrono::milliseconds(1000)));
    // Half the budget: shutdown returns once the threads have ended and does not sleep it out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(cancelled, 3);
    EXPECT_EQ(checks.threads(), 0u);

    // One that ignores the flag is left behind after the budget, and the editor goes on.
    checks.spawn([](const std::atomic<bool>&) -> UpdateResult {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return fail("spät");
    });
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(checks.shutdown(std::chrono::milliseconds(50)));
    // Shorter than the 300 ms the thread sleeps, so shutdown cannot have waited for its end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ(checks.threads(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // let it end before the test does
}

TEST(UpdateChecks, FinishedThreadsAreJoinedWhenTheNextStarts) {
    UpdateChecks checks;
    for (int i = 0; i < 5; ++i) {
        auto r = checks.spawn([](const std::atomic<bool>&) -> UpdateResult { return fail("x"); });
        wait_for(*r);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The last thread stays until another starts, and one predecessor may still have been ending.
    EXPECT_LE(checks.threads(), 2u);
}

}  // namespace
}  // namespace qz::editor_app
