# Publishing a standalone program: a 30 MB player with a 10 MB project, read, appended and written.
qz_bench(publish_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/publish_bench.cpp DEPS qz_editor_app)
