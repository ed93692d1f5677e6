# A movie whose first frame runs arbitrary script text against the whole script API, ticked with input.
qz_fuzzer(movie_script_fuzz ${CMAKE_CURRENT_LIST_DIR}/movie_script_fuzz.cpp qz_runtime)
