// The UI layer's demo window as a program, for the tests of drawing through a real X server.

#include "qz/editor_app/ui_demo.h"

int main(int argc, char** argv) { return qz::editor_app::run_ui_demo(argc, argv); }
