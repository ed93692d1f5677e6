# Export: the GIF encoder read back by giflib, and frames of any project rendered for export.
find_package(GIF REQUIRED)
qz_fuzzer(gif_encode_fuzz ${CMAKE_CURRENT_LIST_DIR}/gif_encode_fuzz.cpp qz_exporter GIF::GIF)
qz_fuzzer(export_frames_fuzz ${CMAKE_CURRENT_LIST_DIR}/export_frames_fuzz.cpp qz_exporter)
