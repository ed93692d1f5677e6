# The timeline panel's frame over many layers and spans, and its waveforms: first drawing and from the cache.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)  # the MP3 is encoded in memory
qz_bench(timeline_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/timeline_bench.cpp DEPS qz_editor_app qz_ui_testing qz_log PkgConfig::SNDFILE)
if(TARGET timeline_bench)
  target_include_directories(timeline_bench PRIVATE ${PROJECT_SOURCE_DIR}/libs/audio/tests)
endif()
