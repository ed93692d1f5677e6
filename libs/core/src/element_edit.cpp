// Element edit operations: convert to symbol, group, break apart, duplicate, move through a matrix.

#include "qz/core/element_edit.h"

#include "qz/core/bounds.h"
#include "qz/core/geom.h"
#include "qz/core/shape.h"
#include "qz/core/tween.h"

#include <algorithm>

namespace qz {

namespace {

std::uint64_t take_id(Document& document) { return document.next_id++; }

// Fresh ids for the element and then every descendant, depth first in order, so that a pasted or broken
// apart group never repeats an id of its original.
void renumber(Document& document, Element& element) {
    element.id = take_id(document);
    Group* group = element.get<Group>();
    if (!group) return;
    std::vector<std::pair<std::vector<Element>*, std::size_t>> stack{{&group->elements, 0}};
    while (!stack.empty()) {
        auto& [list, index] = stack.back();
        if (index == list->size()) {
            stack.pop_back();
            continue;
        }
        Element& e = (*list)[index++];
        e.id = take_id(document);
        if (Group* g = e.get<Group>()) stack.emplace_back(&g->elements, 0);
    }
}

// The element and all its descendants.
std::uint64_t element_count(const Element& element) {
    std::uint64_t n = 1;
    if (const Group* g = element.get<Group>()) {
        auto count = [&](const Element&) { ++n; };
        detail::for_each_element_in(g->elements, count);
    }
    return n;
}

// An element with an identity placement and no colour effect, filters or blend.
Element plain_element(std::uint64_t id, Point at) {
    Element e;
    e.id = id;
    e.transform.x = at.x;
    e.transform.y = at.y;
    return e;
}

// Collects parts for `break_apart` until the element budget is spent.
class Parts {
public:
    bool full() const { return left_ == 0; }
    void add(Element e) {
        std::uint64_t n = element_count(e);
        if (n > left_) {
            left_ = 0;
            return;
        }
        left_ -= n;
        list_.push_back(std::move(e));
    }
    std::vector<Element> take() { return std::move(list_); }

private:
    std::vector<Element> list_;
    std::uint64_t left_ = kBreakApartElementBudget;
};

}  // namespace

Point selection_center(const Document& document, const std::vector<Element>& elements) {
    if (elements.empty()) return {0, 0};
    Box box = map_box(to_affine(elements.front().transform), element_bounds(document, elements.front()));
    for (std::size_t i = 1; i < elements.size(); ++i)
        box = box.united(map_box(to_affine(elements[i].transform), element_bounds(document, elements[i])));
    return {(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
}

void transform_elements(std::vector<Element>& elements, const Affine& m) {
    for (Element& e : elements) e.transform = from_affine(m * to_affine(e.transform));
}

ConvertedSymbol convert_to_symbol(Document& document, std::vector<Element> elements, std::string name,
                                  SymbolKind kind) {
    const Point c = selection_center(document, elements);
    transform_elements(elements, Affine::translate(-c.x, -c.y));
    Symbol symbol;
    symbol.id = take_id(document);
    symbol.name = std::move(name);
    symbol.kind = kind;
    Layer layer = Layer::make(take_id(document));
    layer.keyframes[0].elements = std::move(elements);
    symbol.timeline.layers.push_back(std::move(layer));

    ConvertedSymbol out;
    out.symbol = symbol.id;
    out.instance = plain_element(take_id(document), c);
    out.instance.kind = Instance{symbol.id, 0, LoopMode::Loop};
    document.symbols.push_back(std::move(symbol));
    return out;
}

Element group_elements(Document& document, std::vector<Element> elements) {
    const Point c = selection_center(document, elements);
    transform_elements(elements, Affine::translate(-c.x, -c.y));
    Element group = plain_element(take_id(document), c);
    group.kind = Group{std::move(elements)};
    return group;
}

Element to_parent_space(const Affine& parent_matrix, const Element& parent, Document& document, Element child) {
    renumber(document, child);
    child.transform = from_affine(parent_matrix * to_affine(child.transform));
    child.alpha = parent.alpha * child.alpha;
    if (!child.tint) child.tint = parent.tint;
    if (!child.color) child.color = parent.color;
    return child;
}

Element duplicate(Document& document, const Element& element) {
    Element copy = element;
    renumber(document, copy);
    return copy;
}

std::optional<std::vector<Element>> break_apart(Document& document, const Element& element) {
    const Affine m = to_affine(element.transform);
    if (const Instance* instance = element.get<Instance>()) {
        // Only `next_id` changes below, so the symbol stays where it is while its parts are taken.
        const Symbol* symbol = document.find_symbol(instance->symbol);
        if (!symbol) return std::nullopt;
        const Timeline& timeline = symbol->timeline;
        Parts parts;
        for (std::size_t i = timeline.layers.size(); i-- > 0 && !parts.full();) {
            const Layer& layer = timeline.layers[i];
            if (layer.kind == LayerKind::Folder || layer.kind == LayerKind::Guide) continue;
            const std::uint32_t end = layer_end(layer);
            const std::uint32_t frame = end == 0 ? 0 : std::min(instance->first_frame, end - 1);
            for (Element& part : layer_elements_at(timeline, layer, frame)) {
                if (parts.full()) break;
                parts.add(to_parent_space(m, element, document, std::move(part)));
            }
        }
        return parts.take();
    }
    if (const Bitmap* bitmap = element.get<Bitmap>()) {
        const Asset* asset = document.find_asset(bitmap->asset);
        if (!asset || !asset->image()) return std::nullopt;
        Element rect;
        rect.id = take_id(document);
        rect.name = element.name;
        rect.transform = element.transform;
        rect.alpha = element.alpha;
        rect.kind = bitmap_rect_shape(asset->id, asset->image()->width, asset->image()->height);
        return std::vector<Element>{std::move(rect)};
    }
    if (const Group* group = element.get<Group>()) {
        Parts parts;
        for (const Element& child : group->elements) {
            if (parts.full()) break;
            parts.add(to_parent_space(m, element, document, child));
        }
        return parts.take();
    }
    return std::nullopt;
}

std::uint32_t symbol_use_count(const Document& document, std::uint64_t symbol) {
    std::uint32_t n = 0;
    document.for_each_element([&](const Element& e) {
        if (const Instance* i = e.get<Instance>(); i && i->symbol == symbol) ++n;
    });
    return n;
}

}  // namespace qz
