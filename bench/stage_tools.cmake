# The stage tools' work per frame: a snapping move frame, a missing hit test, a lasso release and a
# subselection press on a large path.
qz_bench(stage_tools_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/stage_tools_bench.cpp DEPS qz_editor)
