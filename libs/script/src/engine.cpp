// The engine: limits, callbacks, type and native registration, overload resolution, compiling,
// running against a scope and calling function pointers later.

#include "bytecode.h"

#include <fmt/format.h>
#include <pthread.h>

#include <unordered_map>

namespace qz::script {

using namespace detail;

namespace detail {
qz::Expected<std::shared_ptr<AstImpl>, ParseError> parse(const Engine::Impl& eng, std::string_view text);

// Overloads share one name bucket and are told apart by parameter count and type name together, so
// both must match. Returns null when the name is unknown or no overload fits.
const FnDef* AstImpl::find(std::string_view name, uint32_t arity, std::string_view type) const {
    auto it = by_name.find(std::string(name));
    if (it == by_name.end()) return nullptr;
    for (const FnDef* f : it->second)
        if (f->nparams == arity && f->type_name == type) return f;
    return nullptr;
}

// True for a function of that name whatever its parameter count or type, so a name can pass here
// while `find` still returns null for the arguments at hand.
bool AstImpl::has_name(std::string_view name) const {
    auto it = by_name.find(std::string(name));
    return it != by_name.end() && !it->second.empty();
}

// The lowest address the evaluator may use on this thread's stack, with a margin for natives.
const char* stack_floor() {
    // Computed at a thread's first call and kept for its lifetime, so the limits measured from the
    // current frame are relative to how deep that first call was.
    thread_local const char* cached = nullptr;
    if (cached) return cached;
    pthread_attr_t attr;
    void* addr = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &addr, &size);
        pthread_attr_destroy(&attr);
    }
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    uintptr_t floor;
    if (!addr || size == 0) {
        // Without known stack bounds, assume that 512 KiB below the current frame can still be
        // used.
        floor = here - 512 * 1024;
    } else {
        // The margin above the lowest address is a quarter of the stack, capped at 256 KiB: an 8
        // MiB stack keeps 256 KiB free, a 512 KiB one keeps 128 KiB.
        uintptr_t low = reinterpret_cast<uintptr_t>(addr);
        // the main thread's reported size can exceed what is mapped; never go below 7 MiB from here
        floor = low + std::min<size_t>(size / 4, 256 * 1024);
        if (here - floor > 7 * 1024 * 1024) floor = here - 7 * 1024 * 1024;
    }
    cached = reinterpret_cast<const char*>(floor);
    return cached;
}
}  // namespace detail

// Translates a value's kind to the tag that parameters are declared with. Both range kinds share
// one tag, so a native declared for ranges receives either and has to tell them apart itself.
static int param_tag(const Value& v) {
    switch (v.kind()) {
        case Kind::Unit: return Param::Unit;
        case Kind::Bool: return Param::Bool;
        case Kind::Int: return Param::Int;
        case Kind::Float: return Param::Float;
        case Kind::Char: return Param::Char;
        case Kind::String: return Param::String;
        case Kind::Array: return Param::Array;
        case Kind::Map: return Param::Map;
        case Kind::Blob: return Param::Blob;
        case Kind::Range:
        case Kind::RangeInclusive: return Param::Range;
        case Kind::FnPtr: return Param::FnPtr;
        case Kind::Custom: return Param::Custom;
        default: return 255;
    }
}

// An `Any` parameter is deliberately not an exact match: `resolve` tries typed overloads first and
// tests for `Any` on its own. Custom values must also have the same registered type, not just the
// same tag.
static bool exact(const Param& p, const Value& v) {
    if (p.tag == Param::Any) return false;
    if (p.tag != param_tag(v)) return false;
    return p.tag != Param::Custom || p.custom == v.custom_type();
}

void Engine::Impl::add_std(std::string name, std::vector<Param> params, RawFn fn, bool mutates) {
    auto e = std::make_unique<NativeEntry>();
    e->name = name;
    e->params = std::move(params);
    e->raw = fn;
    e->mutates = mutates;
    auto& group = stdl[name];
    for (auto& old : group)
        if (old->params == e->params) {
            // This frees the old entry, and a call site may still hold a pointer to it in its
            // cache. Raising `gen` makes `cached` refuse that pointer before anyone uses it, so
            // the two steps belong together.
            old = std::move(e);
            ++gen;
            return;
        }
    group.push_back(std::move(e));
    ++gen;
}

// Overload choice goes from most to least specific: first entries whose parameters all match
// exactly, then entries with `Any` in some positions. At equal specificity a host function wins
// over a standard one, but an exact standard overload still beats a host overload that needs
// `Any`. Null means that nothing fits.
const NativeEntry* Engine::Impl::resolve(const std::string& name, Value** args, uint32_t n) const {
    const std::vector<std::unique_ptr<NativeEntry>>* groups[2] = {nullptr, nullptr};
    if (auto it = host.find(name); it != host.end()) groups[0] = &it->second;
    if (auto it = stdl.find(name); it != stdl.end()) groups[1] = &it->second;
    if (!groups[0] && !groups[1]) return nullptr;
    for (auto* g : groups) {
        if (!g) continue;
        for (auto& e : *g) {
            if (e->params.size() != n) continue;
            bool ok = true;
            // With no arguments the loop does not run and `ok` stays true, so a function without
            // parameters is found in this pass.
            for (uint32_t i = 0; ok && i < n; ++i) ok = exact(e->params[i], *args[i]);
            if (ok) return e.get();
        }
    }
    // The search below tries up to 2^n - 1 patterns, 65535 for 16 arguments. Longer calls can
    // therefore reach only overloads that match exactly.
    if (n > 16) return nullptr;
    // Each set bit marks a position that must be declared `Any`; the other positions must match
    // exactly. The pattern loop is outside the group loop so that a better pattern in the standard
    // library is preferred to a worse one from the host.
    for (uint32_t mask = 1; mask < (1u << n); ++mask) {
        for (auto* g : groups) {
            if (!g) continue;
            for (auto& e : *g) {
                if (e->params.size() != n) continue;
                bool ok = true;
                for (uint32_t i = 0; ok && i < n; ++i) {
                    // The first argument has the highest bit, so counting upwards keeps leading
                    // arguments typed for longest. With two arguments, mask 1 is (exact, Any),
                    // mask 2 is (Any, exact) and mask 3 is (Any, Any).
                    bool any = (mask >> (n - 1 - i)) & 1;
                    ok = any ? e->params[i].tag == Param::Any : exact(e->params[i], *args[i]);
                }
                if (ok) return e.get();
            }
        }
    }
    return nullptr;
}

// A hit needs the same engine, the same registration generation, the same argument count and the
// same kind for each argument, since any of these can change what `resolve` would pick. More than
// six arguments are never cached.
const NativeEntry* Engine::Impl::cached(const SiteCache& sc, Value** args, uint32_t n) const {
    if (n > 6 || sc.eng != this || sc.gen != gen || sc.n != n) return nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        const Value& v = *args[i];
        // All custom values share one kind, so for them the type id must agree as well.
        if (sc.kinds[i] != uint8_t(v.kind()) || (v.kind() == Kind::Custom && sc.types[i] != v.custom_type())) return nullptr;
    }
    return sc.e;
}

// A site remembers one resolution, and a call with other argument kinds overwrites it. Failed
// lookups are not stored, so a missing function goes through the full search each time.
const NativeEntry* Engine::Impl::resolve_cached(SiteCache& sc, const std::string& name, Value** args, uint32_t n) const {
    if (const NativeEntry* e = cached(sc, args, n)) return e;
    const NativeEntry* e = resolve(name, args, n);
    if (e && n <= 6) {
        sc.eng = this;
        sc.gen = gen;
        sc.n = uint8_t(n);
        for (uint32_t i = 0; i < n; ++i) {
            sc.kinds[i] = uint8_t(args[i]->kind());
            sc.types[i] = args[i]->custom_type();
        }
        sc.e = e;
    }
    return e;
}

namespace detail {
namespace {
// Per thread, so a run sees only the runs it is nested in and not those on other threads.
thread_local Ctx* t_active_run = nullptr;
}
Ctx* active_run() { return t_active_run; }
void set_active_run(Ctx* c) { t_active_run = c; }
}  // namespace detail

// ---- Engine ------------------------------------------------------------------------------------

Engine::Engine() : impl_(std::make_unique<Impl>()) {
    impl_->types.push_back({"", "", {}});  // TypeId 0 names no type
    register_stdlib(*impl_);
}
// The body runs while `impl_` still exists. The collection covers all cells of the calling thread,
// whichever engine's scripts created them.
Engine::~Engine() { detail::collect_cycles(); }
void Engine::collect_cycles() { detail::collect_cycles(); }

// Zero means no limit: `RunCtx` turns it into the largest 64-bit value. The limit is copied when a
// run starts, so a change made during a run applies from the next one.
void Engine::set_max_operations(uint64_t n) { impl_->max_ops = n; }
void Engine::set_max_call_depth(uint32_t n) { impl_->max_call_depth = n; }
void Engine::set_max_expr_depths(uint32_t outside, uint32_t inside) {
    impl_->max_expr_outside = outside;
    impl_->max_expr_inside = inside;
}
void Engine::set_max_sizes(uint64_t string_bytes, uint64_t array_items, uint64_t map_items) {
    impl_->max_string = string_bytes;
    impl_->max_array = array_items;
    impl_->max_map = map_items;
}
uint64_t Engine::max_operations() const { return impl_->max_ops; }
// The count of the run that ended last. When runs nest, the outer one ends later and overwrites
// the inner one's count.
uint64_t Engine::last_run_operations() const { return impl_->last_run_ops; }
uint32_t Engine::max_call_depth() const { return impl_->max_call_depth; }

void Engine::on_print(std::function<void(std::string_view)> f) { impl_->print = std::move(f); }
void Engine::on_debug(std::function<void(std::string_view, std::optional<std::string_view>, Position)> f) {
    impl_->debug = std::move(f);
}

// The id is the index of the new entry, so entries must never be removed or reordered. Registering
// the same path twice yields two distinct types.
TypeId Engine::register_type(std::string path, std::string display, CustomOps ops) {
    impl_->types.push_back({std::move(path), std::move(display), ops});
    return TypeId(impl_->types.size() - 1);
}
const std::string& Engine::type_display_name(TypeId id) const {
    // An id out of range falls back to entry 0 instead of reading past the end.
    return impl_->types[id < impl_->types.size() ? id : 0].display;
}
const std::string& Engine::type_path(TypeId id) const { return impl_->types[id < impl_->types.size() ? id : 0].path; }

// A second registration with the same name and parameters replaces the function inside the
// existing entry. The entry must stay where it is because `host_order` holds a raw pointer to it,
// and it also keeps its place in `registrations`.
void Engine::register_fn(std::string name, std::vector<Param> params, NativeFn f, bool mutates_first) {
    auto& group = impl_->host[name];
    for (auto& old : group)
        if (old->params == params) {
            old->fn = std::move(f);
            old->mutates = mutates_first;
            ++impl_->gen;
            return;
        }
    auto e = std::make_unique<NativeEntry>();
    e->name = name;
    e->params = std::move(params);
    e->fn = std::move(f);
    e->mutates = mutates_first;
    e->host = true;
    impl_->host_order.push_back(e.get());
    group.push_back(std::move(e));
    // A new overload may beat the one a call site has cached, for example a typed one over `Any`,
    // so the caches must go stale even though no old entry was freed.
    ++impl_->gen;
}
// Properties live in the same table as functions: a getter for `x` is the function `get$x`, chosen
// by the same overload rules.
void Engine::register_get(std::string prop, Param self, NativeFn f) { register_fn("get$" + prop, {self}, std::move(f)); }
void Engine::register_set(std::string prop, Param self, Param value, NativeFn f) {
    register_fn("set$" + prop, {self, value}, std::move(f), true);
}

// In order of first registration, and without the standard library, which `add_std` does not enter
// in `host_order`.
std::vector<Registration> Engine::registrations() const {
    std::vector<Registration> out;
    for (const NativeEntry* e : impl_->host_order) out.push_back({e->name, e->params});
    return out;
}

qz::Expected<std::shared_ptr<const Ast>, ParseError> Engine::compile(std::string_view text) const {
    auto r = parse(*impl_, text);
    if (!r) return qz::unexpected(std::move(r.error()));
    return std::shared_ptr<const Ast>(std::make_shared<Ast>(std::move(*r)));
}

// The type a function belongs to is ignored here, so the same count can appear more than once. An
// unknown name gives an empty list.
std::vector<uint32_t> Ast::script_fn_arities(std::string_view name) const {
    std::vector<uint32_t> out;
    auto it = impl_->by_name.find(std::string(name));
    if (it != impl_->by_name.end())
        for (const FnDef* f : it->second) out.push_back(f->nparams);
    return out;
}
void Ast::set_source(std::string source) const { impl_->source = std::move(source); }
const std::string& Ast::source() const { return impl_->source; }

namespace {

// One run or host call. Declared first in the functions that use it, so that it goes last: the
// cells the run's frames released are looked at once nothing of the run holds them any more.
struct RunCtx {
    Ctx c;
    Engine::Impl& impl;
    RunCtx(const Engine& e, Engine::Impl& i, const Ast& ast) : c(e, i), impl(i) {
        c.ast = ast.impl().get();
        // Shares ownership of the syntax tree, so the raw pointer above stays valid even if the
        // host drops its `Ast` during the run.
        c.ast_sp = ast.impl();
        c.max_ops = i.max_ops ? i.max_ops : UINT64_MAX;
        c.set_max_depth(i.max_call_depth);
        c.stack_floor = stack_floor();
        // Only the engine's outermost run borrows the spare buffers, which saves allocating them
        // anew for every run; a nested run would find them already taken.
        outermost = impl.active_runs == 0;
        if (outermost) {
            c.frames = std::move(impl.spare_frames);
            c.top_lets = std::move(impl.spare_top_lets);
        }
        ++impl.active_runs;
        outer = active_run();
        // The outer run on this thread may belong to another engine; in that case its frame
        // position means nothing here and is not taken over.
        if (outer && &outer->eng == &i) {
            // a run started from a native of another: its frames go above that one's
            c.top = outer->top;
            c.seg_end = outer->seg_end;
            c.seg = outer->seg;
        }
        set_active_run(&c);
    }
    ~RunCtx() {
        set_active_run(outer);
        impl.last_run_ops = c.ops;
        if (outermost) {
            c.frames.clear();
            impl.spare_frames = std::move(c.frames);
            c.top_lets.clear();
            impl.spare_top_lets = std::move(c.top_lets);
        }
        // A nested run leaves its suspects for the outermost one, whose frames may still hold
        // them.
        if (--impl.active_runs == 0) collect_suspects();
    }
    // The run that was active on this thread before this one, or null. The destructor puts it
    // back, so runs must end in reverse order of their start.
    Ctx* outer = nullptr;
    bool outermost = false;
};

// The newest entry of each name in a scope. Small scopes are searched directly; a big one gets a
// hash index, so binding a script's names and keeping its top-level variables stay linear.
class ScopeIndex {
public:
    explicit ScopeIndex(Scope& s) : s_(s) {}
    Scope::Entry* find(const std::string& name) {
        if (s_.size() <= kDirect) return s_.find(name);
        // Built at the first lookup beyond 16 entries. Walking upwards lets later duplicates
        // overwrite earlier ones: with `x` at positions 2 and 20, the index keeps 20. Once it
        // exists, new entries have to come through `push`, or the index will not know them.
        if (index_.empty())
            for (size_t i = 0; i < s_.size(); ++i) index_[s_.entries()[i].name] = i;
        auto it = index_.find(name);
        return it == index_.end() ? nullptr : &s_.entries()[it->second];
    }
    void push(const std::string& name, Value v, bool is_const) {
        if (is_const) s_.push_constant(name, std::move(v));
        else s_.push(name, std::move(v));
        // While the index is still empty there is nothing to update, since the first lookup that
        // needs it will read the whole scope.
        if (!index_.empty()) index_[name] = s_.size() - 1;
    }

private:
    static constexpr size_t kDirect = 16;
    Scope& s_;
    std::unordered_map<std::string, size_t> index_;
};

// The border between the evaluator's exceptions and the host's `Result`. Exceptions of types not
// listed here pass through to the caller.
template <class F> Result<Value> guarded(F&& f) {
    try {
        return f();
    } catch (EvalError& e) {
        return qz::unexpected(std::move(e.e));
    } catch (ExitSignal& x) {
        // An exit request is a normal end of the script, so its value is returned as a success.
        return std::move(x.v);
    } catch (std::bad_alloc&) {
        return qz::unexpected(runtime_error("out of memory"));
    } catch (std::length_error&) {  // a container asked for more than it can ever hold
        return qz::unexpected(runtime_error("out of memory"));
    }
}

}  // namespace

Result<Value> Engine::run(const Ast& ast, Scope& scope) const {
    RunCtx rc(*this, *impl_, ast);
    Ctx& c = rc.c;
    const AstImpl& a = *ast.impl();
    c.scope = &scope;
    ScopeIndex index(scope);
    // The bindings of the script's external names; a host runs one script per instance and frame, so the
    // usual few take no allocation.
    const size_t next = a.externals.size();
    constexpr size_t kInlineExternals = 16;
    Value* ext_inline[kInlineExternals];
    char ext_const_inline[kInlineExternals];
    std::vector<Value*> ext_heap;
    std::vector<char> ext_const_heap;
    Value** ext = ext_inline;
    char* ext_const = ext_const_inline;
    if (next > kInlineExternals) {
        ext_heap.resize(next);
        ext_const_heap.resize(next);
        ext = ext_heap.data();
        ext_const = ext_const_heap.data();
    }
    for (size_t i = 0; i < next; ++i) {
        Scope::Entry* e = index.find(a.externals[i]);
        // Points at the scope's own value, not at a copy. A name the scope lacks gets null here
        // and is not an error at this point.
        ext[i] = e ? &e->value : nullptr;
        ext_const[i] = e ? e->is_const : 0;
    }
    // A script without external names runs without bindings (null), as the lookups of names expect.
    c.ext = next ? ext : nullptr;
    c.ext_const = next ? ext_const : nullptr;
    uint32_t nregs = a.main->proto->nregs;
    Value* regs = push_frame(c, nregs);
    // Empties the registers however the function is left. It is declared after `rc` and so
    // destroyed before it, which means cells released here can already be suspects when the run's
    // destructor collects.
    struct Release {
        Value* regs;
        uint32_t n;
        ~Release() {
            for (uint32_t i = 0; i < n; ++i) regs[i] = Value();
        }
    } release{regs, nregs};
    // Top-level variables stay in the scope. A name the scope already holds takes over that
    // entry (the newest one, which is the one every lookup finds), so a frame script that runs
    // again and again does not grow its instance's scope.
    auto persist = [&] {
        // If a name is listed twice, the later variable overwrites the entry that the earlier one
        // created or took over, so the scope gains at most one entry per name.
        for (const Ctx::TopLet& t : c.top_lets) {
            if (Scope::Entry* e = index.find(*t.name)) {
                e->value = std::move(regs[t.slot]);
                e->is_const = t.is_const;
            } else {
                index.push(*t.name, std::move(regs[t.slot]), t.is_const);
            }
        }
        c.top_lets.clear();
    };
    // Errors and exits come back as a result instead of unwinding past the next two steps, so
    // top-level variables recorded before a failure are still kept in the scope.
    auto r = guarded([&]() -> Result<Value> { return run_main(c, *a.main, regs); });
    bring_back_moved_out(c);
    persist();
    return r;
}

// Runs without a scope, unlike `run`, so no top-level variables are bound or written back. The
// arguments are owned by this call and stay alive until the function returns.
Result<Value> Engine::call_fn_ptr(const Ast& ast, const FnPtr& f, std::vector<Value> args, Value* this_value) const {
    RunCtx rc(*this, *impl_, ast);
    return guarded([&]() -> Result<Value> {
        return detail::call_fn_ptr(rc.c, f, args.data(), uint32_t(args.size()), this_value, {});
    });
}

Result<Value> Engine::call_fn(const Ast& ast, std::string_view name, std::vector<Value> args) const {
    RunCtx rc(*this, *impl_, ast);
    return guarded([&]() -> Result<Value> {
        const FnDef* def = ast.impl()->find(name, uint32_t(args.size()));
        if (!def) {
            std::vector<Value*> p;
            for (auto& v : args) p.push_back(&v);
            // This call must not return: `def` is null here and is dereferenced right after the
            // block. It has to leave by an exception, which `guarded` turns into the error result.
            fn_not_found(rc.c, name, p.data(), uint32_t(p.size()), {});
        }
        return call_script(rc.c, *def, args.data(), uint32_t(args.size()), nullptr, {});
    });
}

std::string Engine::to_display(const Value& v) const { return display(*impl_, *this, v); }
std::string Engine::to_debug(const Value& v) const { return debug_text(*impl_, *this, v); }
std::string Engine::type_name(const Value& v) const { return detail::type_name(*impl_, v); }

// Lets a native call back into the script inside the run that called it. No new `RunCtx` is made,
// so the callback works on the same context, and errors are reported at the native's call
// position.
Result<Value> CallContext::call(const FnPtr& f, std::vector<Value> args) {
    if (!ctx_) return qz::unexpected(runtime_error("No script is running"));
    // `ExitSignal` is not caught here on purpose of control flow: an exit inside the callback
    // unwinds through the native up to `guarded`, and ends the whole run. A native that swallows
    // unknown exceptions would stop that.
    try {
        return detail::call_fn_ptr(*ctx_, f, args.data(), uint32_t(args.size()), nullptr, pos_);
    } catch (EvalError& e) {
        return qz::unexpected(std::move(e.e));
    } catch (std::bad_alloc&) {
        return qz::unexpected(runtime_error("out of memory"));
    } catch (std::length_error&) {
        return qz::unexpected(runtime_error("out of memory"));
    }
}

}  // namespace qz::script
