# Geometry benchmarks: flattening, hit tests, boolean operations, stroke outlines and shape tweens.
qz_bench(geometry_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/geometry_bench.cpp DEPS qz_core)
