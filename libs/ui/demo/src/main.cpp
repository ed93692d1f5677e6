// The UI layer's demo window as a program, for the tests of drawing through a real X server.

#include "qz/ui/demo/ui_demo.h"

int main(int argc, char** argv) { return qz::ui::demo::run_ui_demo(argc, argv); }
