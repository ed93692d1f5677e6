# Unpacks and parses arbitrary bytes as an SWF file.
qz_fuzzer(swf_parse_fuzz ${CMAKE_CURRENT_LIST_DIR}/swf_parse_fuzz.cpp qz_swf_test_support)
