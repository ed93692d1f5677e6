# The script editor's highlighter, completion and editing core on any typed or pasted text.
qz_fuzzer(script_editor_fuzz ${CMAKE_CURRENT_LIST_DIR}/script_editor_fuzz.cpp qz_editor_app qz_ui)
