# The script editor: highlighting, relayout, unchanged and keystroke frames on the golf script and on a
# 1 MiB script, beside the toolkit's own multi-line field (see script_editor_bench.cpp).
qz_bench(script_editor_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/script_editor_bench.cpp
         DEPS qz_editor_app qz_examples qz_ui_testing qz_log)
