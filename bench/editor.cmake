# Snapshot undo and the selection commands of the editor on a 10,000-shape document.
qz_bench(editor_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_bench.cpp DEPS qz_editor)
