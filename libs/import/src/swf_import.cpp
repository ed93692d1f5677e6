// Loading an SWF file: unpack, the header into the stage, the main timeline's tags through the converter,
// then the document's fix-up.

#include "swf_import.h"
#include <qz/swf/unpack.h>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace qz::import {

void SwfConverter::add_symbol(Symbol symbol) {
    assert(document.symbols.empty() || document.symbols.back().id < symbol.id);
    document.symbols.push_back(std::move(symbol));
}

Symbol* SwfConverter::find_symbol(std::uint64_t id) {
    auto& symbols = document.symbols;
    auto it = std::lower_bound(symbols.begin(), symbols.end(), id,
                               [](const Symbol& s, std::uint64_t want) { return s.id < want; });
    return it != symbols.end() && it->id == id ? &*it : nullptr;
}

void SwfConverter::define_symbol(std::uint16_t character, std::uint64_t symbol) {
    characters.insert_or_assign(character, SwfCharacter{SwfCharacter::Symbol{symbol}});
}

Affine swf_matrix(const swf::Matrix& m) {
    return {m.scale_x / 65536.0, m.rotate_skew0 / 65536.0, m.rotate_skew1 / 65536.0,
            m.scale_y / 65536.0, m.translate_x * 0.05,     m.translate_y * 0.05};
}

Result<ImportResult> import_swf(ByteView data) {
    return import_swf(data, WorkerPool::shared());
}

Result<ImportResult> import_swf(ByteView data, WorkerPool& pool) {
    auto unpacked = swf::unpack(data);
    if (!unpacked) return fail("SWF konnte nicht entpackt werden", unpacked.error().to_string());
    ByteView body = unpacked->body();
    auto header = swf::read_header(body);
    if (!header) return fail("SWF konnte nicht gelesen werden", header.error().to_string());

    SwfConverter c;
    c.pool = &pool;
    const swf::Rect& stage = header->frame_size;
    double width = double(std::int64_t(stage.x_max) - stage.x_min) * 0.05;
    double height = double(std::int64_t(stage.y_max) - stage.y_min) * 0.05;
    // Maxima below the minima would give a negative window size to the player and to every export.
    settle_stage_size(width, height, c.warnings);
    double fps = std::fmax(header->frame_rate / 256.0, 1.0);
    c.document = Document::make(width, height, fps);
    c.document.root.layers.clear();
    c.version = unpacked->version;
    c.text_encoding = swf_text_encoding(c.version);

    auto layers = convert_swf(c, swf::TagCursor::top_level(body, *header), true);
    if (!layers) return fail("SWF konnte nicht gelesen werden", layers.error().to_string());
    c.document.root.layers = std::move(*layers);
    // Grey keeps a shape visible whose bitmap never came.
    if (!c.pending_fills.empty()) c.warn("Bitmap-Füllung ohne Bild: als Grau importiert");
    if (c.document.root.layers.empty())
        c.document.root.layers.push_back(Layer::with_name(c.take_id(), "Ebene 1", 1));
    // Ids of an import start at 2 and grow with the file's tags, so the fix-up always finds one free.
    if (auto fixed = c.document.fix_up(); !fixed) return unexpected(fixed.error());
    return ImportResult{std::move(c.document), {c.warnings.begin(), c.warnings.end()}};
}

} // namespace qz::import
