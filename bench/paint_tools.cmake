# The paint tools' heaviest step: the eraser's release over a stage of many shapes.
qz_bench(paint_tools_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/paint_tools_bench.cpp DEPS qz_editor)
