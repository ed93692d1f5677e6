// The tag walk of one SWF timeline: control tags go to the timeline's recorder on every timeline, definition
// tags to their converters on the main timeline only, and at the end the recorder builds the layers.

#include "swf_import.h"

#include <fmt/format.h>

namespace qz::import {
namespace {

struct TagWalk {
    SwfConverter& c;
    SwfTimeline& timeline;
    bool main_timeline;
    Result<void> failure{};

    // ---- control tags, on every timeline ----
    void operator()(const swf::ShowFrame&) { timeline.show_frame(c); }
    void operator()(const swf::PlaceObject& p) { timeline.place(c, p); }
    void operator()(const swf::RemoveObject& r) { timeline.remove(r.depth); }
    void operator()(const swf::DoAction& a) { timeline.file_script(convert_swf_actions(c, a.actions)); }
    void operator()(const swf::FrameLabel& l) { timeline.file_label(c.decode(l.name)); }
    void operator()(const swf::StartSound& s) { timeline.start_sound(c, s); }
    void operator()(const swf::SoundStreamHead& h) { timeline.stream_head(h); }
    void operator()(const swf::SoundStreamBlock& b) { timeline.stream_block(c, b); }
    void operator()(const swf::DoInitAction&) { c.warn("DoInitAction wird nicht konvertiert"); }

    // ---- definition tags, on the main timeline ----
    void operator()(swf::DefineShape& s) {
        // Moved: its records are walked again when its paths are made.
        if (main_timeline) convert_define_shape(c, std::move(s));
    }
    void operator()(const swf::DefineMorphShape& m) {
        if (main_timeline) convert_define_morph_shape(c, m);
    }
    void operator()(const swf::JpegTables& t) {
        if (main_timeline) c.jpeg_tables = Bytes(t.data.begin(), t.data.end());
    }
    void operator()(const swf::DefineBitsJpeg& b) {
        if (main_timeline) convert_define_bits_jpeg(c, b);
    }
    void operator()(const swf::DefineBitsLossless& b) {
        if (main_timeline) convert_define_bits_lossless(c, b);
    }
    void operator()(const swf::DefineFont& f) {
        if (main_timeline) convert_define_font(c, f);
    }
    void operator()(const swf::DefineFont4&) {
        if (main_timeline) c.warn("DefineFont4 (CFF-Schriften) wird nicht unterstützt");
    }
    void operator()(const swf::DefineText& t) {
        if (main_timeline) convert_define_text(c, t);
    }
    void operator()(const swf::DefineEditText& e) {
        if (main_timeline) convert_define_edit_text(c, e);
    }
    void operator()(const swf::DefineSound& s) {
        if (main_timeline) convert_define_sound(c, s);
    }
    void operator()(const swf::DefineSprite& s) {
        if (!main_timeline) return;
        // The sprite's contents take their ids before its symbol.
        auto layers = convert_swf(c, swf::TagCursor::sprite(s), false);
        if (!layers) {
            failure = unexpected(layers.error());
            return;
        }
        Symbol symbol;
        symbol.name = fmt::format("Sprite {}", s.id);
        symbol.kind = SymbolKind::MovieClip;
        symbol.timeline.layers = std::move(*layers);
        symbol.id = c.take_id();
        c.define_symbol(s.id, symbol.id);
        c.add_symbol(std::move(symbol));
    }
    void operator()(const swf::DefineButton& b) {
        if (!main_timeline) return;
        // DefineButton always carries its one action block, even an empty one.
        if (!b.actions.empty())
            c.warn(
                "Button-Aktionen (on(...)) werden nicht konvertiert – bitte in Rhai mit on_click nachbauen");
        Symbol symbol;
        symbol.name = fmt::format("Button {}", b.id);
        symbol.kind = SymbolKind::Button;
        symbol.timeline.layers = button_layers(c, b.records);
        symbol.id = c.take_id();
        c.define_symbol(b.id, symbol.id);
        c.add_symbol(std::move(symbol));
    }
    void operator()(const swf::ExportAssets& e) { export_names(e.names); }
    void operator()(const swf::SymbolClass& s) { export_names(s.names); }
    void operator()(const swf::SetBackgroundColor& b) {
        if (main_timeline) c.document.background = {b.color.r, b.color.g, b.color.b, 255};
    }
    void operator()(const swf::DefineVideoStream&) {
        if (main_timeline) c.warn("Video wird nicht importiert");
    }
    void operator()(const swf::DoAbc&) {
        if (main_timeline)
            c.warn("ABC-Bytecode (DoABC) kann nicht automatisch konvertiert werden – Grafik und Animation "
                   "werden "
                   "trotzdem importiert");
    }

    // End and every tag that is only skipped.
    void operator()(const swf::End&) {}
    void operator()(const swf::Unparsed&) {}

    void export_names(const std::vector<swf::NamedCharacter>& names) {
        if (!main_timeline) return;
        for (const swf::NamedCharacter& n : names)
            apply_export_name(c, n.id, c.decode(n.name));
    }
};

} // namespace

Result<std::vector<Layer>> convert_swf(SwfConverter& c, swf::TagCursor tags, bool main_timeline) {
    SwfTimeline timeline;
    TagWalk walk{c, timeline, main_timeline};
    // The cursor ends the list at the End tag or at the end of the bytes.
    while (std::optional<swf::Tag> tag = tags.next()) {
        Result<swf::TagRecord> record = swf::parse_tag(*tag);
        if (!record) return unexpected(record.error());
        std::visit(walk, *record);
        if (!walk.failure) return unexpected(walk.failure.error());
    }
    if (main_timeline) join_shape_paths(c, true);
    return timeline.build_layers(c);
}

} // namespace qz::import
