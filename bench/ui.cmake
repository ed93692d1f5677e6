# The UI layer and the editor's lookup: English `tr` lookups with an allocation count, a harness frame of
# 300 labelled widgets against the same widgets through bare ImGui, the font atlas build, and the idle CPU
# of the editor's window (see ui_bench.cpp).
qz_bench(ui_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_bench.cpp DEPS qz_editor_app qz_ui_demo qz_ui_testing qz_log)
