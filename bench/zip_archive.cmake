qz_bench(bench_zip_archive SOURCES ${CMAKE_CURRENT_LIST_DIR}/zip_archive.cpp DEPS qz::qz_core)
