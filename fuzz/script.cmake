# Compiles and runs arbitrary script text with tight limits.
qz_fuzzer(script_fuzz ${CMAKE_CURRENT_LIST_DIR}/script_fuzz.cpp qz_script)
