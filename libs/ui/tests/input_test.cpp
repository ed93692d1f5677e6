// Key names, the frame input record and the toolkit fed from it.

#include <qz/ui/frame_input.h>
#include <qz/ui/key_names.h>
#include <qz/ui/testing/events.h>

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

using namespace qz::ui;
using namespace qz::ui::testing;

namespace {

// A missing name is a result of its own: Insert, Shift or a letter outside ASCII give nullopt, not
// an empty string. Several codes may share a name, as Return and the keypad's Enter both give
// "enter", and 'A' and SDLK_a both give "a".
TEST(KeyNames, FollowTheTable) {
    struct Case {
        SDL_Keycode key;
        std::optional<std::string> name;
    } cases[] = {
        {SDLK_UP, "up"},          {SDLK_DOWN, "down"},         {SDLK_LEFT, "left"},       {SDLK_RIGHT, "right"},
        {SDLK_ESCAPE, "escape"},  {SDLK_TAB, "tab"},           {SDLK_BACKSPACE, "backspace"},
        {SDLK_RETURN, "enter"},   {SDLK_KP_ENTER, "enter"},    {SDLK_SPACE, "space"},     {SDLK_DELETE, "delete"},
        {SDLK_HOME, "home"},      {SDLK_END, "end"},           {SDLK_PAGEUP, "pageup"},   {SDLK_PAGEDOWN, "pagedown"},
        {SDLK_a, "a"},            {'A', "a"},                  {SDLK_z, "z"},             {SDLK_7, "7"},
        {SDLK_SLASH, "/"},        {SDLK_HASH, "#"},            {SDLK_KP_0, "0"},          {SDLK_KP_9, "9"},
        {SDLK_F1, "f1"},          {SDLK_F12, "f12"},           {SDLK_F13, "f13"},         {SDLK_F24, "f24"},
        {SDLK_INSERT, std::nullopt}, {SDLK_LSHIFT, std::nullopt}, {SDLK_KP_PLUS, std::nullopt},
        {SDLK_AUDIOPLAY, std::nullopt}, {0xE4 /* ä on a German layout */, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(key_name(c.key), c.name) << c.key;
}

TEST(FrameInput, KeepsEventsInOrderAndTheStateAtTheFrameEnd) {
    InputCollector c;
    c.add(key_event(SDLK_LSHIFT, true));  // SDL leaves the key's own bit out of its press in some sources
    c.add(key_event(SDLK_a, true, KMOD_LSHIFT));
    c.add(text_event("A"));
    c.add(key_event(SDLK_LSHIFT, false, KMOD_LSHIFT));
    c.add(button_event(true, 10, 20));
    SDL_Event ignored{};
    ignored.type = SDL_USEREVENT;
    // add() returns false for an event it does not record, which is why six calls leave five
    // events.
    EXPECT_FALSE(c.add(ignored));
    FrameInput f = c.take(0.02);
    ASSERT_EQ(f.events.size(), 5u);
    // The press was sent without any modifier bits, so the record must take Shift from the key
    // itself.
    EXPECT_TRUE(f.events[0].get<KeyEvent>()->modifiers.shift);
    EXPECT_EQ(f.events[1].get<KeyEvent>()->keycode, SDLK_a);
    EXPECT_EQ(f.events[2].get<TextEvent>()->text, "A");
    // The opposite case: the release still carries the Shift bit, yet the key going up has to win
    // over it.
    EXPECT_FALSE(f.events[3].get<KeyEvent>()->modifiers.shift);
    EXPECT_FALSE(f.modifiers.shift);  // pressed and released within the frame
    EXPECT_TRUE(f.primary_down);
    EXPECT_EQ(f.pointer, (Point{10, 20}));
    EXPECT_DOUBLE_EQ(f.dt, 0.02);
    EXPECT_TRUE(f.key_pressed(SDLK_a));
    // Consuming marks the event in place and does not remove it, so the indices of the others stay
    // valid; key_pressed() passes over marked events.
    f.events[1].consumed = true;
    EXPECT_FALSE(f.key_pressed(SDLK_a));

    // The state carries over; the events do not.
    c.add(window_event(SDL_WINDOWEVENT_LEAVE));
    // Leaving the window clears the pointer but not the button, so a press that was held on the
    // way out still counts as held.
    FrameInput g = c.take(0.02);
    EXPECT_TRUE(g.primary_down);
    EXPECT_FALSE(g.pointer);
    ASSERT_EQ(g.events.size(), 1u);
}

TEST(FrameInput, RepeatsDropsAndCloseRequests) {
    InputCollector c;
    // The last argument makes this an automatic repeat. key_pressed() counts repeats by default
    // and leaves them out when its second argument is false.
    c.add(key_event(SDLK_F11, true, 0, true));
    c.add(drop_event("/tmp/a b.qzd"));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    c.add(quit);
    FrameInput f = c.take(0);
    EXPECT_TRUE(f.key_pressed(SDLK_F11));
    EXPECT_FALSE(f.key_pressed(SDLK_F11, false));
    EXPECT_EQ(f.events[1].get<DropEvent>()->path, "/tmp/a b.qzd");
    EXPECT_TRUE(f.has_close_request());
    // Index 2 is the quit event, as events keep the order in which they were added. A close
    // request follows the same consumed flag as a key press.
    f.events[2].consumed = true;
    EXPECT_FALSE(f.has_close_request());
}

TEST(FrameInput, FeedsTheToolkitAPressReleasedWithinTheFrame) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    InputCollector c;
    c.add(button_event(true, 5, 6));
    c.add(button_event(false, 5, 6));
    c.add(wheel_event(1.5f, true));
    FrameInput f = c.take(0.01);
    feed_toolkit(io, f);
    // The button is already up in the state at the frame's end, so the press must come from the
    // event list; reading the state alone would lose the click.
    EXPECT_TRUE(io.MouseDown[0]);  // seen as a click this frame
    // The second argument of wheel_event() marks a flipped wheel, which turns the sign: 1.5
    // arrives as -1.5.
    EXPECT_FLOAT_EQ(io.MouseWheel, -1.5f);
    EXPECT_EQ(io.MousePos.x, 5);
    FrameInput g = c.take(0.01);
    feed_toolkit(io, g);
    // This frame has no events, so the toolkit now gets the button from the carried state.
    EXPECT_FALSE(io.MouseDown[0]);  // up in the next one
    // io refers into the context and must not be used after this.
    ImGui::DestroyContext();
}

}  // namespace

namespace {

// The scancode stays unknown because shortcuts are matched by keycode.
KeyEvent press(SDL_Keycode key, Modifiers m, bool repeat = false) { return {key, SDL_SCANCODE_UNKNOWN, m, true, repeat}; }

TEST(FrameInput, ShortcutsMatchCtrlExactlyAndShiftAltByKeyKind) {
    // The fields are given in the order Shift, Ctrl, Alt; the fourth stays false in all of these.
    Modifiers none, ctrl{false, true, false, false}, ctrl_shift{true, true, false, false},
        ctrl_alt{false, true, true, false}, shift{true, false, false, false};
    // Ctrl must match exactly for every key. Shift and Alt must match exactly for letters and
    // digits, while for other keys extra ones are let through and only the listed ones must be
    // held. A character such as plus may itself need Shift on a keyboard layout, so
    // Ctrl+Shift+Plus has to satisfy Ctrl+Plus. The same leniency lets Shift+F5 satisfy plain F5,
    // which makes the order of such tests matter.
    struct Case {
        KeyEvent pressed;
        Modifiers shortcut;
        SDL_Keycode key;
        bool consumed;
    } cases[] = {
        {press(SDLK_s, ctrl), ctrl, SDLK_s, true},
        {press(SDLK_s, ctrl_shift), ctrl, SDLK_s, false},       // letters: Shift exact
        {press(SDLK_s, ctrl), ctrl_shift, SDLK_s, false},
        {press(SDLK_s, ctrl_shift), ctrl_shift, SDLK_s, true},
        {press(SDLK_c, ctrl_alt), ctrl, SDLK_c, false},         // letters: Alt exact
        {press(SDLK_0, ctrl_shift), ctrl, SDLK_0, false},       // digits like letters
        {press(SDLK_s, none), ctrl, SDLK_s, false},             // Ctrl exact
        {press(SDLK_F5, shift), none, SDLK_F5, true},           // hence Shift+F5 is tested before F5
        {press(SDLK_s, ctrl, true), ctrl, SDLK_s, true},        // repeats count
        {press(SDLK_PLUS, ctrl_shift), ctrl, SDLK_PLUS, true},  // other keys: extra Shift allowed
        {press(SDLK_UP, ctrl_alt), ctrl, SDLK_UP, true},        // and extra Alt
        {press(SDLK_UP, ctrl), ctrl_shift, SDLK_UP, false},     // but the listed ones must be held
        {press(SDLK_UP, ctrl_shift), ctrl_shift, SDLK_UP, true},
        {press(SDLK_RETURN, ctrl), none, SDLK_RETURN, false},   // Ctrl is exact for every key
        {press(SDLK_QUOTE, ctrl), ctrl, SDLK_QUOTE, true},
        {press(SDLK_z, ctrl), ctrl, SDLK_y, false},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh frame, since a match changes the event.
        FrameInput f;
        f.events.push_back({c.pressed});
        EXPECT_EQ(f.consume_shortcut(c.shortcut, c.key), c.consumed) << SDL_GetKeyName(c.key) << " case " << (&c - cases);
        EXPECT_EQ(f.events[0].consumed, c.consumed);
        EXPECT_FALSE(f.consume_shortcut(c.shortcut, c.key));  // consumed once only
    }
}

TEST(FrameInput, AShortcutTakesEveryMatchingPressAndLeavesTheOthers) {
    Modifiers ctrl{false, true, false, false};
    FrameInput f;
    // A Ctrl+Z, a plain Z and a repeat of the Ctrl+Z. One call takes the first and the third
    // together, so a command behind the shortcut runs once in the frame however many presses were
    // queued.
    f.events = {{press(SDLK_z, ctrl)}, {press(SDLK_z, {})}, {press(SDLK_z, ctrl, true)}};
    EXPECT_TRUE(f.key_pressed(SDLK_z));
    EXPECT_TRUE(f.consume_shortcut(ctrl, SDLK_z));
    EXPECT_TRUE(f.events[0].consumed);
    EXPECT_FALSE(f.events[1].consumed);
    EXPECT_TRUE(f.events[2].consumed);
    EXPECT_TRUE(f.key_pressed(SDLK_z));  // the plain press is left, and a key test removes nothing
    EXPECT_FALSE(f.events[1].consumed);
}

TEST(FrameInput, WheelScrollsInPointsOrZoomsWithCtrl) {
    InputCollector c;
    c.add(wheel_event(1));
    c.add(wheel_event(0.5f, true));
    FrameInput f = c.take(0);
    // One wheel step is 50 points and the second event is flipped: 1 * 50 - 0.5 * 50 = 25.
    EXPECT_EQ(f.scroll_delta(), (Point{0, 25}));
    // Zoom is a factor, so 1 means unchanged.
    EXPECT_FLOAT_EQ(f.zoom_delta(), 1);
    c.add(key_event(SDLK_LCTRL, true));
    c.add(wheel_event(2));
    FrameInput g = c.take(0);
    // With Ctrl held the same wheel movement goes to the zoom alone. Two steps are 100 points, and
    // exp(100 / 200) is about 1.65.
    EXPECT_EQ(g.scroll_delta(), (Point{}));
    EXPECT_FLOAT_EQ(g.zoom_delta(), std::exp(100.0f / 200.0f));
}

TEST(FrameInput, HeldButtonsAndKeysCarryOverFrames) {
    InputCollector c;
    c.add(button_event(true, 1, 1, SDL_BUTTON_MIDDLE));
    c.add(button_event(true, 1, 1, SDL_BUTTON_X1));
    c.add(key_event(SDLK_SPACE, true));
    c.add(key_event(SDLK_SPACE, true, 0, true));  // a repeat does not add the key twice
    FrameInput f = c.take(0);
    // Buttons go by SDL's numbers: 1 is left, 2 middle and 4 the first extra button.
    EXPECT_TRUE(f.button_held(2));
    EXPECT_TRUE(f.button_held(4));
    EXPECT_FALSE(f.button_held(1));
    EXPECT_EQ(f.keys_down.size(), 1u);
    c.add(button_event(false, 1, 1, SDL_BUTTON_MIDDLE));
    FrameInput g = c.take(0);
    EXPECT_FALSE(g.button_held(2));
    // No event for this button came in the second frame; it is held because the collector kept it.
    EXPECT_TRUE(g.button_held(4));
    EXPECT_TRUE(g.key_held(SDLK_SPACE));
    c.add(key_event(SDLK_SPACE, false));
    EXPECT_FALSE(c.take(0).key_held(SDLK_SPACE));
}

TEST(FrameInput, AKeyPressedAndReleasedWithinAFrameReachesTheToolkit) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    InputCollector c;
    c.add(key_event(SDLK_RETURN, true));
    c.add(key_event(SDLK_RETURN, false));
    c.add(text_event("\xF0\x9F\x8E\xAC"));  // 🎬, above U+FFFF
    feed_toolkit(io, c.take(0));
    // KeysDown is indexed by scancode, unlike the keycode used in key_held(). The key is already
    // up in the frame's end state, so this value can only come from the press event.
    EXPECT_TRUE(io.KeysDown[SDL_SCANCODE_RETURN]);
    // The four UTF-8 bytes make one queued character. The check is fatal because the next one
    // reads element 0.
    ASSERT_EQ(io.InputQueueCharacters.Size, 1);
    EXPECT_EQ(io.InputQueueCharacters[0], 0xE000);  // its private-use point, not U+FFFD
    // The second take() has no events left and no key held, which releases the key in the toolkit.
    feed_toolkit(io, c.take(0));
    EXPECT_FALSE(io.KeysDown[SDL_SCANCODE_RETURN]);
    ImGui::DestroyContext();
}

}  // namespace
