qz_fuzzer(zip_archive_fuzz ${CMAKE_CURRENT_LIST_DIR}/zip_archive_fuzz.cpp qz_core)
