# Imports arbitrary bytes as an SWF file; what imports must save and load back unchanged.
qz_fuzzer(import_swf_fuzz ${CMAKE_CURRENT_LIST_DIR}/import_swf_fuzz.cpp qz_import)
