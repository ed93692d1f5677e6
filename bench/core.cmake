qz_bench(core_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_bench.cpp DEPS qz_core nlohmann_json::nlohmann_json PkgConfig::LIBZIP)
if(TARGET core_bench)
  target_include_directories(core_bench PRIVATE ${RAPIDJSON_INCLUDE_DIRS})
endif()
