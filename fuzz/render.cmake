# Text layout and SVG writing of arbitrary text boxes.
find_package(pugixml REQUIRED CONFIG)
qz_fuzzer(render_text_svg ${CMAKE_CURRENT_SOURCE_DIR}/render_text_svg.cpp qz_render pugixml::pugixml)
# Documents drawn whole: display list, a small offscreen frame and the SVG frame.
qz_fuzzer(render_document_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/render_document_fuzz.cpp qz_render pugixml::pugixml)
