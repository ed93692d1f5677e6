qz_fuzzer(load_project_fuzz ${CMAKE_CURRENT_LIST_DIR}/load_project_fuzz.cpp qz_core)
