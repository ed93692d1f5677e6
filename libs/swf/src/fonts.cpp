// Fonts and texts: DefineFont 1–3 (glyph shapes only), DefineText 1–2 and DefineEditText.

#include "structures_p.h"

namespace qz::swf::detail {
namespace {

// Glyph i spans offsets[i] to offsets[i + 1], the last one to `end`; offsets count from the start
// of the offset table, which is `table` bytes into the reader's data.
void read_glyphs(BitReader& r, size_t table, const std::vector<uint32_t>& offsets, size_t end,
                 std::vector<Glyph>& glyphs) {
    size_t size = r.data().size() - table;
    for (size_t i = 0; i < offsets.size(); ++i) {
        size_t from = offsets[i], to = i + 1 < offsets.size() ? offsets[i + 1] : end;
        if (from > size || to > size) {
            r.fail("Glyph-Offset außerhalb des Tags");
            return;
        }
        if (to < from) {
            r.fail("Glyph-Offsets laufen rückwärts");
            return;
        }
    }
    glyphs.resize(offsets.size());
    for (size_t i = 0; i < offsets.size() && r.ok(); ++i)
        glyphs[i] =
            read_shape_within(r, table + offsets[i], table + (i + 1 < offsets.size() ? offsets[i + 1] : end));
}

} // namespace

DefineFont read_define_font(BitReader& r, uint8_t version) {
    DefineFont f;
    f.version = version;
    f.id = r.u16();
    std::vector<uint32_t> offsets;
    size_t table = r.position();
    if (version == 1) {
        // The table has as many entries as its first offset has pairs of bytes.
        if (r.bytes_left() < 2) return f;
        uint16_t first = r.u16();
        size_t count = first / 2;
        if (count == 0 || !r.fits(count - 1, 16)) return f;
        offsets.push_back(first);
        for (size_t i = 1; i < count; ++i)
            offsets.push_back(r.u16());
        read_glyphs(r, table, offsets, r.data().size() - table, f.glyphs);
        return f;
    }
    f.flags = r.u8();
    f.language = r.u8();
    uint8_t name_length = r.u8();
    ByteView name = r.bytes(name_length);
    f.name.assign(name.begin(), name.end());
    uint16_t count = r.u16();
    if (count == 0 || !r.ok()) return f;
    bool wide = (f.flags & 0x08) != 0;
    table = r.position();
    if (!r.fits(count, wide ? 32 : 16)) return f;
    offsets.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        offsets.push_back(wide ? r.u32() : r.u16());
    // The last glyph ends where the code table begins. The code table itself is not read, so an
    // offset to it that points outside only loses that bound: the glyph then runs to the tag's end.
    size_t size = r.data().size() - table;
    size_t code_table = r.bytes_left() >= (wide ? 4u : 2u) ? (wide ? r.u32() : r.u16()) : size;
    if (code_table > size || code_table < offsets.back()) code_table = size;
    read_glyphs(r, table, offsets, code_table, f.glyphs);
    return f;
}

DefineText read_define_text(BitReader& r, uint8_t version) {
    DefineText t;
    t.version = version;
    t.id = r.u16();
    t.bounds = read_rect(r);
    t.matrix = read_matrix(r);
    t.glyph_bits = r.u8();
    t.advance_bits = r.u8();
    // Records until a zero byte; the end of the tag ends them as well.
    while (r.ok() && r.bytes_left() > 0) {
        uint8_t flags = r.u8();
        if (flags == 0) break;
        TextRecord rec;
        if (flags & 0x08) rec.font_id = r.u16();
        if (flags & 0x04) rec.color = version >= 2 ? read_rgba(r) : read_rgb(r);
        if (flags & 0x01) rec.x_offset = r.s16();
        if (flags & 0x02) rec.y_offset = r.s16();
        if (flags & 0x08) rec.height = r.u16();
        uint8_t count = r.u8();
        if (!r.fits(count, uint64_t(t.glyph_bits) + t.advance_bits)) break;
        rec.glyphs.resize(count);
        for (auto& g : rec.glyphs) {
            g.index = r.ub(t.glyph_bits);
            g.advance = r.sb(t.advance_bits);
        }
        r.align();
        t.records.push_back(std::move(rec));
    }
    return t;
}

DefineEditText read_define_edit_text(BitReader& r) {
    DefineEditText e;
    e.id = r.u16();
    e.bounds = read_rect(r);
    r.align();
    e.has_text = r.flag();
    e.word_wrap = r.flag();
    e.multiline = r.flag();
    e.password = r.flag();
    e.read_only = r.flag();
    e.has_text_color = r.flag();
    e.has_max_length = r.flag();
    e.has_font = r.flag();
    e.has_font_class = r.flag();
    e.auto_size = r.flag();
    e.has_layout = r.flag();
    e.no_select = r.flag();
    e.border = r.flag();
    e.was_static = r.flag();
    e.html = r.flag();
    e.use_outlines = r.flag();
    if (e.has_font) e.font_id = r.u16();
    if (e.has_font_class) e.font_class = r.cstring();
    // A font class names the font as well, so the height comes with either.
    if (e.has_font || e.has_font_class) e.font_height = r.u16();
    if (e.has_text_color) e.color = read_rgba(r);
    if (e.has_max_length) e.max_length = r.u16();
    if (e.has_layout) {
        e.align = r.u8();
        e.left_margin = r.u16();
        e.right_margin = r.u16();
        e.indent = r.u16();
        e.leading = r.s16();
    }
    e.variable_name = r.cstring();
    if (e.has_text) e.initial_text = r.cstring();
    return e;
}

} // namespace qz::swf::detail
