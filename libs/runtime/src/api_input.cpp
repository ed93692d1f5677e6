// Input and host-request functions: polls of the host input of this tick, and requests the host carries
// out after the tick. `trace` is registered first of all by build_engine.

#include "api_p.h"

#include <qz/core/text.h>

namespace qz::runtime::api {

// True when the point lies in the world bounds of instance `id`; a missing or unrendered instance
// never matches. The low edges count and the high edges do not, so a box from 10 to 20 contains x
// = 10 but not x = 20, and two boxes that share an edge never both claim a point on it. The math
// functions use it as well, so it needs external linkage.
bool in_world_box(const World& w, std::uint64_t id, double x, double y) {
    const WorldObject* o = w.get(id);
    if (!o || !o->rendered) return false;
    Box b = w.world_bounds(id);
    return b.x0 <= x && x < b.x1 && b.y0 <= y && y < b.y1;
}

void register_input(const Api& api) {
    auto W = api.world;
    const Param S = Param::String, B = Param::Bool;

    api.fn("mouse_x", {}, [W](Args) -> Ret { return Value(W->input.mouse_x); });
    api.fn("mouse_y", {}, [W](Args) -> Ret { return Value(W->input.mouse_y); });
    api.fn("mouse_down", {}, [W](Args) -> Ret { return Value(W->input.mouse_down); });
    api.fn("mouse_pressed", {}, [W](Args) -> Ret { return Value(W->input.mouse_pressed); });
    api.fn("mouse_released", {}, [W](Args) -> Ret { return Value(W->input.mouse_released); });
    api.fn("mouse_wheel", {}, [W](Args) -> Ret { return Value(W->input.wheel); });
    api.get("mouse_over", [W](Args a) -> Ret {
        return Value(in_world_box(*W, id_of(a, 0), W->input.mouse_x, W->input.mouse_y));
    });
    // Key names may be written in any case of ASCII letters; the host writes them in lower case.
    api.fn("key_down", {S}, [W](Args a) -> Ret { return Value(W->input.keys_held.contains(ascii_lower(text(a, 0)))); });
    api.fn("key_pressed", {S}, [W](Args a) -> Ret { return Value(W->input.keys_pressed.contains(ascii_lower(text(a, 0)))); });
    api.fn("key_released", {S}, [W](Args a) -> Ret { return Value(W->input.keys_released.contains(ascii_lower(text(a, 0)))); });
    api.fn("gamepad_connected", {}, [W](Args) -> Ret { return Value(W->input.pad_connected); });
    // Pad button names must match exactly; unlike key names they are not lowered first.
    api.fn("gamepad_down", {S}, [W](Args a) -> Ret { return Value(W->input.pad_held.contains(text(a, 0))); });
    api.fn("gamepad_pressed", {S}, [W](Args a) -> Ret { return Value(W->input.pad_pressed.contains(text(a, 0))); });
    api.fn("gamepad_axis", {S}, [W](Args a) -> Ret {
        // Looked up with `find` so that asking for an unknown axis reads 0.0 and adds no entry to
        // the map.
        auto it = W->input.pad_axes.find(text(a, 0));
        return Value(it == W->input.pad_axes.end() ? 0.0 : it->second);
    });
    api.fn("set_fullscreen", {B}, [W](Args a) -> Ret {
        // Each request has one slot, so the last call before the host reads it wins.
        W->requests.fullscreen = a[0]->as_bool();
        return Value();
    });
    api.fn("set_cursor", {S}, [W](Args a) -> Ret {
        W->requests.cursor = text(a, 0);
        return Value();
    });
    api.fn("show_cursor", {B}, [W](Args a) -> Ret {
        // Writes the same slot as `set_cursor`: showing the cursor again selects "default", not a
        // name set earlier.
        W->requests.cursor = a[0]->as_bool() ? "default" : "none";
        return Value();
    });
    api.fn("open_url", {S}, [W](Args a) -> Ret {
        W->requests.open_url = text(a, 0);
        return Value();
    });
    api.fn("quit", {}, [W](Args) -> Ret {
        W->requests.quit = true;
        return Value();
    });
}

}  // namespace qz::runtime::api
