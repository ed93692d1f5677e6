# The timeline panel's frame over many layers and spans, and its waveforms: first drawing and from the cache
# (the MP3 is encoded in memory with the audio tests' helper).
qz_bench(timeline_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/timeline_bench.cpp
         DEPS qz_editor_app qz_ui_testing qz_audio_test_support qz_log)
