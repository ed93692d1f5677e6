#pragma once
// The UI layer at work in a window of its own, built from libs/ui's widgets alone: every symbol of the
// interface in every face, buttons, toggles, fields, a combo, a checkbox, collapsible sections, rows and
// columns, a polygon fill, the file dialog and the language switch. The tests start it under Xvfb and the
// benchmarks time its idle window.

#include <qz/core/model.h>
#include <qz/ui/window.h>

#include <string>
#include <vector>

struct ImFont;

namespace qz::ui::demo {

// The symbols the interface draws that the text faces lack (those above U+FFFF first).
const std::vector<std::string>& interface_symbols();

struct DemoFace {
    const char* name;
    ImFont* UiFonts::*font;
};
const std::vector<DemoFace>& demo_faces();

// The demo's window: "Quorizel", 1400 × 880 points, sleeping until input arrives.
WindowOptions demo_window_options();

class UiDemo {
public:
    // The language of the demo's texts (true: English); the first is the locale's.
    explicit UiDemo(bool english = false) : english_(english) {}
    void draw(FrameContext& ctx);
    int clicks() const { return clicks_; }
    bool english() const { return english_; }

private:
    // The demo's own text of `german` in its language.
    const char* tr(const char* german) const;

    bool english_ = false;
    bool grid_ = false;
    bool visible_ = true, locked_ = false, outline_ = false;
    double width_ = 550, dx_ = 4, dy_ = 4;
    LineCap cap_ = LineCap::Round;
    std::string text_ = "Text 🎬";
    std::string chosen_;
    int clicks_ = 0;
};

// The program: the demo, German or English by the locale. Returns the exit status.
int run_ui_demo(int argc, char** argv);

}  // namespace qz::ui::demo
