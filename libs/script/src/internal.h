#pragma once
// Private types shared by the lexer, parser, evaluator and standard library: heap objects behind
// `Value`, the compiled node tree, function definitions, the evaluation context and the engine's
// registration tables.

#include <qz/script/engine.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qz::script::detail {

// Elements counted through nested arrays and maps, for the size limits: `arrays` array elements,
// `maps` map entries, in the container and everything it holds.
struct DeepSize {
    uint64_t arrays = 0, maps = 0;
};
// Containers remember their counts until they change in place (a shared one cannot), so counting
// a new container that holds old ones costs its own elements only.
struct DeepCache {
    DeepSize size;
    bool known = false;
};
struct ArrObj final : HeapObj {
    Array a;
    DeepCache deep;
};
struct MapObj final : HeapObj {
    explicit MapObj(Map&& from) noexcept : m(std::move(from)) {}  // no empty map made and replaced
    Map m;
    DeepCache deep;
};

DeepSize deep_size(const Value& v);
// The remembered counts of a container, or null.
const DeepCache* deep_cache(const Value& v);
void set_deep_cache(Value& v, DeepSize size);
struct BlobObj final : HeapObj {
    Blob b;
};
struct RangeObj final : HeapObj {
    int64_t from = 0, to = 0;
    int64_t step = 1;  // range(a, b, step) iterates with a step; `a..b` has 1
};

// Frees cells that only keep each other alive (a closure stored in the variable it captures):
// `collect_cycles` examines every cell, `collect_suspects` only those that lost a reference since.
void collect_cycles();
void collect_suspects();
// Runs a full collection when the number of cells has doubled since the last one.
void note_new_cells();
size_t live_cells();
struct BoxObj final : HeapObj {
    void* p = nullptr;
    CustomOps ops;
    ~BoxObj() override {
        if (ops.destroy) ops.destroy(p);
    }
};

// ---- errors and unwinding ----------------------------------------------------------------------

struct EvalError {
    ScriptError e;
    // the fields a `catch (e)` map gets besides error, message, line and position
    std::vector<std::pair<const char*, Value>> detail;
};
struct ExitSignal {
    Value v;
};

[[noreturn]] void raise(std::string kind, std::string message, Position pos);
[[noreturn]] void raise(std::string kind, std::string message, Position pos,
                        std::vector<std::pair<const char*, Value>> detail);
[[noreturn]] void variable_not_found(const std::string& name, Position pos);

// ---- functions ---------------------------------------------------------------------------------

struct Node;
struct Proto;

// A script function, a closure's hidden function, or a script's top level.
struct FnDef {
    std::string name;
    std::string type_name;  // receiver type of a typed method, else empty
    uint32_t nparams = 0;   // including captures for closures
    uint32_t ncaps = 0;     // closures: values captured, the first parameters
    uint32_t nslots = 0;
    std::vector<uint32_t> arg_slots;  // slot of each argument (captures first for closures)
    bool identity_args = true;        // arg i lives in slot i
    bool closure = false;
    bool is_private = false;
    Position pos;
    std::vector<std::string> slot_names;  // the variable each slot holds, for messages
    std::vector<char> captured;           // per slot: a closure made here captures it
    std::unique_ptr<Node> body;           // the syntax tree, until compiled
    std::unique_ptr<Proto> proto;         // the register code
    FnDef();
    ~FnDef();
};

struct AstImpl {
    std::vector<std::unique_ptr<FnDef>> fns;
    std::unordered_map<std::string, std::vector<const FnDef*>> by_name;
    std::unique_ptr<FnDef> main;
    std::vector<std::string> externals;  // top-level names the script does not declare itself
    std::vector<std::pair<std::string, Value>> literal_consts;  // top-level `const X = literal;`
    std::string source;

    const FnDef* find(std::string_view name, uint32_t arity, std::string_view type = {}) const;
    bool has_name(std::string_view name) const;
};

// ---- evaluation context ------------------------------------------------------------------------

struct NativeEntry;
struct Ins;

// A script call the instruction loop made without recursing: what to go back to when it returns.
// The callee's code and registers are the loop's own while it runs, and the next record's caller
// once it calls on, so they are not kept here.
struct VmFrame {           // every field set by whoever pushes one: no zero-filling on the call path
    const Proto* p;       // the caller's code
    Value* R;             // the caller's registers
    Value* self;
    const Ins* call_ip;   // the call (two instructions wide): the caller goes on after it, the result in R[call_ip->a]
    Value* top;           // the stack as the caller had it; the segment is the one below the callee's when that moved
    // Only for a closure that reads its captures in place (Proto::caps_in_place):
    const Value* caps;    // the caller's captures
    Value hold;           // the pointer called, when the variable it came from may change during the call; else unit
};

// The script calls in progress in instruction loops. A record is written in place by its call,
// field by field; the store grows before a call needs it, so pushing never allocates.
class FrameStack {
public:
    FrameStack() = default;  // room comes with the first call's grow()
    FrameStack(FrameStack&& o) noexcept
        : v_(std::move(o.v_)), n_(std::exchange(o.n_, 0)), cap_(std::exchange(o.cap_, 0)) {}
    FrameStack& operator=(FrameStack&& o) noexcept {
        v_ = std::move(o.v_);
        n_ = std::exchange(o.n_, 0);
        cap_ = std::exchange(o.cap_, 0);
        return *this;
    }
    size_t size() const { return n_; }
    void clear() { n_ = 0; }
    bool full() const { return n_ == cap_; }
    void grow() {
        size_t cap = cap_ ? 2 * cap_ : 64;
        std::unique_ptr<VmFrame[]> v(new VmFrame[cap]);
        std::copy(v_.get(), v_.get() + n_, v.get());
        v_ = std::move(v);
        cap_ = cap;
    }
    VmFrame& push() { return v_[n_++]; }  // room made with grow() when full()
    VmFrame& back() { return v_[n_ - 1]; }
    void pop_back() { --n_; }

private:
    std::unique_ptr<VmFrame[]> v_;
    size_t n_ = 0, cap_ = 0;
};

// An array element a top-level MOVEOUT moved into a local, with the entries it had, until its
// write-back: a run that fails in between puts it back as it was, since the scope keeps the array.
// The entries are copies (a count on each key and heap value) in raw storage, made and dropped
// without the assignments of a Key or Value array.
struct MovedOut {
    static constexpr uint32_t kMaxEntries = 8;  // a map with more entries is copied
    Value* array = nullptr;
    size_t index = 0;
    uint32_t n = 0;  // entries kept
    alignas(MapEntry) unsigned char kept[kMaxEntries * sizeof(MapEntry)];

    MovedOut() = default;
    MovedOut(MovedOut&& o) noexcept : array(o.array), index(o.index), n(o.n) {
        std::memcpy(kept, o.kept, sizeof(MapEntry) * n);  // relocated, as Map relocates its entries
        o.n = 0;
    }
    MovedOut& operator=(MovedOut&&) = delete;
    ~MovedOut() { drop(); }

    MapEntry* entries() noexcept { return std::launder(reinterpret_cast<MapEntry*>(kept)); }
    // Keeps the entries of m, which has at most kMaxEntries.
    void keep(const Map& m) noexcept {
        uint32_t k = uint32_t(m.size());
        const MapEntry* from = k ? &m.entry(0) : nullptr;
        auto* to = reinterpret_cast<MapEntry*>(kept);
        for (uint32_t i = 0; i < k; ++i) new (to + i) MapEntry(from[i]);
        n = k;
    }
    void drop() noexcept {
        uint32_t k = n;
        MapEntry* e = entries();
        for (uint32_t i = 0; i < k; ++i) e[i].~MapEntry();
        n = 0;
    }
};

struct Ctx {
    const Engine& engine;
    Engine::Impl& eng;
    const AstImpl* ast = nullptr;
    std::shared_ptr<const AstImpl> ast_sp;
    Value** ext = nullptr;
    const char* ext_const = nullptr;  // per external: bound to a constant of the scope
    Scope* scope = nullptr;
    uint64_t ops = 0;
    uint64_t max_ops = UINT64_MAX;
    uint32_t depth = 0;
    uint32_t max_depth = 64;
    // Calls of the instruction loop bound their memory by kMaxFrames also when the depth limit is
    // lifted; they test the smaller of the two at once.
    static constexpr uint32_t kMaxFrames = 100'000;
    uint32_t frame_limit = 64;
    void set_max_depth(uint32_t n) {
        max_depth = n;
        frame_limit = std::min(n, kMaxFrames);
    }
    // the registers of the frames in use end at `top`, in the stack segment `seg` that ends at `seg_end`
    Value* top = nullptr;
    Value* seg_end = nullptr;
    size_t seg = 0;
    const char* stack_floor = nullptr;
    Position call_pos;  // position of the native call in progress
    std::vector<std::pair<std::string, Value>> top_consts;  // top-level constants made so far (global::)
    struct TopLet {
        uint32_t slot;
        const std::string* name;
        bool is_const;
    };
    std::vector<TopLet> top_lets;  // top-level lets executed, in order
    std::vector<ScriptError> caught;  // errors of the catch blocks being run (for `throw;`)
    FrameStack frames;
    std::vector<MovedOut> moved;  // the first `nmoved` are in use
    size_t nmoved = 0;

    Ctx(const Engine& e, Engine::Impl& i) : engine(e), eng(i) {}

    void tick(Position pos) {
        if (++ops > max_ops) [[unlikely]] too_many_operations(pos);
    }
    // Work that operators and natives do over strings, arrays, maps and blobs, so that the
    // operations limit bounds the time of a run: one unit per byte touched, kUnitsPerItem per
    // element, kUnitsPerOp units to the operation.
    static constexpr uint64_t kUnitsPerOp = 64, kUnitsPerItem = 16;
    uint64_t units = 0;
    void charge(uint64_t u, Position pos) {
        charge_quietly(u);
        if (ops > max_ops) [[unlikely]] too_many_operations(pos);
    }
    void charge_bytes(uint64_t n, Position pos) { charge(n, pos); }
    void charge_items(uint64_t n, Position pos) { charge(n > UINT64_MAX / kUnitsPerItem ? UINT64_MAX : n * kUnitsPerItem, pos); }
    // Counts without stopping, where unwinding is not allowed; the next check stops the run.
    void charge_quietly(uint64_t u) {
        units = u > UINT64_MAX - units ? UINT64_MAX : units + u;
        if (units >= kUnitsPerOp) {
            uint64_t n = units / kUnitsPerOp;
            units %= kUnitsPerOp;
            ops = n > UINT64_MAX - ops ? UINT64_MAX : ops + n;
        }
    }
    bool out_of_operations() const { return ops > max_ops; }
    [[noreturn]] static void too_many_operations(Position pos);
    void check_stack(Position pos) const {
        // the frame address is on the real stack even when sanitizers move locals elsewhere
        if (static_cast<const char*>(__builtin_frame_address(0)) < stack_floor) [[unlikely]] stack_overflow(pos);
    }
    [[noreturn]] static void stack_overflow(Position pos);
};

// Calls a script function with `n` arguments (moved from `args`).
Value call_script(Ctx& c, const FnDef& f, Value* args, uint32_t n, Value* this_ptr, Position pos);
// Calls a function pointer: curried values first, then the arguments.
Value call_fn_ptr(Ctx& c, const FnPtr& f, Value* args, uint32_t n, Value* this_ptr, Position pos);
// Puts the elements still moved out by MOVEOUT back into their arrays, as they were.
void bring_back_moved_out(Ctx& c);
// Runs a script's top level in registers `regs` (its slots first).
Value run_main(Ctx& c, const FnDef& main, Value* regs);
// Registers for a frame of `n` at the top of the stack; `release_frame` gives them back (as units).
Value* push_frame(Ctx& c, uint32_t n);
void release_frame(Ctx& c, Value* regs, uint32_t n, Value* saved_top, Value* saved_end, size_t saved_seg);

// ---- natives -----------------------------------------------------------------------------------

using RawFn = Value (*)(Ctx& c, Value** args);

struct NativeEntry {
    std::string name;
    std::vector<Param> params;
    NativeFn fn;        // host functions
    RawFn raw = nullptr;  // standard library
    bool mutates = false;
    bool host = false;
};

struct TypeInfo {
    std::string path, display;
    CustomOps ops;
};

// Per call site cache of the native resolved for the argument kinds last seen.
struct SiteCache {
    const void* eng = nullptr;
    uint64_t gen = 0;
    uint8_t n = 0;
    uint8_t kinds[6] = {};
    uint32_t types[6] = {};
    const NativeEntry* e = nullptr;
};

}  // namespace qz::script::detail

namespace qz::script {

namespace detail {
// Register segments for the frames of runs; never moved, so a frame's registers stay put while the
// frames above it come and go. Every register not in a frame holds unit.
struct VmStack {
    struct Segment {
        std::unique_ptr<Value[]> regs;
        size_t size = 0;
    };
    std::vector<Segment> segs;
};
}  // namespace detail

struct Engine::Impl {
    detail::VmStack stack;
    uint64_t max_ops = 0;
    uint64_t last_run_ops = 0;
    uint32_t active_runs = 0;  // runs in progress (a host native may start another)
    uint32_t max_call_depth = 64;
    uint32_t max_expr_outside = 64, max_expr_inside = 32;
    uint64_t max_string = 0, max_array = 0, max_map = 0;
    std::function<void(std::string_view)> print;
    std::function<void(std::string_view, std::optional<std::string_view>, Position)> debug;
    std::vector<detail::TypeInfo> types;
    std::unordered_map<std::string, std::vector<std::unique_ptr<detail::NativeEntry>>> host, stdl;
    std::vector<detail::NativeEntry*> host_order;
    uint64_t gen = 1;
    // What the outermost run leaves for the next: its room for call records and for the top-level lets,
    // so that a host running one script per instance and frame does not allocate them every time.
    detail::FrameStack spare_frames;
    std::vector<detail::Ctx::TopLet> spare_top_lets;

    void add_std(std::string name, std::vector<Param> params, detail::RawFn fn, bool mutates = false);
    // Native for a name and these arguments (3.6 resolution), or null.
    const detail::NativeEntry* resolve(const std::string& name, Value** args, uint32_t n) const;
    const detail::NativeEntry* resolve_cached(detail::SiteCache& sc, const std::string& name, Value** args,
                                              uint32_t n) const;
    // What the site resolved last, when these arguments would resolve to it again; else null.
    const detail::NativeEntry* cached(const detail::SiteCache& sc, Value** args, uint32_t n) const;
    bool has_native(const std::string& name) const { return host.count(name) || stdl.count(name); }
};

namespace detail {
// The run in progress on this thread (innermost), for work counted where no context is at hand.
Ctx* active_run();
void set_active_run(Ctx* c);
// Invokes a resolved native.
Value invoke_native(Ctx& c, const NativeEntry& e, Value** args, uint32_t n, Position pos);
// Text forms of 3.12.
// The host's forms count their work towards the run in progress, if any, and stop at its limit.
std::string display(const Engine::Impl& e, const Engine& eng, const Value& v);
std::string debug_text(const Engine::Impl& e, const Engine& eng, const Value& v);
// The engine's own forms count their work and end the run at the operations limit.
std::string display(Ctx& c, const Value& v, Position pos);
std::string debug_text(Ctx& c, const Value& v, Position pos);
std::string float_display(double d);
std::string float_debug(double d);
std::string type_name(const Engine::Impl& e, const Value& v);
std::string_view type_name_of(const Engine::Impl& e, const Value& v);  // the same, not copied
// Signature text of a missing function, as in "f (i64, &str | ImmutableString | String)".
std::string signature(const Engine::Impl& e, std::string_view name, Value* const* args, uint32_t n);
[[noreturn]] void fn_not_found(Ctx& c, std::string_view name, Value* const* args, uint32_t n, Position pos);
// Built-in operators on standard kinds; `handled` is false when none applies.
Value binary_op(Ctx& c, int op, const Value& a, const Value& b, Position pos);
bool values_equal(Ctx& c, const Value& a, const Value& b, Position pos);
void register_stdlib(Engine::Impl& e);
// The lowest stack address evaluation and parsing may reach on this thread.
const char* stack_floor();
size_t utf8_len(std::string_view s);
void append_utf8(std::string& s, char32_t c);
std::vector<char32_t> utf8_decode(std::string_view s);
std::string remove_all(std::string_view s, std::string_view what);  // s without every `what` in it
size_t utf8_offset(std::string_view s, size_t chars);  // byte offset of a character position
char32_t utf8_char_at(std::string_view s, size_t byte);
void check_string_size(Ctx& c, size_t n, Position pos);
void check_array_size(Ctx& c, size_t n, Position pos);
void check_map_size(Ctx& c, size_t n, Position pos);
// DataTooLarge when the elements of v, counted through nested arrays and maps, pass the limits.
void check_nested(Ctx& c, const Value& v, Position pos);
// With size limits set: the counts a container will have once `added` come in and `removed` go,
// DataTooLarge when they pass a limit; remembered with set_deep_cache once the change is made.
std::optional<DeepSize> room_for(Ctx& c, const Value& container, DeepSize added, DeepSize removed, Position pos);
DeepSize as_element(const Value& v, bool of_map = false);  // what v adds as an element or a map entry
size_t merged_size(const Map& a, const Map& b);  // entries of `a` merged with `b`
int compare_values(Ctx& c, const Value& a, const Value& b, Position pos);  // for sort
// The items [from, to) a range names among n: negative bounds count from the end, an open end runs
// to the last item, the result lies within [0, n].
std::pair<int64_t, int64_t> range_span(const Value& r, int64_t n);
// The bits [from, to) a range names in an integer: negative bounds count from the top bit; a bound
// past bit 63 is BitFieldBounds.
std::pair<int64_t, int64_t> bit_span(const Value& r, Position pos);
int64_t get_bit_field(int64_t v, int64_t from, int64_t to);
int64_t set_bit_field(int64_t v, int64_t from, int64_t to, int64_t bits);
}  // namespace detail

}  // namespace qz::script
