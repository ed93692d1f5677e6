#pragma once
// The script engine: compile script text once into an immutable `Ast`, run it many times against
// host-owned `Scope`s, register custom types and native functions, and call stored function
// pointers later. One engine and the values it made are used on one thread.

#include <qz/core/result.h>
#include <qz/script/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz::script {

struct Position {
    uint32_t line = 0, column = 0;
    bool none() const { return line == 0; }
    bool operator==(const Position&) const = default;
};

// A parameter kind of a native function; `Any` accepts every value.
struct Param {
    enum Tag : uint8_t { Int, Float, Bool, Char, String, Array, Map, Blob, FnPtr, Custom, Any, Unit, Range };
    Tag tag = Any;
    TypeId custom = 0;
    Param(Tag t = Any) : tag(t) {}
    static Param of_type(TypeId id) {
        Param p(Custom);
        p.custom = id;
        return p;
    }
    bool operator==(const Param&) const = default;
};

struct ParseError {
    std::string kind;     // BadInput, MissingToken, ExprTooDeep, …
    std::string message;  // without position
    Position position;    // may be none
    std::string to_string() const;
};

struct ScriptError {
    std::string kind;     // the root cause: Runtime, Arithmetic, FunctionNotFound, …
    std::string message;  // without position
    Position position;
    struct Frame {
        std::string function;
        bool closure = false;
        Position call;
    };
    std::vector<Frame> frames;  // script calls the error passed through, innermost first
    Value thrown;               // the thrown value for kind Runtime
    bool catchable() const;
    std::string to_string() const;  // message, position, then one line per frame
};

template <class T> using Result = qz::Expected<T, ScriptError>;

// An error for a native to return: kind Runtime unless given.
ScriptError runtime_error(std::string message, std::string kind = "Runtime");

class Engine;
namespace detail {
struct Ctx;
}

// Given to every native call.
class CallContext {
public:
    Position position() const { return pos_; }
    const Engine& engine() const { return engine_; }
    // Calls a function pointer within the same run (same counters, one call level above).
    Result<Value> call(const FnPtr& f, std::vector<Value> args);

    CallContext(const Engine& e, detail::Ctx* ctx, Position pos) : engine_(e), ctx_(ctx), pos_(pos) {}

private:
    const Engine& engine_;
    detail::Ctx* ctx_;
    Position pos_;
};

// args[0] points at the caller's variable when the call is in method style (so in-place changes
// stay); other arguments point at temporaries.
using NativeFn = std::function<Result<Value>(CallContext&, std::span<Value* const> args)>;

// A compiled script; immutable, shared by reference.
class Ast {
public:
    explicit Ast(std::shared_ptr<detail::AstImpl> impl) : impl_(std::move(impl)) {}
    // Declared parameter counts of the script functions of that name, in definition order
    // (for a closure: captured plus declared parameters).
    std::vector<uint32_t> script_fn_arities(std::string_view name) const;
    // Names the script for the debug callback; set it before the first run.
    void set_source(std::string source) const;
    const std::string& source() const;
    const std::shared_ptr<detail::AstImpl>& impl() const { return impl_; }

private:
    std::shared_ptr<detail::AstImpl> impl_;
};

// Ordered (name, value, constant) entries that outlive runs; the latest entry of a name wins.
class Scope {
public:
    Scope() = default;
    Scope(const Scope&) = default;
    Scope(Scope&&) = default;
    Scope& operator=(const Scope&) = default;
    Scope& operator=(Scope&&) = default;
    ~Scope();  // also frees closures that only keep each other alive
    struct Entry {
        std::string name;
        Value value;  // may hold a shared cell captured by closures
        bool is_const = false;
    };
    void push(std::string name, Value v) { entries_.push_back({std::move(name), std::move(v), false}); }
    void push_constant(std::string name, Value v) { entries_.push_back({std::move(name), std::move(v), true}); }
    // The latest entry of that name, read through a shared cell.
    std::optional<Value> get(std::string_view name) const;
    // Writes the latest entry of that name (through its cell), or pushes a new one.
    void set(std::string_view name, Value v);
    size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }
    Entry* find(std::string_view name);
    std::vector<Entry>& entries() { return entries_; }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

struct Registration {
    std::string name;  // "get$x", "set$x", "==", "stop", …
    std::vector<Param> params;
};

class Engine {
public:
    Engine();  // standard library loaded, default limits
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void set_max_operations(uint64_t n);  // 0 = unlimited
    void set_max_call_depth(uint32_t n);
    void set_max_expr_depths(uint32_t outside_functions, uint32_t inside_functions);
    // Size limits (0 = unlimited); exceeding one is the error DataTooLarge.
    void set_max_sizes(uint64_t string_bytes, uint64_t array_items, uint64_t map_items);
    uint64_t max_operations() const;
    // Operations counted by the last run or call that ended (a host sharing one budget over many runs).
    uint64_t last_run_operations() const;
    uint32_t max_call_depth() const;

    void on_print(std::function<void(std::string_view text)> f);
    void on_debug(std::function<void(std::string_view text, std::optional<std::string_view> source, Position)> f);

    TypeId register_type(std::string full_type_path, std::string display_name, CustomOps ops = {});
    const std::string& type_display_name(TypeId id) const;
    const std::string& type_path(TypeId id) const;

    // Registering an identical name and parameter list again replaces the earlier form.
    // `mutates_first`: the function changes its first argument (refused on constants).
    void register_fn(std::string name, std::vector<Param> params, NativeFn f, bool mutates_first = false);
    void register_get(std::string prop, Param self, NativeFn f);
    void register_set(std::string prop, Param self, Param value, NativeFn f);
    // Every host registration (not the standard library), in registration order.
    std::vector<Registration> registrations() const;

    qz::Expected<std::shared_ptr<const Ast>, ParseError> compile(std::string_view text) const;
    Result<Value> run(const Ast& ast, Scope& scope) const;
    Result<Value> call_fn_ptr(const Ast& ast, const FnPtr& f, std::vector<Value> args,
                              Value* this_value = nullptr) const;
    Result<Value> call_fn(const Ast& ast, std::string_view name, std::vector<Value> args) const;

    // Frees values that only keep each other alive through closures' captured variables; runs by
    // itself when a Scope is destroyed.
    static void collect_cycles();

    std::string to_display(const Value& v) const;
    std::string to_debug(const Value& v) const;
    std::string type_name(const Value& v) const;  // as `type_of` gives it

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace qz::script
