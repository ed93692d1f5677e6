# Export: the bare frame loop against the PNG sequence, the GIF (and its encoder), MP4 into a discarding
# fake ffmpeg and into the real one; the quantiser's quality; the sprite sheet's peak memory.
find_package(GIF REQUIRED)
qz_bench(export_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_bench.cpp DEPS qz_exporter qz_examples GIF::GIF)
