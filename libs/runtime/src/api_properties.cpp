// Property accessors of `Obj` ("get$…" and "set$…") and `get_prop` / `set_prop` by name. Numeric setters
// come in a float and an integer form; a missing instance reads as the table's neutral value.

#include "api_p.h"

namespace qz::runtime::api {

// Registers the script-side readers and writers of a scene object's properties as callbacks on the
// engine. Each callback takes the object's id from its first argument and looks the object up in
// the world at call time, so a handle may outlive its object: reads then give a neutral value, and
// the direct writes to `visible` and `text` do nothing. The numeric properties pass by name
// through the world's property table, while the others read or write the object's fields
// themselves.
void register_properties(const Api& api) {
    auto W = api.world;
    auto E = &api.engine;

    // The numeric properties go through the world's table of named properties, which tweens share.
    for (const char* name : {"x", "y", "rotation", "scale_x", "scale_y", "alpha", "width", "height"}) {
        std::string prop = name;
        api.get(prop, [W, prop](Args a) -> Ret {
            // The lookup comes first so that a missing object reads as 0.0 even for properties
            // such as `alpha`; the `value_or` after it covers an existing object for which the
            // table has no value.
            if (!W->get(id_of(a, 0))) return Value(0.0);
            return Value(W->get_prop(id_of(a, 0), prop).value_or(0.0));
        });
        api.set(prop, Param::Float, [W, prop](Args a) -> Ret {
            W->set_prop(id_of(a, 0), prop, a[1]->as_float());
            return Value();
        });
        api.set(prop, Param::Int, [W, prop](Args a) -> Ret {
            W->set_prop(id_of(a, 0), prop, double(a[1]->as_int()));
            return Value();
        });
    }
    api.get("visible", [W](Args a) -> Ret {
        const WorldObject* o = W->get(id_of(a, 0));
        // An unset `visible` counts as shown, so only a missing object or an explicit false reads
        // as false.
        return Value(o ? o->visible.value_or(true) : false);
    });
    api.set("visible", Param::Bool, [W](Args a) -> Ret {
        if (WorldObject* o = W->get(id_of(a, 0))) o->visible = a[1]->as_bool();
        return Value();
    });
    api.get("text", [W](Args a) -> Ret {
        const WorldObject* o = W->get(id_of(a, 0));
        if (!o) return Value("");
        // A text set by script wins over the text box's own. The setter below writes only this
        // override and leaves the element unchanged, so the order of these two checks matters.
        if (o->text) return Value(*o->text);
        const TextBox* t = o->element ? o->element->get<TextBox>() : nullptr;
        return Value(t ? t->text : std::string());
    });
    api.set("text", Param::Any, [W, E](Args a) -> Ret {
        if (WorldObject* o = W->get(id_of(a, 0))) o->text = E->to_display(a[1]->deref());
        return Value();
    });
    api.get("name", [W](Args a) -> Ret {
        const WorldObject* o = W->get(id_of(a, 0));
        return Value(o ? o->name : std::string());
    });
    api.get("frame", [W](Args a) -> Ret {
        const WorldObject* o = W->get(id_of(a, 0));
        // Stored frames count from 0 and scripts see them from 1: stored frame 4 reads as 5. The 0
        // of a missing object therefore can't be mistaken for a real frame.
        return Value(o ? std::int64_t(o->frame) + 1 : std::int64_t(0));
    });
    api.get("total_frames", [W](Args a) -> Ret { return Value(std::int64_t(W->total_frames(id_of(a, 0)))); });
    api.get("playing", [W](Args a) -> Ret {
        const WorldObject* o = W->get(id_of(a, 0));
        return Value(o && o->playing);
    });
    api.get("exists", [W](Args a) -> Ret { return Value(W->get(id_of(a, 0)) != nullptr); });

    const Param O = api.O(), S = Param::String;
    api.fn("get_prop", {O, S}, [W](Args a) -> Ret { return Value(W->get_prop(id_of(a, 0), text(a, 1)).value_or(0.0)); });
    api.fn("set_prop", {O, S, Param::Float}, [W](Args a) -> Ret {
        W->set_prop(id_of(a, 0), text(a, 1), a[2]->as_float());
        return Value();
    });
    api.fn("set_prop", {O, S, Param::Any}, [W](Args a) -> Ret {
        W->set_prop(id_of(a, 0), text(a, 1), num(a, 2));
        return Value();
    });
}

}  // namespace qz::runtime::api
