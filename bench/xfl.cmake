# The FLA import of a generated 50 MB file, whole and in its halves, with its peak memory.
find_package(PNG REQUIRED)
qz_bench(xfl_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/xfl_bench.cpp DEPS qz_import_test_support fmt::fmt PNG::PNG ZLIB::ZLIB)
