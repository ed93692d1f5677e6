qz_bench(runaway_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/runaway_bench.cpp DEPS qz_runtime)
