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
    own_.left = double(units);
    t_display_work = &own_;
    owner_ = true;
}

ScopedDisplayBudget::~ScopedDisplayBudget() {
    if (!owner_) return;
    t_display_work = nullptr;
    if (own_.cut)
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

bool DisplayVisitor::enter_element(std::uint64_t, Element&, const DrawState&) { return true; }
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
// `kMaxClipCommands` commands.
Path mask_path(const Document& document, const std::vector<RenderItem>& items) {
    Path path;
    for (const RenderItem& item : items)
        if (const auto* s = item.get<RenderItem::Shape>()) {
            if (s->shape.path.size() > kMaxClipCommands - path.size()) {
                warn_limit_reached("qz_core::display", document,
                                   "Maske zu aufwendig: nach " + std::to_string(kMaxClipCommands) +
                                       " Pfadbefehlen wird der Rest der Maske weggelassen");
                break;
            }
            Path mapped = transform_path(s->shape.path, s->matrix);
            path.insert(path.end(), mapped.begin(), mapped.end());
        }
    return path;
}

// What a shape item costs: its path once for the fill and once for the stroke (outlines draw it once).
double shape_cost(const Shape& shape) {
    const int passes = int(shape.fill.has_value()) + int(shape.stroke.has_value());
    return 1 + double(shape.path.size()) * std::max(passes, 1);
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
                draw(layers[top - 1], false, mask_items);
                Path clip = mask_path(document, mask_items);
                clipped = budget.spend(1 + double(clip.size()));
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
    const std::uint32_t offset = frame - layer.keyframes[*span].start;
    std::vector<Element> elements = layer_elements_at(timeline, layer, frame);
    for (Element& element : elements) {
        if (!budget.spend()) break;
        if (!visitor.enter_element(layer.id, element, layer_state)) continue;
        const std::size_t first = items.size();
        build_element_items(document, element, offset, layer_state, edit_mode, visitor, items, depth);
        if (visitor.wants_element_items())
            visitor.element_items(layer.id, element, std::span<const RenderItem>(items).subspan(std::min(first, items.size())));
        visitor.leave_element(layer.id, element);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Elements

void build_element_items(const Document& document, const Element& element, std::uint32_t offset,
                         const DrawState& parent, bool edit_mode, DisplayVisitor& visitor,
                         std::vector<RenderItem>& items, std::uint32_t depth) {
    if (depth > kMaxElementDepth) return;
    BudgetScope budget(document);
    if (!budget.spend()) return;

    DrawState state = compose_draw_state(parent, element);
    bool grouped = false;
    if (!state.outline && (!element.filters.empty() || element.blend != BlendMode::Normal) &&
        budget.spend(1 + double(element.filters.size()))) {
        items.push_back(RenderItem::GroupBegin{element.filters, element.blend, parent.matrix.scale_factor()});
        grouped = true;
    }
    if (!state.outline && state.alpha <= 0) state.alpha = 0;

    {
        // Filters draw the group's content once per replay.
        std::optional<detail::ScopedReplays> replays;
        if (grouped && !element.filters.empty()) replays.emplace(filter_replays(element.filters));
        if (const Shape* shape = element.get<Shape>()) {
            if (budget.spend(shape_cost(*shape)))
                items.push_back(RenderItem::Shape{*shape, state.matrix, state.color_mul, state.color_add, state.alpha,
                                                  state.outline});
        } else if (const Instance* instance = element.get<Instance>()) {
            if (const Symbol* symbol = document.find_symbol(instance->symbol)) {
                const std::uint32_t frame = visitor.instance_frame(*instance, *symbol, offset);
                build_timeline_items(document, symbol->timeline, frame, state, edit_mode, visitor, items, depth + 1);
            }
        } else if (const TextBox* text = element.get<TextBox>()) {
            if (budget.spend(1 + double(text->text.size()) + double(text->spans.size())))
                items.push_back(RenderItem::Text{*text, state.matrix, state.color_mul, state.color_add, state.alpha});
        } else if (const Bitmap* bitmap = element.get<Bitmap>()) {
            if (budget.spend())
                items.push_back(
                    RenderItem::Bitmap{bitmap->asset, state.matrix, state.color_mul, state.color_add, state.alpha});
        } else if (const Group* group = element.get<Group>()) {
            for (const Element& child : group->elements) {
                if (budget.exhausted()) break;
                build_element_items(document, child, offset, state, edit_mode, visitor, items, depth + 1);
            }
        }
    }

    if (grouped) items.push_back(RenderItem::GroupEnd{});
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
