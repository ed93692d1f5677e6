// Whole-document operations: the new document, the post-load fix-up and the queries over all timelines.

#include "qz/core/model.h"
#include "qz/core/text.h"

#include <algorithm>
#include <unordered_set>

namespace qz {

// Answers questions about a document and makes its basic pieces; it draws nothing. Layers,
// keyframes and ids depend on one another: `normalize_keyframes` sets the order that `frame_count`
// relies on, and new ids come from the counter `next_id`. Lookups by id scan their list from the
// front and give null when nothing matches, the mutable overloads going through the const ones.
// Containment and use counts walk layers, then keyframes, then elements, with group content
// reached through `for_each_element_in`.
std::string default_root_name() { return "Szene 1"; }

// The lambda spells out its reference return type; a deduced one would copy the handle and leave
// the caller a reference to a temporary.
const SharedBytes& Asset::data() const {
    return std::visit([](const auto& k) -> const SharedBytes& { return k.data; }, kind.value);
}

void Asset::set_data(SharedBytes bytes) {
    std::visit([&](auto& k) { k.data = std::move(bytes); }, kind.value);
}

// Comparing the kind index first is what lets the last lines dereference `o.image()` and
// `o.sound()` after testing only this asset's kind.
bool Asset::operator==(const Asset& o) const {
    if (id != o.id || name != o.name || kind.value.index() != o.kind.value.index()) return false;
    const SharedBytes& a = data();
    const SharedBytes& b = o.data();
    // Sharing one buffer settles it without reading the bytes; a null handle equals an empty
    // buffer.
    bool same_bytes = a == b || (a && b && *a == *b) || (!a && b && b->empty()) || (!b && a && a->empty());
    if (!same_bytes) return false;
    if (auto* i = image()) return i->width == o.image()->width && i->height == o.image()->height;
    return sound()->format == o.sound()->format;
}

// For a group this also takes in the ids of the elements inside it. The symbol an instance refers
// to is not counted.
std::uint64_t Element::max_id() const {
    std::uint64_t m = id;
    if (const Group* g = get<Group>()) {
        auto visit = [&](const Element& e) { m = std::max(m, e.id); };
        detail::for_each_element_in(g->elements, visit);
    }
    return m;
}

Layer Layer::make(std::uint64_t id) { return with_name(id, "Ebene 1", 1); }

Layer Layer::with_name(std::uint64_t id, std::string name, std::uint32_t frames) {
    Layer layer;
    layer.id = id;
    layer.name = std::move(name);
    Keyframe k;
    k.start = 0;
    // A keyframe of duration 0 would be dropped by `normalize_keyframes`, leaving the layer
    // without any.
    k.duration = frames == 0 ? 1 : frames;
    layer.keyframes.push_back(std::move(k));
    return layer;
}

// Makes the spans cover the layer from frame 0 by start order: starts 5 and 8 with durations 10
// and 4 become 0+5 (blank), 5+3 and 8+4. Only the last duration is kept as given. A layer left
// with no keyframes stays empty.
void Layer::normalize_keyframes() {
    std::erase_if(keyframes, [](const Keyframe& k) { return k.duration == 0; });
    if (keyframes.empty()) return;
    // Spans are nearly always in order already; a stable sort would still move every keyframe.
    auto by_start = [](const Keyframe& a, const Keyframe& b) { return a.start < b.start; };
    if (!std::is_sorted(keyframes.begin(), keyframes.end(), by_start))
        std::stable_sort(keyframes.begin(), keyframes.end(), by_start);
    for (std::size_t i = 0; i + 1 < keyframes.size(); ++i) {
        // Cannot wrap, as the list is sorted by now. Keyframes with equal starts give 0 and get
        // one frame.
        std::uint32_t gap = keyframes[i + 1].start - keyframes[i].start;
        keyframes[i].duration = gap == 0 ? 1 : gap;
    }
    if (keyframes.front().start > 0) {
        // One more in place of a doubled list: loads pay for this one keyframe only.
        if (keyframes.size() == keyframes.capacity()) keyframes.reserve(keyframes.size() + 1);
        Keyframe blank;
        blank.start = 0;
        blank.duration = keyframes.front().start;
        keyframes.insert(keyframes.begin(), std::move(blank));
    }
}

// Never less than 1, even without layers: `loop_mode_frame` divides by this count and subtracts 1
// from it. Looks at each layer's last keyframe only, so the keyframes must be in order.
std::uint32_t Timeline::frame_count() const {
    std::uint64_t n = 1;
    for (const Layer& layer : layers) {
        if (layer.keyframes.empty()) continue;
        const Keyframe& last = layer.keyframes.back();
        n = std::max<std::uint64_t>(n, std::uint64_t(last.start) + last.duration);
    }
    // The fix-up keeps start + duration below 2^32; an unfixed document saturates.
    return n > UINT32_MAX ? UINT32_MAX : std::uint32_t(n);
}

Document Document::make(double width, double height, double fps) {
    Document d;
    d.format_version = 1;
    d.width = width;
    d.height = height;
    d.fps = fps;
    d.background = {255, 255, 255, 255};
    d.root.layers.push_back(Layer::make(1));
    // Id 1 went to the first layer.
    d.next_id = 2;
    return d;
}

Result<std::uint64_t> Document::take_ids(std::uint64_t count) {
    // Subtracting avoids the overflow `next_id + count` could have. On failure the counter stays
    // as it was; on success the caller owns `first` up to `first + count - 1`, so 3 ids from 2 are
    // 2 to 4.
    if (kNoFreeId - next_id < count) return fail("Es bleibt keine freie Id für ein neues Objekt");
    const std::uint64_t first = next_id;
    next_id += count;
    return first;
}

std::vector<std::pair<TimelineRef, std::string>> Document::scene_list() const {
    std::vector<std::pair<TimelineRef, std::string>> list;
    list.reserve(scenes.size() + 1);
    list.emplace_back(TimelineRef::root(), root_name);
    for (const Scene& s : scenes) list.emplace_back(TimelineRef::scene(s.id), s.name);
    return list;
}

// The pointers lead into this document and dangle once `scenes` or `symbols` reallocates.
std::vector<const Timeline*> Document::timelines() const {
    std::vector<const Timeline*> list;
    list.reserve(1 + scenes.size() + symbols.size());
    list.push_back(&root);
    for (const Scene& s : scenes) list.push_back(&s.timeline);
    for (const Symbol& s : symbols) list.push_back(&s.timeline);
    return list;
}

const Timeline* Document::timeline(const TimelineRef& ref) const {
    switch (ref.kind) {
    case TimelineRef::Kind::Root: return &root;
    case TimelineRef::Kind::Symbol: {
        const Symbol* s = find_symbol(ref.id);
        return s ? &s->timeline : nullptr;
    }
    case TimelineRef::Kind::Scene:
        for (const Scene& s : scenes)
            if (s.id == ref.id) return &s.timeline;
        return nullptr;
    }
    return nullptr;
}

Timeline* Document::timeline(const TimelineRef& ref) {
    // Casting const away is sound here, since the overload is called on a mutable document.
    return const_cast<Timeline*>(std::as_const(*this).timeline(ref));
}

// The first of repeated ids wins; the index in `DisplayWork::symbol` has to agree.
const Symbol* Document::find_symbol(std::uint64_t id) const {
    for (const Symbol& s : symbols)
        if (s.id == id) return &s;
    return nullptr;
}

Symbol* Document::find_symbol(std::uint64_t id) { return const_cast<Symbol*>(std::as_const(*this).find_symbol(id)); }

const Asset* Document::find_asset(std::uint64_t id) const {
    for (const Asset& a : assets)
        if (a.id == id) return &a;
    return nullptr;
}

Asset* Document::find_asset(std::uint64_t id) { return const_cast<Asset*>(std::as_const(*this).find_asset(id)); }

// Ignores case and accepts a name without its extension: "Klick" finds "klick.wav", but
// "klick.mp3" does not. The first match in list order wins, even if a later asset has the exact
// name.
const Asset* Document::find_sound(std::string_view name) const {
    const std::string wanted = unicode_lower(name);
    for (const Asset& a : assets) {
        if (!a.sound()) continue;
        const std::string have = unicode_lower(a.name);
        if (have == wanted) return &a;
        if (auto dot = have.rfind('.'); dot != std::string::npos && std::string_view(have).substr(0, dot) == wanted)
            return &a;
    }
    return nullptr;
}

// Appends to `stack` without clearing it, so `symbol_contains` can use it as its work list.
void collect_group_instances(const Element& element, std::vector<std::uint64_t>& stack) {
    auto push = [&](const Element& e) {
        if (const Instance* i = e.get<Instance>()) stack.push_back(i->symbol);
    };
    push(element);
    if (const Group* g = element.get<Group>()) detail::for_each_element_in(g->elements, push);
}

// A symbol contains itself by this test, known or not. The explicit stack keeps deep nesting off
// the call stack.
bool Document::symbol_contains(std::uint64_t outer, std::uint64_t searched) const {
    std::vector<std::uint64_t> stack{outer};
    std::unordered_set<std::uint64_t> seen;
    while (!stack.empty()) {
        std::uint64_t id = stack.back();
        stack.pop_back();
        if (id == searched) return true;
        // Expands each symbol once, which also ends the walk when symbols contain each other.
        if (!seen.insert(id).second) continue;
        const Symbol* s = find_symbol(id);
        if (!s) continue;
        for (const Layer& layer : s->timeline.layers)
            for (const Keyframe& k : layer.keyframes)
                for (const Element& e : k.elements) collect_group_instances(e, stack);
    }
    return false;
}

// Counts places, not drawings: a bitmap inside a symbol counts once however many instances show
// it.
std::uint32_t Document::asset_use_count(std::uint64_t asset) const {
    std::uint32_t count = 0;
    auto uses = [&](const Element& e) {
        if (const Bitmap* b = e.get<Bitmap>()) {
            if (b->asset == asset) ++count;
        } else if (const Shape* s = e.get<Shape>()) {
            if (s->fill)
                if (const auto* bp = s->fill->get<Paint::Bitmap>(); bp && bp->asset == asset) ++count;
        }
    };
    for (const Timeline* t : timelines())
        for (const Layer& layer : t->layers)
            for (const Keyframe& k : layer.keyframes) {
                detail::for_each_element_in(k.elements, uses);
                if (k.sound && k.sound->asset == asset) ++count;
            }
    return count;
}

}  // namespace qz
