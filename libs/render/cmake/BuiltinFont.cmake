# Compiles the verified built-in font into a C++ source. The font comes from scripts/fetch-font.sh (run by
# scripts/install-deps); a missing file or one with other bytes stops the configuration.
function(qz_builtin_font font sha256 out)
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "Built-in font ${font} is missing: run scripts/install-deps (or scripts/fetch-font.sh)")
  endif()
  file(SHA256 ${font} actual)
  if(NOT actual STREQUAL sha256)
    message(FATAL_ERROR "Built-in font ${font} has SHA-256 ${actual}, expected ${sha256}: "
                        "delete it and run scripts/fetch-font.sh")
  endif()
  set(stamp "${out}.sha256")
  if(EXISTS ${out} AND EXISTS ${stamp})
    file(READ ${stamp} have)
    if(have STREQUAL sha256)
      return()
    endif()
  endif()
  file(READ ${font} hex HEX)
  string(LENGTH "${hex}" hex_len)
  math(EXPR size "${hex_len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n"
         bytes "${bytes}")
  file(WRITE ${out}.tmp
    "// Generated from Ubuntu-L.ttf by BuiltinFont.cmake; do not edit.\n"
    "#include <cstddef>\n#include <cstdint>\n"
    "namespace qz::render::detail {\n"
    "extern const std::uint8_t kBuiltinFont[];\nextern const std::size_t kBuiltinFontSize;\n"
    "alignas(16) const std::uint8_t kBuiltinFont[] = {\n${bytes}\n};\n"
    "const std::size_t kBuiltinFontSize = ${size};\n}\n")
  file(RENAME ${out}.tmp ${out})
  file(WRITE ${stamp} ${sha256})
endfunction()
