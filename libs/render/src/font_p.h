#pragma once
// FreeType access shared by the text layout and the rasteriser. One FreeType library serves the process;
// opening and closing faces goes through a lock, because FreeType's library object is not thread-safe.

#include "qz/core/model.h"
#include "qz/render/render_scene.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qz::render::detail {

extern const std::uint8_t builtin_font[];
extern const std::size_t builtin_font_size;

// A FreeType face over `bytes` at `index`, or null when the bytes do not parse as a font there.
// The caller keeps `bytes` alive as long as the face.
FT_Face open_ft_face(const SharedBytes& bytes, std::uint32_t index);
void close_ft_face(FT_Face face);

// Rank of a face's width (fontconfig's scale, 100 normal) when a normal width is asked for; lower is better.
int width_preference(int width);

// The bytes of a font file (read once per path for the process) as a font at `index`; none when the file
// cannot be read or does not parse as a font there.
std::optional<FontData> load_font_file(const std::string& path, std::uint32_t index);

}  // namespace qz::render::detail
