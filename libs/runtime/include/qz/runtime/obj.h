#pragma once
// `Obj`, the script handle of one running instance (its 64-bit instance id; id 0 names nothing), and the
// conversions of script values that the script functions share: `to_num` and `color_from_value`.

#include <qz/core/model.h>
#include <qz/script/engine.h>

#include <cstdint>
#include <string>

namespace qz::runtime {

struct Obj {
    std::uint64_t id = 0;
    bool operator==(const Obj&) const = default;
};

inline constexpr const char* kObjTypePath = "qz_runtime::Obj";
inline constexpr const char* kObjDisplayName = "Obj";

// Registers `Obj` with the engine (type path and display name); the id is stored inline in the value.
script::TypeId register_obj_type(script::Engine& engine);
inline script::Value obj_value(script::TypeId type, std::uint64_t id) { return script::Value::custom(type, id); }
inline std::uint64_t obj_id(const script::Value& v) { return v.deref().custom_payload<std::uint64_t>(); }
// "Obj#" followed by the decimal id.
std::string obj_text(std::uint64_t id);

// A float as is, an integer converted, a shared cell read through (0.0 while it is being written), every
// other value 0.0.
double to_num(const script::Value& value);
// An integer as 0xRRGGBB (bits above 23 ignored), a text through `parse_hex_color`, else opaque black.
Rgba color_from_value(const script::Value& value);

}  // namespace qz::runtime
