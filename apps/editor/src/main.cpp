#include "qz/editor_app/ui_demo.h"

int main(int argc, char** argv) { return qz::editor_app::run_ui_demo(argc, argv); }
