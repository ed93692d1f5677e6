# Hostile files: the load budget's peak memory, and the frame cost of documents whose work outgrows their items.
qz_bench(hostile_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostile_bench.cpp DEPS qz_render qz_core)
