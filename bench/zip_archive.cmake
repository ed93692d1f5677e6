qz_bench(zip_archive_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zip_archive_bench.cpp DEPS qz_core)
