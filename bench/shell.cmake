# The editor shell: one harness frame of the application object, an XFL folder's packing, and the start to
# the first drawn frame (see shell_bench.cpp).
qz_bench(shell_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_bench.cpp DEPS qz_editor_app qz_ui_testing qz_log)
