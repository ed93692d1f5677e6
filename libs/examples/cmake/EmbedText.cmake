# Compiles a text file into a C++ source that defines `std::string_view <name>` in `<ns>`, byte for byte and
# constant-initialised. The file is read when CMake configures, and a change to it configures again.
function(qz_embed_text file ns name out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" hex_len)
  math(EXPR size "${hex_len} / 2")
  # Every byte as a hex escape, 16 to a line of adjacent literals.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "%\\1" bytes "${hex}")
  string(REGEX REPLACE "(%..%..%..%..%..%..%..%..%..%..%..%..%..%..%..%..)" "\"\\1\"\n" bytes "${bytes}")
  string(REGEX REPLACE "(%[%0-9a-f]*)$" "\"\\1\"" bytes "${bytes}")
  string(REPLACE "%" "\\x" bytes "${bytes}")
  get_filename_component(base ${file} NAME)
  # file(CONFIGURE) leaves an unchanged output untouched, so a reconfigure rebuilds nothing.
  file(CONFIGURE OUTPUT ${out} CONTENT
    "// Generated from ${base} by EmbedText.cmake; do not edit.\n#include <string_view>\nnamespace ${ns} {\nextern const std::string_view ${name};\nconstexpr std::string_view ${name}(\n${bytes}, ${size});\n}  // namespace ${ns}\n"
    @ONLY)
endfunction()
