// The render list of the world: the root's timeline walked by the display list, steered by `WorldVisitor`
// so that running instances show their own playheads and script overrides, script graphics and
// script-made children are drawn, and every drawn instance records what hit tests and sizes read.

#include "qz/runtime/world.h"

#include "qz/core/bounds.h"
#include "qz/core/display.h"
#include "qz/core/stroke.h"
#include "qz/core/geom.h"

#include <cmath>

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
    explicit WorldVisitor(World& w) : world_(w) {
        focus_ = w.focus;
        stack_.push_back(w.root);
        double t2 = w.time * 2;
        caret_on_ = t2 - std::floor(t2) < 0.5;
        for (const auto& [id, o] : w.instances)
            if (o.record_hits) {
                record_any_ = true;
                break;
            }
    }

    std::uint32_t instance_frame(const Instance& inst, const Symbol& symbol, std::uint32_t offset) override {
        if (stack_.back())
            if (const WorldObject* o = world_.get(*stack_.back())) return o->frame;
        std::uint32_t n = symbol.timeline.frame_count();
        std::uint32_t s = inst.first_frame + offset;
        switch (inst.loop_mode) {
        case LoopMode::Loop: return s % n;
        case LoopMode::PlayOnce: return std::min(s, n - 1);
        case LoopMode::SingleFrame: return std::min(inst.first_frame, n - 1);
        }
        return 0;
    }

    bool enter_element(std::uint64_t layer, VisitedElement& visited, const DrawState& state) override {
        if (!stands_for_instance(layer, *visited)) {
            stack_.push_back(std::nullopt);
            return true;
        }
        std::optional<std::uint64_t> enclosing;
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
            if (*it) {
                enclosing = *it;
                break;
            }
        if (!enclosing) {
            stack_.push_back(std::nullopt);
            return true;
        }
        WorldObject* o = layer != 0 ? child_by_key(*enclosing, {layer, visited->id}) : world_.get(visited->id);
        if (!o) return false;
        std::uint64_t order = ++world_.render_counter;
        if (o->visible == false) return false;

        Element& element = visited.edit();
        Transform t = o->element ? o->element->transform : Transform{};
        if (o->x) t.x = *o->x;
        if (o->y) t.y = *o->y;
        if (o->rotation) t.rotation = *o->rotation;
        if (o->scale_x) t.scale_x = *o->scale_x;
        if (o->scale_y) t.scale_y = *o->scale_y;
        element.transform = t;
        if (o->alpha) element.alpha = *o->alpha;
        if (TextBox* tb = element.get<TextBox>()) {
            if (o->text) tb->text = *o->text;
            if (focus_ == o->id && caret_on_) tb->text += '|';
        }

        std::vector<Shape> shapes = o->graphics.shapes;
        ScriptGraphics pending = o->graphics;
        if (auto s = pending.take_path_shape()) shapes.push_back(std::move(*s));
        if (!shapes.empty()) {
            Group g;
            for (Shape& s : shapes) g.elements.push_back(plain_element(std::move(s)));
            Element content = plain_element(std::move(element.kind));
            content.id = element.id;
            content.name = element.name;
            const Group* cg = content.get<Group>();
            if (!(cg && cg->elements.empty())) g.elements.push_back(std::move(content));
            element.kind = std::move(g);
        }

        o->world_matrix = state.matrix * to_affine(element.transform);
        o->local_bounds = element_bounds(*world_.document, element, 0);
        o->render_order = order;
        o->rendered = true;
        stack_.push_back(o->id);
        return true;
    }

    void leave_element(std::uint64_t, const Element&) override {
        if (!stack_.empty()) stack_.pop_back();
    }

    void begin_timeline(const Document& doc, const DrawState& state, std::vector<RenderItem>& items,
                        std::uint32_t depth) override {
        emit_created_children(doc, state, items, depth, true);
    }
    void end_timeline(const Document& doc, const DrawState& state, std::vector<RenderItem>& items,
                      std::uint32_t depth) override {
        emit_created_children(doc, state, items, depth, false);
    }

    bool wants_element_items() override { return record_any_; }

    void element_items(std::uint64_t, const Element&, std::span<const RenderItem> items) override {
        if (stack_.empty() || !stack_.back()) return;
        std::vector<WorldObject*> recorders;
        for (const auto& id : stack_)
            if (id)
                if (WorldObject* o = world_.get(*id); o && o->record_hits) recorders.push_back(o);
        if (recorders.empty()) return;
        std::vector<Path> paths;
        for (const RenderItem& it : items) {
            const auto* s = it.get<RenderItem::Shape>();
            if (!s || !(s->alpha > 0)) continue;
            if (!s->shape->fill && s->shape->stroke)
                paths.push_back(transform_path(stroke_outline(s->shape->path, *s->shape->stroke), s->matrix));
            else
                paths.push_back(transform_path(s->shape->path, s->matrix));
        }
        for (WorldObject* r : recorders) r->hit_paths.insert(r->hit_paths.end(), paths.begin(), paths.end());
    }

private:
    WorldObject* child_by_key(std::uint64_t parent, TimelineKey key) {
        auto [it, fresh] = child_index_.try_emplace(parent);
        if (fresh)
            if (const WorldObject* p = world_.get(parent))
                for (std::uint64_t c : p->children)
                    if (const WorldObject* co = world_.get(c)) it->second.try_emplace(co->key, c);
        auto found = it->second.find(key);
        return found == it->second.end() ? nullptr : world_.get(found->second);
    }

    void emit_created_children(const Document& doc, const DrawState& state, std::vector<RenderItem>& items,
                               std::uint32_t depth, bool behind) {
        if (stack_.empty() || !stack_.back()) return;
        const WorldObject* o = world_.get(*stack_.back());
        if (!o) return;
        std::vector<Element> copies;
        for (std::uint64_t c : o->children)
            if (const WorldObject* co = world_.get(c); co && co->key.layer == 0 && co->behind == behind && co->element)
                copies.push_back(*co->element);
        for (const Element& copy : copies) {
            VisitedElement e(copy);
            if (!enter_element(0, e, state)) continue;
            std::size_t n = items.size();
            build_element_items(doc, *e, 0, state, false, *this, items, depth + 1);
            if (record_any_) element_items(0, *e, std::span<const RenderItem>(items.data() + n, items.size() - n));
            stack_.pop_back();
        }
    }

    World& world_;
    std::optional<std::uint64_t> focus_;
    std::vector<std::optional<std::uint64_t>> stack_;
    bool caret_on_ = false;
    bool record_any_ = false;
    // First child per key of the instances met so far; the tree does not change during a pass.
    std::unordered_map<std::uint64_t, std::unordered_map<TimelineKey, std::uint64_t, TimelineKeyHash>> child_index_;
};

}  // namespace

std::vector<RenderItem> World::render_list() {
    for (auto& [id, o] : instances) {
        o.rendered = false;
        o.hit_paths.clear();
    }
    render_counter = 0;
    WorldVisitor visitor(*this);
    std::vector<RenderItem> items;
    const WorldObject* r = get(root);
    if (!r) return items;
    const Timeline* tl = document->timeline(r->timeline);
    if (!tl) tl = &document->root;
    build_timeline_items(*document, *tl, r->frame, DrawState{}, false, visitor, items, 0);
    return items;
}

}  // namespace qz::runtime
