// The instance tree of the world: creating, linking, finding, reordering and removing instances.

#include "qz/runtime/world.h"

#include "qz/core/geom.h"

#include <algorithm>
#include <deque>

namespace qz::runtime {

// Keeps the instance tree: objects live in `instances` by id, and each one names its parent and
// lists its children from back to front. Creation goes through add_instance, which links an object
// under its parent and enters it in `child_index_`; removal goes through remove_subtree, which
// undoes the index entry and the keyed count but leaves the surviving parent's child list to its
// caller. Keys with layer 0 are used for the root and for objects made on request, and are left
// out of the keyed count and the `removed` set. Look-ups by path, depth and tree order all walk
// these lists.
InstanceKind instance_kind_of(SymbolKind kind) {
    switch (kind) {
    case SymbolKind::MovieClip: return InstanceKind::MovieClip;
    case SymbolKind::Graphic: return InstanceKind::Graphic;
    case SymbolKind::Button: return InstanceKind::Button;
    }
    return InstanceKind::MovieClip;
}

// The count in `commands` follows the path through the conversion: the raw commands are taken off,
// the converted ones added. With 10 counted, a path of 4 that converts to 6 leaves 12. Without
// fill and line the path is dropped and its commands are no longer counted.
std::optional<Shape> ScriptGraphics::take_path_shape() {
    if (path.empty()) return std::nullopt;
    Path taken = std::move(path);
    // A moved-from container may hold anything, so it is emptied explicitly before drawing goes
    // on.
    path.clear();
    // The min keeps the unsigned count from wrapping below zero.
    commands -= std::min(commands, taken.size());
    if (!fill && !line) return std::nullopt;
    Shape s;
    // Through the curve form, as every path the drawing functions hand on.
    s.path = path_from_curve_path(path_to_curve_path(taken));
    commands += s.path.size();
    s.fill = fill;
    s.stroke = line;
    s.fill_rule = FillRule::NonZero;
    return s;
}

World::World(std::shared_ptr<const Document> doc) : document(std::move(doc)) {
    root = add_instance(std::nullopt, {0, 0}, InstanceKind::Root, std::nullopt, std::nullopt);
    WorldObject& r = instances.at(root);
    r.timeline = TimelineRef::root();
    r.frame = 0;
    // add_instance sets only movie clips playing, so the root has to be started here.
    r.playing = true;
    pending_frames.push_back(root);
    populate_frame(root);
}


// The innermost entry of the stack, or the root when nothing is being run for an object.
std::uint64_t World::current_object() const { return current_objects.empty() ? root : current_objects.back(); }

// Does not check the instance cap; callers ask room_for_instance first. A parent id that is not in
// the tree still gives an object, but one that no child list holds.
std::uint64_t World::add_instance(std::optional<std::uint64_t> parent, TimelineKey key, InstanceKind kind,
                                  std::optional<std::uint64_t> symbol, std::optional<Element> element) {
    std::uint64_t id = next_id++;
    WorldObject o;
    o.id = id;
    o.parent = parent;
    o.key = key;
    o.kind = kind;
    o.symbol = symbol;
    if (element) {
        // Name and first frame are read here because the element is moved away below.
        o.name = element->name;
        if (const Instance* inst = element->get<Instance>()) o.frame = inst->first_frame;
    }
    o.element = std::move(element);
    o.playing = kind == InstanceKind::MovieClip;
    o.timeline = TimelineRef::root();
    if (symbol)
        if (const Symbol* s = document->find_symbol(*symbol)) o.symbol_timeline = &s->timeline;
    if (kind == InstanceKind::Button) buttons.push_back(id);
    instances.insert(std::move(o));
    ++tree_changes_;
    if (parent)
        if (WorldObject* p = get(*parent)) {
            p->children.push_back(id);
            if (key.layer != 0) ++p->keyed_children;
            // The index keeps the first child under a key; a second one with the same key only
            // sets `keys_shared`, as a sign that the index does not name every holder.
            if (!child_index_.try_emplace(ChildKey{*parent, key}, id).second) p->keys_shared = true;
        }
    return id;
}

void World::remove_instance(std::uint64_t id) {
    const WorldObject* o = get(id);
    if (!o) return;
    // Copied first, since `o` dangles once remove_subtree has taken the object out.
    std::optional<std::uint64_t> parent = o->parent;
    remove_subtree(id);
    if (parent)
        if (WorldObject* p = get(*parent)) std::erase(p->children, id);
}

// The ids must be children of `parent`, as no other child list is corrected. One pass at the end
// drops all ids that are gone, instead of one search of the list per child.
void World::remove_children(std::uint64_t parent, const std::vector<std::uint64_t>& ids) {
    if (ids.empty()) return;
    for (std::uint64_t c : ids) remove_subtree(c);
    if (WorldObject* p = get(parent)) std::erase_if(p->children, [&](std::uint64_t c) { return !instances.contains(c); });
}

void World::remove_subtree(std::uint64_t id) {
    // Iteratively, parents before children: nested script objects may form long chains.
    std::vector<std::uint64_t> stack{id};
    while (!stack.empty()) {
        std::uint64_t cur = stack.back();
        stack.pop_back();
        std::unique_ptr<WorldObject> node = instances.take(cur);
        if (!node) continue;
        removed_ids.push_back(cur);
        ++tree_changes_;
        if (node->parent) {
            // With a shared key the entry may belong to a sibling. If 7 and 9 share a key and the
            // index names 7, removing 9 must leave the entry alone.
            if (auto it = child_index_.find({*node->parent, node->key}); it != child_index_.end() && it->second == cur)
                child_index_.erase(it);
            // Finds a parent only for the top of the subtree; further down the parent has already
            // been taken out.
            if (WorldObject* p = get(*node->parent); p && node->key.layer != 0) --p->keyed_children;
        }
        const auto& kids = node->children;
        // Pushed in reverse so that the first child is popped first and `removed_ids` comes out in
        // tree order.
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
}

void World::remove(std::uint64_t id) {
    if (id == root) return;
    WorldObject* o = get(id);
    if (!o) return;
    if (o->parent && o->key.layer != 0)
        if (WorldObject* p = get(*o->parent)) p->removed.insert(o->key);
    remove_instance(id);
}

// Follows a dotted path segment by segment: "root" and "parent" are steps in the tree, any other
// name is searched among the descendants of the current object, not the object itself.
// "aussen.innen" finds "aussen" below the start, then "innen" below that.
std::optional<std::uint64_t> World::find(std::uint64_t start, std::string_view path) const {
    std::uint64_t cur = start;
    std::size_t pos = 0;
    while (true) {
        std::size_t dot = path.find('.', pos);
        std::string_view seg = path.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        if (seg == "root") {
            cur = root;
        } else if (seg == "parent") {
            const WorldObject* o = get(cur);
            if (!o || !o->parent) return std::nullopt;
            cur = *o->parent;
        } else {
            // Breadth first, so a match nearer to the current object wins over a deeper one, and
            // among siblings the one further back.
            std::deque<std::uint64_t> queue{cur};
            std::optional<std::uint64_t> found;
            while (!queue.empty() && !found) {
                const WorldObject* o = get(queue.front());
                queue.pop_front();
                if (!o) continue;
                for (std::uint64_t c : o->children) {
                    const WorldObject* child = get(c);
                    if (child && child->name == seg) {
                        found = c;
                        break;
                    }
                    queue.push_back(c);
                }
            }
            if (!found) return std::nullopt;
            cur = *found;
        }
        if (dot == std::string_view::npos) return cur;
        pos = dot + 1;
    }
}

// Warns only the first time the cap is hit, so a script creating objects in a loop does not flood
// the log.
bool World::room_for_instance() {
    if (instances.size() < kMaxWorldInstances) return true;
    if (!instance_cap_reported) {
        instance_cap_reported = true;
        warn("Fehler: Zu viele Instanzen (höchstens " + std::to_string(kMaxWorldInstances) +
             "), weitere werden nicht erzeugt");
    }
    return false;
}

std::optional<std::uint64_t> World::create_instance(std::uint64_t parent, std::string_view symbol_name) {
    const Symbol* sym = nullptr;
    // The first symbol in document order wins, whether its linkage or its name matches.
    for (const Symbol& s : document->symbols)
        if (s.linkage == symbol_name || s.name == symbol_name) {
            sym = &s;
            break;
        }
    if (!sym || !get(parent) || !room_for_instance()) return std::nullopt;
    Element e;
    e.id = next_id;
    e.kind = Instance{sym->id, 0, LoopMode::Loop};
    // add_instance is what advances `next_id`, so element id, key and instance id agree: with
    // `next_id` at 42 all are 42, and the key is unique among the siblings.
    std::uint64_t id = add_instance(parent, {0, next_id}, instance_kind_of(sym->kind), sym->id, std::move(e));
    pending_frames.push_back(id);
    populate_frame(id);
    return id;
}

// Returns 0 when the parent is gone or the cap is reached. The object has no timeline content, so
// it is not queued in `pending_frames`.
std::uint64_t World::create_empty(std::uint64_t parent) {
    if (!get(parent) || !room_for_instance()) return 0;
    Element e;
    e.id = next_id;
    e.kind = Group{};
    return add_instance(parent, {0, next_id}, InstanceKind::Other, std::nullopt, std::move(e));
}

std::optional<std::size_t> World::depth(std::uint64_t id) const {
    const WorldObject* o = get(id);
    if (!o || !o->parent) return std::nullopt;
    const WorldObject* p = get(*o->parent);
    if (!p) return std::nullopt;
    auto it = std::find(p->children.begin(), p->children.end(), id);
    if (it == p->children.end()) return std::nullopt;
    return std::size_t(it - p->children.begin());
}

// Does nothing unless both share a parent. The `behind` flags are swapped too, so each flag stays
// with its position in the list.
void World::swap_depths(std::uint64_t a, std::uint64_t b) {
    WorldObject* oa = get(a);
    WorldObject* ob = get(b);
    if (!oa || !ob || !oa->parent || oa->parent != ob->parent) return;
    WorldObject* p = get(*oa->parent);
    if (!p) return;
    auto ia = std::find(p->children.begin(), p->children.end(), a);
    auto ib = std::find(p->children.begin(), p->children.end(), b);
    if (ia == p->children.end() || ib == p->children.end()) return;
    std::iter_swap(ia, ib);
    std::swap(oa->behind, ob->behind);
}

// The end of the child list is the front, its beginning the back; `behind` records which edge was
// chosen last.
void World::move_to_edge(std::uint64_t id, bool front) {
    WorldObject* o = get(id);
    if (!o || !o->parent) return;
    WorldObject* p = get(*o->parent);
    if (!p) return;
    std::erase(p->children, id);
    if (front)
        p->children.push_back(id);
    else
        p->children.insert(p->children.begin(), id);
    o->behind = !front;
}

// Parents before children, siblings from back to front. A root 1 with children 2 and 3, where 2
// holds 4, gives 1, 2, 4, 3.
std::vector<std::uint64_t> World::tree_order() const {
    std::vector<std::uint64_t> out, stack{root};
    out.reserve(instances.size());
    while (!stack.empty()) {
        std::uint64_t id = stack.back();
        stack.pop_back();
        out.push_back(id);
        if (const WorldObject* o = get(id)) stack.insert(stack.end(), o->children.rbegin(), o->children.rend());
    }
    return out;
}

Path concat_hit_paths(const std::vector<Path>& paths) {
    Path out;
    for (const Path& p : paths) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace qz::runtime
