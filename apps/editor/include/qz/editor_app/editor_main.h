#pragma once
// The editor program's entry: SIGPIPE ignored, logging from the environment (default warn), the
// "--export-example" switch (which ends the program before any window opens), curl's set-up before any
// thread, the window, the settings file, the application object and the loop. At exit the settings are
// written a last time and the running update checks are ended.

#include <qz/ui/window.h>

namespace qz::editor_app {

// The editor's window: "Quorizel", 1400 × 880 points (at least 900 × 600), drops accepted. It sleeps until
// input arrives or a repaint is due (everything that needs time asks for its repaint).
ui::WindowOptions editor_window_options();

// Returns the exit status: 1 with the window system's error on standard error when the window cannot
// open.
int editor_main(int argc, char** argv);

}  // namespace qz::editor_app
