#pragma once
// Readers of the structures that several tags share, and of each tag's record. Every reader
// starts at the next whole byte and leaves a failure in the reader instead of returning one.

#include <qz/swf/records.h>

namespace qz::swf::detail {

Rect read_rect(BitReader& r);
Matrix read_matrix(BitReader& r);
ColorTransform read_color_transform(BitReader& r, bool with_alpha);
Rgba read_rgb(BitReader& r);
Rgba read_rgba(BitReader& r);
SoundFormat read_sound_format(BitReader& r); // the 8 bits of compression, rate, size and type
SoundInfo read_sound_info(BitReader& r);
std::vector<Filter> read_filter_list(BitReader& r);

// A SHAPE without style arrays (a glyph, the edges of a morph shape): the fill and line index
// widths, then records up to the end record, in bytes [from, to) of `r`'s data. It is read by a
// reader of its own, whose failure fails `r`.
std::vector<ShapeRecord> read_shape_within(BitReader& r, size_t from, size_t to);

DefineShape read_define_shape(BitReader& r, uint8_t version);
DefineMorphShape read_define_morph_shape(BitReader& r, uint8_t version);
DefineFont read_define_font(BitReader& r, uint8_t version);
DefineText read_define_text(BitReader& r, uint8_t version);
DefineEditText read_define_edit_text(BitReader& r);
PlaceObject read_place_object(BitReader& r, uint8_t version);
DefineButton read_define_button(BitReader& r, uint8_t version);

} // namespace qz::swf::detail
