# Small helpers so that every library declares its targets the same way.

# qz_library(NAME SOURCES... DEPS...) — a static library with include/ as its public headers.
function(qz_library name)
  cmake_parse_arguments(arg "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${arg_SOURCES})
  add_library(qz::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${arg_PUBLIC_DEPS} PRIVATE ${arg_PRIVATE_DEPS})
endfunction()

# qz_tests(NAME SOURCES... DEPS... [ENVIRONMENT VAR=value...]) — one GoogleTest executable per library.
function(qz_tests name)
  if(NOT QZ_TESTS)
    return()
  endif()
  cmake_parse_arguments(arg "" "WORKING_DIRECTORY" "SOURCES;DEPS;PROPERTIES;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE QZ_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(arg_ENVIRONMENT)
    # gtest_discover_tests splits list values of PROPERTIES, so an ENVIRONMENT of several variables
    # would keep only the first; running each test (and the discovery) through env sets them all.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "env;${arg_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${arg_WORKING_DIRECTORY}
                       PROPERTIES ${arg_PROPERTIES})
endfunction()

# qz_fuzzer(NAME SOURCE DEPS...) — a libFuzzer target, built only in the fuzz configuration.
function(qz_fuzzer name source)
  if(NOT QZ_FUZZ)
    return()
  endif()
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
endfunction()

# qz_bench(NAME SOURCES... DEPS...) — a benchmark program, run by `make bench`.
function(qz_bench name)
  if(NOT QZ_BENCH)
    return()
  endif()
  cmake_parse_arguments(arg "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
endfunction()
