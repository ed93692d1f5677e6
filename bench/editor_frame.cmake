# One UI frame of the editor with every panel, the menu bar and an open menu, on SDL's offscreen driver.
qz_bench(editor_frame_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_frame_bench.cpp DEPS qz_editor_app qz_ui_testing qz_log)
