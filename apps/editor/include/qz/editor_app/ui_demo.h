#pragma once
// What the editor's window shows until the editor shell fills it: the UI layer at work. Every symbol of
// the interface in every face, the small panel widgets, fields, the help sections, a polygon fill, the
// file dialog and the language switch. It is also what the tests start under Xvfb.

#include "qz/editor_app/editor_main.h"

#include <qz/core/model.h>
#include <qz/ui/window.h>

#include <string>
#include <vector>

struct ImFont;

namespace qz::editor_app {

// The symbols the interface draws that the text faces lack (those above U+FFFF first).
const std::vector<std::string>& interface_symbols();

struct DemoFace {
    const char* name;
    ImFont* ui::UiFonts::*font;
};
const std::vector<DemoFace>& demo_faces();

class UiDemo {
public:
    void draw(ui::FrameContext& ctx);
    int clicks() const { return clicks_; }

private:
    bool grid_ = false;
    bool visible_ = true, locked_ = false, outline_ = false;
    double width_ = 550, dx_ = 4, dy_ = 4;
    LineCap cap_ = LineCap::Round;
    std::string text_ = "Text 🎬";
    std::string chosen_;
    int clicks_ = 0;
};

// The program: the demo in the editor's window, German or English by the locale. Returns the exit status.
int run_ui_demo(int argc, char** argv);

}  // namespace qz::editor_app
