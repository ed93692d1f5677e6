# The script engine against Lua 5.4 on the same small programs, in one process.
pkg_check_modules(LUA54 IMPORTED_TARGET lua5.4)
if(LUA54_FOUND)
  qz_bench(script_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/script_bench.cpp DEPS qz_script PkgConfig::LUA54)
endif()
