# The drawing tools' commits and the curve fitter under them: a brush and a pencil stroke of 2,000 points,
# and the fitter at 2,000, 20,000 and 200,000 points against n log n.
qz_bench(drawing_tools_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/drawing_tools_bench.cpp DEPS qz_editor)
