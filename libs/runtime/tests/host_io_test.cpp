// Host input bookkeeping, host requests and the world log.

#include "world_fixture.h"

#include "qz/log/log.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

using namespace qz;
using namespace qz::runtime;
using namespace qz::runtime::test;

namespace {

using Keys = std::set<std::string>;

// Key names are stored folded, so three spellings of one key meet in a single entry. No tick runs
// in between, so nothing clears the pressed and released sets and a quick tap shows in both.
TEST(HostInput, KeysFoldCaseAndKeepPressAndReleaseSets) {
    auto w = make_world(doc_with_root({}));
    w->set_key("Space", true);
    w->set_key("space", true);  // repeat: a new event, no new press
    w->set_key("SPACE", false);
    EXPECT_TRUE(w->input.keys_held.empty());
    EXPECT_EQ(w->input.keys_pressed, Keys{"space"});
    EXPECT_EQ(w->input.keys_released, Keys{"space"});
    // Only the two key-down calls add events; the release adds none.
    EXPECT_EQ(w->input.key_events, (std::vector<std::string>{"space", "space"}));
    w->set_key("ä-Taste", true);  // only ASCII letters fold
    EXPECT_TRUE(w->input.keys_held.contains("ä-taste"));
    w->set_key("x", false);  // never down
    EXPECT_EQ(w->input.keys_released, Keys{"space"});
}

// Any button report marks the pad as connected, even the release of a button that was not held.
// Button names keep their case, unlike key names.
TEST(HostInput, GamepadButtons) {
    auto w = make_world(doc_with_root({}));
    w->set_gamepad_button("A", false);
    EXPECT_TRUE(w->input.pad_connected);
    EXPECT_TRUE(w->input.pad_held.empty());
    w->set_gamepad_button("A", true);
    w->set_gamepad_button("A", true);
    EXPECT_EQ(w->input.pad_pressed, Keys{"A"});
    EXPECT_EQ(w->input.pad_held, Keys{"A"});
    w->set_gamepad_button("A", false);
    EXPECT_TRUE(w->input.pad_held.empty());
}

TEST(HostInput, PerTickPartsClear) {
    InputState in;
    in.typed_text = "ab";
    in.key_events = {"a"};
    in.keys_held = {"a"};
    in.keys_pressed = {"a"};
    in.keys_released = {"b"};
    in.pad_pressed = {"A"};
    in.pad_held = {"A"};
    in.wheel = 3;
    in.mouse_x = 7;
    in.mouse_down = in.mouse_pressed = in.mouse_released = true;
    // Drops what happened during one tick and keeps what lasts: held keys and buttons, the pointer
    // position and mouse_down. If those went too, a key still held down would look released at the
    // next tick.
    in.clear_per_tick();
    EXPECT_TRUE(in.typed_text.empty() && in.key_events.empty() && in.keys_pressed.empty() &&
                in.keys_released.empty() && in.pad_pressed.empty());
    EXPECT_EQ(in.wheel, 0);
    EXPECT_FALSE(in.mouse_pressed || in.mouse_released);
    EXPECT_EQ(in.keys_held, Keys{"a"});
    EXPECT_EQ(in.pad_held, Keys{"A"});
    EXPECT_EQ(in.mouse_x, 7);
    EXPECT_TRUE(in.mouse_down);
}

// Requests are single slots and not a queue, so the second open_url overwrites the first. Taking
// them resets every slot, which keeps the host from carrying out the same request twice.
TEST(HostRequests, TakenOnceWithTheLastValue) {
    auto w = make_world(doc_with_root({}));
    w->requests.open_url = "https://a.example";
    w->requests.open_url = "https://b.example";
    w->requests.quit = true;
    w->requests.fullscreen = true;
    HostRequests r = w->take_requests();
    EXPECT_EQ(r.open_url, "https://b.example");
    EXPECT_TRUE(r.quit);
    EXPECT_EQ(r.fullscreen, true);
    EXPECT_EQ(w->take_requests(), HostRequests{});
}

TEST(WorldLog, KeepsAtMost2000LinesAndLogsEachAtInfo) {
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    qz::log::add_sink(sink);
    qz::log::init(qz::log::Level::info);
    auto w = make_world(doc_with_root({}));
    for (int i = 1; i <= 2000; ++i) w->log("Zeile " + std::to_string(i));
    EXPECT_EQ(w->log_lines.size(), 2000u);
    w->warn("Zeile 2001");
    ASSERT_EQ(w->log_lines.size(), 1501u);
    EXPECT_EQ(w->log_lines.front(), "Zeile 501");
    w->log("Zeile 2002");
    EXPECT_EQ(w->log_lines.size(), 1502u);
    // The sink writes to the local stream by reference, so it has to be detached before out goes
    // out of scope.
    qz::log::remove_sink(sink);
    qz::log::init(qz::log::Level::warn);
    // The level was info while these lines were written, so "[trace]" is a tag in the text and not
    // the log level.
    EXPECT_NE(out.str().find("[trace] Zeile 2002"), std::string::npos);
}

}  // namespace
