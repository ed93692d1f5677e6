#pragma once
// The test script of test builds (compiled only with QZ_TEST_HOOKS): a program run under Xvfb, which has
// no window manager to close windows or route keys, is driven from a file named by QZ_UI_TEST_SCRIPT.
// The script pushes SDL events into the program's own queue, so they take the same path as real input.
// One command per line ('#' starts a comment):
//   wait N                 N frames
//   move X Y               pointer to (X, Y), window points
//   click LABEL            click the centre of the last frame's item with this label or id (right_click,
//                          double_click alike); waits up to 300 frames for the item to appear
//   click_at X Y
//   key NAME [MOD…]        press and release an SDL key name ("Return", "F1", "s") with ctrl, shift, alt
//   text TEXT              typed text
//   drop PATH              a file dropped on the window
//   close                  a close request, as a window manager would send it
//   screenshot PATH        the next presented frame as PNG (glReadPixels)
//   items PATH             the last frame's items: "x0 y0 x1 y1 label" per line
// Every command is echoed on standard error as "test script: …"; "test script: done" ends the run.

#ifdef QZ_TEST_HOOKS

#include "qz/ui/ui_context.h"

#include <qz/core/result.h>

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qz::ui {

class TestScript {
public:
    struct Command {
        std::string verb;
        std::vector<std::string> args;  // for "text" and paths the rest of the line, unsplit
    };

    // The script QZ_UI_TEST_SCRIPT names; none when the variable is unset or the file cannot be read.
    static std::unique_ptr<TestScript> from_environment();
    static Result<std::vector<Command>> parse(std::string_view text);
    explicit TestScript(std::vector<Command> commands) : commands_(std::move(commands)) {}

    // Before a frame collects its events: pushes the events of the next steps.
    void before_frame(const ItemLog& last_items);
    // Whether the frame being drawn should be read back for a screenshot.
    bool wants_capture() const { return !screenshot_.empty(); }
    // After the frame was presented: writes a pending screenshot.
    void after_frame(const std::vector<std::uint8_t>& rgba, int width, int height, const ItemLog& items);
    bool running() const { return next_ < commands_.size() || !queued_.empty() || !screenshot_.empty(); }

private:
    void push_now(const SDL_Event& e);
    std::vector<Command> commands_;
    std::size_t next_ = 0;
    int wait_frames_ = 0;
    int search_frames_ = 0;
    std::vector<std::vector<SDL_Event>> queued_;  // events of the coming frames, one list per frame
    std::string screenshot_;
    bool done_logged_ = false;
};

}  // namespace qz::ui

#endif
