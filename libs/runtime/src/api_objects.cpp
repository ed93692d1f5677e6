// Object functions: finding, creating and removing instances, depth order, dragging, keyboard focus, and
// the equality and text forms of `Obj`.

#include "api_p.h"

namespace qz::runtime::api {
namespace {

// The pointer mapped into the space of the instance's parent (identity without a parent).
std::pair<double, double> pointer_in_parent(const World& w, const WorldObject& o) {
    // Also stays as constructed when the parent id no longer resolves to an object.
    Affine m;
    if (o.parent)
        if (const WorldObject* p = w.get(*o.parent)) m = p->world_matrix;
    double px = w.input.mouse_x, py = w.input.mouse_y;
    // Applies the inverse of x' = a*x + c*y + e, y' = b*x + d*y + f. With a = d = 2, b = c = 0, e
    // = 100 and f = 50, the pointer (120, 70) has det = 4 and maps to (10, 10).
    double det = m.a * m.d - m.b * m.c;
    return {(m.d * (px - m.e) - m.c * (py - m.f)) / det, (m.a * (py - m.f) - m.b * (px - m.e)) / det};
}

// The parent of an object made without naming one: the current object, or the root once the current object
// has gone (a script that removed its own object, a tween's completion after its target left), so that the
// new object is drawn, advanced and removable like any other.
std::uint64_t creation_parent(const World& w) {
    std::uint64_t id = w.current_object();
    return w.get(id) ? id : w.root;
}

// Marks the instance as dragged by storing the offset from the pointer to its position, both in
// the parent's space. Nothing moves here. A missing instance is ignored.
void start_drag(World& w, std::uint64_t id, bool lock_center) {
    WorldObject* o = w.get(id);
    if (!o) return;
    // Tested before `drag` is set below: calling again during a drag replaces the offset without
    // listing the id a second time.
    if (!o->drag) w.dragged.push_back(id);
    if (lock_center) {
        // A zero offset puts the position at the pointer itself, so no pointer mapping is needed.
        o->drag = std::pair{0.0, 0.0};
        return;
    }
    const Transform* t = o->element ? &o->element->transform : nullptr;
    // The object's own x and y win over those of its element's transform; with neither, the
    // position counts as 0. Each axis is resolved separately.
    double x0 = o->x.value_or(t ? t->x : 0), y0 = o->y.value_or(t ? t->y : 0);
    auto [lx, ly] = pointer_in_parent(w, *o);
    // Position minus pointer: an object at x = 100 with the pointer at 90 keeps an offset of 10,
    // so it does not jump to the pointer when grabbed.
    o->drag = std::pair{x0 - lx, y0 - ly};
}

}  // namespace

void register_objects(const Api& api) {
    auto W = api.world;
    auto T = api.obj_type;
    const Param O = api.O(), S = Param::String, B = Param::Bool;

    for (const char* name : {"to_string", "to_debug"})
        api.fn(name, {O}, [](Args a) -> Ret { return Value(obj_text(id_of(a, 0))); });
    // Compares ids only, so two values for the same instance are equal even after it has gone.
    api.fn("==", {O, O}, [](Args a) -> Ret { return Value(id_of(a, 0) == id_of(a, 1)); });

    api.fn("get", {S}, [W, T](Args a) -> Ret {
        std::string path = text(a, 0);
        // The path is tried from the current object first and from the root only if that fails, so
        // a nearby match hides one under the root.
        auto found = W->find(W->current_object(), path);
        if (!found) found = W->find(W->root, path);
        // A failed lookup yields an `Obj` with id 0 and not a script error, so the script can
        // carry on.
        return obj_value(T, found.value_or(0));
    });
    api.fn("get", {O, S}, [W, T](Args a) -> Ret {
        return obj_value(T, W->find(id_of(a, 0), text(a, 1)).value_or(0));
    });
    api.fn("create", {S}, [W, T](Args a) -> Ret {
        std::string name = text(a, 0);
        auto id = W->create_instance(creation_parent(*W), name);
        if (!id) W->warn(fmt::format("Fehler: Symbol \"{}\" für create() nicht gefunden", name));
        return obj_value(T, id.value_or(0));
    });
    api.fn("create", {O, S}, [W, T](Args a) -> Ret {
        std::uint64_t parent = id_of(a, 0);
        // A parent that has gone gives id 0 before any creation is tried. Unlike the form without
        // a parent, nothing falls back to the root, and no warning is issued here.
        if (!W->get(parent)) return obj_value(T, 0);
        return obj_value(T, W->create_instance(parent, text(a, 1)).value_or(0));
    });
    auto create_empty = [W, T](std::uint64_t parent) { return obj_value(T, W->create_empty(parent)); };
    api.fn("create_empty", {}, [W, create_empty](Args) -> Ret { return create_empty(creation_parent(*W)); });
    api.fn("create_empty", {O}, [create_empty](Args a) -> Ret { return create_empty(id_of(a, 0)); });
    api.fn("remove", {O}, [W](Args a) -> Ret {
        W->remove(id_of(a, 0));
        return Value();
    });
    api.get("depth", [W](Args a) -> Ret {
        auto d = W->depth(id_of(a, 0));
        // -1 stands for an instance that has no depth.
        return Value(d ? std::int64_t(*d) : std::int64_t(-1));
    });
    api.fn("bring_to_front", {O}, [W](Args a) -> Ret {
        W->move_to_edge(id_of(a, 0), true);
        return Value();
    });
    api.fn("send_to_back", {O}, [W](Args a) -> Ret {
        W->move_to_edge(id_of(a, 0), false);
        return Value();
    });
    api.fn("swap_depths", {O, O}, [W](Args a) -> Ret {
        W->swap_depths(id_of(a, 0), id_of(a, 1));
        return Value();
    });
    api.fn("start_drag", {O}, [W](Args a) -> Ret {
        start_drag(*W, id_of(a, 0), false);
        return Value();
    });
    api.fn("start_drag", {O, B}, [W](Args a) -> Ret {
        start_drag(*W, id_of(a, 0), a[1]->as_bool());
        return Value();
    });
    api.fn("stop_drag", {O}, [W](Args a) -> Ret {
        if (WorldObject* o = W->get(id_of(a, 0))) o->drag.reset();
        return Value();
    });
    api.fn("stop_drag", {}, [W](Args) -> Ret {
        // The list is emptied as it is taken over, so later drags start from an empty one. Its ids
        // may belong to instances removed since, hence the lookup.
        for (std::uint64_t id : std::exchange(W->dragged, {}))
            if (WorldObject* o = W->get(id)) o->drag.reset();
        return Value();
    });
    api.fn("focus", {O}, [W](Args a) -> Ret {
        // Stores the id without looking it up and replaces the previous focus; one instance at
        // most holds it.
        W->focus = id_of(a, 0);
        return Value();
    });
    api.fn("blur", {}, [W](Args) -> Ret {
        W->focus.reset();
        return Value();
    });
    // False for every instance while nothing has focus; the first test also guards the
    // dereference.
    api.get("focused", [W](Args a) -> Ret { return Value(W->focus && *W->focus == id_of(a, 0)); });
}

}  // namespace qz::runtime::api
