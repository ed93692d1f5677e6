# The SWF parser on a generated 20 MB movie, uncompressed and compressed, with its peak memory.
qz_bench(swf_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/swf_bench.cpp DEPS qz_swf_test_support fmt::fmt ZLIB::ZLIB)
