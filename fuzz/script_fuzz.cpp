// Compiles arbitrary text as a script and runs it with tight limits: neither may crash, leak,
// hang or exhaust memory. A small custom type with a property and a callback-taking native keep
// the host paths in play.

#include <qz/script/engine.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace qz::script;

namespace {

struct Fixture {
    Engine engine;
    TypeId obj = 0;
    Fixture() {
        engine.set_max_operations(20'000);
        engine.set_max_call_depth(32);
        engine.set_max_expr_depths(64, 32);
        engine.set_max_sizes(1 << 16, 1 << 12, 1 << 12);
        engine.on_print([](std::string_view) {});
        engine.on_debug([](std::string_view, std::optional<std::string_view>, Position) {});
        obj = engine.register_type("fuzz::Obj", "Obj");
        TypeId t = obj;
        engine.register_fn("obj", {Param::Int}, [t](CallContext&, std::span<Value* const> a) -> Result<Value> {
            return Value::custom(t, uint64_t(a[0]->as_int()));
        });
        engine.register_fn("==", {Param::of_type(t), Param::of_type(t)}, [](CallContext&, std::span<Value* const> a) -> Result<Value> {
            return Value(a[0]->custom_payload<uint64_t>() == a[1]->custom_payload<uint64_t>());
        });
        engine.register_get("x", Param::of_type(t), [](CallContext&, std::span<Value* const> a) -> Result<Value> {
            return Value(double(a[0]->custom_payload<uint64_t>()));
        });
        engine.register_set("x", Param::of_type(t), Param::Any, [](CallContext&, std::span<Value* const> a) -> Result<Value> {
            a[0]->set_custom_payload(uint64_t(a[1]->is_int() ? a[1]->as_int() : 0));
            return Value();
        });
        engine.register_fn("later", {Param::FnPtr}, [](CallContext& cc, std::span<Value* const> a) -> Result<Value> {
            return cc.call(a[0]->as_fn_ptr(), {Value(1)});
        });
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fx;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto ast = fx.engine.compile(text);
    if (!ast) {
        (void)ast.error().to_string();
        return 0;
    }
    Scope scope;
    auto r = fx.engine.run(**ast, scope);
    if (r) {
        (void)fx.engine.to_display(*r);
        (void)fx.engine.to_debug(*r);
    } else {
        (void)r.error().to_string();
    }
    // the closures a run leaves in its scope can be called later, as the runtime does
    for (auto& e : scope.entries()) {
        const Value& v = e.value.deref();
        if (v.is_fn_ptr()) (void)fx.engine.call_fn_ptr(**ast, v.as_fn_ptr(), {Value(2)});
    }
    scope.clear();
    // cycles whose last outside reference was an array wait for a full collection; the leak check
    // runs after every input
    Engine::collect_cycles();
    return 0;
}
