# The stage canvas's frame on the GPU path against the export path, and in the harness without a GPU.
qz_bench(stage_canvas_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/stage_canvas_bench.cpp DEPS qz_editor_app qz_ui_testing qz_log)
