# Geometry on hostile paths: NaN, infinite and huge coordinates, paths not beginning with a move.
qz_fuzzer(geometry_fuzz ${CMAKE_CURRENT_LIST_DIR}/geometry_fuzz.cpp qz_core)
