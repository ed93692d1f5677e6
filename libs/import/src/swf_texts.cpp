// SWF fonts and texts: embedded fonts kept for their glyph outlines, static texts drawn with them as
// filled shapes, and text fields as text box templates of the character dictionary.
//
// Sections: fonts · static texts · text fields.

#include <qz/core/geom.h>
#include "swf_import.h"

#include <fmt/format.h>

#include <cmath>

namespace qz::import {

// ---- fonts ----

void convert_define_font(SwfConverter& c, const swf::DefineFont& font) {
    // DefineFont3 draws its glyphs on a grid twenty times as fine.
    c.fonts.insert_or_assign(font.id, SwfFont{font.glyphs, font.version < 3 ? 1024.0 : 20480.0});
}

// ---- static texts ----

namespace {

// A glyph's outline in font units: one fill, whichever side of the edges the font put it on.
Path glyph_path(const swf::Glyph& glyph) {
    EdgeCollector edges;
    for (const swf::ShapeRecord& record : glyph) {
        if (!add_edge_record(edges, record)) {
            const auto& sc = std::get<swf::StyleChange>(record);
            if (sc.move_to) edges.pen = {sc.move_to->x, sc.move_to->y};
            if (sc.fill0) edges.fill_left = *sc.fill0 != 0 ? 1 : 0;
            if (sc.fill1) edges.fill_right = *sc.fill1 != 0 ? 1 : 0;
        }
    }
    auto fill = edges.fills.find(1);
    return fill == edges.fills.end() ? Path{} : edges_to_path(fill->second, 1.0);
}

} // namespace

std::vector<Element> convert_static_text(SwfConverter& c, const swf::DefineText& text) {
    std::vector<Element> out;
    std::optional<std::uint16_t> font_id;
    swf::Rgba color{0, 0, 0, 255};
    std::int64_t x = 0, y = 0; // twips; advances add up past 16 bits
    double height = 240;
    const Transform placement = transform_from_matrix(swf_matrix(text.matrix));
    for (const swf::TextRecord& record : text.records) {
        if (record.font_id) font_id = record.font_id;
        if (record.color) color = *record.color;
        if (record.x_offset) x = *record.x_offset;
        if (record.y_offset) y = *record.y_offset;
        if (record.height) height = *record.height;
        auto font = font_id ? c.fonts.find(*font_id) : c.fonts.end();
        if (font == c.fonts.end()) continue;
        const double scale = height / font->second.em * 0.05;
        Path path;
        for (const swf::GlyphEntry& g : record.glyphs) {
            if (g.index < font->second.glyphs.size()) {
                Path glyph = transform_path(glyph_path(font->second.glyphs[g.index]),
                                            {scale, 0, 0, scale, double(x) * 0.05, double(y) * 0.05});
                path.insert(path.end(), glyph.begin(), glyph.end());
            }
            x += g.advance;
        }
        if (path.empty()) continue;
        Element e = make_shape_element(c, std::move(path), Paint::solid({color.r, color.g, color.b, color.a}),
                                       std::nullopt, true);
        e.transform = placement;
        out.push_back(std::move(e));
    }
    if (out.empty()) c.warn("Statischer Text ohne eingebettete Schrift wurde übersprungen");
    return out;
}

void convert_define_text(SwfConverter& c, const swf::DefineText& text) {
    std::vector<Element> elements = convert_static_text(c, text);
    c.define_symbol(text.id,
                    add_graphic_symbol(c, fmt::format("Texte/Text {}", text.id), std::move(elements)));
}

// ---- text fields ----

void convert_define_edit_text(SwfConverter& c, const swf::DefineEditText& field) {
    SwfCharacter::EditText t;
    TextBox& box = t.text;
    if (field.has_text) box.text = c.decode(field.initial_text);
    // The markup stays in the text.
    if (field.html) c.warn("HTML-Textfelder werden als einfacher Text importiert");
    box.size = field.has_font || field.has_font_class ? field.font_height * 0.05 : 12.0;
    box.color = field.has_text_color ? Rgba{field.color.r, field.color.g, field.color.b, field.color.a}
                                     : Rgba{0, 0, 0, 255};
    box.align = !field.has_layout  ? TextAlign::Left
                : field.align == 1 ? TextAlign::Right
                : field.align == 2 ? TextAlign::Center
                                   : TextAlign::Left;
    const swf::Rect& b = field.bounds;
    const double w = double(std::int64_t(b.x_max) - b.x_min) * 0.05;
    // The field's 2-pixel gutter on either side; a field narrower than that still wraps at 1 pixel, since a
    // width of 0 or less means no wrapping at all.
    box.width = field.word_wrap ? std::fmax(w - 4.0, 1.0) : 0.0;
    const double inset = box.align == TextAlign::Left     ? 2.0
                         : box.align == TextAlign::Center ? w / 2
                                                          : w - 2.0;
    t.offset_x = b.x_min * 0.05 + inset;
    t.offset_y = b.y_min * 0.05 + 2.0;
    c.characters.insert_or_assign(field.id, SwfCharacter{std::move(t)});
}

} // namespace qz::import
