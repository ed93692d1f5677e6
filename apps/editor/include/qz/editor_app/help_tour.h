#pragma once
// The help window and the getting-started tour, two floating windows drawn after the panels. Their texts
// pass `tr`; the tour's steps carry their English, which the translation table takes as its rows.

#include <cstdint>
#include <span>

namespace qz::ui {
struct FrameContext;
}

namespace qz::editor_app {

struct EditorApp;

struct TourStep {
    const char* title_de;
    const char* text_de;
    const char* title_en;
    const char* text_en;
};

// The six steps in order.
std::span<const TourStep> tour_steps();

// While `help_open`: the help window ("Hilfe"/"Help", 560 × 480 at first) with the help sections in a scroll
// area; its close button clears `help_open`.
void help_window(ui::FrameContext& ctx, EditorApp& app);

// While `tour_step` holds a step: the tour window, anchored to the editor window's lower right corner, with
// the step (the last row for a step past it), its counter and Back, Next, Skip or Done. True in the frame
// the user finished or skipped the tour (`tour_step` then becomes none).
bool tutorial_window(ui::FrameContext& ctx, EditorApp& app);

}  // namespace qz::editor_app
