// Numeric display properties of an instance by name. Writes set script overrides, never the element.

#include "qz/runtime/world.h"

#include <algorithm>
#include <cmath>

namespace qz::runtime {

std::optional<double> World::get_prop(std::uint64_t id, std::string_view name) const {
    const WorldObject* o = get(id);
    if (!o) return std::nullopt;
    // The element is read in place, and only without an override: a script that moves an instance reads
    // back its own values far more often than anything else.
    auto or_element = [&](const std::optional<double>& set, double Transform::*field) -> double {
        if (set) return *set;
        static const Transform kIdentity;
        return (o->element ? o->element->transform : kIdentity).*field;
    };
    if (name == "x") return or_element(o->x, &Transform::x);
    if (name == "y") return or_element(o->y, &Transform::y);
    if (name == "rotation") return or_element(o->rotation, &Transform::rotation);
    if (name == "scale_x" || name == "scale") return or_element(o->scale_x, &Transform::scale_x);
    if (name == "scale_y") return or_element(o->scale_y, &Transform::scale_y);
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
