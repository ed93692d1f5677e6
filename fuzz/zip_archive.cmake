qz_fuzzer(zip_archive ${CMAKE_CURRENT_LIST_DIR}/zip_archive.cpp qz::qz_core)
