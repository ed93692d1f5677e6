qz_fuzzer(load_save_fuzz ${CMAKE_CURRENT_LIST_DIR}/load_save_fuzz.cpp qz_runtime)
qz_fuzzer(data_to_value_fuzz ${CMAKE_CURRENT_LIST_DIR}/data_to_value_fuzz.cpp qz_runtime)
