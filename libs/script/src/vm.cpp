// The interpreter: runs register code (bytecode.h) in frames of registers on the engine's stack.
//
// A script call runs the callee's code in a frame that starts at the caller's argument registers
// (so the arguments are already in place). Calls the instruction loop makes itself (script
// functions, closures of the same script) push a call record and go on in the same loop; calls
// from natives and the host recurse on the C++ stack, which a probe bounds. An error unwinds as a
// C++ exception, picking up the call frames it leaves. A try region runs as a nested loop inside
// a C++ try, left through LEAVE or RET.
//
// Sections: frames · calls · method dispatch · closures and errors · the instruction loop · the
// top level.

#include "lexer.h"
#include "ops.h"

#include <fmt/format.h>

#include <cmath>

namespace qz::script::detail {

// ---- frames -----------------------------------------------------------------------------------------

namespace {

bool is_container(const Value& v) { return v.is_array() || v.is_map(); }

constexpr size_t kSegment = 1 << 16;  // registers per stack segment, unless a frame needs more
constexpr uint32_t kReturned = ~0u;

// Moves the top of the stack to the start of the next segment with room for n registers.
void next_segment(Ctx& c, uint32_t n) {
    VmStack& st = c.eng.stack;
    size_t i = c.top ? c.seg + 1 : 0;
    if (i < st.segs.size() && st.segs[i].size < n) st.segs.resize(i);  // those above hold only units
    if (i >= st.segs.size()) {
        size_t size = std::max<size_t>(kSegment, n);
        st.segs.push_back({std::make_unique<Value[]>(size), size});
    }
    c.seg = i;
    c.top = st.segs[i].regs.get();
    c.seg_end = c.top + st.segs[i].size;
}

// The top of the stack as a frame saw it, restored when the frame goes.
struct StackMark {
    Ctx& c;
    Value* top;
    Value* end;
    size_t seg;
    explicit StackMark(Ctx& cc) : c(cc), top(cc.top), end(cc.seg_end), seg(cc.seg) {}
    ~StackMark() {
        c.top = top;
        c.seg_end = end;
        c.seg = seg;
    }
};

// Releases a frame's registers (leaving units) when it goes, the captured cells it was handed
// quietly: they only repeat what the function pointer holds.
// `nquiet` cells, in the slots `quiet` lists, or in the first slots when it is null.
struct FrameRegs {
    Value* regs;
    uint32_t n;
    const uint32_t* quiet = nullptr;
    uint32_t nquiet = 0;
    ~FrameRegs() {
        for (uint32_t i = 0; i < nquiet; ++i) regs[quiet ? quiet[i] : i].release_quietly();
        for (uint32_t i = 0; i < n; ++i) regs[i].reset();
    }
};

struct Depth {
    Ctx& c;
    explicit Depth(Ctx& cc) : c(cc) { ++c.depth; }
    ~Depth() { --c.depth; }
};

// Makes the current script `a` for the duration of a call of one of its functions.
struct AstSwitch {
    Ctx& c;
    const AstImpl* saved = nullptr;
    std::shared_ptr<const AstImpl> saved_sp;
    bool active = false;
    AstSwitch(Ctx& cc, const std::shared_ptr<const AstImpl>& a) : c(cc) {
        if (a && a.get() != c.ast) {
            active = true;
            saved = c.ast;
            saved_sp = std::move(c.ast_sp);
            c.ast = a.get();
            c.ast_sp = a;
        }
    }
    ~AstSwitch() {
        if (active) {
            c.ast = saved;
            c.ast_sp = std::move(saved_sp);
        }
    }
};

// `caps`: the captures of the closure running when it reads them in place (Proto::caps_in_place), else null
uint32_t exec(Ctx& c, const Proto& p, Value* R, Value* self, uint32_t pc, uint32_t lo, uint32_t hi, Value& ret,
              const Value* caps);

Value run_proto(Ctx& c, const Proto& p, Value* R, Value* self) {
    Value ret;
    exec(c, p, R, self, 0, 0, uint32_t(p.code.size()), ret, nullptr);
    return ret;
}

// Runs a script function whose frame is set up; errors pick up this call.
Value run_call(Ctx& c, const FnDef& f, Value* regs, Value* self, Position pos) {
    try {
        Depth d(c);
        return run_proto(c, *f.proto, regs, self);
    } catch (EvalError& e) {
        if (e.e.catchable()) e.e.frames.push_back({f.name, f.closure, pos});
        else e.e.position = pos;
        throw;
    }
}

void enter_checks(Ctx& c, Position pos) {
    if (c.depth >= c.max_depth) raise("StackOverflow", "Stack overflow", pos);
    c.tick(pos);
    c.check_stack(pos);
}

// The frame of a call whose n arguments are the last registers in use: it starts at them when
// the segment has room, else they move to the next segment.
Value* frame_at_args(Ctx& c, Value* args, uint32_t n, uint32_t nregs) {
    if (args + nregs <= c.seg_end) {
        // the caller's dead temporaries above the arguments become the callee's registers
        for (Value* p = args + n, *e = std::min(c.top, args + nregs); p < e; ++p) p->reset();
        if (args + nregs > c.top) c.top = args + nregs;
        return args;
    }
    next_segment(c, nregs);
    Value* base = c.top;
    for (uint32_t i = 0; i < n; ++i) base[i] = std::move(args[i]);
    c.top += nregs;
    return base;
}

// Calls script function f with its n arguments in the registers at `args`, the top of the
// caller's frame.
Value call_in_place(Ctx& c, const FnDef& f, Value* args, uint32_t n, Value* self, Position pos) {
    enter_checks(c, pos);
    StackMark mark(c);
    uint32_t nregs = f.proto->nregs;
    Value* regs = frame_at_args(c, args, n, nregs);
    FrameRegs fr{regs, nregs};
    return run_call(c, f, regs, self, pos);
}

// Calls f with the curried values then the arguments (moved from), in a frame at the top.
Value call_with_curried(Ctx& c, const FnDef& f, const std::vector<Value>& curried, Value* args, uint32_t n,
                        Value* self, Position pos) {
    enter_checks(c, pos);
    StackMark mark(c);
    uint32_t nregs = f.proto->nregs;
    Value* regs = push_frame(c, nregs);
    uint32_t nc = uint32_t(curried.size());
    for (uint32_t i = 0; i < nc; ++i) regs[f.identity_args ? i : f.arg_slots[i]] = curried[i];
    for (uint32_t i = 0; i < n; ++i) regs[f.identity_args ? nc + i : f.arg_slots[nc + i]] = std::move(args[i]);
    FrameRegs fr{regs, nregs, f.identity_args ? nullptr : f.arg_slots.data(), nc};
    return run_call(c, f, regs, self, pos);
}

}  // namespace

Value* push_frame(Ctx& c, uint32_t n) {
    if (!c.top || c.top + n > c.seg_end) next_segment(c, n);
    Value* r = c.top;
    c.top += n;
    return r;
}

// ---- calls ------------------------------------------------------------------------------------------

Value call_script(Ctx& c, const FnDef& f, Value* args, uint32_t n, Value* self, Position pos) {
    static const std::vector<Value> none;
    return call_with_curried(c, f, none, args, n, self, pos);
}

Value invoke_native(Ctx& c, const NativeEntry& e, Value** args, uint32_t n, Position pos) {
    c.tick(pos);
    struct Up {
        Ctx& c;
        Position saved;
        ~Up() {
            --c.depth;
            c.call_pos = saved;
        }
    } up{c, c.call_pos};
    ++c.depth;
    c.call_pos = pos;
    if (e.raw) {
        Value r = e.raw(c, args);
        if (c.eng.max_array || c.eng.max_map) [[unlikely]] check_nested(c, r, pos);
        return r;
    }
    CallContext cc(c.engine, &c, pos);
    auto r = e.fn(cc, std::span<Value* const>(args, n));
    // the host's text conversions count towards the run without unwinding through the host
    if (c.out_of_operations()) [[unlikely]] Ctx::too_many_operations(pos);
    if (!r) {
        ScriptError err = std::move(r.error());
        if (err.position.none()) err.position = pos;
        throw EvalError{std::move(err), {}};
    }
    if (c.eng.max_array || c.eng.max_map) [[unlikely]] check_nested(c, *r, pos);
    return std::move(*r);
}

// The script function a pointer names for `total` arguments, and the script it belongs to.
static const FnDef* resolve_ptr(Ctx& c, const FnPtr& f, uint32_t total, const std::shared_ptr<const AstImpl>** owner) {
    if (f.def) {
        *owner = &f.ast;
        return f.def->nparams == total ? f.def : nullptr;
    }
    if (c.ast)
        if (const FnDef* d = c.ast->find(f.name(), total)) {
            *owner = &c.ast_sp;
            return d;
        }
    if (f.ast)
        if (const FnDef* d = f.ast->find(f.name(), total)) {
            *owner = &f.ast;
            return d;
        }
    return nullptr;
}

Value call_fn_ptr(Ctx& c, const FnPtr& f, Value* args, uint32_t n, Value* self, Position pos) {
    uint32_t total = uint32_t(f.curried().size()) + n;
    const std::shared_ptr<const AstImpl>* owner = nullptr;
    if (const FnDef* def = resolve_ptr(c, f, total, &owner)) {
        AstSwitch sw(c, *owner);
        return call_with_curried(c, *def, f.curried(), args, n, self, pos);
    }
    std::vector<Value> all(f.curried().begin(), f.curried().end());
    for (uint32_t i = 0; i < n; ++i) all.push_back(std::move(args[i]));
    std::vector<Value*> ptrs;
    if (self) ptrs.push_back(self);
    for (auto& v : all) ptrs.push_back(&v);
    if (const NativeEntry* e = c.eng.resolve(f.name(), ptrs.data(), uint32_t(ptrs.size())))
        return invoke_native(c, *e, ptrs.data(), uint32_t(ptrs.size()), pos);
    fn_not_found(c, f.name(), ptrs.data(), uint32_t(ptrs.size()), pos);
}

// A closure of this script with exactly its captured values and the arguments at the top of the
// caller's frame: its declared parameters are its first slots, so they are in place already.
static Value call_closure_in_place(Ctx& c, const Value& fv, Value* args, uint32_t n, Position pos) {
    const FnPtr& fp = fv.as_fn_ptr();
    const FnDef& f = *fp.def;
    enter_checks(c, pos);
    // the pointer stays alive while it runs, whatever the closure does to the variable it came from
    Value hold = fv;
    struct Hold {
        Value& v;
        ~Hold() { v.release_quietly(); }
    } h{hold};
    StackMark mark(c);
    uint32_t nregs = f.proto->nregs;
    Value* regs = frame_at_args(c, args, n, nregs);
    const std::vector<Value>& cur = fp.curried();
    for (uint32_t i = 0; i < f.ncaps; ++i) regs[f.arg_slots[i]] = cur[i];
    FrameRegs fr{regs, nregs, f.proto->cap_slots.data(), uint32_t(f.proto->cap_slots.size())};
    return run_call(c, f, regs, nullptr, pos);
}

static bool valid_fn_name(std::string_view s) {
    if (s.empty()) return false;
    size_t k = s.find_first_not_of('_');
    if (k == std::string_view::npos || !std::isalpha(static_cast<unsigned char>(s[k]))) return false;
    for (char ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') return false;
    return true;
}

Value make_fn(Ctx& c, const Value& name, Position pos) {
    if (!name.is_string()) mismatch(c, name, "string", pos);
    std::string n(name.as_string());
    if (!valid_fn_name(n) || is_keyword(n) || is_reserved(n))
        raise("FunctionNotFound", "Function not found: " + n, pos, {{"function", Value(n)}});
    FnPtr f(n);
    f.ast = c.ast_sp;
    return Value(std::move(f));
}

static Value do_print(Ctx& c, const Value& v, Position pos) {
    std::string s = display(c, v, pos);
    if (c.eng.print) c.eng.print(s);
    else fmt::print("{}\n", s);
    return {};
}

static Value do_debug(Ctx& c, const Value& v, Position pos) {
    std::string s = debug_text(c, v, pos);
    std::optional<std::string_view> src;
    if (c.ast && !c.ast->source.empty()) src = c.ast->source;
    if (c.eng.debug) c.eng.debug(s, src, pos);
    else fmt::print("{}\n", s);
    return {};
}

// Keyword functions: print, debug, type_of, Fn, call, curry, is_def_fn, eval.
static Value call_keyword(Ctx& c, int kw, const std::string& name, Value* vals, uint32_t n, Position pos) {
    switch (kw) {
        case CallNode::Print:
            if (n == 1) return do_print(c, vals[0], pos);
            break;
        case CallNode::Debug:
            if (n == 1) return do_debug(c, vals[0], pos);
            break;
        case CallNode::TypeOf:
            if (n == 1) return Value(type_name(c.eng, vals[0]));
            break;
        case CallNode::MakeFn:
            if (n == 1) return make_fn(c, vals[0], pos);
            break;
        case CallNode::Call:
            if (n >= 1 && vals[0].is_fn_ptr()) {
                Value f = vals[0];
                return call_fn_ptr(c, f.as_fn_ptr(), vals + 1, n - 1, nullptr, pos);
            }
            break;
        case CallNode::Curry:
            if (n >= 1 && vals[0].is_fn_ptr()) {
                FnPtr f = vals[0].as_fn_ptr();
                for (uint32_t i = 1; i < n; ++i) f.curried_mut().push_back(vals[i]);
                return Value(std::move(f));
            }
            break;
        case CallNode::IsDefFn:
            if (n == 2 && vals[0].is_string() && vals[1].is_int())
                return Value(c.ast && c.ast->find(vals[0].as_string(), uint32_t(vals[1].as_int())) != nullptr);
            if (n == 3 && vals[0].is_string() && vals[1].is_string() && vals[2].is_int())
                return Value(c.ast && c.ast->find(vals[1].as_string(), uint32_t(vals[2].as_int()), vals[0].as_string()) != nullptr);
            break;
        case CallNode::Eval: raise("Runtime", "eval is not supported", pos);
        default: break;
    }
    std::vector<Value*> pp(n);
    for (uint32_t i = 0; i < n; ++i) pp[i] = &vals[i];
    fn_not_found(c, name, pp.data(), n, pos);
}

// Pointers to n values for a native: small calls on the C++ stack.
struct ArgPtrs {
    Value* small[8];
    std::vector<Value*> big;
    Value** p;
    explicit ArgPtrs(uint32_t n) : p(small) {
        if (n > 8) {
            big.resize(n);
            p = big.data();
        }
    }
};

// ---- method dispatch --------------------------------------------------------------------------------

// While a method changes a variable shared with closures, using that variable again is DataRace.
struct Borrow {
    Value* cell;
    explicit Borrow(Value* c) : cell(c) {
        if (cell) cell->shared_borrowed() = true;
    }
    ~Borrow() {
        if (cell) cell->shared_borrowed() = false;
    }
};

// `r.name(vals…)` with r in place; vals are the last registers of the caller's frame.
static Value dispatch_method(Ctx& c, const MethodSite& m, Value& r, Value* cell, bool is_const, Value* vals, uint32_t n,
                             Position pos) {
    if (m.optional && r.is_unit()) return {};
    if (m.special == MethodSite::Call && r.is_fn_ptr()) {
        Value f = r;
        return call_fn_ptr(c, f.as_fn_ptr(), vals, n, nullptr, pos);
    }
    if (m.special == MethodSite::Curry && r.is_fn_ptr()) {
        FnPtr f = r.as_fn_ptr();
        for (uint32_t i = 0; i < n; ++i) f.curried_mut().push_back(vals[i]);
        return Value(std::move(f));
    }
    if (m.special == MethodSite::Call && n >= 1 && vals[0].is_fn_ptr()) {
        Value f = vals[0];
        Borrow b(cell);
        return call_fn_ptr(c, f.as_fn_ptr(), vals + 1, n - 1, &r, pos);
    }
    if (r.is_map()) {
        const Value* fv = cached_find(m.map_cache, r, m.key);
        if (fv && fv->is_fn_ptr()) {
            Value f = *fv;
            Borrow b(cell);
            return call_fn_ptr(c, f.as_fn_ptr(), vals, n, &r, pos);
        }
    }
    const FnDef* def = m.untyped;
    if (!m.typed.empty()) {
        std::string_view t = type_name_of(c.eng, r);
        for (const FnDef* f : m.typed)
            if (f->type_name == t) {
                def = f;
                break;
            }
    }
    if (def) {
        Borrow b(cell);
        return call_in_place(c, *def, vals, n, &r, pos);
    }
    if (m.special == MethodSite::TypeOf) return Value(type_name(c.eng, r));
    if (m.special == MethodSite::IsShared) return Value(cell != nullptr);
    ArgPtrs pp(n + 1);
    pp.p[0] = &r;
    for (uint32_t i = 0; i < n; ++i) pp.p[i + 1] = &vals[i];
    const NativeEntry* e = c.eng.resolve_cached(m.cache, m.name, pp.p, n + 1);
    if (!e) fn_not_found(c, m.name, pp.p, n + 1, pos);
    if (e->mutates && is_const)
        raise("NonPureMethodCallOnConstant", fmt::format("Non-pure method '{}' cannot be called on constant", m.name), pos);
    Borrow b(cell);
    return invoke_native(c, *e, pp.p, n + 1, pos);
}

// A method on a chain reached in place (METHODREF, and CALLPTR when the variable holds no pointer).
// `skipped`: a `?.` met () on the way or at the receiver.
static Value method_on_chain(Ctx& c, const MethodSite& m, const ChainDesc& ch, Value* R, Value* self, Value* vals,
                             uint32_t n, Position pos, bool& skipped) {
    Value* cell = nullptr;
    Value& root = root_ref(c, ch, R, self, &cell, pos);
    bool is_const = ch.root_const || external_const(c, ch);
    if (ch.steps.empty()) {
        if (m.optional && root.is_unit()) {
            skipped = true;
            return {};
        }
        if (is_const) {
            Value copy = root;
            return dispatch_method(c, m, copy, nullptr, true, vals, n, pos);
        }
        return dispatch_method(c, m, root, cell, false, vals, n, pos);
    }
    Value result;
    Borrow whole(cell);
    skipped = true;
    walk(c, root, ch, 0, ch.steps.size(), R, is_const, [&](Value& r) {
        skipped = m.optional && r.is_unit();
        if (is_const) {
            Value copy = r;
            result = dispatch_method(c, m, copy, nullptr, true, vals, n, pos);
        } else {
            result = dispatch_method(c, m, r, nullptr, false, vals, n, pos);
        }
    });
    return result;
}

// A script method on a receiver reached in place from a local, an external or `this` through
// array, map and property steps, which the instruction loop runs as its own frame (no nested loop
// per call) with `this` at the receiver. The walk there is the one method_on_chain makes (the same
// copies on write, the same errors), and the variable is no closure's cell, so while the callee
// runs only it reaches the receiver, through `this`. A variable in a cell (borrowed for the call,
// so that using it meanwhile is DataRace), a constant, a `?.` or a property step that needs a
// getter takes method_on_chain's path instead. Returns the function to enter and sets
// `callee_self` to the receiver; else returns null with the call made and its result in the first
// argument's register. method_to_enter below has told the plain script methods from the rest.
[[gnu::noinline]] static const FnDef* method_down_chain(Ctx& c, const MethodSite& m, const ChainDesc& ch, Value* R,
                                                        Value* self, Value* vals, uint32_t n, Position pos,
                                                        bool& skipped, Value*& callee_self) {
    if ((ch.root != Chain::Local && ch.root != Chain::This && ch.root != Chain::External) ||
        (ch.root == Chain::External && external_const(c, ch)))
        goto general;
    for (const ChainStep& a : ch.steps)
        if (a.optional) goto general;
    {
        Value* cell = nullptr;
        Value* r = &R[ch.slot];
        if (ch.root != Chain::Local || r->is_shared()) r = &root_ref(c, ch, R, self, &cell, pos);
        if (cell) goto general;  // borrowed while the method runs, which a frame of this loop cannot undo
        for (const ChainStep& a : ch.steps) {
            if (!a.prop) {
                if (!r->is_array() && !r->is_map()) goto general;
                r = &element_ref(c, *r, R[a.index_reg], a.pos);
            } else {
                if (!r->is_map()) goto general;
                r = &map_slot(c, *r, a.key, a.pos);
            }
        }
        const FnDef* def = m.untyped;
        if (!m.typed.empty()) {
            std::string_view t = type_name_of(c.eng, *r);
            for (const FnDef* f : m.typed)
                if (f->type_name == t) {
                    def = f;
                    break;
                }
        }
        bool property_fn = false;
        if (r->is_map()) {
            const Value* fv = cached_find(m.map_cache, *r, m.key);
            property_fn = fv && fv->is_fn_ptr();
        }
        if (!def || property_fn) {
            // a property function wins over a script method; a native method runs where it is
            *vals = dispatch_method(c, m, *r, nullptr, false, vals, n, pos);
            return nullptr;
        }
        callee_self = r;
        return def;
    }
general:
    *vals = method_on_chain(c, m, ch, R, self, vals, n, pos, skipped);
    return nullptr;
}

// The same, with the common call (`m.f()` or `xs[i].f()` on a local) tried first here.
static const FnDef* method_to_enter(Ctx& c, const MethodSite& m, const ChainDesc& ch, Value* R, Value* self,
                                    Value* vals, uint32_t n, Position pos, bool& skipped, Value*& callee_self) {
    if (m.optional || m.special != MethodSite::Plain || (!m.untyped && m.typed.empty()) || ch.root_const) {
        // a native method, say: no frame to enter
        *vals = method_on_chain(c, m, ch, R, self, vals, n, pos, skipped);
        return nullptr;
    }
    if (ch.root == Chain::Local && m.typed.empty() && ch.steps.size() <= 1 && !R[ch.slot].is_shared()) {
        Value* r = &R[ch.slot];
        if (!ch.steps.empty()) {
            const ChainStep& a = ch.steps[0];
            if (a.prop || a.optional || !r->is_array()) goto chain;
            r = &element_ref(c, *r, R[a.index_reg], a.pos);
        }
        if (r->is_map()) {
            const Value* fv = cached_find(m.map_cache, *r, m.key);
            if (fv && fv->is_fn_ptr()) {
                *vals = dispatch_method(c, m, *r, nullptr, false, vals, n, pos);
                return nullptr;
            }
        }
        callee_self = r;
        return m.untyped;
    }
chain:
    return method_down_chain(c, m, ch, R, self, vals, n, pos, skipped, callee_self);
}

// ---- closures and errors ----------------------------------------------------------------------------

static Value make_closure(Ctx& c, const ClosureDesc& cd, Value* R) {
    FnPtr f(cd.def->name);
    f.def = cd.def;
    f.ast = c.ast_sp;
    f.curried_mut().reserve(cd.caps.size());
    for (const CaptureSrc& cs : cd.caps) {
        Value* slot = nullptr;
        if (cs.kind == CaptureSrc::Local) slot = &R[cs.index];
        else if (cs.kind == CaptureSrc::External) slot = c.ext ? c.ext[cs.index] : nullptr;
        if (!slot) {
            if (c.ast && c.ast->has_name(cs.name)) {
                FnPtr g(cs.name);
                g.ast = c.ast_sp;
                f.curried_mut().push_back(Value(std::move(g)));
                continue;
            }
            variable_not_found(cs.name, cs.first_use);
        }
        if (!slot->is_shared()) *slot = Value::make_shared(std::move(*slot));
        f.curried_mut().push_back(*slot);
    }
    Value made(std::move(f));
    note_new_cells();
    return made;
}

static bool is_throw(const ScriptError& e) { return e.kind == "Runtime" && e.message.rfind("Runtime error", 0) == 0; }

// What `catch (e)` binds: a thrown value as it was thrown, else a map describing the error.
static Value error_value(const ScriptError& e, const std::vector<std::pair<const char*, Value>>& detail) {
    if (is_throw(e)) return e.thrown;
    if (e.kind == "Runtime") return Value(e.message);
    Map m;
    if (!e.frames.empty()) {
        m["error"] = Value("ErrorInFunctionCall");
        m["function"] = Value(e.frames.back().function);
        m["message"] = Value(e.to_string());
        if (!e.frames.back().call.none()) {
            m["line"] = Value(int64_t(e.frames.back().call.line));
            m["position"] = Value(int64_t(e.frames.back().call.column));
        }
        return Value(std::move(m));
    }
    for (const auto& [key, v] : detail) m[key] = v;
    m["error"] = Value("Error" + e.kind);
    m["message"] = Value(e.message);
    if (!e.position.none()) {
        m["line"] = Value(int64_t(e.position.line));
        m["position"] = Value(int64_t(e.position.column));
    }
    return Value(std::move(m));
}

[[noreturn]] static void throw_value(Ctx& c, Value v, Position pos) {
    EvalError err;
    err.e.kind = "Runtime";
    std::string text = display(c, v, pos);
    err.e.message = text.empty() ? "Runtime error" : "Runtime error: " + text;
    err.e.thrown = std::move(v);
    err.e.position = pos;
    throw err;
}

static inline void set_loop_var(Value& s, Value v) {
    if (s.is_shared()) s.shared_inner() = std::move(v);
    else s = std::move(v);
}

static inline void set_loop_int(Value& s, int64_t i) {
    if (s.is_int()) [[likely]] s.reset_int(i);
    else if (s.is_shared()) s.shared_inner() = Value(i);
    else s.set_int(i);
}

// ---- the instruction loop ---------------------------------------------------------------------------

namespace {

[[noreturn]] [[gnu::cold]] void range_not_found(Ctx& c, bool inclusive, const Value& a, const Value& b, Position pos) {
    Value x = a, y = b;
    Value* args[2] = {&x, &y};
    fn_not_found(c, inclusive ? "..=" : "..", args, 2, pos);
}

[[gnu::cold]] Value unary_slow(Ctx& c, char op, const Value& v, Position pos) {
    if (op == '-') {
        if (v.is_int()) {
            if (v.as_int() == INT64_MIN) raise("Arithmetic", fmt::format("Negation overflow: -{}", v.as_int()), pos);
            return Value(-v.as_int());
        }
        if (v.is_float()) return Value(-v.as_float());
    } else if (op == '+') {
        if (v.is_int() || v.is_float()) return v;
    } else if (v.is_bool()) {
        return Value(!v.as_bool());
    }
    Value copy = v;
    Value* args[1] = {&copy};
    fn_not_found(c, std::string(1, op), args, 1, pos);
}

// `slot op= v` on a variable (through its cell when shared), with the integer and float fast paths.
void local_op(Ctx& c, Value& s, int op, const Value& rhs, Position pos) {
    Value* tp = &s;
    if (s.is_shared()) [[unlikely]] {
        if (s.shared_borrowed()) data_race(pos);
        tp = &s.shared_inner();
    }
    Value& t = *tp;
    Kind kt = t.kind(), kv = rhs.kind();
    if (kt == Kind::Int && kv == Kind::Int) {
        int64_t r, a = t.as_int(), b = rhs.as_int();
        if (op == OpAdd && !__builtin_add_overflow(a, b, &r)) return t.set_int(r);
        if (op == OpSub && !__builtin_sub_overflow(a, b, &r)) return t.set_int(r);
    } else if (kt == Kind::Float && kv == Kind::Float) {
        if (op == OpAdd) return t.set_float(t.as_float() + rhs.as_float());
        if (op == OpSub) return t.set_float(t.as_float() - rhs.as_float());
        if (op == OpMul) return t.set_float(t.as_float() * rhs.as_float());
    }
    t = apply_op(c, op, t, rhs, pos);
}

// One step of a generic for loop: the element at the loop's position, or false when done.
bool for_step(Value& src, Value& at, Value& out) {
    switch (src.kind()) {
        case Kind::Range:
        case Kind::RangeInclusive: {
            auto* ro = static_cast<RangeObj*>(src.heap_obj());
            int64_t i = at.as_int();
            if (at.is_unit()) return false;  // past the end
            out = Value(i);
            int64_t next;
            bool more;
            if (ro->step != 1) more = !__builtin_add_overflow(i, ro->step, &next) && (ro->step > 0 ? next < ro->to : next > ro->to);
            else if (src.kind() == Kind::Range) more = !__builtin_add_overflow(i, int64_t(1), &next) && next < ro->to;
            else more = i != ro->to && (next = i + 1, true);
            if (more) at.set_int(next);
            else at = Value();
            return true;
        }
        case Kind::Array: {
            size_t i = size_t(at.as_int());
            if (i >= src.as_array().size()) return false;
            out = src.as_array()[i];
            at.set_int(int64_t(i + 1));
            return true;
        }
        case Kind::String: {
            std::string_view s = src.as_string();
            size_t i = size_t(at.as_int());
            if (i >= s.size()) return false;
            out = Value::character(utf8_char_at(s, i));
            at.set_int(int64_t(utf8_offset(s.substr(i), 1) + i));
            return true;
        }
        case Kind::Blob: {
            size_t i = size_t(at.as_int());
            if (i >= src.as_blob().size()) return false;
            out = Value(int64_t(src.as_blob()[i]));
            at.set_int(int64_t(i + 1));
            return true;
        }
        default: return false;
    }
}

// The first position of a generic for loop, or false when the value cannot be iterated.
bool for_start(Value& src, Value& at) {
    switch (src.kind()) {
        case Kind::Range:
        case Kind::RangeInclusive: {
            auto* ro = static_cast<RangeObj*>(src.heap_obj());
            int64_t a = ro->from, b = ro->to;
            bool any = ro->step != 1 ? (ro->step > 0 ? a < b : a > b) : src.kind() == Kind::Range ? a < b : a <= b;
            if (any) at.set_int(a);
            else at = Value();
            return true;
        }
        case Kind::Array: case Kind::String: case Kind::Blob: at.set_int(0); return true;
        default: return false;
    }
}

bool compare_to_bool(Ctx& c, int op, const Value& x, const Value& y, Position pos) {
    Value r = binary_op(c, op, x, y, pos);
    if (!r.is_bool()) mismatch(c, r, "bool", pos);
    return r.as_bool();
}

bool is_def_var(Ctx& c, const Value& v, const std::vector<std::string>& visible, Position pos) {
    if (!v.is_string()) mismatch(c, v, "string", pos);
    for (const std::string& n : visible)
        if (n == v.as_string()) return true;
    if (c.scope && c.ext)
        for (auto& en : c.scope->entries())
            if (en.name == v.as_string()) return true;
    return false;
}

bool switch_in(const Value& v, const Value& lo, const Value& hi, bool inclusive) {
    if (v.is_int()) {
        int64_t i = v.as_int();
        return i >= lo.as_int() && (inclusive ? i <= hi.as_int() : i < hi.as_int());
    }
    if (v.is_float()) {
        double x = v.as_float();
        return x >= double(lo.as_int()) && (inclusive ? x <= double(hi.as_int()) : x < double(hi.as_int()));
    }
    return false;
}

// Calls the instruction loop makes without recursing: a frame record on c.frames, the callee's
// registers from its arguments on. `caps`: a closure's captured cells, which go to the callee's
// slots for them. They are released quietly when the call ends: the pointer held each when it was
// copied, and a pointer that goes meanwhile makes its cells suspects itself.

[[gnu::noinline, noreturn]] void too_deep(Position pos) { raise("StackOverflow", "Stack overflow", pos); }

Position call_position(const VmFrame& fr) { return fr.p->pos[size_t(fr.call_ip - fr.p->code.data())]; }

[[gnu::noinline, noreturn]] void enter_failed(Ctx& c, const Proto* p, const Ins* call_ip) {
    Position pos = p->pos[size_t(call_ip - p->code.data())];
    if (c.depth >= c.frame_limit) too_deep(pos);
    Ctx::too_many_operations(pos);
}

// The caller's code `p` and registers `R` make the call at `call_ip`, which goes on two
// instructions later with the result in R[call_ip->a], where the arguments start.
[[gnu::always_inline]] inline Value* enter_frame(Ctx& c, const FnDef& f, Value* args, uint32_t n, const Proto* p,
                                                 Value* R, Value* self, const Ins* call_ip, const Value* caps) {
    // frames <= depth; a call is one operation
    if (c.depth >= c.frame_limit || ++c.ops > c.max_ops) [[unlikely]] enter_failed(c, p, call_ip);
    if (c.frames.full()) [[unlikely]] c.frames.grow();  // no throw past here
    uint32_t nregs = f.proto->nregs;
    Value* regs;
    Value* top = c.top;
    if (args + nregs <= c.seg_end) [[likely]] {
        // the caller's dead temporaries above the arguments become the callee's registers: every
        // register is written before it is read, and the write releases what was there
        regs = args;
        if (args + nregs > top) c.top = args + nregs;
    } else {
        regs = frame_at_args(c, args, n, nregs);  // the next segment: the return sees regs != args
    }
    if (caps) {
        const uint32_t* slots = f.arg_slots.data();
        for (uint32_t i = 0; i < f.ncaps; ++i) regs[slots[i]] = caps[i];
    }
    VmFrame& fr = c.frames.push();
    fr.p = p;
    fr.R = R;
    fr.self = self;
    fr.call_ip = call_ip;
    fr.top = top;
    ++c.depth;
    return regs;
}

// Back in the segment below, after a call whose frame had to start a segment of its own.
[[gnu::noinline]] void segment_below(Ctx& c) {
    VmStack::Segment& s = c.eng.stack.segs[--c.seg];
    c.seg_end = s.regs.get() + s.size;
}

// Releases what the callee of the frame record on top, code q in registers regs, holds as a
// closure: its captured cells, or the pointer held for the call (then the caller's captures are
// back in `caps`).
[[gnu::always_inline]] inline void drop_captures(VmFrame& fr, const Proto& q, Value* regs, const Value*& caps) {
    if (uint32_t n = q.ncaps) [[unlikely]] {
        if (q.caps_in_place) {
            // back to the caller's captures; the pointer held for the call goes quietly, as a cell does
            caps = fr.caps;
            fr.hold.release_quietly();
        } else {
            const uint32_t* slots = q.cap_slots.data();
            for (uint32_t i = 0; i < n; ++i) regs[slots[i]].release_quietly();
        }
    }
}

// Releases the callee's registers from `first` on (after its captures) and restores the stack of
// the frame record on top, whose call has its arguments at `args`. The callee's code and registers
// come from the caller of this, which has them at hand already.
[[gnu::always_inline]] inline void drop_frame(Ctx& c, VmFrame& fr, const Proto& q, Value* regs, const Value* args,
                                              uint32_t first) {
    for (Value *r = regs + first, *e = regs + q.nregs; r < e; ++r) r->reset();
    c.top = fr.top;
    if (regs != args) [[unlikely]] segment_below(c);
    --c.depth;
}

// Where the caller of a finished call goes on.
struct Resume {
    const Proto* p;
    Value* R;
    Value* self;
    const Ins* ip;
};

// Returns from the frame on top, running code q in registers regs, with `result` (moved from).
[[gnu::always_inline]] inline Resume leave_frame_with(Ctx& c, const Proto& q, Value* regs, Value&& result,
                                                      const Value*& caps) {
    Value r = std::move(result);
    VmFrame& fr = c.frames.back();
    Value* dst = fr.R + fr.call_ip->a;
    drop_captures(fr, q, regs, caps);
    drop_frame(c, fr, q, regs, dst, 0);
    *dst = std::move(r);
    Resume to{fr.p, fr.R, fr.self, fr.call_ip + 2};
    c.frames.pop_back();
    return to;
}

enum class Ret { Slot, Temp, Unit };

// Returns from the frame on top, running code q in registers regs, with register `reg` (copied
// from a slot, moved from a temporary) or unit.
template <Ret kind>
[[gnu::always_inline]] inline Resume leave_frame(Ctx& c, const Proto& q, Value* regs, uint32_t reg, const Value*& caps) {
    VmFrame& fr = c.frames.back();
    if (fr.R + fr.call_ip->a != regs) [[unlikely]]  // the callee's frame started a segment of its own
        return leave_frame_with(c, q, regs, kind == Ret::Unit ? Value() : kind == Ret::Temp ? std::move(regs[reg]) : Value(regs[reg]), caps);
    // the result goes where the arguments started, the callee's first register, before the rest go
    drop_captures(fr, q, regs, caps);
    if constexpr (kind == Ret::Slot) regs[0] = regs[reg];
    else if constexpr (kind == Ret::Temp) regs[0] = std::move(regs[reg]);
    else regs[0].reset();
    drop_frame(c, fr, q, regs, regs, 1);
    Resume to{fr.p, fr.R, fr.self, fr.call_ip + 2};
    c.frames.pop_back();
    return to;
}

// An error leaving the calls a loop made, the innermost running code q in registers regs: each
// picks it up as run_call would.
void unwind_frames(Ctx& c, size_t base, EvalError* e, const Proto* q, Value* regs) {
    while (c.frames.size() > base) {
        VmFrame& fr = c.frames.back();
        if (e) {
            const FnDef& f = *q->def;
            if (e->e.catchable()) e->e.frames.push_back({f.name, f.closure, call_position(fr)});
            else e->e.position = call_position(fr);
        }
        const Value* caps = nullptr;
        drop_captures(fr, *q, regs, caps);
        drop_frame(c, fr, *q, regs, fr.R + fr.call_ip->a, 0);
        q = fr.p;
        regs = fr.R;
        c.frames.pop_back();
    }
}

// Handlers of the loop below that need locals with destructors: the loop dispatches with computed
// gotos, which leave a scope without running them, so such work happens in these functions.

[[gnu::noinline]] Value fn_value_or_missing(Ctx& c, const std::string& name, Position pos) {
    if (c.ast && c.ast->has_name(name)) {
        FnPtr f(name);
        f.ast = c.ast_sp;
        return Value(std::move(f));
    }
    variable_not_found(name, pos);
}

[[gnu::noinline]] Value global_const(Ctx& c, const std::string& name, Position pos) {
    for (size_t i = c.top_consts.size(); i-- > 0;)
        if (c.top_consts[i].first == name) return c.top_consts[i].second.deref();
    if (c.scope)
        for (size_t i = c.scope->entries().size(); i-- > 0;) {
            auto& e = c.scope->entries()[i];
            if (e.name == name && e.is_const) return e.value.deref();
        }
    if (c.ast)
        for (size_t i = c.ast->literal_consts.size(); i-- > 0;)
            if (c.ast->literal_consts[i].first == name) return c.ast->literal_consts[i].second;
    variable_not_found("global::" + name, pos);
}

[[gnu::noinline]] Value fused_slow(Ctx& c, int op1, int op2, const Value& v, const Value& k1, const Value& k2, Position p1,
                                    Position p2) {
    Value t = arith_op(c, op1, v, k1, p1);
    return arith_op(c, op2, t, k2, p2);
}

// Starts a generic for loop; false when it has nothing to run.
[[gnu::noinline]] bool forg_start(Value* R, const Ins& ins, Position pos) {
    Value& src = R[ins.a];
    Value& at = R[ins.a + 1];
    if (!for_start(src, at)) raise("For", "For loop expects iterable type", pos);
    R[ins.b] = Value();
    if (ins.c != ~0u) R[ins.c] = Value();
    Value el;
    if (!for_step(src, at, el)) return false;
    set_loop_var(R[ins.b], std::move(el));
    R[ins.a + 2].set_int(0);
    if (ins.c != ~0u) set_loop_var(R[ins.c], Value(int64_t(0)));
    return true;
}

// The next element of a generic for loop; false when done.
[[gnu::noinline]] bool forg_next(Value* R, const Ins& ins) {
    Value el;
    if (!for_step(R[ins.a], R[ins.a + 1], el)) return false;
    set_loop_var(R[ins.b], std::move(el));
    Value& count = R[ins.a + 2];
    count.set_int(count.as_int() + 1);
    if (ins.c != ~0u) set_loop_var(R[ins.c], Value(count.as_int()));
    return true;
}

// A native in function-call style; a plain variable as first argument is changed in place, a
// shared one gets a copy.
Value call_native(Ctx& c, const Proto& p, const Ins* ip, Value* R, Value* self, Position pos, Position first_pos) {
    const NativeSite& site = p.natives[ip->c];
    uint32_t n = ip->b;
    ArgPtrs pp(n);
    Value* args = R + ip->a;
    for (uint32_t i = 0; i < n; ++i) pp.p[i] = &args[i];
    if (ip->x == 1) {
        Value& s = R[ip[1].a];
        if (s.is_shared()) args[0] = read_slot(s, p.def->slot_names[ip[1].a], first_pos);
        else pp.p[0] = &s;
    } else if (ip->x == 2) {
        if (!self) raise("UnboundThis", "'this' not bound", first_pos);
        pp.p[0] = &self->deref_mut();
    }
    const NativeEntry* e = c.eng.resolve_cached(site.cache, site.name, pp.p, n);
    if (!e) {
        for (uint32_t i = 0; i < n; ++i) pp.p[i] = &const_cast<Value&>(pp.p[i]->deref());
        fn_not_found(c, site.name, pp.p, n, pos);
    }
    return invoke_native(c, *e, pp.p, n, pos);
}

// `f.call(…)` on a variable; `skipped` when a `?.call` met ().
Value call_ptr(Ctx& c, const Proto& p, const Ins* ip, Value* R, Value* self, Position pos, bool& skipped) {
    uint32_t slot_reg = ip[1].b;
    const MethodSite& m = p.methods[ip->c];
    const Value& f = read_slot(R[slot_reg], p.def->slot_names[slot_reg], pos);
    if (f.is_fn_ptr()) {
        const FnPtr& fp = f.as_fn_ptr();
        if (fp.def && fp.ast.get() == c.ast && fp.def->nparams == fp.curried().size() + ip->b &&
            fp.def->ncaps == fp.curried().size())
            return call_closure_in_place(c, f, R + ip->a, ip->b, pos);
        Value keep = f;
        return call_fn_ptr(c, keep.as_fn_ptr(), R + ip->a, ip->b, nullptr, pos);
    }
    if (m.optional && f.is_unit()) {
        skipped = true;
        return {};
    }
    // the variable holds something else: dispatch on it like any method
    ChainDesc ch;
    ch.root = Chain::Local;
    ch.slot = slot_reg;
    ch.root_name = p.def->slot_names[slot_reg];
    return method_on_chain(c, m, ch, R, self, R + ip->a, ip->b, pos, skipped);
}

// MOVEOUT: the element of an array in a variable moved out into a local. At the top level only a
// map of a few entries moves, its entries kept until the write-back; anything else, and an index
// outside the array, is copied or fails as GETIDX does.
[[gnu::noinline]] void move_out(Ctx& c, const Ins& ins, Value* R, Position pos) {
    Value& arr = R[ins.b];
    const Value& idx = R[ins.c];
    bool top_level = ins.x;
    if (arr.is_array() && idx.is_int() && uint64_t(idx.as_int()) < array_of(arr).size()) {
        size_t k = size_t(idx.as_int());
        const Value& el = array_of(arr)[k];
        if (!top_level || (el.is_map() && map_of(el).size() <= MovedOut::kMaxEntries)) {
            if (top_level) {
                if (c.nmoved == c.moved.size()) c.moved.emplace_back();
                MovedOut& w = c.moved[c.nmoved];
                w.keep(map_of(el));
                w.array = &arr;
                w.index = k;
            }
            bool limits = c.eng.max_array || c.eng.max_map;
            if (arr.heap_obj()->rc == 1 && !limits) [[likely]] {
                // the array alone in its variable: what it remembers of its counts goes with the element
                static_cast<ArrObj*>(arr.heap_obj())->deep.known = false;
                R[ins.a] = std::move(array_of(arr)[k]);
            } else {
                // with size limits the array keeps its counts, () in the element's place
                const DeepCache* dc = deep_cache(arr);
                std::optional<DeepSize> size;
                if (limits && dc->known) {
                    DeepSize e = as_element(el);
                    size = DeepSize{dc->size.arrays - std::min(dc->size.arrays, e.arrays) + 1, dc->size.maps - std::min(dc->size.maps, e.maps)};
                }
                R[ins.a] = std::move(arr.array_mut()[k]);
                if (size) set_deep_cache(arr, *size);
            }
            if (top_level) ++c.nmoved;
            return;
        }
    }
    R[ins.a] = index_get(c, arr, idx, pos, false);
}

// The write-back of a top-level MOVEOUT: the kept entries go.
inline void moved_back(Ctx& c, const Value* arr) {
    if (c.nmoved == 0 || c.moved[c.nmoved - 1].array != arr) return;  // the element was copied
    c.moved[--c.nmoved].drop();
}

// `el op= v` (x = op + 1, 0 for =) written in place when no container comes or goes, so the
// remembered counts of what holds el stay: `=`, float `+ - *`, integer `+ -` without overflow.
// False, el untouched, for anything else.
[[gnu::always_inline]] inline bool write_scalar(Value& el, const Value& v, uint8_t x) {
    int op = int(x) - 1;
    if (op < 0) {
        if (is_container(el) || is_container(v)) return false;
        el = v;
        return true;
    }
    if (el.kind() == Kind::Float && v.kind() == Kind::Float && op <= OpMul) {
        double a = el.as_float(), b = v.as_float();
        el.set_float(op == OpAdd ? a + b : op == OpSub ? a - b : a * b);
        return true;
    }
    if (el.kind() == Kind::Int && v.kind() == Kind::Int && op <= OpSub) {
        int64_t r;
        if (op == OpAdd ? __builtin_add_overflow(el.as_int(), v.as_int(), &r)
                        : __builtin_sub_overflow(el.as_int(), v.as_int(), &r))
            return false;
        el.set_int(r);
        return true;
    }
    return false;
}

// `xs[i] = v` for set_element, a container coming or going: with no size limits set only the
// array's remembered counts go (y: the write-back of a top-level MOVEOUT).
[[gnu::noinline]] bool replace_element(Ctx& c, const Value& root, Value& el, const Value& v, bool write_back) {
    if (c.eng.max_array || c.eng.max_map) return false;
    el = v;
    static_cast<ArrObj*>(root.heap_obj())->deep.known = false;
    if (write_back) moved_back(c, &root);
    return true;
}

// The common `xs[i] op= x` on a variable (or its cell, when not borrowed) that alone holds its
// array: the element written in place, or false for set_index to do it. With no container coming
// or going the array's remembered counts stay; a container written with no size limits set (the
// write-back of a MOVEOUT, say) only makes the array forget them.
[[gnu::noinline]] bool set_element(Ctx& c, const ChainDesc& ch, const Ins& ins, Value* R) {
    const Value& var = R[ch.slot];
    const Value& root = var.is_shared() && !var.shared_borrowed() ? var.shared_inner() : var;
    const Value& i = R[ins.b];
    if (!root.is_array() || !i.is_int() || ch.root != Chain::Local || root.heap_obj()->rc != 1) return false;
    Array& a = array_of(root);
    int64_t k = i.as_int();
    if (k < 0 || uint64_t(k) >= a.size()) return false;
    Value& el = a[size_t(k)];
    const Value& v = R[ins.c];
    if (!write_scalar(el, v, ins.x)) return ins.x == 0 && replace_element(c, root, el, v, ins.y);
    if (ins.y) [[unlikely]] moved_back(c, &root);
    return true;
}

// `xs[i] op= v` on a variable, the element written in place.
void set_index(Ctx& c, const ChainDesc& ch, const Ins& ins, Value* R, Value* self, Position pos) {
    const ChainStep& step = ch.steps[0];
    Value i = R[ins.b];
    Value v = R[ins.c];
    int op = int(ins.x) - 1;
    Value* cell;
    Value& root = root_ref(c, ch, R, self, &cell, pos);
    if (root.is_array() && i.is_int()) {
        int64_t k = i.as_int();
        if (k >= 0 && uint64_t(k) < root.as_array().size()) {
            const Value& old = root.as_array()[size_t(k)];
            bool nested = is_container(old) || is_container(v);
            // with size limits, the counts of the array: unchanged when no container comes or goes
            std::optional<DeepSize> size;
            if (const DeepCache* dc = deep_cache(root); dc->known && !nested) size = dc->size;
            else if (nested && op < 0 && (c.eng.max_array || c.eng.max_map)) size = room_for(c, root, as_element(v), as_element(old), pos);
            Value& el = root.array_mut()[size_t(k)];
            if (op < 0) el = std::move(v);
            else if (el.is_float() && v.is_float() && op <= OpMul) {
                double x = el.as_float(), y = v.as_float();
                el.set_float(op == OpAdd ? x + y : op == OpSub ? x - y : x * y);
            } else {
                el = apply_op(c, op, el, std::move(v), pos);
            }
            if (size) set_deep_cache(root, *size);
            else if (nested) check_nested(c, root, pos);
            if (ins.y) [[unlikely]] moved_back(c, &root);
            return;
        }
    }
    assign_last(c, root, step, i, op, std::move(v), false);
    if (is_container(R[ins.c]) || op == OpAdd) check_nested(c, root, pos);
}

// `a[i].p` when a[i] is no map in an array: the general index, then the property.
[[gnu::noinline]] Value index_prop_slow(Ctx& c, const Proto& p, const Ins* ip, const Value& base, const Value& idx,
                                         Position pos, Position prop_pos) {
    Value el = index_get(c, base, idx, pos, false);
    if (el.is_map()) {
        const Value* v = map_get(el.as_map(), p.keys[ip[1].a]);
        return v ? *v : Value();
    }
    return call_getter(c, el, p.names[ip[1].a], p.natives[ip[1].b].cache, prop_pos);
}

void assign_chain(Ctx& c, const ChainDesc& ch, const Value& value, int op, Value* R, Value* self, Position pos);

// `xs[i].p op= v` on a variable: the property of a map element written in place.
void set_index_prop(Ctx& c, const Proto& p, const ChainDesc& ch, const Ins& ins, const Ins& ins_next, Value* R,
                    Value* self, Position pos) {
    Value* cell;
    Value& root = root_ref(c, ch, R, self, &cell, pos);
    const Value& i = R[ins.b];
    if (root.is_array() && i.is_int()) {
        int64_t k = i.as_int();
        if (k >= 0 && uint64_t(k) < root.as_array().size() && root.as_array()[size_t(k)].is_map()) {
            // the counts of the array and of the map stay when no container comes or goes
            DeepCache root_counts = *deep_cache(root);
            Value& el = root.array_mut()[size_t(k)];
            DeepCache el_counts = *deep_cache(el);
            el.map_mut_keep();
            const ChainStep& step = ch.steps[1];
            if (Value* found = cached_find(p.map_caches[ins_next.a], el, step.key)) {
                Value& slot = *found;
                const Value& v = R[ins.c];
                int op = int(ins.x) - 1;
                bool nested = is_container(slot) || is_container(v);
                if (op < 0) slot = v;
                else if (slot.is_float() && v.is_float() && op <= OpMul) {
                    double x = slot.as_float(), y = v.as_float();
                    slot.set_float(op == OpAdd ? x + y : op == OpSub ? x - y : x * y);
                } else {
                    slot = apply_op(c, op, slot, v, pos);
                }
                if (nested) {
                    check_nested(c, root, pos);
                } else {
                    if (root_counts.known) set_deep_cache(root, root_counts.size);
                    if (el_counts.known) set_deep_cache(el, el_counts.size);
                }
                return;
            }
        }
    }
    assign_chain(c, ch, R[ins.c], int(ins.x) - 1, R, self, pos);
}

// `x.p op= v` on a variable or `this`: an entry the map has written in place.
void set_prop(Ctx& c, const Proto& p, const ChainDesc& ch, const Ins& ins, const Ins& ins_next, Value* R, Value* self,
              Position pos) {
    Value v = R[ins.b];  // a copy first: the value may be the variable itself (`m.me = m`)
    Value* cell;
    Value& root = ch.root == Chain::Local && !R[ch.slot].is_shared() ? R[ch.slot] : root_ref(c, ch, R, self, &cell, pos);
    if (root.is_map()) {
        // the map's counts stay when no container comes or goes, so a map of its own is written as it is
        if (root.heap_obj()->rc != 1) root.map_mut_keep();
        auto* obj = static_cast<MapObj*>(root.heap_obj());
        DeepCache counts = obj->deep;
        const ChainStep& step = ch.steps[0];
        if (Value* found = cached_find(p.map_caches[ins_next.a], root, step.key)) {
            Value& slot = *found;
            int op = int(ins.x) - 1;
            bool nested = is_container(slot) || is_container(v);
            if (op < 0) slot = std::move(v);
            else if (slot.is_float() && v.is_float() && op <= OpMul) {
                double x = slot.as_float(), y = v.as_float();
                slot.set_float(op == OpAdd ? x + y : op == OpSub ? x - y : x * y);
            } else if (slot.is_int() && v.is_int() && op <= OpSub) {
                int64_t x = slot.as_int(), y = v.as_int(), z;
                if (op == OpAdd ? __builtin_add_overflow(x, y, &z) : __builtin_sub_overflow(x, y, &z)) slot = apply_op(c, op, slot, v, step.pos);
                else slot.set_int(z);
            } else {
                slot = apply_op(c, op, slot, std::move(v), step.pos);
            }
            if (nested) {
                obj->deep.known = false;
                check_nested(c, root, pos);
            } else {
                obj->deep = counts;
            }
            return;
        }
    }
    assign_chain(c, ch, v, int(ins.x) - 1, R, self, pos);
}

void assign_chain(Ctx& c, const ChainDesc& ch, const Value& value, int op, Value* R, Value* self, Position pos) {
    Value v = value;
    Value* cell;
    Value& root = root_ref(c, ch, R, self, &cell, pos);
    bool is_const = external_const(c, ch);
    size_t n = ch.steps.size();
    if (n == 0) {
        if (is_const) raise("AssignmentToConstant", "Cannot modify constant " + ch.root_name, pos);
        root = apply_op(c, op, root, std::move(v), pos);
        return;
    }
    bool nested = is_container(v) || op == OpAdd;
    walk(c, root, ch, 0, n - 1, R, is_const, [&](Value& parent) {
        assign_last(c, parent, ch.steps[n - 1], R[ch.steps[n - 1].index_reg], op, std::move(v), is_const);
    });
    if (nested) check_nested(c, root, pos);
}

Value make_array(Ctx& c, Value* from, uint32_t n, Position pos) {
    Array a;
    a.reserve(n);
    for (uint32_t i = 0; i < n; ++i) a.push_back(std::move(from[i]));
    Value v(std::move(a));
    check_nested(c, v, pos);
    return v;
}

Value make_map(Ctx& c, const MapShape& shape, Value* from, uint32_t n, Position pos) {
    Value v(Map(shape.keys));  // the copy of the template goes straight into the value
    Map& m = map_of(v);
    for (uint32_t i = 0; i < n; ++i) m.entry(shape.place[i]).second = std::move(from[i]);
    check_nested(c, v, pos);
    return v;
}

Value interpolate(Ctx& c, const Value* parts, uint32_t n, Position pos) {
    std::string s;
    for (uint32_t i = 0; i < n; ++i) s += display(c, parts[i], pos);
    check_string_size(c, s.size(), pos);
    return Value(std::move(s));
}

Value make_range(Ctx& c, const Value& a, const Value& b0, uint8_t flags, Position pos) {
    Value b = (flags & 2) ? Value(int64_t(INT64_MAX)) : b0;
    if (!a.is_int() || !b.is_int()) range_not_found(c, flags & 1, a, b, pos);
    return Value::range(a.as_int(), b.as_int(), flags & 1);
}

[[noreturn]] void import_failed(Ctx& c, const Value& v, Position pos) {
    std::string name = display(c, v, pos);
    raise("ModuleNotFound", "Module not found: " + name, pos, {{"module", Value(name)}});
}

[[noreturn]] void rethrow(Ctx& c, Position pos) {
    if (!c.caught.empty()) throw EvalError{c.caught.back(), {}};
    throw_value(c, Value(), pos);
}

// Runs a try region and, when a catchable error leaves it, the catch block; the pc control
// leaves them for, or kReturned.
uint32_t run_try(Ctx& c, const Proto& p, Value* R, Value* self, uint32_t at, Value& ret, const Value* caps) {
    const Ins& ins = p.code[at];
    const Ins& info = p.code[at + 1];
    uint32_t body = at + 2, handler = info.a, end = info.b;
    ScriptError caught;
    std::vector<std::pair<const char*, Value>> detail;
    try {
        return exec(c, p, R, self, body, body, handler, ret, caps);
    } catch (EvalError& e) {
        if (!e.e.catchable()) throw;
        caught = std::move(e.e);
        detail = std::move(e.detail);
    }
    // a thrown value travels as is, also through function calls
    if (is_throw(caught)) caught.frames.clear();
    if (ins.b != ~0u) R[ins.b] = error_value(caught, detail);
    c.caught.push_back(std::move(caught));
    struct Pop {
        Ctx& c;
        ~Pop() { c.caught.pop_back(); }
    } pop{c};
    return exec(c, p, R, self, handler, handler, end, ret, caps);
}

// No local of this function has a destructor: see the handlers above.
uint32_t exec(Ctx& c, const Proto& entry, Value* R, Value* self, uint32_t pc, uint32_t lo, uint32_t hi, Value& ret,
              const Value* caps) {
    static const void* const labels[] = {
#define QZ_LABEL(n) &&op_##n,
        QZ_OPS(QZ_LABEL)
#undef QZ_LABEL
    };
    // the frame running: changes on calls and returns of script functions made here
    const Proto* P = &entry;
    const Ins* code = P->code.data();
    const Value* K = P->k.data();
    const Ins* ip = code + pc;
    const size_t base = c.frames.size();
#define POS (P->pos[size_t(ip - code)])
#define POS_NEXT (P->pos[size_t(ip - code) + 1])
#define SWITCH_TO(frame_p, frame_r, frame_self, frame_ip) \
    do {                                                  \
        P = frame_p;                                      \
        R = frame_r;                                      \
        self = frame_self;                                \
        code = P->code.data();                            \
        K = P->k.data();                                  \
        ip = frame_ip;                                    \
        DISPATCH();                                       \
    } while (0)
#define DISPATCH() goto* labels[ip->op]
#define NEXT()      \
    do {            \
        ++ip;       \
        DISPATCH(); \
    } while (0)
#define NEXT2()     \
    do {            \
        ip += 2;    \
        DISPATCH(); \
    } while (0)
#define JUMP(t)          \
    do {                 \
        ip = code + (t); \
        DISPATCH();      \
    } while (0)
#define OPND_B (ip->y == KR ? K[ip->b] : R[ip->b])
#define OPND_C (ip->y == RK ? K[ip->c] : R[ip->c])

    try {
    DISPATCH();

op_MOVE:
    R[ip->a] = R[ip->b];
    NEXT();
op_LOADK:
    R[ip->a] = K[ip->b];
    NEXT();
op_LOADU:
    R[ip->a] = Value();
    NEXT();
op_GETCELL: {
    const Value& v = R[ip->b];
    if (v.is_shared() && !v.shared_borrowed()) [[likely]] R[ip->a] = v.shared_inner();
    else R[ip->a] = read_slot(v, P->names[ip->c], POS);  // not shared, or a data race
    NEXT();
}
op_GETCAP: {
    // a capture of the running closure that its body only reads: from the pointer CALLPTR called,
    // or from its slot when the closure was entered another way
    const Value& v = caps ? caps[ip->x] : R[ip->b];
    if (v.is_shared() && !v.shared_borrowed()) [[likely]] R[ip->a] = v.shared_inner();
    else R[ip->a] = read_slot(v, P->names[ip->c], POS);  // not shared, or a data race
    NEXT();
}
op_SETLOCAL: {
    Value* t = &R[ip->a];
    if (t->is_shared()) {
        if (t->shared_borrowed()) data_race(POS);
        t = &t->shared_inner();
    }
    *t = R[ip->b];
    NEXT();
}
    // the common `s += n`, `s -= n`, `s *= x` of numbers without a call; one handler per operand
    // mode, so that the operand is fetched without a test
#define QZ_LOCALOP(LABEL, OPND)                                                                \
    LABEL: {                                                                                   \
        Value& t = R[ip->a];                                                                   \
        const Value& v = OPND;                                                                 \
        if (t.kind() == Kind::Int && v.kind() == Kind::Int) {                                  \
            int64_t r;                                                                         \
            if (ip->x == OpAdd ? !__builtin_add_overflow(t.as_int(), v.as_int(), &r)           \
                               : ip->x == OpSub && !__builtin_sub_overflow(t.as_int(), v.as_int(), &r)) { \
                t.reset_int(r);                                                                \
                NEXT();                                                                        \
            }                                                                                  \
        } else if (t.kind() == Kind::Float && v.kind() == Kind::Float && ip->x <= OpMul) {     \
            double a = t.as_float(), b = v.as_float();                                         \
            t.reset_float(ip->x == OpAdd ? a + b : ip->x == OpSub ? a - b : a * b);            \
            NEXT();                                                                            \
        }                                                                                      \
        local_op(c, t, ip->x, v, POS);                                                         \
        NEXT();                                                                                \
    }
    QZ_LOCALOP(op_LOCALOP, R[ip->b])
    QZ_LOCALOP(op_LOCALOP_K, K[ip->b])
#undef QZ_LOCALOP
op_GETEXT: {
    Value* e = c.ext ? c.ext[ip->b] : nullptr;
    if (!e) [[unlikely]] R[ip->a] = fn_value_or_missing(c, P->names[ip->c], POS);
    else R[ip->a] = read_slot(*e, P->names[ip->c], POS);
    NEXT();
}
op_THIS:
    if (!self) raise("UnboundThis", "'this' not bound", POS);
    R[ip->a] = self->deref();
    NEXT();
op_FNREF:
    R[ip->a] = fn_value_or_missing(c, P->names[ip->b], POS);
    NEXT();
op_GLOBAL:
    R[ip->a] = global_const(c, P->names[ip->b], POS);
    NEXT();

op_BIN:
    R[ip->a] = binary_op(c, ip->x, OPND_B, OPND_C, POS);
    NEXT();

    // integer and float fast paths, else the general operator with its results and errors; one
    // handler per operand mode, so that the operands are fetched without a test
#define QZ_ARITH_MODE(LABEL, OPC, INT_EXPR, FLOAT_EXPR, XB, YC)                     \
    LABEL: {                                                                        \
        const Value& x = XB;                                                        \
        const Value& y = YC;                                                        \
        if (x.kind() == Kind::Int && y.kind() == Kind::Int) [[likely]] {            \
            int64_t a = x.as_int(), b = y.as_int(), r;                              \
            if (INT_EXPR) {                                                         \
                R[ip->a].set_int(r);                                                \
                NEXT();                                                             \
            }                                                                       \
        } else if (x.kind() == Kind::Float && y.kind() == Kind::Float) {            \
            double a = x.as_float(), b = y.as_float();                              \
            R[ip->a].set_float(FLOAT_EXPR);                                         \
            NEXT();                                                                 \
        }                                                                           \
        R[ip->a] = arith<OPC>(c, x, y, POS);                                        \
        NEXT();                                                                     \
    }
#define QZ_ARITH(NAME, OPC, INT_EXPR, FLOAT_EXPR)                                              \
    QZ_ARITH_MODE(op_##NAME, OPC, INT_EXPR, FLOAT_EXPR, R[ip->b], R[ip->c])                    \
    QZ_ARITH_MODE(op_##NAME##_RK, OPC, INT_EXPR, FLOAT_EXPR, R[ip->b], K[ip->c])               \
    QZ_ARITH_MODE(op_##NAME##_KR, OPC, INT_EXPR, FLOAT_EXPR, K[ip->b], R[ip->c])
    QZ_ARITH(ADD, OpAdd, !__builtin_add_overflow(a, b, &r), a + b)
    QZ_ARITH(SUB, OpSub, !__builtin_sub_overflow(a, b, &r), a - b)
    QZ_ARITH(MUL, OpMul, !__builtin_mul_overflow(a, b, &r), a * b)
    QZ_ARITH(DIV, OpDiv, (b != 0 && !(a == INT64_MIN && b == -1) && ((r = a / b), true)), a / b)
#undef QZ_ARITH
#undef QZ_ARITH_MODE
#define QZ_MOD(LABEL, XB, YC)                                                       \
    LABEL: {                                                                        \
        const Value& x = XB;                                                        \
        const Value& y = YC;                                                        \
        if (x.kind() == Kind::Int && y.kind() == Kind::Int) {                       \
            int64_t a = x.as_int(), b = y.as_int();                                 \
            if (b != 0 && !(a == INT64_MIN && b == -1)) {                           \
                R[ip->a].set_int(a % b);                                            \
                NEXT();                                                             \
            }                                                                       \
        }                                                                           \
        R[ip->a] = binary_op(c, OpMod, x, y, POS);                                  \
        NEXT();                                                                     \
    }
    QZ_MOD(op_MOD, R[ip->b], R[ip->c])
    QZ_MOD(op_MOD_RK, R[ip->b], K[ip->c])
    QZ_MOD(op_MOD_KR, K[ip->b], R[ip->c])
#undef QZ_MOD
#define QZ_CMP_MODE(LABEL, OPC, EXPR, XB, YC)                                       \
    LABEL: {                                                                        \
        const Value& x = XB;                                                        \
        const Value& y = YC;                                                        \
        if (x.kind() == Kind::Int && y.kind() == Kind::Int) [[likely]] {            \
            int64_t a = x.as_int(), b = y.as_int();                                 \
            R[ip->a] = Value(bool(EXPR));                                           \
            NEXT();                                                                 \
        }                                                                           \
        if (x.kind() == Kind::Float && y.kind() == Kind::Float) {                   \
            R[ip->a] = Value(float_cmp(OPC, x.as_float(), y.as_float()));           \
            NEXT();                                                                 \
        }                                                                           \
        R[ip->a] = binary_op(c, OPC, x, y, POS);                                    \
        NEXT();                                                                     \
    }
    // a comparison that jumps to a when false: ints, then numbers, then the general operator
#define QZ_JCMP_MODE(LABEL, OPC, EXPR, XB, YC)                                                       \
    LABEL: {                                                                                         \
        const Value& x = XB;                                                                         \
        const Value& y = YC;                                                                         \
        bool t;                                                                                      \
        if (x.kind() == Kind::Int && y.kind() == Kind::Int) [[likely]] {                             \
            int64_t a = x.as_int(), b = y.as_int();                                                  \
            t = EXPR;                                                                                \
        } else if ((x.kind() == Kind::Float || x.kind() == Kind::Int) &&                             \
                   (y.kind() == Kind::Float || y.kind() == Kind::Int)) {                             \
            double a = x.is_float() ? x.as_float() : double(x.as_int());                             \
            double b = y.is_float() ? y.as_float() : double(y.as_int());                             \
            t = float_cmp(OPC, a, b);                                                                \
        } else {                                                                                     \
            t = compare_to_bool(c, OPC, x, y, POS);                                                  \
        }                                                                                            \
        if (!t) JUMP(ip->a);                                                                         \
        NEXT2();                                                                                     \
    }
#define QZ_CMP(NAME, OPC, EXPR)                                                     \
    QZ_CMP_MODE(op_##NAME, OPC, EXPR, R[ip->b], R[ip->c])                           \
    QZ_CMP_MODE(op_##NAME##_RK, OPC, EXPR, R[ip->b], K[ip->c])                      \
    QZ_CMP_MODE(op_##NAME##_KR, OPC, EXPR, K[ip->b], R[ip->c])                      \
    QZ_JCMP_MODE(op_J##NAME, OPC, EXPR, R[ip[1].a], R[ip[1].b])                     \
    QZ_JCMP_MODE(op_J##NAME##_RK, OPC, EXPR, R[ip[1].a], K[ip[1].b])                \
    QZ_JCMP_MODE(op_J##NAME##_KR, OPC, EXPR, K[ip[1].a], R[ip[1].b])
    QZ_CMP(LT, OpLt, a < b)
    QZ_CMP(LE, OpLe, a <= b)
    QZ_CMP(GT, OpGt, a > b)
    QZ_CMP(GE, OpGe, a >= b)
    QZ_CMP(EQ, OpEq, a == b)
    QZ_CMP(NE, OpNe, a != b)
#undef QZ_CMP
#undef QZ_CMP_MODE
#undef QZ_JCMP_MODE

op_FUSED: {
    // `local op1 k1 op2 k2`; an error of the second step is at the position of its EXT
    const Value& v = R[ip->b];
    const Value& k1 = K[ip->c];
    const Value& k2 = K[ip[1].a];
    if (v.is_float() && k1.is_float() && k2.is_float()) {
        double t = v.as_float(), a = k1.as_float(), b = k2.as_float();
        switch (ip->x) {
            case OpAdd: t += a; break;
            case OpSub: t -= a; break;
            case OpMul: t *= a; break;
            default: t /= a; break;
        }
        switch (ip->y) {
            case OpAdd: t += b; break;
            case OpSub: t -= b; break;
            case OpMul: t *= b; break;
            default: t /= b; break;
        }
        R[ip->a].set_float(t);
        NEXT2();
    }
    R[ip->a] = fused_slow(c, ip->x, ip->y, v, k1, k2, POS, POS_NEXT);
    NEXT2();
}
op_NEG:
    if (R[ip->b].is_float()) R[ip->a].set_float(-R[ip->b].as_float());
    else R[ip->a] = unary_slow(c, '-', R[ip->b], POS);
    NEXT();
op_PLUS:
    R[ip->a] = unary_slow(c, '+', R[ip->b], POS);
    NEXT();
op_NOT:
    if (R[ip->b].is_bool()) R[ip->a] = Value(!R[ip->b].as_bool());
    else R[ip->a] = unary_slow(c, '!', R[ip->b], POS);
    NEXT();

op_JMP:
    JUMP(ip->a);
op_JT:
op_JF: {
    const Value& v = R[ip->b];
    if (!v.is_bool()) [[unlikely]] mismatch(c, v, "bool", POS);
    if (v.as_bool() == (ip->op == JT)) JUMP(ip->a);
    NEXT();
}
op_JUNIT:
    if (R[ip->b].is_unit()) {
        if (ip->x) R[ip->c] = Value();
        JUMP(ip->a);
    }
    NEXT();
op_JNOTUNIT:
    if (!R[ip->b].is_unit()) JUMP(ip->a);
    NEXT();
op_TESTBOOL:
    if (!R[ip->a].is_bool()) mismatch(c, R[ip->a], "bool", POS);
    NEXT();
op_LEAVE:
    return ip->a;
op_RET:
    // a slot: the result is a copy
    if (c.frames.size() == base) [[unlikely]] {
        ret = R[ip->a];
        return kReturned;
    }
    {
        Resume to = leave_frame<Ret::Slot>(c, *P, R, ip->a, caps);
        SWITCH_TO(to.p, to.R, to.self, to.ip);
    }
op_RETT:
    // a temporary: moved out
    if (c.frames.size() == base) [[unlikely]] {
        ret = std::move(R[ip->a]);
        return kReturned;
    }
    {
        Resume to = leave_frame<Ret::Temp>(c, *P, R, ip->a, caps);
        SWITCH_TO(to.p, to.R, to.self, to.ip);
    }
op_RETU:
    if (c.frames.size() == base) [[unlikely]] {
        ret = Value();
        return kReturned;
    }
    {
        Resume to = leave_frame<Ret::Unit>(c, *P, R, 0, caps);
        SWITCH_TO(to.p, to.R, to.self, to.ip);
    }
op_TICK:
    c.ops += ip->a;
    if (c.ops > c.max_ops) [[unlikely]] Ctx::too_many_operations(POS);
    NEXT();

op_FORI: {
    Value& ctr = R[ip->a];
    const Value& end = R[ip->b];
    bool inclusive = ip->x & 1;
    if (!ctr.is_int() || !end.is_int()) range_not_found(c, inclusive, ctr, end, POS);
    const Ins& info = ip[1];
    Value& var = R[info.a];
    var = Value();  // a variable of its own, whatever a closure kept from an earlier run of the loop
    int64_t i = ctr.as_int(), e = end.as_int();
    if (inclusive ? i > e : i >= e) JUMP(info.b);
    var.set_int(i);
    c.ops += info.c;
    if (c.ops > c.max_ops) [[unlikely]] Ctx::too_many_operations(POS_NEXT);
    NEXT2();
}
op_FORI_NEXT: {
    Value& ctr = R[ip->b];
    int64_t i = ctr.as_int(), e = R[ip->b + 1].as_int();
    if (i + int64_t(!ip->x) >= e) NEXT2();  // x: inclusive; i < e for the other, so no overflow
    ctr.reset_int(++i);  // a register of the loop's own, an integer since FORI
    set_loop_int(R[ip->c], i);
    c.ops += ip[1].a;
    if (c.ops > c.max_ops) [[unlikely]] Ctx::too_many_operations(POS);
    JUMP(ip->a);
}
op_FORG:
    if (!forg_start(R, *ip, POS)) JUMP(ip[1].a);
    c.ops += ip[1].b;
    if (c.ops > c.max_ops) [[unlikely]] Ctx::too_many_operations(POS_NEXT);
    NEXT2();
op_FORG_NEXT:
    if (!forg_next(R, code[ip->b])) JUMP(code[ip->b + 1].a);
    c.ops += code[ip->b + 1].b;
    if (c.ops > c.max_ops) [[unlikely]] Ctx::too_many_operations(POS);
    JUMP(ip->a);

op_CALL: {
    const FnDef& f = *P->fns[ip->c];
    Value* regs = enter_frame(c, f, R + ip->a, ip->b, P, R, self, ip, nullptr);
    SWITCH_TO(f.proto.get(), regs, nullptr, f.proto->code.data());
}
op_CALLN:
    R[ip->a] = call_native(c, *P, ip, R, self, POS, ip->x ? POS_NEXT : POS);
    ip += ip->x ? 2 : 1;
    DISPATCH();
op_CALLKW:
    R[ip->a] = call_keyword(c, ip->x, P->natives[ip->c].name, R + ip->a, ip->b, POS);
    NEXT();
op_METHOD: {
    const MethodSite& m = P->methods[ip->c];
    if (m.optional && R[ip->a].is_unit()) {
        R[ip[1].b] = Value();
        JUMP(ip[1].a);
    }
    R[ip->a] = dispatch_method(c, m, R[ip->a], nullptr, false, R + ip->a + 1, ip->b, POS);
    NEXT2();
}
op_METHODREF: {
    bool skipped = false;
    Value* callee_self = nullptr;
    if (const FnDef* f = method_to_enter(c, P->methods[ip->c], P->chains[ip[1].b], R, self, R + ip->a, ip->b, POS,
                                         skipped, callee_self)) {
        Value* regs = enter_frame(c, *f, R + ip->a, ip->b, P, R, self, ip, nullptr);
        SWITCH_TO(f->proto.get(), regs, callee_self, f->proto->code.data());
    }
    if (skipped) {
        // a `?.` that meets () ends the chain around it too
        R[ip[1].c] = Value();
        JUMP(ip[1].a);
    }
    NEXT2();
}
op_CALLPTR: {
    // a closure of this script with exactly its captured values: its declared parameters are its
    // first slots, so the arguments are in place already; its captured cells go where the body
    // reads them. A variable a closure shares is read through its cell; one borrowed meanwhile
    // takes the general path, which reports it.
    const Value& slot = R[ip[1].b];
    const Value& f = slot.is_shared() && !slot.shared_borrowed() ? slot.shared_inner() : slot;
    if (f.is_fn_ptr()) {
        const FnPtr& fp = f.fn_ptr_unchecked();
        const FnDef* fd = fp.def;
        if (fd && fd->nparams == fd->ncaps + ip->b && fp.curried().size() == fd->ncaps && fp.ast.get() == c.ast) {
            const Proto* q = fd->proto.get();
            if (q->caps_in_place) {
                // the body reads its captures where the pointer has them: the variable holds the
                // pointer for the call unless it is a cell, which the call may write
                Value* regs = enter_frame(c, *fd, R + ip->a, ip->b, P, R, self, ip, nullptr);
                VmFrame& fr = c.frames.back();
                fr.caps = caps;
                if (slot.is_shared()) fr.hold = f;
                caps = fp.curried().data();
                SWITCH_TO(q, regs, nullptr, q->code.data());
            }
            Value* regs = enter_frame(c, *fd, R + ip->a, ip->b, P, R, self, ip, fp.curried().data());
            SWITCH_TO(q, regs, nullptr, q->code.data());
        }
    }
    bool skipped = false;
    R[ip->a] = call_ptr(c, *P, ip, R, self, POS, skipped);
    if (skipped) {
        R[ip[1].c] = Value();
        JUMP(ip[1].a);
    }
    NEXT2();
}
op_CLOSURE:
    R[ip->a] = make_closure(c, P->closures[ip->b], R);
    NEXT();

op_GETIDX: {
    const Value& base = R[ip->b].deref();
    const Value& idx = R[ip->c];
    if (base.is_array() && idx.is_int()) {
        const Array& a = array_of(base);
        int64_t k = idx.as_int();
        if (k >= 0 && uint64_t(k) < a.size()) {
            R[ip->a] = Value(a[size_t(k)]);  // a copy first: the base may be the register written
            NEXT2();
        }
    }
    if (ip->x && base.is_unit()) {
        R[ip->a] = Value();
        JUMP(ip[1].a);
    }
    R[ip->a] = index_get(c, base, idx, POS, ip->x);
    NEXT2();
}
op_GETPROP: {
    const Value& base = R[ip->b].deref();
    if (base.is_map()) {
        const Value* v = cached_find(P->map_caches[ip[1].c], base, P->keys[ip->c]);
        R[ip->a] = v ? Value(*v) : Value();
        NEXT2();
    }
    if (ip->x && base.is_unit()) {
        R[ip->a] = Value();
        JUMP(ip[1].a);
    }
    R[ip->a] = call_getter(c, base, P->names[ip->c], P->natives[ip[1].b].cache, POS);
    NEXT2();
}
op_THISPROP: {
    // `this.x` reads where `this` is: a copy of `this` in a register would make its next write copy it
    if (!self) raise("UnboundThis", "'this' not bound", POS);
    const Value& base = self->deref();
    if (base.is_map()) {
        const Value* v = cached_find(P->map_caches[ip[1].c], base, P->keys[ip->c]);
        R[ip->a] = v ? Value(*v) : Value();
        NEXT2();
    }
    R[ip->a] = call_getter(c, base, P->names[ip->c], P->natives[ip[1].b].cache, POS_NEXT);
    NEXT2();
}
op_IDXPROP: {
    const Value& base = R[ip->b].deref();
    const Value& idx = R[ip->c];
    if (base.is_array() && idx.is_int()) {
        const Array& a = array_of(base);
        int64_t k = idx.as_int();
        if (k >= 0 && uint64_t(k) < a.size() && a[size_t(k)].is_map()) {
            const Value& el = a[size_t(k)];
            const Value* v = cached_find(P->map_caches[ip[1].c], el, P->keys[ip[1].a]);
            R[ip->a] = v ? Value(*v) : Value();
            NEXT2();
        }
    }
    R[ip->a] = index_prop_slow(c, *P, ip, base, idx, POS, POS_NEXT);
    NEXT2();
}
op_MOVEOUT:
    move_out(c, *ip, R, POS);
    NEXT2();
op_SETIDX: {
    // a variable that alone holds its array, an index within it: the element written here; a
    // variable in a closure's cell in set_element; the rest in set_index
    const ChainDesc& ch = P->chains[ip->a];
    Value& var = R[ch.slot];
    const Value& idx = R[ip->b];
    if (var.is_array() && idx.is_int() && var.heap_obj()->rc == 1) [[likely]] {
        Array& a = array_of(var);
        if (uint64_t(idx.as_int()) < a.size()) {
            Value& el = a[size_t(idx.as_int())];
            if (write_scalar(el, R[ip->c], ip->x)) {
                if (ip->y) [[unlikely]] moved_back(c, &var);
                NEXT();
            }
            if (ip->x == 0 && replace_element(c, var, el, R[ip->c], ip->y)) NEXT();
        }
    }
    if (!var.is_shared() || !set_element(c, ch, *ip, R)) set_index(c, ch, *ip, R, self, POS);
    NEXT();
}
op_SETIDXPROP: {
    // a variable that alone holds its array, a map element of its own, the key where the site last
    // found it: the entry written here when no container comes or goes; else set_index_prop
    const Value& var = R[ip[1].c];
    const Value& idx = R[ip->b];
    if (var.is_array() && idx.is_int() && var.heap_obj()->rc == 1) [[likely]] {
        Array& a = array_of(var);
        if (uint64_t(idx.as_int()) < a.size()) {
            const Value& el = a[size_t(idx.as_int())];
            if (el.is_map() && el.heap_obj()->rc == 1) {
                Value* e = guessed_entry(P->map_caches[ip[1].a], map_of(el), P->keys[ip[1].b]);
                if (e && write_scalar(*e, R[ip->c], ip->x)) NEXT2();
            }
        }
    }
    set_index_prop(c, *P, P->chains[ip->a], *ip, ip[1], R, self, POS);
    NEXT2();
}
op_SETPROP: {
    // a variable or `this` that alone holds its map, the key where the site last found it: the
    // entry written here when no container comes or goes (the map's counts stay); else set_prop
    Value* root = ip->y ? self : &R[ip->c];
    if (root && root->is_map() && root->heap_obj()->rc == 1) [[likely]] {
        Value* e = guessed_entry(P->map_caches[ip[1].a], map_of(*root), P->keys[ip[1].b]);
        if (e && write_scalar(*e, R[ip->b], ip->x)) NEXT2();
    }
    set_prop(c, *P, P->chains[ip->a], *ip, ip[1], R, self, POS);
    NEXT2();
}
op_ASSIGN:
    assign_chain(c, P->chains[ip->a], R[ip->b], int(ip->x) - 1, R, self, POS);
    NEXT();

op_ARRAY:
    R[ip->a] = make_array(c, R + ip->b, ip->c, POS);
    NEXT();
op_MAP:
    R[ip->a] = make_map(c, P->shapes[ip[1].a], R + ip->b, ip->c, POS);
    NEXT2();
op_INTERP:
    R[ip->a] = interpolate(c, R + ip->b, ip->c, POS);
    NEXT();
op_RANGE:
    R[ip->a] = make_range(c, R[ip->b], R[ip->c], ip->x, POS);
    NEXT();
op_IN:
    R[ip->a] = Value(contains(c, R[ip->c], R[ip->b], POS) != (ip->x != 0));
    NEXT();

op_TOPLET:
    c.top_lets.push_back({ip->a, &P->names[ip->b], ip->x != 0});
    if (ip->x) c.top_consts.emplace_back(P->names[ip->b], R[ip->a]);
    NEXT();
op_ISSHARED:
    if (ip->x == 0) R[ip->a] = Value(R[ip->b].is_shared());
    else R[ip->a] = Value(c.ext && c.ext[ip->b] && c.ext[ip->b]->is_shared());
    NEXT();
op_ISDEFVAR:
    R[ip->a] = Value(is_def_var(c, R[ip->b], P->keylists[ip->c], POS));
    NEXT();
op_IMPORT:
    import_failed(c, R[ip->a], POS);
op_THROW:
    throw_value(c, R[ip->a], POS);
op_RETHROW:
    rethrow(c, POS);
op_TRY: {
    c.check_stack(POS);  // a region runs as a nested loop: recursion through try nests C++ frames
    uint32_t out = run_try(c, *P, R, self, uint32_t(ip - code), ret, caps);
    bool entry_frame = c.frames.size() == base;
    if (out == kReturned) {
        if (entry_frame) return kReturned;
        Resume to = leave_frame_with(c, *P, R, std::move(ret), caps);  // a return from inside a try of a call made here
        SWITCH_TO(to.p, to.R, to.self, to.ip);
    }
    if (entry_frame && (out < lo || out >= hi)) return out;  // leaving the region this loop runs, too
    JUMP(out);
}
op_SWITCHEQ: {
    const Value& k = K[ip->c];
    const Value& v = R[ip->b];
    if (k.kind() == v.kind()) {
        // a string made from one of the script's constants is that constant's storage
        if (k.is_string() ? k.same_object(v) || k.string_ref() == v.string_ref() : values_equal(c, k, v, POS)) JUMP(ip->a);
    }
    NEXT();
}
op_SWITCHIN:
    if (switch_in(R[ip->b], K[ip->c], K[ip->c + 1], ip->x)) JUMP(ip->a);
    NEXT();
op_EXT:
    NEXT();
    } catch (EvalError& e) {
        unwind_frames(c, base, &e, P, R);
        throw;
    } catch (...) {
        unwind_frames(c, base, nullptr, P, R);
        throw;
    }

#undef SWITCH_TO
#undef POS
#undef POS_NEXT
#undef DISPATCH
#undef NEXT
#undef NEXT2
#undef JUMP
#undef OPND_B
#undef OPND_C
}

}  // namespace

// ---- the top level ----------------------------------------------------------------------------------

void bring_back_moved_out(Ctx& c) {
    while (c.nmoved > 0) {
        MovedOut& w = c.moved[--c.nmoved];
        Map m;
        m.reserve(w.n);
        for (uint32_t i = 0; i < w.n; ++i) m.add(w.entries()[i].first).second = std::move(w.entries()[i].second);
        w.drop();
        w.array->array_mut()[w.index] = Value(std::move(m));
    }
}

Value run_main(Ctx& c, const FnDef& main, Value* regs) { return run_proto(c, *main.proto, regs, nullptr); }

}  // namespace qz::script::detail
