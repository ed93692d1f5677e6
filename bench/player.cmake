# The player: one frame of a busy movie, CPU use while playing and on the open screen, and the start of a
# standalone player with a large project appended (see player_bench.cpp).
qz_bench(player_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_bench.cpp DEPS qz_player qz_render)
