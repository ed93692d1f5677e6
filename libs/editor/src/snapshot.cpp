// Snapshots that share unchanged layers and elements with the snapshot they were taken against.
//
// Sections: heads (the fields of a record without its heavy lists) · size estimates · taking a snapshot ·
// giving the document back.

#include "qz/editor/snapshot.h"

#include "member_count_p.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace qz::editor {

// Stores a document as pieces behind shared pointers, so that a snapshot reuses whatever equals
// its base. Snapshot::capture walks the document from the top down: heads, then timelines, layers
// and elements. A layer equal to its base is shared whole, and a changed one is rebuilt around
// those elements that still match. The same walk raises `differs` and adds up the bytes that were
// newly stored. Timelines lie beside the symbol and scene heads at the same index, and the lookups
// depend on that order. to_document goes the other way and copies everything out.
struct Snapshot::Data {
    Document head;  // no layers in any timeline and no assets; symbols and scenes keep their other fields
    SnapshotTimeline root;
    std::vector<SnapshotTimeline> symbols;  // beside head.symbols
    std::vector<SnapshotTimeline> scenes;   // beside head.scenes
    std::shared_ptr<const std::vector<Asset>> assets;
    // Counts the heads and whatever this capture stored anew. Layers, elements and assets shared
    // with the base are left out.
    std::size_t own_bytes = 0;
};

bool elements_equal(const Element& a, const Element& b) { return a == b; }

namespace {

// ---------------------------------------------------------------------------------------------------------
// Heads
//
// Each record names every member once: `fields` are the head, copied into the snapshot and compared with
// it; `apart` are the heavy lists the snapshot stores on their own (and compares there). A member in
// neither list would be lost on undo, so the build fails when a record has members the two do not name.

template <class Record> struct Head;

template <> struct Head<Keyframe> {
    // std::tie builds a tuple of references, so assigning one tuple to another copies the members
    // themselves. Taking `auto&` lets the same list serve a const record and one being written.
    static auto fields(auto& k) { return std::tie(k.start, k.duration, k.tween, k.label, k.script, k.sound); }
    static auto apart(auto& k) { return std::tie(k.elements); }
};

template <> struct Head<Layer> {
    static auto fields(auto& l) {
        return std::tie(l.id, l.name, l.visible, l.locked, l.outline, l.kind, l.parent, l.collapsed, l.guide);
    }
    static auto apart(auto& l) { return std::tie(l.keyframes); }
};

template <> struct Head<Symbol> {
    static auto fields(auto& s) { return std::tie(s.id, s.name, s.kind, s.linkage); }
    static auto apart(auto& s) { return std::tie(s.timeline); }
};

template <> struct Head<Scene> {
    static auto fields(auto& s) { return std::tie(s.id, s.name); }
    static auto apart(auto& s) { return std::tie(s.timeline); }
};

// The symbols and scenes keep their heads in the document's head; the assets are one shared list.
template <> struct Head<Document> {
    // next_id belongs to the head, so going back to a snapshot also restores the id counter, and a
    // change to that counter alone makes two documents differ.
    static auto fields(auto& d) {
        return std::tie(d.format_version, d.width, d.height, d.fps, d.background, d.next_id, d.root_name,
                        d.swatches, d.guides);
    }
    static auto apart(auto& d) { return std::tie(d.root, d.symbols, d.scenes, d.assets); }
};

template <class Record> constexpr bool names_every_member() {
    using Fields = decltype(Head<Record>::fields(std::declval<Record&>()));
    using Apart = decltype(Head<Record>::apart(std::declval<Record&>()));
    // Runs at compile time on the sizes of the two tuples: Keyframe must have 6 + 1 = 7 members
    // and Document 9 + 4 = 13. A new member has to be put in one of the lists before the program
    // builds.
    return std::tuple_size_v<Fields> + std::tuple_size_v<Apart> == detail::member_count<Record>();
}

static_assert(names_every_member<Keyframe>(), "a Keyframe member is missing from Head<Keyframe>");
static_assert(names_every_member<Layer>(), "a Layer member is missing from Head<Layer>");
static_assert(names_every_member<Symbol>(), "a Symbol member is missing from Head<Symbol>");
static_assert(names_every_member<Scene>(), "a Scene member is missing from Head<Scene>");
static_assert(names_every_member<Document>(), "a Document member is missing from Head<Document>");

// Starts from a default record and assigns only the head's members, so the heavy lists in the
// result stay as default construction leaves them.
template <class Record> Record head_of(const Record& r) {
    Record h;
    Head<Record>::fields(h) = Head<Record>::fields(r);
    return h;
}

template <class Record> bool same_head(const Record& a, const Record& b) {
    return Head<Record>::fields(a) == Head<Record>::fields(b);
}

template <class Record> bool same_heads(const std::vector<Record>& a, const std::vector<Record>& b) {
    // With both ranges bounded, lists of different length compare unequal. Order counts too, so
    // swapping two symbols is a change.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_head<Record>);
}

// The heads are pushed in the document's own order. Snapshot::capture stores the timelines in that
// order as well, which is what ties them together by index.
Document document_head(const Document& d) {
    Document h = head_of(d);
    h.symbols.reserve(d.symbols.size());
    for (const Symbol& s : d.symbols) h.symbols.push_back(head_of(s));
    h.scenes.reserve(d.scenes.size());
    for (const Scene& s : d.scenes) h.scenes.push_back(head_of(s));
    return h;
}

// The left side is a full document and the right side a stripped one. Only head members are
// compared, so the missing timelines on the right do no harm.
bool same_document_head(const Document& d, const Document& h) {
    return same_head(d, h) && same_heads(d.symbols, h.symbols) && same_heads(d.scenes, h.scenes);
}

// ---------------------------------------------------------------------------------------------------------
// Size estimates: the records and the heap blocks they own, roughly as the allocator sees them.

constexpr std::size_t kBlock = 32;  // allocation and reference-count overhead of one shared element

// Only gradients own a list of stops; other paints add nothing beyond the record that holds them.
std::size_t paint_bytes(const Paint& p) {
    if (const auto* l = p.get<Paint::Linear>()) return l->stops.size() * sizeof(GradientStop);
    if (const auto* r = p.get<Paint::Radial>()) return r->stops.size() * sizeof(GradientStop);
    return 0;
}

// A group's nested elements are added to the same sum, but kBlock is added once, because only the
// root gets a shared allocation of its own.
std::size_t element_bytes(const Element& root) {
    std::size_t n = 0;
    auto add = [&n](const Element& e) {
        n += sizeof(Element) + e.name.size() + e.filters.size() * sizeof(Filter);
        if (const Shape* s = e.get<Shape>()) {
            n += s->path.size() * sizeof(PathCmd);
            if (s->fill) n += paint_bytes(*s->fill);
            if (s->stroke) n += paint_bytes(s->stroke->paint) + s->stroke->dash.size() * sizeof(double);
        } else if (const TextBox* t = e.get<TextBox>()) {
            n += t->text.size() + t->font.size() + t->spans.size() * sizeof(TextSpan);
        }
    };
    add(root);
    if (const Group* g = root.get<Group>()) qz::detail::for_each_element_in(g->elements, add);
    return n + kBlock;
}

// Counts a pointer for each element and not the element itself; store_layer adds an element's own
// size only when it has to store a new copy.
std::size_t keyframe_head_bytes(const Keyframe& k) {
    return sizeof(SnapshotKeyframe) + k.label.size() + k.script.size() + k.elements.size() * sizeof(ElementPtr);
}

std::size_t layer_head_bytes(const Layer& l) { return sizeof(SnapshotLayer) + kBlock + l.name.size(); }

// The head is copied on each capture and not shared, so this amount is charged even when nothing
// in the document changed.
std::size_t document_head_bytes(const Document& d) {
    std::size_t n = 2 * sizeof(Document) + d.root_name.size() + d.swatches.size() * sizeof(Rgba) +
                    d.guides.size() * sizeof(GuideLine);
    for (const Symbol& s : d.symbols) n += sizeof(Symbol) + sizeof(SnapshotTimeline) + s.name.size() + s.linkage.size();
    for (const Scene& s : d.scenes) n += sizeof(Scene) + sizeof(SnapshotTimeline) + s.name.size();
    return n;
}

// ---------------------------------------------------------------------------------------------------------
// Taking a snapshot

bool layer_equal(const Layer& l, const SnapshotLayer& s) {
    // The head and the list sizes are checked before any element, so most structural changes are
    // found without comparing shapes. The sizes also keep the index loops below inside both lists.
    if (!same_head(l, s.head) || l.keyframes.size() != s.keyframes.size()) return false;
    for (std::size_t k = 0; k < l.keyframes.size(); ++k) {
        const Keyframe& a = l.keyframes[k];
        const SnapshotKeyframe& b = s.keyframes[k];
        if (a.elements.size() != b.elements.size() || !same_head(a, b.head)) return false;
        for (std::size_t i = 0; i < a.elements.size(); ++i)
            if (!(a.elements[i] == *b.elements[i])) return false;
    }
    return true;
}

// The elements of the base layer a changed layer is stored against: looked up at the same place first,
// then by id among all of its spans (an element that moved to another place or span is still shared).
class ElementPool {
public:
    // A null base stands for a layer that the base does not have; each find then returns null and
    // all of its elements are stored anew.
    explicit ElementPool(const SnapshotLayer* base) : base_(base) {}

    // The returned pointer refers to an entry in the base layer's own list, so it is usable only
    // while that layer is alive. The caller copies the shared pointer straight away.
    const ElementPtr* find(std::size_t k, std::size_t i, const Element& e) {
        if (!base_) return nullptr;
        if (k < base_->keyframes.size() && i < base_->keyframes[k].elements.size()) {
            const ElementPtr& p = base_->keyframes[k].elements[i];
            if (*p == e) return &p;
            // Stops before the index is built. When one of 500 elements is edited in place, the
            // other 499 match at their position, the edited one ends here, and no hash map is
            // needed.
            if (p->id == e.id) return nullptr;  // the element in its place was edited
        }
        // Built once, at the first element whose place holds another id or does not exist.
        // Deleting the first of four elements leads here, because the other three have all moved
        // up by one.
        if (!indexed_) {
            for (const SnapshotKeyframe& kf : base_->keyframes)
                for (const ElementPtr& p : kf.elements) by_id_.emplace(p->id, &p);
            indexed_ = true;
        }
        // One id can occur in several spans with different content, so each entry under it is
        // compared in full until one is equal.
        auto [from, to] = by_id_.equal_range(e.id);
        for (auto it = from; it != to; ++it)
            if (**it->second == e) return it->second;
        return nullptr;
    }

private:
    const SnapshotLayer* base_;
    bool indexed_ = false;
    std::unordered_multimap<std::uint64_t, const ElementPtr*> by_id_;
};

// Builds a new layer whose elements are shared with `base` where they are equal. `bytes` is a
// running total that grows by the heads and by the elements that had to be copied.
SnapshotLayerPtr store_layer(const Layer& l, const SnapshotLayer* base, std::size_t& bytes) {
    auto out = std::make_shared<SnapshotLayer>();
    out->head = head_of(l);
    bytes += layer_head_bytes(l);
    ElementPool pool(base);
    out->keyframes.reserve(l.keyframes.size());
    for (std::size_t k = 0; k < l.keyframes.size(); ++k) {
        const Keyframe& src = l.keyframes[k];
        SnapshotKeyframe kf{head_of(src), {}};
        bytes += keyframe_head_bytes(src);
        kf.elements.reserve(src.elements.size());
        for (std::size_t i = 0; i < src.elements.size(); ++i) {
            const Element& e = src.elements[i];
            if (const ElementPtr* shared = pool.find(k, i, e)) {
                // Copies the pointer only, so both snapshots now own the same element and neither
                // may modify it.
                kf.elements.push_back(*shared);
            } else {
                kf.elements.push_back(std::make_shared<const Element>(e));
                bytes += element_bytes(e);
            }
        }
        out->keyframes.push_back(std::move(kf));
    }
    return out;
}

// The base layer stored at `index`, or elsewhere under the same id.
const SnapshotLayerPtr* base_layer(const SnapshotTimeline* base, std::size_t index, std::uint64_t id) {
    if (!base) return nullptr;
    // Tries the same position first, since layers rarely move. The result is the address of the
    // entry inside the base list, and store_timeline uses that address to tell whether the layer
    // kept its place.
    if (index < base->layers.size() && base->layers[index]->head.id == id) return &base->layers[index];
    for (const SnapshotLayerPtr& p : base->layers)
        if (p->head.id == id) return &p;
    return nullptr;
}

// `differs` is only ever raised here and not cleared, so one flag collects the outcome of all
// timelines of a capture.
SnapshotTimeline store_timeline(const Timeline& t, const SnapshotTimeline* base, bool& differs, std::size_t& bytes) {
    SnapshotTimeline out;
    out.layers.reserve(t.layers.size());
    // Catches removed layers. When the last of three is deleted, the other two still match in
    // place, and only the count shows the change.
    if (!base || base->layers.size() != t.layers.size()) differs = true;
    for (std::size_t i = 0; i < t.layers.size(); ++i) {
        const SnapshotLayerPtr* b = base_layer(base, i, t.layers[i].id);
        if (b && layer_equal(t.layers[i], **b)) {
            out.layers.push_back(*b);
            // The layer is unchanged but stands at another index, so it is shared and the timeline
            // still counts as different.
            if (!(i < base->layers.size() && b == &base->layers[i])) differs = true;
        } else {
            // A layer with a known id passes its old version on, so that a small edit in it copies
            // only the elements that changed.
            out.layers.push_back(store_layer(t.layers[i], b ? b->get() : nullptr, bytes));
            differs = true;
        }
    }
    return out;
}

// The base timeline of the symbol or scene with this id, at `index` or elsewhere in the list.
template <class Record>
const SnapshotTimeline* base_timeline(const std::vector<Record>& heads, const std::vector<SnapshotTimeline>& timelines,
                                      std::size_t index, std::uint64_t id) {
    // An index found in `heads` is used directly in `timelines`, so both lists must have the same
    // length and order.
    if (index < heads.size() && heads[index].id == id) return &timelines[index];
    for (std::size_t i = 0; i < heads.size(); ++i)
        if (heads[i].id == id) return &timelines[i];
    return nullptr;
}

// Copies every element out of its shared storage, so the layers returned can be edited without
// touching any snapshot.
std::vector<Layer> expand(const SnapshotTimeline& t) {
    std::vector<Layer> layers;
    layers.reserve(t.layers.size());
    for (const SnapshotLayerPtr& sl : t.layers) {
        // The stored head has no keyframes, and the stored keyframe heads below have no elements;
        // both lists are filled in from the parts kept beside them.
        Layer l = sl->head;
        l.keyframes.reserve(sl->keyframes.size());
        for (const SnapshotKeyframe& sk : sl->keyframes) {
            Keyframe k = sk.head;
            k.elements.reserve(sk.elements.size());
            for (const ElementPtr& e : sk.elements) k.elements.push_back(*e);
            l.keyframes.push_back(std::move(k));
        }
        layers.push_back(std::move(l));
    }
    return layers;
}

}  // namespace

// Captures against an empty snapshot, so there is nothing to share and the difference flag is of
// no interest.
Snapshot Snapshot::of(const Document& document) {
    bool differs = false;
    return capture(document, Snapshot(), differs);
}

Snapshot Snapshot::capture(const Document& document, const Snapshot& base, bool& differs) {
    static const Data empty;
    // A snapshot without data is compared as an empty Data, so the code below needs no separate
    // path for a first capture.
    const Data& b = base.data_ ? *base.data_ : empty;
    auto data = std::make_shared<Data>();
    differs = false;
    std::size_t bytes = document_head_bytes(document);
    data->head = document_head(document);
    // This also covers added, removed and reordered symbols and scenes. The loops below visit only
    // those the document still has and would miss a removed one.
    if (!same_document_head(document, b.head)) differs = true;

    data->root = store_timeline(document.root, &b.root, differs, bytes);
    data->symbols.reserve(document.symbols.size());
    for (std::size_t i = 0; i < document.symbols.size(); ++i) {
        const Symbol& s = document.symbols[i];
        const SnapshotTimeline* bt = base_timeline(b.head.symbols, b.symbols, i, s.id);
        data->symbols.push_back(store_timeline(s.timeline, bt, differs, bytes));
    }
    data->scenes.reserve(document.scenes.size());
    for (std::size_t i = 0; i < document.scenes.size(); ++i) {
        const Scene& s = document.scenes[i];
        const SnapshotTimeline* bt = base_timeline(b.head.scenes, b.scenes, i, s.id);
        data->scenes.push_back(store_timeline(s.timeline, bt, differs, bytes));
    }

    // The assets are compared and shared as one list, so a change to one asset stores the whole
    // list again.
    if (b.assets && *b.assets == document.assets) {
        data->assets = b.assets;
    } else {
        // Only a base without data has no asset list, because each capture sets one. No list and
        // an empty list mean the same content, so that pair is not reported as a change.
        if (!(document.assets.empty() && !b.assets)) differs = true;
        data->assets = std::make_shared<const std::vector<Asset>>(document.assets);
        for (const Asset& a : document.assets) bytes += sizeof(Asset) + a.name.size();
    }
    data->own_bytes = bytes;
    Snapshot out;
    out.data_ = std::move(data);
    return out;
}

// A snapshot without data gives a default document. Otherwise the head is copied first, since it
// already has the symbols and scenes that the loops then fill with layers.
Document Snapshot::to_document() const {
    if (!data_) return Document{};
    Document d = data_->head;
    d.root.layers = expand(data_->root);
    for (std::size_t i = 0; i < d.symbols.size(); ++i) d.symbols[i].timeline.layers = expand(data_->symbols[i]);
    for (std::size_t i = 0; i < d.scenes.size(); ++i) d.scenes[i].timeline.layers = expand(data_->scenes[i]);
    if (data_->assets) d.assets = *data_->assets;
    return d;
}

std::size_t Snapshot::own_bytes() const { return data_ ? data_->own_bytes : 0; }

// Returns null for a snapshot without data and for an id it does not know. The pointer leads into
// the snapshot's data and must not be used after that data is gone.
const SnapshotTimeline* Snapshot::timeline(const TimelineRef& ref) const {
    if (!data_) return nullptr;
    switch (ref.kind) {
    case TimelineRef::Kind::Root: return &data_->root;
    // The 0 is only a first guess for the position; when that entry has another id, the whole list
    // is searched.
    case TimelineRef::Kind::Symbol: return base_timeline(data_->head.symbols, data_->symbols, 0, ref.id);
    case TimelineRef::Kind::Scene: return base_timeline(data_->head.scenes, data_->scenes, 0, ref.id);
    }
    return nullptr;
}

const std::vector<Asset>* Snapshot::assets() const { return data_ && data_->assets ? data_->assets.get() : nullptr; }

}  // namespace qz::editor
