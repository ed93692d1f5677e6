/*
 * Hands the process arguments to player_main and returns its status.
 */
#include "qz/player/start.h"

int main(int argc, char** argv) { return qz::player::player_main(argc, argv); }
