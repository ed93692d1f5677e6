# The update check's version comparison, built from its own source (the rest of the editor is not needed).
qz_fuzzer(version_fuzz ${CMAKE_CURRENT_LIST_DIR}/version_fuzz.cpp)
if(TARGET version_fuzz)
  target_sources(version_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/apps/editor/src/version.cpp)
  target_include_directories(version_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/apps/editor/include)
endif()
