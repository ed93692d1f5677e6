# Text layout and SVG writing of arbitrary text boxes.
find_package(pugixml REQUIRED CONFIG)
qz_fuzzer(render_text_svg ${CMAKE_CURRENT_SOURCE_DIR}/render_text_svg.cpp qz_render pugixml::pugixml)
