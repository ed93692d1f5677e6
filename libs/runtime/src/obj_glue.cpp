// The `Obj` handle as a custom script type, and the number and colour conversions of script arguments.

#include <qz/runtime/obj.h>

#include <qz/core/color.h>

namespace qz::runtime {

script::TypeId register_obj_type(script::Engine& engine) {
    // The id fits inline in the value, so the engine copies it as plain bytes and never frees anything.
    return engine.register_type(kObjTypePath, kObjDisplayName);
}

std::string obj_text(std::uint64_t id) { return "Obj#" + std::to_string(id); }

double to_num(const script::Value& value) {
    const script::Value* v = &value;
    if (v->is_shared()) {
        if (v->shared_borrowed()) return 0.0;
        v = &v->shared_inner();
    }
    if (v->is_float()) return v->as_float();
    if (v->is_int()) return double(v->as_int());
    return 0.0;
}

Rgba color_from_value(const script::Value& value) {
    const script::Value& v = value.deref();
    if (v.is_int()) {
        auto n = std::uint64_t(v.as_int());
        return Rgba{std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n), 255};
    }
    if (v.is_string())
        if (auto c = parse_hex_color(v.as_string())) return *c;
    return Rgba{0, 0, 0, 255};
}

}  // namespace qz::runtime
