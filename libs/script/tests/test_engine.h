/*
 * Builds a script engine with a small object type and records what scripts print, so a test can
 * evaluate a text and inspect the effects. Handles carry only an id; their `x` values live in a
 * map beside the engine. Each evaluation compiles the text and runs it in a new scope, so script
 * variables end with the call while `x` values and recorded output stay. The registered callbacks
 * hold a pointer to the fixture, which must therefore not be moved or copied.
 */
#pragma once
// The engines of the conformance table: E0 (nothing registered, default limits) and E1 (movie
// limits plus a small `Obj` handle type, `sin_deg`, `num` and recording print/debug callbacks).

#include <qz/script/engine.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace qz::script::test {

struct DebugCall {
    std::string text;
    std::optional<std::string> source;
    Position pos;
};

struct E1 {
    Engine engine;
    TypeId obj = 0;
    std::map<uint64_t, double> xs;  // property x per id
    std::vector<std::string> printed;
    std::vector<DebugCall> debugged;

    E1() {
        engine.set_max_operations(2'000'000);
        engine.set_max_call_depth(64);
        engine.set_max_expr_depths(128, 64);
        engine.on_print([this](std::string_view s) { printed.emplace_back(s); });
        engine.on_debug([this](std::string_view s, std::optional<std::string_view> src, Position p) {
            // The views are copied into strings so that the record does not depend on the engine's
            // buffers after the callback returns.
            debugged.push_back({std::string(s), src ? std::optional<std::string>(std::string(*src)) : std::nullopt, p});
        });
        obj = engine.register_type("test::Obj", "Obj");
        TypeId t = obj;
        engine.register_fn("obj", {Param::Int}, [t](CallContext&, std::span<Value* const> a) -> Result<Value> {
            // A negative int wraps round in the cast: `obj(-1)` gets the largest 64-bit id.
            return Value::custom(t, uint64_t(a[0]->as_int()));
        });
        engine.register_fn("==", {Param::of_type(t), Param::of_type(t)}, [](CallContext&, std::span<Value* const> a) -> Result<Value> {
            return Value(a[0]->custom_payload<uint64_t>() == a[1]->custom_payload<uint64_t>());
        });
        for (const char* n : {"to_string", "to_debug"})
            engine.register_fn(n, {Param::of_type(t)}, [](CallContext&, std::span<Value* const> a) -> Result<Value> {
                return Value("Obj#" + std::to_string(a[0]->custom_payload<uint64_t>()));
            });
        engine.register_get("x", Param::of_type(t), [this](CallContext&, std::span<Value* const> a) -> Result<Value> {
            // Reading `x` of an id that was never written adds an entry of 0.0 and returns it.
            return Value(xs[a[0]->custom_payload<uint64_t>()]);
        });
        engine.register_set("x", Param::of_type(t), Param::Float, [this](CallContext&, std::span<Value* const> a) -> Result<Value> {
            xs[a[0]->custom_payload<uint64_t>()] = a[1]->as_float();
            return Value();
        });
        engine.register_set("x", Param::of_type(t), Param::Int, [this](CallContext&, std::span<Value* const> a) -> Result<Value> {
            xs[a[0]->custom_payload<uint64_t>()] = double(a[1]->as_int());
            return Value();
        });
        engine.register_fn("sin_deg", {Param::Float}, [](CallContext&, std::span<Value* const> a) -> Result<Value> {
            return Value(std::sin(a[0]->as_float() * 3.141592653589793 / 180.0));
        });
        engine.register_fn("num", {Param::Any}, [](CallContext&, std::span<Value* const> a) -> Result<Value> {
            if (a[0]->is_float()) return *a[0];
            if (a[0]->is_int()) return Value(double(a[0]->as_int()));
            return Value(0.0);
        });
    }

    // Compile errors come back in the same form as runtime errors, with "Compile:" put before
    // their kind, so a test can tell the two stages apart.
    Result<Value> eval(std::string_view text) {
        auto ast = engine.compile(text);
        if (!ast) return qz::unexpected(runtime_error(ast.error().message, "Compile:" + ast.error().kind));
        Scope s;
        return engine.run(**ast, s);
    }
};

}  // namespace qz::script::test
