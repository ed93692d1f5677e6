# The editor program's readers of outside bytes: the update manifest and the player file publishing copies;
# and the update check's version comparison, built from its own source.
qz_fuzzer(update_manifest_fuzz ${CMAKE_CURRENT_LIST_DIR}/update_manifest_fuzz.cpp qz_editor_app)
qz_fuzzer(publish_trailer_fuzz ${CMAKE_CURRENT_LIST_DIR}/publish_trailer_fuzz.cpp qz_core)
qz_fuzzer(version_fuzz ${CMAKE_CURRENT_LIST_DIR}/version_fuzz.cpp)
if(TARGET version_fuzz)
  target_sources(version_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/apps/editor/src/version.cpp)
  target_include_directories(version_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/apps/editor/include)
endif()
# The timeline panel in the headless harness: documents from the bytes, pointer, wheel and keys from the rest.
qz_fuzzer(timeline_ui_fuzz ${CMAKE_CURRENT_LIST_DIR}/timeline_ui_fuzz.cpp qz_editor_app qz_ui_testing)
# The stage canvas in the harness, driven by frames of pointer, wheel, key and drop input.
qz_fuzzer(stage_canvas_fuzz ${CMAKE_CURRENT_LIST_DIR}/stage_canvas_fuzz.cpp qz_editor_app qz_ui_testing qz_log)
# The properties panel over fuzz documents, selections and input in the headless harness.
qz_fuzzer(panels_ui_fuzz ${CMAKE_CURRENT_LIST_DIR}/panels_ui_fuzz.cpp qz_editor_app qz_ui_testing)
