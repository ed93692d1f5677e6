# Editor commands, undo and redo on documents and states built from the input bytes.
qz_fuzzer(editor_commands_fuzz ${CMAKE_CURRENT_LIST_DIR}/editor_commands_fuzz.cpp qz_editor)
