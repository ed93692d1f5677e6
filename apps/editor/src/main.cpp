/*
 * Hands the command line to editor_main() and returns its result.
 */
#include "qz/editor_app/editor_main.h"

int main(int argc, char** argv) { return qz::editor_app::editor_main(argc, argv); }
