# The SWF import: edge assembly, the display list to layers, and a whole import against the bare parse.
qz_bench(import_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/import_bench.cpp DEPS qz_import_test_support qz_swf_test_support fmt::fmt)
