# Files compiled into the programs: a file's bytes as `const std::uint8_t <symbol>[]` with `<symbol>_size`,
# a downloaded file pinned by its SHA-256 the same way, and a text file as a `std::string_view`. Each output
# is rewritten only when it would change, so that a reconfigure rebuilds nothing.

# The bytes of `input` in namespace `ns`; regenerated when the file changes.
function(qz_embed_file input ns symbol out)
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" hex_len)
  math(EXPR size "${hex_len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
  get_filename_component(base ${input} NAME)
  string(CONCAT text "// Generated from ${base} by QzEmbed.cmake; do not edit.\n#include <cstddef>\n#include <cstdint>\n"
         "namespace ${ns} {\nextern const std::uint8_t ${symbol}[];\nextern const std::size_t ${symbol}_size;\n"
         "alignas(16) const std::uint8_t ${symbol}[] = {\n${bytes}\n};\nconst std::size_t ${symbol}_size = ${size};\n}\n")
  if(EXISTS ${out})
    file(READ ${out} have)
    if(have STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${out} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
endfunction()

# The same for a downloaded file pinned by its SHA-256 (scripts/fetch-font.sh fetches the fonts): a missing
# file or one with other bytes stops the configuration; the source is regenerated only when the sum changes.
function(qz_embed_verified_file input sha256 ns symbol out)
  if(NOT EXISTS ${input})
    message(FATAL_ERROR "${input} is missing: run scripts/install-deps (or scripts/fetch-font.sh)")
  endif()
  file(SHA256 ${input} actual)
  if(NOT actual STREQUAL sha256)
    message(FATAL_ERROR "${input} has SHA-256 ${actual}, expected ${sha256}: delete it and run scripts/fetch-font.sh")
  endif()
  set(stamp "${out}.sha256")
  if(EXISTS ${out} AND EXISTS ${stamp})
    file(READ ${stamp} have)
    if(have STREQUAL "${sha256} ${ns} ${symbol}")
      return()
    endif()
  endif()
  qz_embed_file(${input} ${ns} ${symbol} ${out})
  file(WRITE ${stamp} "${sha256} ${ns} ${symbol}")
endfunction()

# A text file as `std::string_view <name>` in `ns`, byte for byte and constant-initialised. The file is read
# when CMake configures, and a change to it configures again.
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
  # file(CONFIGURE) leaves an unchanged output untouched.
  file(CONFIGURE OUTPUT ${out} CONTENT
    "// Generated from ${base} by QzEmbed.cmake; do not edit.\n#include <string_view>\nnamespace ${ns} {\nextern const std::string_view ${name};\nconstexpr std::string_view ${name}(\n${bytes}, ${size});\n}  // namespace ${ns}\n"
    @ONLY)
endfunction()
