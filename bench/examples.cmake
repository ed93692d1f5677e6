qz_bench(examples_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/examples_bench.cpp DEPS qz_examples qz_runtime qz_log)
