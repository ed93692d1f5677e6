// The display list of a frame: the walk over timelines, layers, masks, groups and symbol instances.
//
// Sections: limits · visitors and instance frames · draw state · timelines · layers · elements.

#include "qz/core/display.h"

#include "display_budget_p.h"

#include "qz/core/geom.h"
#include "qz/core/limit_warning.h"
#include "qz/core/tween.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>

namespace qz {

namespace detail {

thread_local DisplayWork* t_display_work = nullptr;

ScopedDisplayBudget::ScopedDisplayBudget(const Document& document, std::uint64_t units)
    : document_(document), units_(units) {
    if (t_display_work) return;
    own_.emplace().left = double(units);
    t_display_work = &*own_;
    owner_ = true;
}

ScopedDisplayBudget::~ScopedDisplayBudget() {
    if (!owner_) return;
    t_display_work = nullptr;
    if (own_->cut)
        warn_limit_reached("qz_core::display", document_,
                           "Bild zu aufwendig: nach " + std::to_string(units_) +
                               " Arbeitseinheiten der Anzeigeliste wird der Rest weggelassen");
}

}  // namespace detail

namespace {

// ---------------------------------------------------------------------------------------------------------
// Limits

// Groups give no timeline depth of their own to stop at, so their nesting is bounded here to keep the
// walk's recursion within the stack; documents read from files nest far less.
constexpr std::uint32_t kMaxElementDepth = 1024;

// Folders are followed this many levels up; parent ids that form a cycle end there.
constexpr int kMaxFolderChain = 32;

using BudgetScope = detail::ScopedDisplayBudget;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Visitors and instance frames

bool DisplayVisitor::enter_element(std::uint64_t, VisitedElement&, const DrawState&) { return true; }
void DisplayVisitor::leave_element(std::uint64_t, const Element&) {}
void DisplayVisitor::end_timeline(const Document&, const DrawState&, std::vector<RenderItem>&, std::uint32_t) {}
void DisplayVisitor::begin_timeline(const Document&, const DrawState&, std::vector<RenderItem>&, std::uint32_t) {}
bool DisplayVisitor::wants_element_items() { return false; }
void DisplayVisitor::element_items(std::uint64_t, const Element&, std::span<const RenderItem>) {}

namespace {

std::uint32_t loop_mode_frame(const Instance& instance, const Symbol& symbol, std::uint32_t offset) {
    const std::uint32_t n = symbol.timeline.frame_count();
    const std::uint32_t s = instance.first_frame + offset;  // wraps, as frame sums do
    switch (instance.loop_mode) {
    case LoopMode::Loop: return s % n;
    case LoopMode::PlayOnce: return std::min(s, n - 1);
    case LoopMode::SingleFrame: break;
    }
    return std::min(instance.first_frame, n - 1);
}

}  // namespace

std::uint32_t instance_frame_static(const Instance& instance, const Symbol& symbol, std::uint32_t offset) {
    switch (symbol.kind) {
    case SymbolKind::MovieClip: return std::min(instance.first_frame, symbol.timeline.frame_count() - 1);
    case SymbolKind::Graphic: return loop_mode_frame(instance, symbol, offset);
    case SymbolKind::Button: break;
    }
    return 0;
}

std::uint32_t instance_frame_animated(const Instance& instance, const Symbol& symbol, std::uint32_t offset) {
    return symbol.kind == SymbolKind::Button ? 0 : loop_mode_frame(instance, symbol, offset);
}

// ---------------------------------------------------------------------------------------------------------
// Draw state

DrawState compose_draw_state(const DrawState& parent, const Element& element) {
    DrawState s;
    s.matrix = parent.matrix * to_affine(element.transform);
    std::array<float, 3> mul{1, 1, 1}, add{0, 0, 0};
    if (element.tint) {
        // fmax/fmin turn an amount that is not a number into 0.
        const float g = std::fmin(std::fmax(element.tint->amount, 0.0f), 1.0f);
        const Rgba c = element.tint->color;
        const std::array<float, 3> channel{float(c.r), float(c.g), float(c.b)};
        for (int i = 0; i < 3; ++i) {
            mul[i] = 1 - g;
            add[i] = g * channel[i];
        }
    }
    if (element.color) {
        for (int i = 0; i < 3; ++i) {
            mul[i] *= element.color->mul[i];
            add[i] = add[i] * element.color->mul[i] + element.color->add[i];
        }
    }
    for (int i = 0; i < 3; ++i) {
        s.color_mul[i] = parent.color_mul[i] * mul[i];
        s.color_add[i] = parent.color_mul[i] * add[i] + parent.color_add[i];
    }
    s.alpha = parent.alpha * element.alpha;
    s.outline = parent.outline;
    return s;
}

// ---------------------------------------------------------------------------------------------------------
// Timelines

namespace {

// The layers of a timeline by id (the first of repeated ids), for the folder test. Built only when some layer
// has a parent: a chain of 32 folders over 30,000 layers must not search the layer list at every step.
class FolderIndex {
public:
    FolderIndex(const std::vector<Layer>& layers, bool edit_mode) {
        if (!edit_mode || std::none_of(layers.begin(), layers.end(), [](const Layer& l) { return l.parent; })) return;
        by_id_.reserve(layers.size());
        for (const Layer& l : layers) by_id_.try_emplace(l.id, &l);
    }
    // True when a folder above the layer (of the same timeline) is hidden.
    bool hides(const Layer& layer) const {
        std::optional<std::uint64_t> parent = layer.parent;
        for (int step = 0; step < kMaxFolderChain && parent; ++step) {
            auto it = by_id_.find(*parent);
            if (it == by_id_.end()) return false;
            if (!it->second->visible) return true;
            parent = it->second->parent;
        }
        return false;
    }

private:
    std::unordered_map<std::uint64_t, const Layer*> by_id_;
};

// The clip of a mask layer: the paths of its shape items in root coordinates, in list order, up to
// `kMaxClipCommands` commands. `cut` tells that building the items already left some out.
Path mask_path(const Document& document, const std::vector<RenderItem>& items, bool cut) {
    Path path;
    for (const RenderItem& item : items)
        if (const auto* s = item.get<RenderItem::Shape>()) {
            if (s->shape->path.size() > kMaxClipCommands - path.size()) {
                cut = true;
                break;
            }
            Path mapped = transform_path(s->shape->path, s->matrix);
            path.insert(path.end(), mapped.begin(), mapped.end());
        }
    if (cut)
        warn_limit_reached("qz_core::display", document,
                           "Maske zu aufwendig: nach " + std::to_string(kMaxClipCommands) +
                               " Pfadbefehlen wird der Rest der Maske weggelassen");
    return path;
}

// ---------------------------------------------------------------------------------------------------------
// What items cost

// Stage pixels per unit of work: filling the whole of a 1920 × 1080 stage costs about 5,400 units.
constexpr double kPixelsPerUnit = 384;
// What every item costs beside what it carries: making it, its op in the scene, its element in the SVG frame.
constexpr double kItemUnits = 16;

// A box in root coordinates.
struct RootBox {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    // A coordinate that is not a number is passed over, as by `std::fmin`, which costs a call.
    void add(Point p) {
        if (p.x < x0) x0 = p.x;
        if (p.y < y0) y0 = p.y;
        if (p.x > x1) x1 = p.x;
        if (p.y > y1) y1 = p.y;
    }
    // The pixels of the box, grown by `margin`, that lie on the stage (0 for none, or for what is not a number).
    double stage_pixels(const Document& d, double margin = 0) const {
        const double w = std::fmin(x1 + margin, d.width) - std::fmax(x0 - margin, 0.0);
        const double h = std::fmin(y1 + margin, d.height) - std::fmax(y0 - margin, 0.0);
        return w > 0 && h > 0 ? w * h : 0;
    }
};

// The length of (x, y), for costs: `std::hypot` avoids an overflow these bounded sums do not mind, at many
// times the price.
double length_of(double x, double y) { return std::sqrt(x * x + y * y); }

// How much the matrix widens a line at most (the longer of its column vectors).
double widening(const Affine& m) { return std::fmax(length_of(m.a, m.b), length_of(m.c, m.d)); }

// The entries of a paint's lists (gradient stops), which every item copies and every frame converts.
double paint_entries(const Paint& paint) {
    if (const auto* l = paint.get<Paint::Linear>()) return double(l->stops.size());
    if (const auto* r = paint.get<Paint::Radial>()) return double(r->stops.size());
    return 0;
}

// A shape's path once for the fill and twice for the stroke (whose joins and caps make it the dearer
// pass), the entries of its paints and dash list, and the stage pixels they can cover: the path's box for
// the fill, its length times the width for the stroke.
double shape_cost(const Document& d, const Shape& shape, const Affine& m) {
    RootBox box;
    double length = 0;
    Point at, start;
    const bool stroked = shape.stroke.has_value();
    for (const PathCmd& c : shape.path) {
        if (c.verb == PathCmd::Verb::Z) {
            if (stroked) length += length_of(start.x - at.x, start.y - at.y);
            at = start;
            continue;
        }
        for (int i = 0; i + 1 < c.arity(); i += 2) {
            const Point p = m.apply({c.v[i], c.v[i + 1]});
            box.add(p);
            if (c.verb == PathCmd::Verb::M) start = p;
            else if (stroked) length += length_of(p.x - at.x, p.y - at.y);
            at = p;
        }
    }
    const int passes = int(shape.fill.has_value()) + 2 * int(shape.stroke.has_value());
    double entries = 0, pixels = 0;
    if (shape.fill) {
        entries += paint_entries(*shape.fill);
        pixels += box.stage_pixels(d);
    }
    if (shape.stroke) {
        entries += paint_entries(shape.stroke->paint) + double(shape.stroke->dash.size());
        const double w = shape.stroke->width * widening(m) + 1;
        pixels += std::fmin(std::fmax(length * w, 0.0), box.stage_pixels(d, w));
    }
    return kItemUnits + double(shape.path.size()) * std::max(passes, 1) + entries + pixels / kPixelsPerUnit;
}

// A text's bytes, spans and font name, and the stage pixels its glyphs can cover (each at most the stage).
double text_cost(const Document& d, const TextBox& text, const Affine& m) {
    double size = text.size;
    for (const TextSpan& span : text.spans)
        if (span.size) size = std::fmax(size, *span.size);
    const double stage = std::fmax(d.width, 0.0) * std::fmax(d.height, 0.0);
    const double glyph = std::fmin(std::fmax(std::pow(size * widening(m), 2), 0.0), stage);
    return kItemUnits + double(text.text.size()) * (1 + glyph / kPixelsPerUnit) + double(text.spans.size()) +
           double(text.font.size());
}

// A bitmap's draw, its image's pixels (written out in full by the SVG frame) and the stage pixels it covers.
double bitmap_cost(const Document& d, const AssetKind::Image* image, const Affine& m) {
    if (!image) return kItemUnits;
    RootBox box;
    for (Point p : {Point{0, 0}, Point{double(image->width), 0}, Point{0, double(image->height)},
                    Point{double(image->width), double(image->height)}})
        box.add(m.apply(p));
    const double source = double(image->width) * double(image->height);
    return kItemUnits + (source + box.stage_pixels(d)) / kPixelsPerUnit;
}

}  // namespace

void build_timeline_items(const Document& document, const Timeline& timeline, std::uint32_t frame,
                          const DrawState& parent, bool edit_mode, DisplayVisitor& visitor,
                          std::vector<RenderItem>& items, std::uint32_t depth) {
    if (depth > kMaxTimelineDepth) return;
    BudgetScope budget(document);
    if (!budget.spend()) return;
    visitor.begin_timeline(document, parent, items, depth);

    const std::vector<Layer>& layers = timeline.layers;
    const FolderIndex folders(layers, edit_mode);
    auto draw = [&](const Layer& layer, bool mode, std::vector<RenderItem>& out) {
        build_layer_items(document, timeline, layer, frame, parent, mode, visitor, out, depth);
    };
    // Bottom layer first: later items draw over earlier ones. `i` is one past the layer the walk stands at.
    std::size_t i = layers.size();
    while (i > 0 && !budget.exhausted()) {
        const std::size_t at = --i;
        const Layer& layer = layers[at];
        if (folders.hides(layer)) continue;
        switch (layer.kind) {
        case LayerKind::Normal: draw(layer, edit_mode, items); break;
        case LayerKind::Guide:
            if (edit_mode) draw(layer, edit_mode, items);
            break;
        case LayerKind::Mask:
        case LayerKind::Folder: break;
        case LayerKind::Masked: {
            // The run: this layer and the Masked layers directly above it, clipped by a Mask layer on top.
            std::size_t top = at;
            while (top > 0 && layers[top - 1].kind == LayerKind::Masked) --top;
            const bool masked = top > 0 && layers[top - 1].kind == LayerKind::Mask;
            bool clipped = false;
            if (masked) {
                // The mask's own flags do not count: its content is taken as it plays.
                std::vector<RenderItem> mask_items;
                bool mask_cut = false;
                {
                    // A mask gives nothing but its clip, so building it may cost no more than a full clip.
                    detail::ScopedWorkLimit limit{double(kMaskWorkLimit)};
                    draw(layers[top - 1], false, mask_items);
                    mask_cut = limit.ran_out();
                }
                Path clip = mask_path(document, mask_items, mask_cut);
                clipped = budget.spend(kItemUnits + double(clip.size()));
                if (clipped) items.push_back(RenderItem::ClipBegin{std::move(clip)});
            }
            if (clipped || !masked)
                for (std::size_t j = at + 1; j-- > top;) draw(layers[j], edit_mode, items);
            if (clipped) items.push_back(RenderItem::ClipEnd{});
            i = masked ? top - 1 : top;
            break;
        }
        }
    }
    visitor.end_timeline(document, parent, items, depth);
}

// ---------------------------------------------------------------------------------------------------------
// Layers

namespace {

// Where an element being drawn lives, which decides how its items hold what they draw of it: in the
// document or the caller's timeline (referred to), in a value of this frame that `owner` keeps alive
// (shared), or with a caller for the length of its call (copied).
struct ElementHome {
    bool copy = false;
    std::shared_ptr<const void> owner;

    template <class T> ItemRef<T> hold(const T& value) const {
        return copy ? ItemRef<T>(value) : ItemRef<T>::refer(value, owner);
    }
};

void add_element_items(const Document& document, const Element& element, const ElementHome& home,
                       std::uint32_t offset, const DrawState& parent, bool edit_mode, DisplayVisitor& visitor,
                       std::vector<RenderItem>& items, std::uint32_t depth);

}  // namespace

void build_layer_items(const Document& document, const Timeline& timeline, const Layer& layer, std::uint32_t frame,
                       const DrawState& state, bool edit_mode, DisplayVisitor& visitor, std::vector<RenderItem>& items,
                       std::uint32_t depth) {
    if (edit_mode && !layer.visible) return;
    const auto span = keyframe_index_at(layer, frame);
    if (!span) return;
    BudgetScope budget(document);
    if (!budget.spend()) return;

    DrawState layer_state = state;
    if (edit_mode && layer.outline) layer_state.outline = true;
    const Keyframe& keyframe = layer.keyframes[*span];
    const std::uint32_t offset = frame - keyframe.start;
    // What `layer_elements_at` gives: an untweened span's own elements, drawn in place, or the interpolated
    // ones of a tween, which the items keep alive.
    std::span<const Element> elements = keyframe.elements;
    ElementHome home;
    if (is_tweened_span(layer, *span)) {
        auto tweened = std::make_shared<const std::vector<Element>>(layer_elements_at(timeline, layer, frame));
        elements = *tweened;
        home.owner = std::move(tweened);
    }
    for (const Element& source : elements) {
        if (!budget.spend()) break;
        VisitedElement element(source);
        if (!visitor.enter_element(layer.id, element, layer_state)) continue;
        const std::size_t first = items.size();
        const ElementHome edited{false, element.copy()};
        add_element_items(document, *element, edited.owner ? edited : home, offset, layer_state, edit_mode, visitor,
                          items, depth);
        if (visitor.wants_element_items())
            visitor.element_items(layer.id, *element,
                                  std::span<const RenderItem>(items).subspan(std::min(first, items.size())));
        visitor.leave_element(layer.id, *element);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Elements

namespace {

void add_element_items(const Document& document, const Element& element, const ElementHome& home,
                       std::uint32_t offset, const DrawState& parent, bool edit_mode, DisplayVisitor& visitor,
                       std::vector<RenderItem>& items, std::uint32_t depth) {
    if (depth > kMaxElementDepth) return;
    BudgetScope budget(document);
    if (!budget.spend()) return;

    DrawState state = compose_draw_state(parent, element);
    bool grouped = false;
    if (!state.outline && (!element.filters.empty() || element.blend != BlendMode::Normal) &&
        budget.spend(kItemUnits + double(element.filters.size()))) {
        items.push_back(RenderItem::GroupBegin{element.filters, element.blend, parent.matrix.scale_factor()});
        grouped = true;
    }
    if (!state.outline && state.alpha <= 0) state.alpha = 0;

    {
        // Filters draw the group's content once per replay.
        std::optional<detail::ScopedReplays> replays;
        if (grouped && !element.filters.empty()) replays.emplace(filter_replays(element.filters));
        if (const Shape* shape = element.get<Shape>()) {
            if (budget.spend(shape_cost(document, *shape, state.matrix)))
                items.push_back(RenderItem::Shape{home.hold(*shape), state.matrix, state.color_mul,
                                                  state.color_add, state.alpha, state.outline});
        } else if (const Instance* instance = element.get<Instance>()) {
            if (const Symbol* symbol = budget.symbol(document, instance->symbol)) {
                const std::uint32_t frame = visitor.instance_frame(*instance, *symbol, offset);
                build_timeline_items(document, symbol->timeline, frame, state, edit_mode, visitor, items, depth + 1);
            }
        } else if (const TextBox* text = element.get<TextBox>()) {
            if (budget.spend(text_cost(document, *text, state.matrix)))
                items.push_back(RenderItem::Text{home.hold(*text), state.matrix, state.color_mul,
                                                 state.color_add, state.alpha});
        } else if (const Bitmap* bitmap = element.get<Bitmap>()) {
            if (budget.spend(bitmap_cost(document, budget.image(document, bitmap->asset), state.matrix)))
                items.push_back(
                    RenderItem::Bitmap{bitmap->asset, state.matrix, state.color_mul, state.color_add, state.alpha});
        } else if (const Group* group = element.get<Group>()) {
            for (const Element& child : group->elements) {
                if (budget.exhausted()) break;
                add_element_items(document, child, home, offset, state, edit_mode, visitor, items, depth + 1);
            }
        }
    }

    if (grouped) items.push_back(RenderItem::GroupEnd{});
}

}  // namespace

void build_element_items(const Document& document, const Element& element, std::uint32_t offset,
                         const DrawState& parent, bool edit_mode, DisplayVisitor& visitor,
                         std::vector<RenderItem>& items, std::uint32_t depth) {
    const ElementHome callers{true, nullptr};
    add_element_items(document, element, callers, offset, parent, edit_mode, visitor, items, depth);
}

std::vector<RenderItem> display_list(const Document& document, const Timeline& timeline, std::uint32_t frame,
                                     bool animate) {
    std::vector<RenderItem> items;
    const DrawState identity;
    if (animate) {
        AnimatedVisitor visitor;
        build_timeline_items(document, timeline, frame, identity, true, visitor, items, 0);
    } else {
        StaticVisitor visitor;
        build_timeline_items(document, timeline, frame, identity, true, visitor, items, 0);
    }
    return items;
}

}  // namespace qz
