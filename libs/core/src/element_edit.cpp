// Element edit operations: convert to symbol, group, break apart, duplicate, move through a matrix.

#include "qz/core/element_edit.h"

#include "qz/core/bounds.h"
#include "qz/core/geom.h"
#include "qz/core/shape.h"
#include "qz/core/tween.h"

#include <algorithm>

namespace qz {

namespace {

// Gives the element and then every descendant, depth first in order, the next of the ids from `next`, so that a
// pasted or broken apart group never repeats an id of its original.
void renumber(Element& element, std::uint64_t& next) {
    // The element takes the first id itself, so the caller must have reserved
    // element_count(element) ids starting at `next`.
    element.id = next++;
    Group* group = element.get<Group>();
    if (!group) return;
    // Each stack entry holds a list and the index of the next element to visit in it, so a list
    // resumes where it stopped once a nested group is done. A group holding a subgroup with one
    // shape, followed by a bitmap, gets ids n for the group, n+1 for the subgroup, n+2 for the
    // shape and n+3 for the bitmap.
    std::vector<std::pair<std::vector<Element>*, std::size_t>> stack{{&group->elements, 0}};
    while (!stack.empty()) {
        // These are references into the top entry, so the increment below is kept. They must not
        // be used after the emplace_back, which may move the stack's storage.
        auto& [list, index] = stack.back();
        if (index == list->size()) {
            stack.pop_back();
            continue;
        }
        Element& e = (*list)[index++];
        e.id = next++;
        if (Group* g = e.get<Group>()) stack.emplace_back(&g->elements, 0);
    }
}

// The element and all its descendants.
std::uint64_t element_count(const Element& element) {
    // Must match the number of ids `renumber` hands out, because callers reserve exactly this many
    // before renumbering.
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

// The child moved into the parent's space, ids unchanged.
Element placed_in_parent(const Affine& parent_matrix, const Element& parent, Element child) {
    // The child's own matrix applies first and the parent's after it, then the product is split
    // back into transform fields.
    child.transform = from_affine(parent_matrix * to_affine(child.transform));
    // Alpha multiplies, so 0.5 inside 0.5 gives 0.25. Tint and colour are not combined: the
    // child's own value wins and the parent's fills in where the child has none.
    child.alpha = parent.alpha * child.alpha;
    if (!child.tint) child.tint = parent.tint;
    if (!child.color) child.color = parent.color;
    return child;
}

// Collects parts for `break_apart` until the element budget is spent, then numbers them all at once.
class Parts {
public:
    bool full() const { return left_ == 0; }
    // A part goes in whole or not at all. With 3 elements left, a group counting 4 is dropped and
    // the budget drops to zero, so `full` stops the caller's loop even if a later, smaller part
    // would have fitted. The result is therefore an unbroken run from the start of the caller's
    // order.
    void add(Element e) {
        std::uint64_t n = element_count(e);
        if (n > left_) {
            left_ = 0;
            return;
        }
        left_ -= n;
        taken_ += n;
        list_.push_back(std::move(e));
    }
    // Parts keep their old ids until here, where one request covers them together. Call it once,
    // as it moves the list out. A successful result always holds a list, possibly an empty one,
    // which callers can tell from the empty optional for elements that cannot be broken apart.
    Result<std::optional<std::vector<Element>>> take(Document& document) {
        auto first = document.take_ids(taken_);
        if (!first) return unexpected(std::move(first.error()));
        std::uint64_t next = *first;
        for (Element& e : list_) renumber(e, next);
        return std::optional(std::move(list_));
    }

private:
    std::vector<Element> list_;
    std::uint64_t left_ = kBreakApartElementBudget;
    std::uint64_t taken_ = 0;  // elements in `list_`, descendants included
};

}  // namespace

// The centre is that of the united boxes in the space containing the elements, not the mean of
// their positions. No elements give the origin.
Point selection_center(const Document& document, const std::vector<Element>& elements) {
    if (elements.empty()) return {0, 0};
    BoundsMeasure measure(document);
    // Starting from the first element's box keeps any other starting value, such as the origin,
    // out of the union.
    Box box = map_box(to_affine(elements.front().transform), measure.element_bounds(elements.front()));
    for (std::size_t i = 1; i < elements.size(); ++i)
        box = box.united(map_box(to_affine(elements[i].transform), measure.element_bounds(elements[i])));
    return {(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
}

// `m` goes on the left, so it acts in the containing space, after each element's own rotation and
// scale.
void transform_elements(std::vector<Element>& elements, const Affine& m) {
    for (Element& e : elements) e.transform = from_affine(m * to_affine(e.transform));
}

// Counts nested groups that hold something; an empty group adds no level. A shape in a group in a
// group gives parent_depth + 2.
std::size_t group_depth(const std::vector<Element>& elements, std::size_t parent_depth) {
    // Explicit stack: the lists handed in may come from documents nested deeper than the call stack allows.
    std::size_t deepest = parent_depth;
    std::vector<std::pair<const std::vector<Element>*, std::size_t>> stack{{&elements, parent_depth}};
    while (!stack.empty()) {
        // Copied rather than bound by reference, since the entry is popped on the next line.
        auto [list, depth] = stack.back();
        stack.pop_back();
        for (const Element& e : *list)
            if (const Group* g = e.get<Group>(); g && !g->elements.empty()) {
                deepest = std::max(deepest, depth + 1);
                stack.emplace_back(&g->elements, depth + 1);
            }
    }
    return deepest;
}

Result<ConvertedSymbol> convert_to_symbol(Document& document, std::vector<Element> elements, std::string name,
                                          SymbolKind kind) {
    // The depth check and the id request come before any change, so a failure adds no symbol. The
    // three ids go to the symbol, its layer and the instance, in that order; the moved elements
    // keep theirs.
    if (group_depth(elements) > std::size_t(kMaxGroupDepth)) return fail(kGroupsTooDeep);
    auto first = document.take_ids(3);
    if (!first) return unexpected(std::move(first.error()));
    // Shifting the contents by minus the centre and placing the instance at the centre leaves the
    // picture where it was. With the centre at x = 100, an element at 120 moves to 20 and the
    // instance brings it back to 120.
    const Point c = selection_center(document, elements);
    transform_elements(elements, Affine::translate(-c.x, -c.y));
    Symbol symbol;
    symbol.id = *first;
    symbol.name = std::move(name);
    symbol.kind = kind;
    Layer layer = Layer::make(*first + 1);
    layer.keyframes[0].elements = std::move(elements);
    symbol.timeline.layers.push_back(std::move(layer));

    ConvertedSymbol out;
    out.symbol = symbol.id;
    out.instance = plain_element(*first + 2, c);
    out.instance.kind = Instance{symbol.id, 0, LoopMode::Loop};
    // Moved last, because the instance and the result still read symbol.id above. The instance is
    // only returned; placing it is left to the caller.
    document.symbols.push_back(std::move(symbol));
    return out;
}

Result<Element> group_elements(Document& document, std::vector<Element> elements, std::size_t parent_depth) {
    // The new group is itself a level, hence parent_depth + 1 for its contents.
    if (group_depth(elements, parent_depth + 1) > std::size_t(kMaxGroupDepth)) return fail(kGroupsTooDeep);
    auto id = document.take_ids(1);
    if (!id) return unexpected(std::move(id.error()));
    const Point c = selection_center(document, elements);
    transform_elements(elements, Affine::translate(-c.x, -c.y));
    Element group = plain_element(*id, c);
    group.kind = Group{std::move(elements)};
    return group;
}

// The placement comes from `parent_matrix` alone; `parent` supplies alpha, tint and colour, and
// its transform is not read.
Result<Element> to_parent_space(const Affine& parent_matrix, const Element& parent, Document& document,
                                Element child) {
    auto first = document.take_ids(element_count(child));
    if (!first) return unexpected(std::move(first.error()));
    std::uint64_t next = *first;
    renumber(child, next);
    return placed_in_parent(parent_matrix, parent, std::move(child));
}

// The transform is copied too, so the duplicate lies exactly over its original.
Result<Element> duplicate(Document& document, const Element& element) {
    auto first = document.take_ids(element_count(element));
    if (!first) return unexpected(std::move(first.error()));
    Element copy = element;
    std::uint64_t next = *first;
    renumber(copy, next);
    return copy;
}

// There are three outcomes: an error when ids cannot be taken, an empty optional when the element
// has nothing to break into, and otherwise the parts. The element itself is left unchanged, so
// replacing it is the caller's work.
Result<std::optional<std::vector<Element>>> break_apart(Document& document, const Element& element) {
    const Affine m = to_affine(element.transform);
    if (const Instance* instance = element.get<Instance>()) {
        const Symbol* symbol = document.find_symbol(instance->symbol);
        if (!symbol) return std::optional<std::vector<Element>>();
        const Timeline& timeline = symbol->timeline;
        Parts parts;
        // Walks from the last layer to the first, so the last layer's parts come first in the
        // list.
        for (std::size_t i = timeline.layers.size(); i-- > 0 && !parts.full();) {
            const Layer& layer = timeline.layers[i];
            if (layer.kind == LayerKind::Folder || layer.kind == LayerKind::Guide) continue;
            const std::uint32_t end = layer_end(layer);
            // A first frame beyond the layer's end uses its last frame: 40 in a layer ending at 25
            // gives 24. The test for zero keeps end - 1 from wrapping.
            const std::uint32_t frame = end == 0 ? 0 : std::min(instance->first_frame, end - 1);
            for (Element& part : layer_elements_at(timeline, layer, frame)) {
                if (parts.full()) break;
                parts.add(placed_in_parent(m, element, std::move(part)));
            }
        }
        return parts.take(document);
    }
    if (const Bitmap* bitmap = element.get<Bitmap>()) {
        const Asset* asset = document.find_asset(bitmap->asset);
        if (!asset || !asset->image()) return std::optional<std::vector<Element>>();
        auto id = document.take_ids(1);
        if (!id) return unexpected(std::move(id.error()));
        Element rect;
        rect.id = *id;
        rect.name = element.name;
        rect.transform = element.transform;
        rect.alpha = element.alpha;
        rect.kind = bitmap_rect_shape(asset->id, asset->image()->width, asset->image()->height);
        return std::optional(std::vector<Element>{std::move(rect)});
    }
    if (const Group* group = element.get<Group>()) {
        Parts parts;
        for (const Element& child : group->elements) {
            if (parts.full()) break;
            parts.add(placed_in_parent(m, element, child));
        }
        return parts.take(document);
    }
    return std::optional<std::vector<Element>>();
}

// Compares ids without looking the symbol up, so instances naming a missing symbol count as well.
std::uint32_t symbol_use_count(const Document& document, std::uint64_t symbol) {
    std::uint32_t n = 0;
    document.for_each_element([&](const Element& e) {
        if (const Instance* i = e.get<Instance>(); i && i->symbol == symbol) ++n;
    });
    return n;
}

}  // namespace qz
