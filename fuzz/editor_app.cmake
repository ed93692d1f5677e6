# The editor program's readers of outside bytes: the update manifest and the player file publishing copies.
qz_fuzzer(update_manifest_fuzz ${CMAKE_CURRENT_LIST_DIR}/update_manifest_fuzz.cpp qz_editor_app)
qz_fuzzer(publish_trailer_fuzz ${CMAKE_CURRENT_LIST_DIR}/publish_trailer_fuzz.cpp qz_editor_app qz_player)
