#pragma once
// What the registration files of the script API share: the two captured handles, the `Obj` type id and
// small adapters for the engine's native-function signature.

#include <qz/runtime/obj.h>
#include <qz/runtime/script_api.h>
#include <qz/runtime/records.h>
#include <qz/runtime/save_data.h>
#include <qz/runtime/world.h>

#include <qz/script/engine.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

namespace qz::runtime::api {

using script::Param;
using script::Value;
using Args = std::span<Value* const>;
using Ret = script::Result<Value>;
using WorldPtr = std::shared_ptr<World>;
using StatePtr = std::shared_ptr<ScriptState>;

struct Api {
    script::Engine& engine;
    WorldPtr world;
    StatePtr state;
    script::TypeId obj_type;

    Param O() const { return Param::of_type(obj_type); }
    Value obj(std::uint64_t id) const { return obj_value(obj_type, id); }
    // Registers `f(Args) -> Value`; the call context is not needed by any script function.
    template <class F> void fn(std::string name, std::vector<Param> params, F f) const {
        engine.register_fn(std::move(name), std::move(params),
                           [f = std::move(f)](script::CallContext&, Args a) -> Ret { return f(a); });
    }
    template <class F> void get(std::string prop, F f) const {
        engine.register_get(std::move(prop), O(), [f = std::move(f)](script::CallContext&, Args a) -> Ret { return f(a); });
    }
    template <class F> void set(std::string prop, Param value, F f) const {
        engine.register_set(std::move(prop), O(), value,
                            [f = std::move(f)](script::CallContext&, Args a) -> Ret { return f(a); });
    }
};

inline std::uint64_t id_of(Args a, std::size_t i) { return obj_id(*a[i]); }
inline double num(Args a, std::size_t i) { return to_num(*a[i]); }
inline std::string text(Args a, std::size_t i) { return std::string(a[i]->deref().as_string()); }
// A script frame number (counted from 1) as a world frame index: max(n − 1, 0), held at the largest index
// rather than cut to 32 bits, so that a larger number never lands on an earlier frame.
inline std::uint32_t frame_index(std::int64_t n) {
    if (n <= 1) return 0;
    return std::uint32_t(std::min<std::uint64_t>(std::uint64_t(n - 1), UINT32_MAX));
}

void register_drawing(const Api& api);
void register_timeline(const Api& api);
void register_objects(const Api& api);
void register_properties(const Api& api);
void register_events(const Api& api);
void register_timers(const Api& api);
void register_sound(const Api& api);
void register_input(const Api& api);
void register_math(const Api& api);

}  // namespace qz::runtime::api
