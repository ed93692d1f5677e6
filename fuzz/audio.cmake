qz_fuzzer(sound_decode_fuzz ${CMAKE_CURRENT_LIST_DIR}/sound_decode_fuzz.cpp qz_audio)
