// The render list of the world: the root's timeline walked by the display list, steered by `WorldVisitor`
// so that running instances show their own playheads and script overrides, script graphics and
// script-made children are drawn, and every drawn instance records what hit tests and sizes read.
//
// A frame costs the same per instance however many there are: elements are copied only where an override
// changes them, instance boxes come from the document's `BoundsCache`, and what one pass found (the child
// standing for each timeline element, the script-made children of each parent, the instances drawn) is kept
// in the world's `RenderMemo` and checked by the next before it is used.

#include "qz/runtime/world.h"

#include "qz/core/bounds.h"
#include "qz/core/display.h"
#include "qz/core/stroke.h"
#include "qz/core/geom.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace qz::runtime {

namespace {

bool stands_for_instance(std::uint64_t layer, const Element& e) {
    if (layer == 0 || e.is<Instance>() || !e.name.empty()) return true;
    const TextBox* t = e.get<TextBox>();
    return t && t->input;
}

Element plain_element(ElementKind kind) {
    Element e;
    e.kind = std::move(kind);
    return e;
}

class WorldVisitor final : public DisplayVisitor {
public:
    WorldVisitor(World& w, RenderMemo& memo) : world_(w), memo_(memo), focus_(w.focus) {
        double t2 = w.time * 2;
        caret_on_ = t2 - std::floor(t2) < 0.5;
        push(w.get(w.root));
    }

    std::uint32_t instance_frame(const Instance& inst, const Symbol& symbol, std::uint32_t offset) override {
        if (!stack_.empty() && stack_.back()) return stack_.back()->frame;
        std::uint32_t n = symbol.timeline.frame_count();
        std::uint32_t s = inst.first_frame + offset;
        switch (inst.loop_mode) {
        case LoopMode::Loop: return s % n;
        case LoopMode::PlayOnce: return std::min(s, n - 1);
        case LoopMode::SingleFrame: return std::min(inst.first_frame, n - 1);
        }
        return 0;
    }

    bool enter_element(std::uint64_t layer, VisitedElement& element, const DrawState& state) override {
        if (!stands_for_instance(layer, *element)) {
            push(nullptr);
            return true;
        }
        WorldObject* enclosing = nullptr;
        for (auto it = stack_.rbegin(); it != stack_.rend() && !enclosing; ++it) enclosing = *it;
        if (!enclosing) {
            push(nullptr);
            return true;
        }
        WorldObject* o = layer != 0 ? child_by_key(*enclosing, {layer, element->id}) : world_.get(element->id);
        if (!o) return false;
        std::uint64_t order = ++world_.render_counter;
        if (o->visible == false) return false;

        apply_overrides(*o, element);
        o->world_matrix = state.matrix * to_affine(element->transform);
        o->local_bounds = memo_.bounds.element_bounds(*world_.document, *element, 0);
        o->render_order = order;
        o->rendered = true;
        memo_.next_drawn.push_back(o->id);
        push(o);
        return true;
    }

    void leave_element(std::uint64_t, const Element&) override { pop(); }

    void begin_timeline(const Document& doc, const DrawState& state, std::vector<RenderItem>& items,
                        std::uint32_t depth) override {
        emit_created_children(doc, state, items, depth, true);
    }
    void end_timeline(const Document& doc, const DrawState& state, std::vector<RenderItem>& items,
                      std::uint32_t depth) override {
        emit_created_children(doc, state, items, depth, false);
    }

    // Items are wanted only while an instance that records its outlines is being drawn.
    bool wants_element_items() override { return recording_ > 0; }

    void element_items(std::uint64_t, const Element&, std::span<const RenderItem> items) override {
        if (stack_.empty() || !stack_.back() || recording_ == 0) return;
        std::vector<Path> paths;
        for (const RenderItem& it : items) {
            const auto* s = it.get<RenderItem::Shape>();
            if (!s || !(s->alpha > 0)) continue;
            if (!s->shape->fill && s->shape->stroke)
                paths.push_back(transform_path(stroke_outline(s->shape->path, *s->shape->stroke), s->matrix));
            else
                paths.push_back(transform_path(s->shape->path, s->matrix));
        }
        for (WorldObject* r : stack_)
            if (r && r->record_hits) r->hit_paths.insert(r->hit_paths.end(), paths.begin(), paths.end());
        memo_.recorded = true;
    }

private:
    // Entries of the stack are the instances being drawn (null for an element that stands for none); the
    // world does not add or remove instances during a pass, so they stay valid.
    void push(WorldObject* o) {
        stack_.push_back(o);
        if (o && o->record_hits) ++recording_;
    }
    void pop() {
        if (stack_.empty()) return;
        if (stack_.back() && stack_.back()->record_hits) --recording_;
        stack_.pop_back();
    }

    // Script overrides of transform, alpha and text, the caret and the script graphics, written into the
    // element only where they change it, so that an element without any is drawn without a copy.
    void apply_overrides(const WorldObject& o, VisitedElement& element) {
        Transform t = o.element ? o.element->transform : Transform{};
        if (o.x) t.x = *o.x;
        if (o.y) t.y = *o.y;
        if (o.rotation) t.rotation = *o.rotation;
        if (o.scale_x) t.scale_x = *o.scale_x;
        if (o.scale_y) t.scale_y = *o.scale_y;
        if (!(t == element->transform)) element.edit().transform = t;
        if (o.alpha && !(*o.alpha == element->alpha)) element.edit().alpha = *o.alpha;
        if (const TextBox* tb = element->get<TextBox>()) {
            const bool caret = focus_ == o.id && caret_on_;
            if ((o.text && *o.text != tb->text) || caret) {
                TextBox& text = *element.edit().get<TextBox>();
                if (o.text) text.text = *o.text;
                if (caret) text.text += '|';
            }
        }

        if (!o.graphics.shapes.empty() || !o.graphics.path.empty()) draw_graphics(o.graphics, element);
    }

    // Script graphics lie under the element's content: the element becomes a group of them and its content.
    static void draw_graphics(const ScriptGraphics& g, VisitedElement& element) {
        // The unfinished path is drawn every frame without being committed.
        std::optional<Shape> unfinished;
        if (!g.path.empty()) {
            ScriptGraphics pending;
            pending.path = g.path;
            pending.fill = g.fill;
            pending.line = g.line;
            unfinished = pending.take_path_shape();
        }
        if (g.shapes.empty() && !unfinished) return;
        Element& e = element.edit();
        Group group;
        group.elements.reserve(g.shapes.size() + 2);
        for (const Shape& s : g.shapes) group.elements.push_back(plain_element(s));
        if (unfinished) group.elements.push_back(plain_element(std::move(*unfinished)));
        Element content = plain_element(std::move(e.kind));
        content.id = e.id;
        content.name = e.name;
        const Group* cg = content.get<Group>();
        if (!(cg && cg->elements.empty())) group.elements.push_back(std::move(content));
        e.kind = std::move(group);
    }

    // The first child of `parent` with the key: as the last pass found it while that child exists (ids are
    // never reused, and an instance keeps its parent and key), else from the children by key, which are
    // learnt again when the parent's children changed.
    WorldObject* child_by_key(const WorldObject& parent, TimelineKey key) {
        const RenderMemo::ChildKey k{parent.id, key};
        WorldObject* found = nullptr;
        // The last pass's answers in order, a few ahead of where this pass stands past elements gone since.
        const std::vector<RenderMemo::Lookup>& last = memo_.lookups;
        for (std::size_t i = next_lookup_; i < last.size() && i < next_lookup_ + 4; ++i)
            if (last[i].key == k) {
                next_lookup_ = i + 1;
                found = world_.get(last[i].child);
                if (i + kAhead < last.size()) fetch_ahead(last[i + kAhead].at);
                break;
            }
        if (!found) {
            if (checked_.insert(parent.id).second) {
                RenderMemo::Family& family = family_of(parent);
                if (!family.keyed) {
                    // Written last to first, so that the first child per key is the one kept.
                    for (auto c = parent.children.rbegin(); c != parent.children.rend(); ++c)
                        if (const WorldObject* co = world_.get(*c)) memo_.children[{parent.id, co->key}] = *c;
                    family.keyed = true;
                }
            }
            auto it = memo_.children.find(k);
            if (it != memo_.children.end()) found = world_.get(it->second);
        }
        if (found) memo_.next_lookups.push_back({k, found->id, reinterpret_cast<std::uintptr_t>(found)});
        return found;
    }

    // The records of a big crowd lie all over memory and do not fit the caches: the lines of a record that
    // the pass reads (its head, up to the graphics' path, and its element's transform and presence) are asked
    // for a few lookups ahead. The address may be stale; a prefetch never faults.
    static constexpr std::size_t kAhead = 6;
    static void fetch_ahead(std::uintptr_t record) {
        static const std::array<std::uintptr_t, 3> lines = [] {
            WorldObject o;
            o.element.emplace();
            auto at = [&](const void* p) {
                return std::uintptr_t(static_cast<const char*>(p) - reinterpret_cast<const char*>(&o));
            };
            return std::array{at(&o.graphics.fill), at(&o.element->transform),
                              at(&o.element) + sizeof(o.element) - 1};
        }();
        for (std::uintptr_t at = 0; at < lines[0]; at += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(record + at));
        __builtin_prefetch(reinterpret_cast<const void*>(record + lines[1]));
        __builtin_prefetch(reinterpret_cast<const void*>(record + lines[2]));
    }

    // What the memo found among the children of `o`, found again when its children list changed.
    RenderMemo::Family& family_of(const WorldObject& o) {
        RenderMemo::Family& family = memo_.families[o.id];
        if (family.children != o.children) {
            family.children = o.children;
            family.made.clear();
            for (std::uint64_t c : o.children)
                if (const WorldObject* co = world_.get(c); co && co->key.layer == 0) family.made.push_back(c);
            family.keyed = false;
        }
        return family;
    }

    void emit_created_children(const Document& doc, const DrawState& state, std::vector<RenderItem>& items,
                               std::uint32_t depth, bool behind) {
        if (stack_.empty() || !stack_.back() || stack_.back()->children.empty()) return;
        const std::vector<std::uint64_t> made = family_of(*stack_.back()).made;
        for (std::uint64_t c : made) {
            const WorldObject* co = world_.get(c);
            if (!co || co->behind != behind || !co->element) continue;
            VisitedElement e(*co->element);
            if (!enter_element(0, e, state)) continue;
            std::size_t n = items.size();
            build_element_items(doc, *e, 0, state, false, *this, items, depth + 1);
            if (wants_element_items())
                element_items(0, *e, std::span<const RenderItem>(items.data() + n, items.size() - n));
            pop();
        }
    }

    World& world_;
    RenderMemo& memo_;
    std::optional<std::uint64_t> focus_;
    std::vector<WorldObject*> stack_;
    std::size_t recording_ = 0;  // entries of the stack that record their outlines
    bool caret_on_ = false;
    std::unordered_set<std::uint64_t> checked_;  // parents whose children this pass made sure are known
    std::size_t next_lookup_ = 0;                // in the last pass's lookups
};

}  // namespace

std::vector<RenderItem> World::render_list() {
    RenderMemo& memo = render_memo_;
    if (!memo.started) {
        for (auto& [id, o] : instances) {
            o.rendered = false;
            o.hit_paths.clear();
        }
        memo.started = true;
    } else if (memo.recorded) {
        for (std::uint64_t id : memo.drawn)
            if (WorldObject* o = get(id)) o->hit_paths.clear();
    }
    memo.recorded = false;
    memo.next_drawn.clear();
    memo.next_lookups.clear();
    // Entries of instances long gone are dropped now and then; what is still needed is found again.
    if (memo.children.size() > 2 * instances.size() + 64 || memo.families.size() > 2 * instances.size() + 64) {
        memo.children.clear();
        memo.families.clear();
    }
    render_counter = 0;

    std::vector<RenderItem> items;
    if (const WorldObject* r = get(root)) {
        const Timeline* tl = document->timeline(r->timeline);
        if (!tl) tl = &document->root;
        WorldVisitor visitor(*this, memo);
        items.reserve(memo.items);
        build_timeline_items(*document, *tl, r->frame, DrawState{}, false, visitor, items, 0);
        memo.items = items.size();
    }

    // What the last pass drew and this one did not is no longer drawn; usually the two passes drew the same.
    if (memo.next_drawn != memo.drawn) {
        std::unordered_set<std::uint64_t> now(memo.next_drawn.begin(), memo.next_drawn.end());
        for (std::uint64_t id : memo.drawn)
            if (!now.contains(id))
                if (WorldObject* o = get(id)) o->rendered = false;
    }
    std::swap(memo.drawn, memo.next_drawn);
    std::swap(memo.lookups, memo.next_lookups);
    return items;
}

}  // namespace qz::runtime
