// Numeric display properties of an instance by name. Writes set script overrides, never the element.

#include "qz/runtime/world.h"

#include <algorithm>
#include <cmath>

namespace qz::runtime {

std::optional<double> World::get_prop(std::uint64_t id, std::string_view name) const {
    const WorldObject* o = get(id);
    if (!o) return std::nullopt;
    // Read in place: a script reads properties far more often than anything changes its element.
    static const Transform kIdentity;
    const Transform& t = o->element ? o->element->transform : kIdentity;
    if (name == "x") return o->x.value_or(t.x);
    if (name == "y") return o->y.value_or(t.y);
    if (name == "rotation") return o->rotation.value_or(t.rotation);
    if (name == "scale_x" || name == "scale") return o->scale_x.value_or(t.scale_x);
    if (name == "scale_y") return o->scale_y.value_or(t.scale_y);
    if (name == "alpha") return double(o->alpha.value_or(o->element ? o->element->alpha : 1.0f));
    if (name == "width") return world_bounds(id).width();
    if (name == "height") return world_bounds(id).height();
    return std::nullopt;
}

void World::set_prop(std::uint64_t id, std::string_view name, double value) {
    WorldObject* o = get(id);
    if (!o) return;
    if (name == "x") o->x = value;
    else if (name == "y") o->y = value;
    else if (name == "rotation") o->rotation = value;
    else if (name == "scale_x") o->scale_x = value;
    else if (name == "scale_y") o->scale_y = value;
    else if (name == "scale") o->scale_x = o->scale_y = value;
    else if (name == "alpha") o->alpha = float(std::clamp(std::isnan(value) ? 0.0 : value, 0.0, 1.0));
    else if (name == "width" || name == "height") {
        // The inverse of the getter: the local extent under the parent's recorded matrix, so that the value
        // reads back under a scaled parent and repeated sets between two passes do not compound.
        bool width = name == "width";
        double local = width ? o->local_bounds.width() : o->local_bounds.height();
        if (!(local > 0)) return;
        Affine parent;
        if (o->parent)
            if (const WorldObject* p = get(*o->parent)) parent = p->world_matrix;
        double factor = width ? std::hypot(parent.a, parent.b) : std::hypot(parent.c, parent.d);
        if (!(factor > 0)) return;
        (width ? o->scale_x : o->scale_y) = value / (local * factor);
    }
}

}  // namespace qz::runtime
