qz_fuzzer(settings_fuzz ${CMAKE_CURRENT_LIST_DIR}/settings_fuzz.cpp qz_ui)
