// SWF shapes and morph shapes: the record walk into the edge collector, fill and line styles as paints
// and strokes, the graphic symbols, and the morph shape's start and end keyframes.
//
// Sections: styles · the record walk · symbols · DefineShape · DefineMorphShape.

#include "swf_import.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>
#include <utility>

namespace qz::import {
namespace {

constexpr double kTwips = 0.05;

Rgba rgba(const swf::Rgba& c) {
    return {c.r, c.g, c.b, c.a};
}

std::vector<GradientStop> gradient_stops(const swf::Gradient& g) {
    std::vector<GradientStop> stops;
    stops.reserve(g.records.size());
    for (const swf::GradientRecord& r : g.records)
        stops.push_back({float(r.ratio / 255.0), rgba(r.color)});
    return stops;
}

// Cap and join code 3 are undefined in the format; they draw round.
LineCap line_cap(std::uint8_t code) {
    return code == 1 ? LineCap::Butt : code == 2 ? LineCap::Square : LineCap::Round;
}
LineJoin line_join(std::uint8_t code) {
    return code == 1 ? LineJoin::Bevel : code == 2 ? LineJoin::Miter : LineJoin::Round;
}

// A bitmap fill's matrix maps the bitmap's pixels into twips; the asset is left to the caller.
Paint::Bitmap bitmap_paint(const swf::FillStyle& style) {
    const swf::Matrix& m = style.matrix;
    Paint::Bitmap bitmap;
    const double a = m.scale_x / 65536.0, b = m.rotate_skew0 / 65536.0, c = m.rotate_skew1 / 65536.0,
                 d = m.scale_y / 65536.0, tx = m.translate_x, ty = m.translate_y;
    bitmap.xf = {a * kTwips, b * kTwips, c * kTwips, d * kTwips, tx * kTwips, ty * kTwips};
    bitmap.repeat = style.repeating();
    return bitmap;
}

} // namespace

// ---- styles ----

std::optional<Paint> fill_style_to_paint(const SwfConverter& c, const swf::FillStyle& style) {
    if (style.type == swf::FillType::Solid) return Paint::solid(rgba(style.color));
    if (style.is_bitmap()) {
        auto asset = c.bitmap_assets.find(style.bitmap_id);
        if (asset == c.bitmap_assets.end()) return std::nullopt;
        Paint::Bitmap bitmap = bitmap_paint(style);
        bitmap.asset = asset->second;
        return Paint(bitmap);
    }
    // The matrix maps the gradient square (±16384) into twips.
    const swf::Matrix& m = style.matrix;
    double a = m.scale_x / 65536.0, b = m.rotate_skew0 / 65536.0, cc = m.rotate_skew1 / 65536.0,
           d = m.scale_y / 65536.0, tx = m.translate_x, ty = m.translate_y;
    if (style.type == swf::FillType::LinearGradient) {
        Paint::Linear linear;
        linear.start = {(-16384 * a + tx) * kTwips, (-16384 * b + ty) * kTwips};
        linear.end = {(16384 * a + tx) * kTwips, (16384 * b + ty) * kTwips};
        linear.stops = gradient_stops(style.gradient);
        return Paint(std::move(linear));
    }
    if (style.is_gradient()) {
        // Radial and focal alike: the radius is the mean of the two half-axes of the square, in pixels.
        Paint::Radial radial;
        radial.center = {tx * kTwips, ty * kTwips};
        radial.radius = 16384 * kTwips / 2 * (std::sqrt(a * a + b * b) + std::sqrt(cc * cc + d * d));
        radial.stops = gradient_stops(style.gradient);
        return Paint(std::move(radial));
    }
    return std::nullopt;
}

void file_pending_fills(SwfConverter& c, std::vector<PendingBitmapFill> fills, std::uint64_t symbol,
                        std::uint32_t keyframe) {
    for (PendingBitmapFill& fill : fills) {
        fill.symbol = symbol;
        fill.keyframe = keyframe;
        c.pending_fills[fill.character].push_back(fill);
    }
}

void resolve_pending_fills(SwfConverter& c, std::uint16_t character, std::uint64_t asset) {
    auto waiting = c.pending_fills.extract(character);
    if (!waiting) return;
    for (PendingBitmapFill& fill : waiting.mapped()) {
        Symbol* symbol = c.find_symbol(fill.symbol);
        if (!symbol || symbol->timeline.layers.empty()) continue;
        std::vector<Keyframe>& keyframes = symbol->timeline.layers.front().keyframes;
        if (fill.keyframe >= keyframes.size() || fill.element >= keyframes[fill.keyframe].elements.size())
            continue;
        if (Shape* shape = keyframes[fill.keyframe].elements[fill.element].get<Shape>()) {
            fill.paint.asset = asset;
            shape->fill = Paint(fill.paint);
        }
    }
}

Element make_shape_element(SwfConverter& c, Path path, std::optional<Paint> fill,
                           std::optional<StrokeStyle> stroke, bool non_zero) {
    Element e;
    e.id = c.take_id();
    Shape shape;
    shape.path = std::move(path);
    shape.fill = std::move(fill);
    shape.stroke = std::move(stroke);
    shape.fill_rule = non_zero ? FillRule::NonZero : FillRule::EvenOdd;
    e.kind = std::move(shape);
    return e;
}

void flush_shape_parts(SwfConverter& c, const swf::ShapeStyles& styles, EdgeCollector& edges, bool non_zero,
                       std::vector<Element>& out, std::vector<std::size_t>* later) {
    out.reserve(out.size() + edges.fills.size() + edges.strokes.size());
    for (const auto& [index, list] : edges.fills) {
        if (index > styles.fills.size()) continue;
        const swf::FillStyle& style = styles.fills[index - 1];
        std::optional<Paint> fill;
        if (style.is_bitmap() && !c.bitmap_assets.contains(style.bitmap_id)) {
            // Grey keeps the shape visible until the bitmap comes later in the file, if it does.
            c.unfiled_fills.push_back({style.bitmap_id, 0, 0, out.size(), bitmap_paint(style)});
            fill = Paint::solid({128, 128, 128, 255});
        } else {
            fill = fill_style_to_paint(c, style);
        }
        if (later) later->push_back(out.size());
        out.push_back(make_shape_element(c, later ? Path{} : edges_to_path(list, kTwips), std::move(fill),
                                         std::nullopt, non_zero));
    }
    for (const auto& [index, runs] : edges.strokes) {
        if (index > styles.lines.size()) continue;
        const swf::LineStyle& line = styles.lines[index - 1];
        StrokeStyle stroke;
        stroke.paint = fill_style_to_paint(c, line.fill).value_or(Paint::solid({0, 0, 0, 255}));
        stroke.width = std::max(line.width * kTwips, 0.05);
        stroke.cap = line_cap(line.start_cap);
        stroke.join = line_join(line.join);
        if (later) later->push_back(out.size());
        out.push_back(make_shape_element(c, later ? Path{} : stroke_edges_to_path(runs, kTwips), std::nullopt,
                                         std::move(stroke), non_zero));
    }
    edges.fills.clear();
    edges.strokes.clear();
}

// ---- the record walk ----

bool add_edge_record(EdgeCollector& edges, const swf::ShapeRecord& record) {
    if (const auto* e = std::get_if<swf::StraightEdge>(&record)) {
        edges.add_edge(std::nullopt, {edges.pen.x + e->dx, edges.pen.y + e->dy});
    } else if (const auto* q = std::get_if<swf::CurvedEdge>(&record)) {
        EdgePoint control{edges.pen.x + q->control_dx, edges.pen.y + q->control_dy};
        edges.add_edge(control, {control.x + q->anchor_dx, control.y + q->anchor_dy});
    } else {
        return false;
    }
    return true;
}

namespace {

// The walk of a shape's records, shared by the conversion and the path batches: `edge(record)` for every
// edge, with the collector's pen and style indices kept up, and `part(styles)` where a part ends. New style
// lists end a part, whose edges become elements with the old lists; the pen and the style indices carry
// over. The lists are the shape's or a record's, which outlive the walk.
template <class Edge, class Part>
void walk_shape_records(EdgeCollector& edges, const std::vector<swf::ShapeRecord>& records,
                        const swf::ShapeStyles& initial, Edge&& edge, Part&& part) {
    const swf::ShapeStyles* styles = &initial;
    for (const swf::ShapeRecord& record : records) {
        const auto* sc = std::get_if<swf::StyleChange>(&record);
        if (!sc) {
            edge(record);
            continue;
        }
        if (sc->new_styles) {
            part(*styles);
            edges.run_open = false;
            styles = &*sc->new_styles;
        }
        if (sc->move_to) {
            edges.pen = {sc->move_to->x, sc->move_to->y};
            edges.run_open = false;
        }
        if (sc->fill0) edges.fill_left = *sc->fill0;
        if (sc->fill1) edges.fill_right = *sc->fill1;
        if (sc->line) {
            edges.line = *sc->line;
            edges.run_open = false;
        }
    }
    part(*styles);
}

// A batch's share of one shape: the edges collected and joined part by part, into the paths of the elements
// that the same walk made.
void make_shape_paths(const ShapePathJob& job) {
    EdgeCollector edges;
    std::size_t next = 0;
    auto put = [&](Path path) {
        if (next < job.paths.size()) *job.paths[next++] = std::move(path);
    };
    walk_shape_records(
        edges, job.shape->records, job.shape->styles,
        [&](const swf::ShapeRecord& record) { add_edge_record(edges, record); },
        [&](const swf::ShapeStyles& styles) {
            for (const auto& [index, list] : edges.fills)
                if (index <= styles.fills.size()) put(edges_to_path(list, kTwips));
            for (const auto& [index, runs] : edges.strokes)
                if (index <= styles.lines.size()) put(stroke_edges_to_path(runs, kTwips));
            edges.fills.clear();
            edges.strokes.clear();
        });
}

} // namespace

std::vector<Element> convert_shape_records(SwfConverter& c, const std::vector<swf::ShapeRecord>& records,
                                           const swf::ShapeStyles& initial, bool non_zero) {
    EdgeCollector edges;
    std::vector<Element> out;
    walk_shape_records(
        edges, records, initial, [&](const swf::ShapeRecord& record) { add_edge_record(edges, record); },
        [&](const swf::ShapeStyles& styles) { flush_shape_parts(c, styles, edges, non_zero, out); });
    return out;
}

void join_shape_paths(SwfConverter& c, bool all) {
    // Enough shapes for the pool's threads to share, few enough that the waiting records stay a few
    // megabytes.
    constexpr std::size_t kBatchRecords = 1 << 16;
    if (!all && c.shape_path_records < kBatchRecords) return;
    if (c.shape_path_batch.joinable()) c.shape_path_batch.join();
    if (std::exception_ptr failed = std::exchange(c.shape_path_error, nullptr)) std::rethrow_exception(failed);
    if (c.shape_paths.empty()) return;
    c.shape_path_records = 0;
    // Shared, so that the batch can still run here when no thread can be started for it.
    auto jobs = std::make_shared<std::vector<ShapePathJob>>(std::exchange(c.shape_paths, {}));
    auto run = [jobs, &pool = c.workers()] {
        auto make = [&](std::size_t i) {
            make_shape_paths((*jobs)[i]);
            (*jobs)[i].shape.reset();
        };
        if (jobs->size() < 4) {
            for (std::size_t i = 0; i < jobs->size(); ++i)
                make(i);
        } else {
            pool.for_each(jobs->size(), make);
        }
    };
    if (all) {
        run(); // the last batch: nothing is left to walk beside it
        return;
    }
    try {
        c.shape_path_batch = std::jthread([run, &failed = c.shape_path_error] {
            try {
                run();
            } catch (...) {
                failed = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        run(); // no thread to spare: the batch runs here
    }
}

// ---- symbols ----

std::uint64_t add_graphic_symbol(SwfConverter& c, std::string name, std::vector<Element> elements) {
    Layer layer = Layer::with_name(c.take_id(), "Ebene 1", 1);
    layer.keyframes.front().elements = std::move(elements);
    Symbol symbol;
    symbol.id = c.take_id();
    symbol.name = std::move(name);
    symbol.kind = SymbolKind::Graphic;
    symbol.timeline.layers.push_back(std::move(layer));
    std::uint64_t id = symbol.id;
    c.add_symbol(std::move(symbol));
    return id;
}

// ---- DefineShape ----

void convert_define_shape(SwfConverter& c, swf::DefineShape shape) {
    // The elements, their ids and paints are made here in file order; which fills and lines a part has
    // needs only the style indices of its edges, not the edges.
    auto owned = std::make_shared<const swf::DefineShape>(std::move(shape));
    EdgeCollector edges;
    std::vector<Element> elements;
    std::vector<std::size_t> later;
    std::uint32_t noted[3] = {0, 0, 0}; // the indices filed since the part began
    walk_shape_records(
        edges, owned->records, owned->styles,
        [&](const swf::ShapeRecord&) {
            if (edges.fill_left != noted[0] && edges.fill_left != 0) edges.fills.try_emplace(edges.fill_left);
            if (edges.fill_right != noted[1] && edges.fill_right != 0) edges.fills.try_emplace(edges.fill_right);
            if (edges.line != noted[2] && edges.line != 0) edges.strokes.try_emplace(edges.line);
            noted[0] = edges.fill_left;
            noted[1] = edges.fill_right;
            noted[2] = edges.line;
        },
        [&](const swf::ShapeStyles& styles) {
            flush_shape_parts(c, styles, edges, owned->non_zero(), elements, &later);
            noted[0] = noted[1] = noted[2] = 0;
        });
    std::vector<PendingBitmapFill> waiting = std::exchange(c.unfiled_fills, {});
    std::uint64_t symbol =
        add_graphic_symbol(c, fmt::format("Formen/Form {}", owned->id), std::move(elements));
    file_pending_fills(c, std::move(waiting), symbol, 0);
    c.define_symbol(owned->id, symbol);
    if (later.empty()) return;
    std::vector<Element>& made = c.find_symbol(symbol)->timeline.layers.front().keyframes.front().elements;
    ShapePathJob job{owned, {}};
    job.paths.reserve(later.size());
    for (std::size_t i : later)
        job.paths.push_back(&std::get<Shape>(made[i].kind).path);
    c.shape_path_records += owned->records.size();
    c.shape_paths.push_back(std::move(job));
    join_shape_paths(c, false);
}

// ---- DefineMorphShape ----

namespace {

bool is_edge(const swf::ShapeRecord& r) {
    return !std::holds_alternative<swf::StyleChange>(r);
}
bool is_move(const swf::ShapeRecord& r) {
    const auto* sc = std::get_if<swf::StyleChange>(&r);
    return sc && sc->move_to;
}

// The end records in the start's order: each start edge takes the next end edge and each start move the
// next end move, so that both halves make the same parts; a start record without a partner stays itself.
std::vector<swf::ShapeRecord> pair_end_records(const std::vector<swf::ShapeRecord>& start,
                                               const std::vector<swf::ShapeRecord>& end) {
    std::vector<swf::ShapeRecord> out;
    out.reserve(start.size());
    std::size_t j = 0;
    auto skip_plain_style_changes = [&] {
        while (j < end.size() && !is_edge(end[j]) && !is_move(end[j]))
            ++j;
    };
    for (const swf::ShapeRecord& record : start) {
        if (is_edge(record)) {
            skip_plain_style_changes();
            if (j < end.size() && is_edge(end[j]))
                out.push_back(end[j++]);
            else
                out.push_back(record);
            continue;
        }
        swf::StyleChange copy = std::get<swf::StyleChange>(record);
        if (copy.move_to) {
            skip_plain_style_changes();
            if (j < end.size() && is_move(end[j]))
                copy.move_to = std::get<swf::StyleChange>(end[j++]).move_to;
        }
        out.push_back(std::move(copy));
    }
    return out;
}

} // namespace

void convert_define_morph_shape(SwfConverter& c, const swf::DefineMorphShape& morph) {
    std::vector<Element> start = convert_shape_records(c, morph.start_records, morph.start_styles, false);
    std::vector<PendingBitmapFill> start_waiting = std::exchange(c.unfiled_fills, {});
    std::vector<Element> end = convert_shape_records(
        c, pair_end_records(morph.start_records, morph.end_records), morph.end_styles, false);
    std::vector<PendingBitmapFill> end_waiting = std::exchange(c.unfiled_fills, {});
    if (end.size() != start.size()) {
        c.warn("Eine Morph-Form hat unterschiedliche Start-/Endteile und wird nur als Startform importiert");
        end = start;
        end_waiting = start_waiting;
    } else {
        // The two keyframes pair their elements by id; the ids drawn for the end stay spent.
        for (std::size_t i = 0; i < end.size(); ++i)
            end[i].id = start[i].id;
    }
    Layer layer = Layer::with_name(c.take_id(), "Morph", 1);
    layer.keyframes.clear();
    Keyframe first;
    first.start = 0;
    first.duration = kMorphFrames;
    first.elements = std::move(start);
    first.tween = TweenSpec{};
    Keyframe last;
    last.start = kMorphFrames;
    last.duration = 1;
    last.elements = std::move(end);
    layer.keyframes.push_back(std::move(first));
    layer.keyframes.push_back(std::move(last));

    Symbol symbol;
    symbol.id = c.take_id();
    symbol.name = fmt::format("Formen/Morph {}", morph.id);
    symbol.kind = SymbolKind::Graphic;
    symbol.timeline.layers.push_back(std::move(layer));
    std::uint64_t id = symbol.id;
    c.add_symbol(std::move(symbol));
    file_pending_fills(c, std::move(start_waiting), id, 0);
    file_pending_fills(c, std::move(end_waiting), id, 1);
    c.define_symbol(morph.id, id);
    c.morph_frames[morph.id] = kMorphFrames;
}

} // namespace qz::import
