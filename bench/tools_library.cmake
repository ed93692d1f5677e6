# The tools panel and the library: one harness frame of the library list (500 symbols, 200 assets, 10,000
# elements, 200 scripted keyframes, one symbol selected) and of the tools panel (100 document swatches), and
# a colour change applied to 1,000 selected shapes.
qz_bench(tools_library_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/tools_library_bench.cpp DEPS qz_editor_app qz_ui_testing qz_log)
