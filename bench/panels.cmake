# The properties panel: one harness frame of the right panel for one big selected shape and for 200
# selected elements in a document of 1,000 elements, and the font combo open over 5,000 families.
qz_bench(panels_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/panels_bench.cpp DEPS qz_editor_app qz_ui_testing qz_log)
