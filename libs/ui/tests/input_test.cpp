// Key names, the frame input record and the toolkit fed from it.

#include <qz/ui/frame_input.h>
#include <qz/ui/key_names.h>
#include <qz/ui/testing/events.h>

#include <gtest/gtest.h>
#include <imgui.h>

using namespace qz::ui;
using namespace qz::ui::testing;

namespace {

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
    EXPECT_FALSE(c.add(ignored));
    FrameInput f = c.take(0.02);
    ASSERT_EQ(f.events.size(), 5u);
    EXPECT_TRUE(f.events[0].get<KeyEvent>()->modifiers.shift);
    EXPECT_EQ(f.events[1].get<KeyEvent>()->keycode, SDLK_a);
    EXPECT_EQ(f.events[2].get<TextEvent>()->text, "A");
    EXPECT_FALSE(f.events[3].get<KeyEvent>()->modifiers.shift);
    EXPECT_FALSE(f.modifiers.shift);  // pressed and released within the frame
    EXPECT_TRUE(f.primary_down);
    EXPECT_EQ(f.pointer, (Point{10, 20}));
    EXPECT_DOUBLE_EQ(f.dt, 0.02);
    EXPECT_TRUE(f.key_pressed(SDLK_a));
    f.events[1].consumed = true;
    EXPECT_FALSE(f.key_pressed(SDLK_a));

    // The state carries over; the events do not.
    c.add(window_event(SDL_WINDOWEVENT_LEAVE));
    FrameInput g = c.take(0.02);
    EXPECT_TRUE(g.primary_down);
    EXPECT_FALSE(g.pointer);
    ASSERT_EQ(g.events.size(), 1u);
}

TEST(FrameInput, RepeatsDropsAndCloseRequests) {
    InputCollector c;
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
    c.feed(io, f);
    EXPECT_TRUE(io.MouseDown[0]);  // seen as a click this frame
    EXPECT_FLOAT_EQ(io.MouseWheel, -1.5f);
    EXPECT_EQ(io.MousePos.x, 5);
    FrameInput g = c.take(0.01);
    c.feed(io, g);
    EXPECT_FALSE(io.MouseDown[0]);  // up in the next one
    ImGui::DestroyContext();
}

}  // namespace
