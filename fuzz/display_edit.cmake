# The display list, the timeline edit operations and break apart on generated documents.
qz_fuzzer(display_edit_fuzz ${CMAKE_CURRENT_LIST_DIR}/display_edit_fuzz.cpp qz_core)
