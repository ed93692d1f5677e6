qz_bench(binding_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/binding_bench.cpp DEPS qz_runtime qz_log)
