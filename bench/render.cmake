# Rendering benchmarks: scene building, rasterising and text layout (see render_bench.cpp).
pkg_check_modules(QZ_BENCH_CAIRO REQUIRED IMPORTED_TARGET cairo cairo-ft)
qz_bench(render_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/render_bench.cpp
  DEPS qz_render PkgConfig::QZ_BENCH_CAIRO)
