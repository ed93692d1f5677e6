# SWF media: ADPCM decoding, a large lossless bitmap's import with its peak memory, and a large JPEG's import
# against a bare decode.
find_package(JPEG REQUIRED)
qz_bench(swf_media_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/swf_media_bench.cpp
         DEPS qz_import_test_support qz_swf_test_support fmt::fmt JPEG::JPEG ZLIB::ZLIB)
