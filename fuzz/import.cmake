# Imports arbitrary bytes as an SWF file, as an FLA file and as an FLA file's documents; what imports must save
# and load back unchanged.
qz_fuzzer(import_swf_fuzz ${CMAKE_CURRENT_LIST_DIR}/import_swf_fuzz.cpp qz_import)
qz_fuzzer(import_xfl_fuzz ${CMAKE_CURRENT_LIST_DIR}/import_xfl_fuzz.cpp qz_import)
qz_fuzzer(xfl_document_fuzz ${CMAKE_CURRENT_LIST_DIR}/xfl_document_fuzz.cpp qz_import_test_support)
