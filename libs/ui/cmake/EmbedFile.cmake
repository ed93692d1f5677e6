# Compiles a file's bytes into a C++ source as `const std::uint8_t NAME[]` and `NAME_size` in namespace
# `qz::ui::detail`; regenerated when the file changes.
function(qz_embed_file input symbol out)
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" hex_len)
  math(EXPR size "${hex_len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
  set(text "// Generated from ${input} by EmbedFile.cmake; do not edit.\n#include <cstddef>\n#include <cstdint>\n"
           "namespace qz::ui::detail {\nextern const std::uint8_t ${symbol}[];\nextern const std::size_t ${symbol}_size;\n"
           "const std::uint8_t ${symbol}[] = {\n${bytes}\n};\nconst std::size_t ${symbol}_size = ${size};\n}\n")
  if(EXISTS ${out})
    file(READ ${out} have)
    if(have STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${out} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
endfunction()
