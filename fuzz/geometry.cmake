# Geometry on hostile paths: NaN, infinite and huge coordinates, paths not beginning with a move.
qz_fuzzer(geometry_fuzz ${CMAKE_CURRENT_LIST_DIR}/geometry_fuzz.cpp qz_core)
# The curve fitter on freehand points with NaN, infinities, 1e300 and repeats; its promises checked.
qz_fuzzer(curve_fit_fuzz ${CMAKE_CURRENT_LIST_DIR}/curve_fit_fuzz.cpp qz_core)
