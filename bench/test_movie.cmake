# The editor's test movie against the player's loop: frame cost and the paused idle (see test_movie_bench.cpp).
qz_bench(test_movie_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_movie_bench.cpp
         DEPS qz_editor_app qz_player qz_examples qz_render)
