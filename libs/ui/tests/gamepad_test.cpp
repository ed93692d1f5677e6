// Game controllers through SDL's virtual joysticks: names, the stick direction, trigger presses and pads
// coming and going.

#include <qz/ui/gamepad.h>
#include <qz/ui/testing/events.h>

#include <gtest/gtest.h>

using namespace qz::ui;
using K = GamepadEvent::Kind;

namespace {

// Each test changes a virtual joystick and then calls drain(), which has SDL apply the change,
// collects the queued events into a frame and lets the context turn that frame into named gamepad
// events. The collector and the context live for the whole test, so pads and trigger states seen
// in one drain still count in the next.
class VirtualPads : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp and the test body does not run; TearDown still does, with
        // context_ empty.
        if (SDL_Init(SDL_INIT_EVENTS) != 0) GTEST_SKIP() << SDL_GetError();
        auto pads = GamepadContext::open();
        ASSERT_TRUE(pads);
        context_.emplace(std::move(*pads));
    }
    void TearDown() override {
        // Members are destroyed after TearDown, so without this reset the context would outlive
        // SDL_Quit.
        context_.reset();
        SDL_Quit();
    }
    // A pad with every standard button and axis; returns its device index.
    int attach() {
        int index = qz::ui::testing::attach_virtual_gamepad();
        // An ASSERT cannot be used here, because it returns without a value and this method
        // returns an int.
        EXPECT_GE(index, 0) << SDL_GetError();
        return index;
    }
    // The named events of everything SDL queued since the last call.
    std::vector<GamepadEvent> drain() {
        // Values set on a virtual joystick take effect only at the next joystick update, so it
        // runs before the queue is emptied.
        SDL_JoystickUpdate();
        SDL_GameControllerUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e)) collector_.add(e);
        FrameInput f = collector_.take(0.016);
        return context_->handle(f);
    }
    SDL_Joystick* open_joystick(int index) { return SDL_JoystickOpen(index); }

    std::optional<GamepadContext> context_;
    InputCollector collector_;
};

TEST_F(VirtualPads, StickUpIsNegativeAndTriggersPressWithHysteresis) {
    int index = attach();
    SDL_Joystick* stick = open_joystick(index);
    ASSERT_TRUE(stick);
    auto added = drain();
    ASSERT_FALSE(added.empty());
    // Only the last event is checked, so others may come before it.
    EXPECT_EQ(added.back().kind, K::Connected);
    EXPECT_TRUE(context_->any_connected());

    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_BACK, 1);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_GUIDE, 1);
    auto events = drain();
    std::vector<GamepadEvent> expected = {{K::Axis, "left_y", -1.0, true},
                                          {K::ButtonDown, "a", 0, true},
                                          {K::ButtonDown, "select", 0, true}};
    // Searching instead of comparing whole lists leaves room for other events; the loop after it
    // rules out the guide button in particular.
    for (const GamepadEvent& e : expected) EXPECT_NE(std::find(events.begin(), events.end(), e), events.end()) << e.name;
    for (const GamepadEvent& e : events) EXPECT_NE(e.name, "guide");

    // Down above 0.75 of the travel, up only below 0.65; no axis events for the trigger itself. SDL maps the
    // raw axis range onto the trigger's 0..32767.
    auto raw = [](double travel) { return Sint16(travel * 65535 - 32768); };
    // The steps build on each other. raw(0.70) is 13106 both times and yields nothing both times:
    // first because the trigger is still up and below 0.75, later because it is already down and
    // above 0.65.
    struct Step {
        Sint16 value;
        std::vector<GamepadEvent> events;
    } steps[] = {
        {raw(0.70), {}},
        {raw(0.80), {{K::ButtonDown, "rt", 0, true}}},
        {raw(0.70), {}},
        {raw(0.60), {{K::ButtonUp, "rt", 0, true}}},
    };
    for (const Step& s : steps) {
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, s.value);
        // The whole list is compared, so an axis event for the trigger would fail the step.
        EXPECT_EQ(drain(), s.events) << s.value;
    }
    SDL_JoystickClose(stick);
}

TEST_F(VirtualPads, UnpluggingOneOfTwoKeepsAPadConnected) {
    int first = attach();
    int second = attach();
    // Takes the connection events out of the way, so that the counts below cover the
    // disconnections alone.
    drain();
    EXPECT_TRUE(context_->any_connected());
    SDL_JoystickDetachVirtual(second);
    auto events = drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, K::Disconnected);
    EXPECT_TRUE(events[0].any_connected);
    // The call takes a device index, and indices close up as devices leave, so the one remaining
    // pad is number 0.
    SDL_JoystickDetachVirtual(0);
    events = drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].any_connected);
    (void)first;
}

TEST(GamepadNames, AxisValuesAreScaledAndClamped) {
    EXPECT_DOUBLE_EQ(gamepad_axis_value(32767), 1.0);
    // The negative range is one step longer: -32768 / 32767 would be about -1.00003, hence the
    // clamp.
    EXPECT_DOUBLE_EQ(gamepad_axis_value(-32768), -1.0);
    EXPECT_DOUBLE_EQ(gamepad_axis_value(0), 0.0);
    // Triggers have no axis name, in keeping with their being reported as button presses.
    EXPECT_FALSE(gamepad_axis_name(SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    for (int b : {SDL_CONTROLLER_BUTTON_GUIDE, SDL_CONTROLLER_BUTTON_MISC1, SDL_CONTROLLER_BUTTON_PADDLE1,
                  SDL_CONTROLLER_BUTTON_TOUCHPAD})
        EXPECT_FALSE(gamepad_button_name(b)) << b;
}

}  // namespace
