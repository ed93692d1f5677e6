# The in-place text editor's typing frame over a text of 10,000 characters, in the headless harness.
qz_bench(canvas_text_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/canvas_text_bench.cpp DEPS qz_editor_app qz_ui_testing qz_log)
