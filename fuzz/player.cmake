qz_fuzzer(player_load_fuzz ${CMAKE_CURRENT_LIST_DIR}/player_load_fuzz.cpp qz_player)
