// The compiler: syntax trees to register code (bytecode.h), one function at a time.
//
// Registers of a frame are the function's slots, then temporaries handed out as a stack while
// an expression compiles. A local that no closure captures is read in place as an operand; one
// that may hold a shared cell is read through GETCELL. Operator chains of any length compile
// without recursion per operator, constants fold where the result cannot be an error, and
// conditions compile to jumps, comparisons to a fused compare-and-branch.
//
// Sections: trees · function compiler (emitting, operands, expressions, postfix chains, calls,
// conditions, statements, loops) · entry point.

#include "bytecode.h"
#include "nodes.h"

#include <cmath>
#include <unordered_map>

namespace qz::script::detail {

// ---- trees ----------------------------------------------------------------------------------------

FnDef::FnDef() = default;
FnDef::~FnDef() = default;

NodeP* chain_left(Node* n) {
    switch (n->nk) {
        case NK::Bin: return &static_cast<BinNode*>(n)->l;
        case NK::AndOr: return &static_cast<AndOrNode*>(n)->l;
        case NK::Coalesce: return &static_cast<CoalesceNode*>(n)->l;
        case NK::In: return &static_cast<InNode*>(n)->l;
        case NK::Range: return &static_cast<RangeNode*>(n)->l;
        default: return nullptr;
    }
}

void unchain(NodeP& left) {
    while (left) {
        NodeP* next = chain_left(left.get());
        if (!next || !*next) return;
        NodeP rest = std::move(*next);
        left = std::move(rest);  // frees the old left operand, which no longer holds the rest
    }
}

namespace {

constexpr uint32_t kNone = ~0u;

bool numeric(const Value& v) { return v.is_int() || v.is_float(); }

// The result of `a op b` on constants when it cannot be an error (so folding keeps every error
// with its position at run time).
bool fold(int op, const Value& a, const Value& b, Value& out) {
    if (a.is_int() && b.is_int()) {
        int64_t x = a.as_int(), y = b.as_int(), r;
        switch (op) {
            case OpAdd: if (__builtin_add_overflow(x, y, &r)) return false; out = Value(r); return true;
            case OpSub: if (__builtin_sub_overflow(x, y, &r)) return false; out = Value(r); return true;
            case OpMul: if (__builtin_mul_overflow(x, y, &r)) return false; out = Value(r); return true;
            case OpDiv: if (y == 0 || (x == INT64_MIN && y == -1)) return false; out = Value(x / y); return true;
            case OpMod: if (y == 0 || (x == INT64_MIN && y == -1)) return false; out = Value(x % y); return true;
            case OpBitAnd: out = Value(x & y); return true;
            case OpBitOr: out = Value(x | y); return true;
            case OpBitXor: out = Value(x ^ y); return true;
            case OpEq: out = Value(x == y); return true;
            case OpNe: out = Value(x != y); return true;
            case OpLt: out = Value(x < y); return true;
            case OpLe: out = Value(x <= y); return true;
            case OpGt: out = Value(x > y); return true;
            case OpGe: out = Value(x >= y); return true;
            default: return false;
        }
    }
    if (numeric(a) && numeric(b) && op <= OpMod) {
        double x = a.is_int() ? double(a.as_int()) : a.as_float();
        double y = b.is_int() ? double(b.as_int()) : b.as_float();
        switch (op) {
            case OpAdd: out = Value(x + y); return true;
            case OpSub: out = Value(x - y); return true;
            case OpMul: out = Value(x * y); return true;
            case OpDiv: out = Value(x / y); return true;
            default: out = Value(std::fmod(x, y)); return true;
        }
    }
    return false;
}

bool is_cmp_op(int op) { return op >= OpEq && op <= OpGe; }
bool arith4(int op) { return op == OpAdd || op == OpSub || op == OpMul || op == OpDiv; }

// The opcode of a binary operator with operands by mode m: BIN for the rare ones.
Opcode fast_op(int op, Mode m) {
    Opcode base;
    switch (op) {
        case OpAdd: base = ADD; break;
        case OpSub: base = SUB; break;
        case OpMul: base = MUL; break;
        case OpDiv: base = DIV; break;
        case OpMod: base = MOD; break;
        case OpLt: base = LT; break;
        case OpLe: base = LE; break;
        case OpGt: base = GT; break;
        case OpGe: base = GE; break;
        case OpEq: base = EQ; break;
        case OpNe: base = NE; break;
        default: return BIN;
    }
    return Opcode(int(base) + int(m));
}

// The opcode of a comparison that jumps when false.
Opcode jump_cmp_op(int op, Mode m) {
    Opcode base;
    switch (op) {
        case OpLt: base = JLT; break;
        case OpLe: base = JLE; break;
        case OpGt: base = JGT; break;
        case OpGe: base = JGE; break;
        case OpEq: base = JEQ; break;
        default: base = JNE; break;
    }
    return Opcode(int(base) + int(m));
}

// ---- function compiler ----------------------------------------------------------------------------

// An operand: a register, or a constant of the function.
struct Opnd {
    bool k = false;
    uint32_t i = 0;
};

struct Loop {
    uint32_t dst;          // where `break v` puts v, or kNone
    uint32_t try_depth;    // try regions around the loop
    uint32_t continue_at;  // jump target of `continue`, or kNone until known
    std::vector<uint32_t> breaks, continues;  // jumps to patch
};

// Walks the trees under `work` (each node with the loops around it) with a work list, so that
// chains nest as deep as they like. `visit(n, loops)` sees every node but the inner links of an
// operator chain, and ends the walk with false; then so does walk_tree.
template <class Visit> bool walk_tree(std::vector<std::pair<const Node*, uint32_t>> work, Visit&& visit) {
    while (!work.empty()) {
        const Node* n = work.back().first;
        uint32_t loops = work.back().second;
        work.pop_back();
        if (!visit(n, loops)) return false;
        auto add = [&](const NodeP& c, uint32_t in_loop = 0) {
            if (c) work.push_back({c.get(), loops + in_loop});
        };
        auto chain = [&](const Chain& ch) {
            add(ch.root_expr);
            for (const Access& a : ch.acc) add(a.index);
        };
        switch (n->nk) {
            case NK::Const: case NK::Local: case NK::External: case NK::This: case NK::FnRef: case NK::GlobalConst:
            case NK::Unit: case NK::Closure:
                break;
            case NK::Unary: add(static_cast<const UnaryNode*>(n)->e); break;
            case NK::Bin: case NK::AndOr: case NK::Coalesce: case NK::In: case NK::Range: {
                // the left spine one node at a time, right operands on the list
                const Node* x = n;
                while (true) {
                    const NodeP* r = x->nk == NK::Bin ? &static_cast<const BinNode*>(x)->r
                                     : x->nk == NK::AndOr ? &static_cast<const AndOrNode*>(x)->r
                                     : x->nk == NK::Coalesce ? &static_cast<const CoalesceNode*>(x)->r
                                     : x->nk == NK::In ? &static_cast<const InNode*>(x)->r
                                                       : &static_cast<const RangeNode*>(x)->r;
                    add(*r);
                    const NodeP* l = chain_left(const_cast<Node*>(x));
                    if (!l || !*l) break;
                    if (!chain_left(l->get())) {
                        add(*l);
                        break;
                    }
                    x = l->get();
                }
                break;
            }
            case NK::Index: add(static_cast<const IndexNode*>(n)->base); add(static_cast<const IndexNode*>(n)->idx); break;
            case NK::Prop: add(static_cast<const PropNode*>(n)->base); break;
            case NK::Array: for (auto& e : static_cast<const ArrayNode*>(n)->elems) add(e); break;
            case NK::Map: for (auto& e : static_cast<const MapNode*>(n)->vals) add(e); break;
            case NK::Interp: for (auto& e : static_cast<const InterpNode*>(n)->parts) add(e); break;
            case NK::Call: for (auto& a : static_cast<const CallNode*>(n)->args) add(a); break;
            case NK::Method: {
                auto* m = static_cast<const MethodNode*>(n);
                if (m->chain) chain(*m->chain);
                add(m->recv);
                for (auto& a : m->args) add(a);
                break;
            }
            case NK::Block: for (auto& e : static_cast<const BlockNode*>(n)->stmts) add(e); break;
            case NK::If: {
                auto* f = static_cast<const IfNode*>(n);
                add(f->cond);
                add(f->then);
                add(f->els);
                break;
            }
            case NK::Switch: {
                auto* sw = static_cast<const SwitchNode*>(n);
                add(sw->value);
                for (auto& c : sw->cases) {
                    add(c.guard);
                    add(c.body);
                }
                add(sw->def);
                break;
            }
            case NK::While: add(static_cast<const WhileNode*>(n)->cond); add(static_cast<const WhileNode*>(n)->body, 1); break;
            case NK::Do: add(static_cast<const DoNode*>(n)->body, 1); add(static_cast<const DoNode*>(n)->cond, 1); break;
            case NK::Loop: add(static_cast<const LoopNode*>(n)->body, 1); break;
            case NK::For: add(static_cast<const ForNode*>(n)->iter); add(static_cast<const ForNode*>(n)->body, 1); break;
            case NK::Try: add(static_cast<const TryNode*>(n)->body); add(static_cast<const TryNode*>(n)->handler); break;
            case NK::Return: add(static_cast<const ReturnNode*>(n)->e); break;
            case NK::Break: add(static_cast<const BreakNode*>(n)->e); break;
            case NK::Throw: add(static_cast<const ThrowNode*>(n)->e); break;
            case NK::Let: add(static_cast<const LetNode*>(n)->init); break;
            case NK::Assign: chain(static_cast<const AssignNode*>(n)->target); add(static_cast<const AssignNode*>(n)->rhs); break;
            case NK::LocalAssign: add(static_cast<const LocalAssignNode*>(n)->rhs); break;
            case NK::IsShared: add(static_cast<const IsSharedNode*>(n)->e); break;
            case NK::IsDefVar: add(static_cast<const IsDefVarNode*>(n)->e); break;
            case NK::Import: add(static_cast<const ImportNode*>(n)->e); break;
        }
    }
    return true;
}

// Whether node n names a slot looked for: `names(slot, write)` says so for a write (or a use in
// place, by reference or as a chain's root) or for a read (also the question of `is_shared`).
template <class Names> bool names_slot(const Node* n, Names&& names) {
    auto root = [&](const Chain& ch) { return ch.root == Chain::Local && names(ch.slot, true); };
    switch (n->nk) {
        case NK::Local: return names(static_cast<const LocalNode*>(n)->slot, false);
        case NK::Call: {
            auto* c = static_cast<const CallNode*>(n);
            return c->ref_first && names(c->first_slot, true);
        }
        case NK::Method: {
            auto* m = static_cast<const MethodNode*>(n);
            return m->chain && root(*m->chain);
        }
        case NK::For: {
            auto* f = static_cast<const ForNode*>(n);
            return names(f->var_slot, true) || (f->idx_slot >= 0 && names(uint32_t(f->idx_slot), true));
        }
        case NK::Try: {
            auto* t = static_cast<const TryNode*>(n);
            return t->catch_slot >= 0 && names(uint32_t(t->catch_slot), true);
        }
        case NK::Let: return names(static_cast<const LetNode*>(n)->slot, true);
        case NK::Assign: return root(static_cast<const AssignNode*>(n)->target);
        case NK::LocalAssign: return names(static_cast<const LocalAssignNode*>(n)->slot, true);
        case NK::IsShared: {
            auto* x = static_cast<const IsSharedNode*>(n);
            return x->root == Chain::Local && names(x->slot, false);
        }
        default: return false;
    }
}

// Whether the statements between `let p = xs[i];` and `xs[i] = p;` leave the element where the
// write-back finds it and are the only way there: none of them mentions xs (`array`), writes i
// (`index`, or kNone for a constant index) or jumps past the write-back (return, or break and
// continue out of the statements). What a closure captures is never xs or i (they would be
// shared cells).
bool window_holds(const std::vector<NodeP>& stmts, size_t from, size_t to, uint32_t array, uint32_t index) {
    std::vector<std::pair<const Node*, uint32_t>> work;  // a node and the loops around it in the window
    for (size_t i = from; i < to; ++i) work.push_back({stmts[i].get(), 0});
    auto touches = [&](uint32_t slot, bool write) { return slot == array || (write && slot == index); };
    return walk_tree(std::move(work), [&](const Node* n, uint32_t loops) {
        if (n->nk == NK::Return || (n->nk == NK::Break && loops == 0)) return false;
        return !names_slot(n, touches);
    });
}

// Whether a closure's body only reads the slots that hold its captures (`cap`: per slot) as
// values: no assignment, loop or catch variable, chain root, argument by reference, `is_shared`
// or capture by an inner closure names one. Such a body can read them from the pointer called.
bool reads_captures_only(const Node* body, const std::vector<char>& cap) {
    auto is_cap = [&](uint64_t slot) { return slot < cap.size() && cap[slot]; };
    return walk_tree({{body, 0}}, [&](const Node* n, uint32_t) {
        if (n->nk == NK::Closure)
            for (const CaptureSrc& cs : static_cast<const ClosureNode*>(n)->caps)
                if (cs.kind == CaptureSrc::Local && is_cap(cs.index)) return false;
        if (n->nk == NK::IsShared) return !names_slot(n, [&](uint32_t slot, bool) { return is_cap(slot); });
        return !names_slot(n, [&](uint32_t slot, bool write) { return write && is_cap(slot); });
    });
}

class FnCompiler {
public:
    // `strings`: the script's string constants, one value per text for all its functions
    FnCompiler(AstImpl& ast, FnDef& def, std::unordered_map<std::string, Value>& strings)
        : ast_(ast), def_(def), strings_(strings) {
        p_ = std::make_unique<Proto>();
        p_->def = &def;
        p_->nslots = def.nslots;
        top_ = def.nslots;
        max_top_ = top_;
        for (uint32_t i = 0; i < def.ncaps; ++i) p_->cap_slots.push_back(def.arg_slots[i]);
        p_->ncaps = def.ncaps;
        if (def.ncaps > 0 && def.ncaps <= 256 && def.body) {
            std::vector<char> cap(def.nslots, 0);
            for (uint32_t s : p_->cap_slots) cap[s] = 1;
            if (reads_captures_only(def.body.get(), cap)) {
                p_->caps_in_place = true;
                cap_index_.assign(def.nslots, kNone);
                for (uint32_t i = 0; i < def.ncaps; ++i) cap_index_[p_->cap_slots[i]] = i;
            }
        }
    }

    void compile() {
        uint32_t r = temp();
        expr_to(def_.body.get(), r);
        emit(RET, r, 0, 0, {});
        returns_in_place();
        for (Ins& in : p_->code)
            if (in.op == RET && in.a >= def_.nslots) in.op = RETT;  // a temporary is moved out, not copied
        p_->nregs = max_top_;
        def_.proto = std::move(p_);
        def_.body.reset();
    }

private:
    // A jump to a return is that return; a temporary moved only to be returned is returned itself.
    // Not in functions with try regions, which a return inside leaves through the region's end.
    void returns_in_place() {
        std::vector<Ins>& code = p_->code;
        for (const Ins& in : code)
            if (in.op == TRY) return;
        for (size_t i = 0; i < code.size(); ++i) {
            if (code[i].op == JMP && (code[code[i].a].op == RET || code[code[i].a].op == RETU)) code[i] = code[code[i].a];
            if (i > 0 && code[i].op == RET && code[i - 1].op == MOVE && code[i - 1].a == code[i].a && code[i].a >= def_.nslots)
                code[i - 1] = Ins{RET, 0, 0, code[i - 1].b, 0, 0};
        }
    }

    // ---- emitting ----
    uint32_t emit(Opcode op, uint32_t a, uint32_t b, uint32_t c, Position pos, uint8_t x = 0, uint8_t y = 0) {
        p_->code.push_back(Ins{op, x, y, a, b, c});
        p_->pos.push_back(pos);
        return uint32_t(p_->code.size() - 1);
    }
    uint32_t ext(uint32_t a, uint32_t b = 0, uint32_t c = 0, Position pos = {}) { return emit(EXT, a, b, c, pos); }
    uint32_t here() const { return uint32_t(p_->code.size()); }
    void patch(uint32_t at, uint32_t target) { p_->code[at].a = target; }
    void patch_all(const std::vector<uint32_t>& at, uint32_t target) {
        for (uint32_t i : at) patch(i, target);
    }
    uint32_t konst(const Value& v) {
        // small constants are shared; anything else gets its own entry
        if (v.is_int()) {
            auto [it, fresh] = int_k_.try_emplace(v.as_int(), uint32_t(p_->k.size()));
            if (fresh) p_->k.push_back(v);
            return it->second;
        }
        if (v.is_string()) {
            // one storage per text: a state written from a constant and a `switch` case on it compare
            // as the same string at once
            auto [sit, fresh_text] = strings_.try_emplace(v.string_ref(), v);
            auto [it, fresh] = str_k_.try_emplace(v.string_ref(), uint32_t(p_->k.size()));
            if (fresh) p_->k.push_back(sit->second);
            return it->second;
        }
        p_->k.push_back(v);
        return uint32_t(p_->k.size() - 1);
    }
    uint32_t name(const std::string& s) {
        auto [it, fresh] = names_.try_emplace(s, uint32_t(p_->names.size()));
        if (fresh) {
            p_->names.push_back(s);
            p_->keys.push_back(key(s));
        }
        return it->second;
    }
    // The script's one key for a text, sharing the storage of its string constant.
    Key key(const std::string& s) {
        auto it = strings_.try_emplace(s, Value(s)).first;
        Key k(it->second);
        k.hash();  // worked out now, not by the first run that looks it up
        return k;
    }
    uint32_t temp() {
        uint32_t r = top_++;
        max_top_ = std::max(max_top_, top_);
        return r;
    }
    uint32_t temps(uint32_t n) {
        uint32_t r = top_;
        top_ += n;
        max_top_ = std::max(max_top_, top_);
        return r;
    }

    std::vector<uint32_t> cap_index_;  // per slot of a closure reading its captures in place: which one it holds
    bool shared(uint32_t slot) const { return def_.captured[slot] != 0; }
    bool plain_local(const Node* n) const { return n->nk == NK::Local && !shared(static_cast<const LocalNode*>(n)->slot); }

    // Whether evaluating n can change a variable of this frame that is read in place (an
    // assignment, a loop, a block, a method call on a variable, a native that gets a variable by
    // reference); operands read in place before it are copied first. Chains are walked without
    // recursion per operator.
    bool may_write(const Node* n) {
        while (true) {
            switch (n->nk) {
                case NK::Const: case NK::Local: case NK::External: case NK::This: case NK::FnRef: case NK::GlobalConst:
                case NK::Unit: case NK::Closure:
                    return false;
                case NK::Unary: n = static_cast<const UnaryNode*>(n)->e.get(); continue;
                case NK::Bin: case NK::AndOr: case NK::Coalesce: case NK::In: case NK::Range: {
                    const Node* r = n->nk == NK::Bin ? static_cast<const BinNode*>(n)->r.get()
                                    : n->nk == NK::AndOr ? static_cast<const AndOrNode*>(n)->r.get()
                                    : n->nk == NK::Coalesce ? static_cast<const CoalesceNode*>(n)->r.get()
                                    : n->nk == NK::In ? static_cast<const InNode*>(n)->r.get()
                                                      : static_cast<const RangeNode*>(n)->r.get();
                    if (r && may_write(r)) return true;
                    const NodeP* l = chain_left(const_cast<Node*>(n));
                    if (!*l) return false;
                    n = l->get();
                    continue;
                }
                case NK::Index: {
                    auto* in = static_cast<const IndexNode*>(n);
                    if (may_write(in->idx.get())) return true;
                    n = in->base.get();
                    continue;
                }
                case NK::Prop: n = static_cast<const PropNode*>(n)->base.get(); continue;
                case NK::Array:
                    for (auto& e : static_cast<const ArrayNode*>(n)->elems)
                        if (may_write(e.get())) return true;
                    return false;
                case NK::Map:
                    for (auto& e : static_cast<const MapNode*>(n)->vals)
                        if (may_write(e.get())) return true;
                    return false;
                case NK::Call: {
                    auto* c = static_cast<const CallNode*>(n);
                    if (c->ref_first || c->ref_this) return true;
                    for (auto& a : c->args)
                        if (may_write(a.get())) return true;
                    return false;
                }
                case NK::Method: {
                    auto* m = static_cast<const MethodNode*>(n);
                    if (m->chain) return true;
                    for (auto& a : m->args)
                        if (may_write(a.get())) return true;
                    n = m->recv.get();
                    continue;
                }
                default: return true;
            }
        }
    }

    // ---- operands ----
    // A register holding n's value: a plain local in place, else a temporary.
    uint32_t reg_of(const Node* n) {
        if (plain_local(n)) return static_cast<const LocalNode*>(n)->slot;
        uint32_t r = temp();
        expr_to(n, r);
        return r;
    }
    // As reg_of, but a local read in place is copied when `later` may change it.
    uint32_t reg_before(const Node* n, const Node* later) {
        if (plain_local(n) && later && may_write(later)) {
            uint32_t r = temp();
            emit(MOVE, r, static_cast<const LocalNode*>(n)->slot, 0, n->pos);
            return r;
        }
        return reg_of(n);
    }
    Opnd operand(const Node* n) {
        if (n->nk == NK::Const) return {true, konst(static_cast<const ConstNode*>(n)->v)};
        return {false, reg_of(n)};
    }
    Opnd operand_before(const Node* n, const Node* later) {
        if (n->nk == NK::Const) return {true, konst(static_cast<const ConstNode*>(n)->v)};
        return {false, reg_before(n, later)};
    }
    uint32_t in_reg(Opnd o, Position pos) {
        if (!o.k) return o.i;
        uint32_t r = temp();
        emit(LOADK, r, o.i, 0, pos);
        return r;
    }
    const Value* const_of(Opnd o) const { return o.k ? &p_->k[o.i] : nullptr; }

    // ---- expressions ----
    // Puts n's value into dst. Only the last instruction of a simple expression writes dst; a
    // compound one (branches, blocks) may write it earlier, so a variable that the expression
    // reads is given through assign_to.
    void expr_to(const Node* n, uint32_t dst) {
        switch (n->nk) {
            case NK::Const: {
                const Value& v = static_cast<const ConstNode*>(n)->v;
                if (v.is_unit()) emit(LOADU, dst, 0, 0, n->pos);
                else emit(LOADK, dst, konst(v), 0, n->pos);
                return;
            }
            case NK::Unit: emit(LOADU, dst, 0, 0, n->pos); return;
            case NK::Local: {
                uint32_t slot = static_cast<const LocalNode*>(n)->slot;
                if (!cap_index_.empty() && cap_index_[slot] != kNone)
                    emit(GETCAP, dst, slot, name(def_.slot_names[slot]), n->pos, uint8_t(cap_index_[slot]));
                else if (shared(slot)) emit(GETCELL, dst, slot, name(def_.slot_names[slot]), n->pos);
                else if (slot != dst) emit(MOVE, dst, slot, 0, n->pos);
                return;
            }
            case NK::External: {
                auto* e = static_cast<const ExternalNode*>(n);
                emit(GETEXT, dst, e->idx, name(e->name), n->pos);
                return;
            }
            case NK::This: emit(THIS, dst, 0, 0, n->pos); return;
            case NK::FnRef: emit(FNREF, dst, name(static_cast<const FnRefNode*>(n)->name), 0, n->pos); return;
            case NK::GlobalConst: emit(GLOBAL, dst, name(static_cast<const GlobalConstNode*>(n)->name), 0, n->pos); return;
            case NK::Unary: {
                auto* u = static_cast<const UnaryNode*>(n);
                uint32_t mark = top_;
                uint32_t r = reg_of(u->e.get());
                emit(u->op == '-' ? NEG : u->op == '+' ? PLUS : NOT, dst, r, 0, n->pos);
                top_ = mark;
                return;
            }
            case NK::Bin: case NK::AndOr: case NK::Coalesce: case NK::In: case NK::Range: chain_to(n, dst); return;
            case NK::Index: case NK::Prop: postfix_to(n, dst); return;
            case NK::Method: postfix_to(n, dst); return;
            case NK::Array: {
                auto* a = static_cast<const ArrayNode*>(n);
                uint32_t mark = top_;
                uint32_t base = temps(uint32_t(a->elems.size()));
                for (size_t i = 0; i < a->elems.size(); ++i) expr_to(a->elems[i].get(), base + uint32_t(i));
                emit(ARRAY, dst, base, uint32_t(a->elems.size()), n->pos);
                top_ = mark;
                return;
            }
            case NK::Map: {
                auto* m = static_cast<const MapNode*>(n);
                uint32_t mark = top_;
                uint32_t base = temps(uint32_t(m->vals.size()));
                for (size_t i = 0; i < m->vals.size(); ++i) expr_to(m->vals[i].get(), base + uint32_t(i));
                MapShape shape;
                for (const std::string& k : m->keys) shape.keys.try_emplace(key(k));
                for (const std::string& k : m->keys) shape.place.push_back(shape.keys.index_of(std::string_view(k)));
                p_->shapes.push_back(std::move(shape));
                emit(MAP, dst, base, uint32_t(m->vals.size()), n->pos);
                ext(uint32_t(p_->shapes.size() - 1));
                top_ = mark;
                return;
            }
            case NK::Interp: {
                auto* in = static_cast<const InterpNode*>(n);
                uint32_t mark = top_;
                uint32_t base = temps(uint32_t(in->parts.size()));
                for (size_t i = 0; i < in->parts.size(); ++i) expr_to(in->parts[i].get(), base + uint32_t(i));
                emit(INTERP, dst, base, uint32_t(in->parts.size()), n->pos);
                top_ = mark;
                return;
            }
            case NK::Call: call_to(static_cast<const CallNode*>(n), dst); return;
            case NK::Closure: {
                auto* cl = static_cast<const ClosureNode*>(n);
                p_->closures.push_back({cl->def, cl->caps});
                emit(CLOSURE, dst, uint32_t(p_->closures.size() - 1), 0, n->pos);
                return;
            }
            case NK::Block: block(static_cast<const BlockNode*>(n), dst, true); return;
            case NK::If: if_(static_cast<const IfNode*>(n), dst); return;
            case NK::Switch: switch_(static_cast<const SwitchNode*>(n), dst); return;
            case NK::While: case NK::Do: case NK::Loop: case NK::For: loop(n, dst); return;
            case NK::Try: try_(static_cast<const TryNode*>(n), dst); return;
            case NK::Return: case NK::Break: case NK::Throw: jump(n); return;
            case NK::IsShared: {
                auto* s = static_cast<const IsSharedNode*>(n);
                if (s->root == Chain::Local) emit(ISSHARED, dst, s->slot, 0, n->pos, 0);
                else if (s->root == Chain::External) emit(ISSHARED, dst, s->slot, 0, n->pos, 1);
                else {
                    uint32_t mark = top_;
                    expr_to(s->e.get(), temp());
                    top_ = mark;
                    emit(LOADK, dst, konst(Value(false)), 0, n->pos);
                }
                return;
            }
            case NK::IsDefVar: {
                auto* d = static_cast<const IsDefVarNode*>(n);
                uint32_t mark = top_;
                uint32_t r = reg_of(d->e.get());
                p_->keylists.push_back(d->visible);
                emit(ISDEFVAR, dst, r, uint32_t(p_->keylists.size() - 1), d->e->pos);
                top_ = mark;
                return;
            }
            case NK::Import: {
                auto* im = static_cast<const ImportNode*>(n);
                uint32_t mark = top_;
                uint32_t r = reg_of(im->e.get());
                emit(IMPORT, r, 0, 0, n->pos);
                top_ = mark;
                return;
            }
            case NK::Let: case NK::Assign: case NK::LocalAssign:
                stmt(n);
                emit(LOADU, dst, 0, 0, n->pos);
                return;
        }
    }

    // Into a variable that the expression may read: straight in when only its last instruction
    // writes, else through a temporary.
    void assign_to(const Node* n, uint32_t slot) {
        bool direct = false;
        switch (n->nk) {
            case NK::Const: case NK::Unit: case NK::External: case NK::This: case NK::FnRef: case NK::GlobalConst:
            case NK::Unary: case NK::Array: case NK::Map: case NK::Interp: case NK::Call: case NK::Closure:
            case NK::IsDefVar: case NK::Local:
                direct = true;
                break;
            case NK::Bin: {
                // one operator: it reads its operands, then writes
                auto* b = static_cast<const BinNode*>(n);
                direct = !chain_left(b->l.get()) && (b->l->nk == NK::Local || b->l->nk == NK::Const || b->l->nk == NK::External) &&
                         (b->r->nk == NK::Local || b->r->nk == NK::Const || b->r->nk == NK::External);
                break;
            }
            default: break;
        }
        if (direct) {
            expr_to(n, slot);
            return;
        }
        uint32_t mark = top_;
        uint32_t r = temp();
        expr_to(n, r);
        emit(MOVE, slot, r, 0, n->pos);
        top_ = mark;
    }

    // Left-leaning operator chains, one operator at a time from the innermost.
    void chain_to(const Node* top, uint32_t dst) {
        std::vector<const Node*> spine;
        for (const Node* n = top; n && chain_left(const_cast<Node*>(n)); n = chain_left(const_cast<Node*>(n))->get())
            spine.push_back(n);
        uint32_t mark = top_;
        const Node* leaf = chain_left(const_cast<Node*>(spine.back()))->get();
        // the value so far: a constant, the leaf in place, or the accumulator register
        Opnd acc;
        uint32_t acc_reg = kNone;
        auto right_of = [](const Node* n) -> const Node* {
            switch (n->nk) {
                case NK::Bin: return static_cast<const BinNode*>(n)->r.get();
                case NK::AndOr: return static_cast<const AndOrNode*>(n)->r.get();
                case NK::Coalesce: return static_cast<const CoalesceNode*>(n)->r.get();
                case NK::In: return static_cast<const InNode*>(n)->r.get();
                default: return static_cast<const RangeNode*>(n)->r.get();
            }
        };
        if (leaf) acc = operand_before(leaf, right_of(spine.back()));
        for (size_t k = spine.size(); k-- > 0;) {
            const Node* n = spine[k];
            bool last = k == 0;
            uint32_t out = last ? dst : (acc_reg == kNone ? (acc_reg = temp()) : acc_reg);
            const Node* r = right_of(n);
            switch (n->nk) {
                case NK::Bin: {
                    int op = static_cast<const BinNode*>(n)->op;
                    // `local op k1 op2 k2` in one instruction
                    if (k >= 1 && !acc.k && acc.i < def_.nslots && arith4(op)) {
                        const Node* n2 = spine[k - 1];
                        const Node* r2 = right_of(n2);
                        if (n2->nk == NK::Bin && arith4(static_cast<const BinNode*>(n2)->op) && r->nk == NK::Const &&
                            r2->nk == NK::Const && numeric(static_cast<const ConstNode*>(r)->v) &&
                            numeric(static_cast<const ConstNode*>(r2)->v)) {
                            uint32_t out2 = k - 1 == 0 ? dst : (acc_reg == kNone ? (acc_reg = temp()) : acc_reg);
                            emit(FUSED, out2, acc.i, konst(static_cast<const ConstNode*>(r)->v), n->pos, uint8_t(op),
                                 uint8_t(static_cast<const BinNode*>(n2)->op));
                            ext(konst(static_cast<const ConstNode*>(r2)->v), 0, 0, n2->pos);
                            acc = {false, out2};
                            --k;
                            continue;
                        }
                    }
                    Opnd ro = operand(r);
                    Value folded;
                    if (acc.k && ro.k && fold(op, p_->k[acc.i], p_->k[ro.i], folded)) {
                        acc = {true, konst(folded)};
                        if (last) emit(LOADK, dst, acc.i, 0, n->pos);
                        continue;
                    }
                    if (acc.k && ro.k) acc = {false, in_reg(acc, n->pos)};
                    Mode m = acc.k ? KR : ro.k ? RK : RR;
                    emit(fast_op(op, m), out, acc.i, ro.i, n->pos, uint8_t(op), m);
                    acc = {false, out};
                    break;
                }
                case NK::AndOr: {
                    bool is_and = static_cast<const AndOrNode*>(n)->is_and;
                    uint32_t res = out;
                    const Node* l_node = k + 1 < spine.size() ? spine[k + 1] : leaf;
                    move_to(acc, res, l_node->pos);
                    uint32_t j = emit(is_and ? JF : JT, 0, res, 0, l_node->pos);
                    expr_to(r, res);
                    emit(TESTBOOL, res, 0, 0, r->pos);
                    patch(j, here());
                    acc = {false, res};
                    break;
                }
                case NK::Coalesce: {
                    uint32_t res = out;
                    move_to(acc, res, n->pos);
                    uint32_t j = emit(JNOTUNIT, 0, res, 0, n->pos);
                    expr_to(r, res);
                    patch(j, here());
                    acc = {false, res};
                    break;
                }
                case NK::In: {
                    uint32_t lr = in_reg(acc, n->pos);
                    uint32_t rr = reg_of(r);
                    emit(IN, out, lr, rr, n->pos, static_cast<const InNode*>(n)->negate ? 1 : 0);
                    acc = {false, out};
                    break;
                }
                case NK::Range: {
                    auto* rn = static_cast<const RangeNode*>(n);
                    uint32_t lr = in_reg(acc, n->pos);
                    uint32_t rr = r ? reg_of(r) : lr;
                    emit(RANGE, out, lr, rr, n->pos, uint8_t((rn->inclusive ? 1 : 0) | (r ? 0 : 2)));
                    acc = {false, out};
                    break;
                }
                default: break;
            }
            // temporaries of the right operand are done with; the accumulator stays
            top_ = std::max(mark, acc_reg == kNone ? mark : acc_reg + 1);
        }
        top_ = mark;
    }

    void move_to(Opnd o, uint32_t dst, Position pos) {
        if (o.k) {
            if (p_->k[o.i].is_unit()) emit(LOADU, dst, 0, 0, pos);
            else emit(LOADK, dst, o.i, 0, pos);
        } else if (o.i != dst) {
            emit(MOVE, dst, o.i, 0, pos);
        }
    }

    // ---- postfix chains ----
    // `a.b[c].d(…)`: each step works on the value of the one before; a `?.` or `?[` that meets
    // () ends the whole chain with (), up to a pair of parentheses.
    void postfix_to(const Node* top, uint32_t dst) {
        std::vector<const Node*> steps;
        const Node* base = top;
        while (true) {
            if (base != top && base->paren) break;
            if (base->nk == NK::Prop) {
                steps.push_back(base);
                base = static_cast<const PropNode*>(base)->base.get();
            } else if (base->nk == NK::Index) {
                steps.push_back(base);
                base = static_cast<const IndexNode*>(base)->base.get();
            } else if (base->nk == NK::Method && !static_cast<const MethodNode*>(base)->chain) {
                steps.push_back(base);
                base = static_cast<const MethodNode*>(base)->recv.get();
            } else {
                break;
            }
        }
        uint32_t mark = top_;
        bool optional = false;
        for (const Node* s : steps) optional |= s->nk == NK::Prop ? static_cast<const PropNode*>(s)->optional
                                                : s->nk == NK::Index ? static_cast<const IndexNode*>(s)->optional
                                                                     : static_cast<const MethodNode*>(s)->optional;
        // a method called on a variable or element in place starts the chain (unless in parentheses)
        bool in_place = base->nk == NK::Method && static_cast<const MethodNode*>(base)->chain && !(base != top && base->paren);
        if (in_place) optional |= method_optional(static_cast<const MethodNode*>(base));
        // with a `?` every step writes one register, so a short cut leaves () where the value goes
        uint32_t out = optional ? (dst >= def_.nslots ? dst : temp()) : kNone;
        std::vector<uint32_t> ends;
        uint32_t cur;
        if (in_place) {
            uint32_t r = out != kNone ? out : steps.empty() ? dst : temp();
            method_chain_to(static_cast<const MethodNode*>(base), r, ends);
            cur = r;
        } else if (steps.empty()) {
            expr_to(base, dst);
            top_ = mark;
            return;
        } else if (base->nk == NK::This && steps.back()->nk == NK::Prop && !static_cast<const PropNode*>(steps.back())->optional) {
            cur = kNone;  // `this.name` first: read in place below
        } else {
            const Node* first = steps.back();
            const Node* later = first->nk == NK::Index ? static_cast<const IndexNode*>(first)->idx.get() : nullptr;
            if (first->nk == NK::Method) later = nullptr;  // the receiver is copied to its place
            cur = reg_before(base, later);
        }
        for (size_t k = steps.size(); k-- > 0;) {
            const Node* s = steps[k];
            uint32_t r = out != kNone ? out : k == 0 ? dst : (cur != kNone && cur >= mark && cur != dst ? cur : temp());
            uint32_t step_mark = top_;
            if (cur == kNone) {
                auto* pn = static_cast<const PropNode*>(s);
                p_->natives.push_back({"get$" + pn->name, {}});
                emit(THISPROP, r, 0, name(pn->name), base->pos);
                ext(0, uint32_t(p_->natives.size() - 1), map_cache(), s->pos);
            } else if (s->nk == NK::Prop) {
                auto* pn = static_cast<const PropNode*>(s);
                p_->natives.push_back({"get$" + pn->name, {}});
                emit(GETPROP, r, cur, name(pn->name), s->pos, pn->optional ? 1 : 0);
                uint32_t e = ext(0, uint32_t(p_->natives.size() - 1), map_cache());
                if (pn->optional) ends.push_back(e);
            } else if (s->nk == NK::Index && k >= 1 && !static_cast<const IndexNode*>(s)->optional &&
                       steps[k - 1]->nk == NK::Prop && !static_cast<const PropNode*>(steps[k - 1])->optional) {
                // `a[i].p` reads the property of the element in place
                auto* in = static_cast<const IndexNode*>(s);
                auto* pn = static_cast<const PropNode*>(steps[k - 1]);
                if (k - 1 == 0 && out == kNone) r = dst;
                uint32_t ir = reg_of(in->idx.get());
                p_->natives.push_back({"get$" + pn->name, {}});
                emit(IDXPROP, r, cur, ir, s->pos);
                ext(name(pn->name), uint32_t(p_->natives.size() - 1), map_cache(), pn->pos);
                --k;
            } else if (s->nk == NK::Index) {
                auto* in = static_cast<const IndexNode*>(s);
                if (in->optional) ends.push_back(emit(JUNIT, 0, cur, r, s->pos, 1));
                uint32_t ir = reg_of(in->idx.get());
                emit(GETIDX, r, cur, ir, s->pos, in->optional ? 1 : 0);
                uint32_t e = ext(0);
                if (in->optional) ends.push_back(e);
            } else {
                auto* m = static_cast<const MethodNode*>(s);
                uint32_t a = call_base(r, uint32_t(m->args.size()) + 1);
                if (cur != a) emit(MOVE, a, cur, 0, s->pos);
                for (size_t i = 0; i < m->args.size(); ++i) expr_to(m->args[i].get(), a + 1 + uint32_t(i));
                emit(METHOD, a, uint32_t(m->args.size()), method_site(m), s->pos);
                uint32_t e = ext(0, r);
                if (m->optional) ends.push_back(e);
                if (r != a) emit(MOVE, r, a, 0, s->pos);
            }
            top_ = std::max(step_mark, r >= mark ? r + 1 : step_mark);
            cur = r;
        }
        uint32_t end = here();
        for (uint32_t e : ends) p_->code[e].a = end;
        if (out != kNone && out != dst) emit(MOVE, dst, out, 0, top->pos);
        top_ = mark;
    }

    uint32_t map_cache() {
        p_->map_caches.emplace_back();
        return uint32_t(p_->map_caches.size() - 1);
    }

    uint32_t method_site(const MethodNode* m) {
        MethodSite s;
        s.name = m->name;
        s.key = key(m->name);
        s.optional = m->optional;
        uint32_t n = uint32_t(m->args.size());
        if (m->special == MethodNode::Call) s.special = MethodSite::Call;
        else if (m->special == MethodNode::Curry) s.special = MethodSite::Curry;
        else if (m->name == "type_of" && n == 0) s.special = MethodSite::TypeOf;
        else if (m->name == "is_shared" && n == 0) s.special = MethodSite::IsShared;
        if (auto it = ast_.by_name.find(m->name); it != ast_.by_name.end())
            for (const FnDef* f : it->second) {
                if (f->nparams != n) continue;
                if (f->type_name.empty()) {
                    if (!s.untyped) s.untyped = f;
                } else {
                    s.typed.push_back(f);
                }
            }
        p_->methods.push_back(std::move(s));
        return uint32_t(p_->methods.size() - 1);
    }

    // A chain whose index expressions have been put into registers, for ASSIGN and METHODREF;
    // with `fresh`, each into a temporary of its own (a method's arguments follow them).
    uint32_t chain_desc(const Chain& ch, uint32_t root_reg, const Node* later, bool fresh = false) {
        ChainDesc d;
        d.root = ch.root;
        d.slot = ch.root == Chain::Expr ? root_reg : ch.slot;
        d.root_name = ch.root_name;
        d.root_const = ch.root_const;
        if (ch.root_expr) d.root_pos = ch.root_expr->pos;
        for (const Access& a : ch.acc) {
            ChainStep st;
            st.prop = a.prop;
            st.optional = a.optional;
            st.name = a.name;
            if (a.prop) st.key = key(a.name);
            st.pos = a.pos;
            if (a.index && fresh) {
                st.index_reg = temp();
                expr_to(a.index.get(), st.index_reg);
            } else if (a.index) {
                st.index_reg = reg_before(a.index.get(), later);
            }
            d.steps.push_back(std::move(st));
        }
        p_->chains.push_back(std::move(d));
        return uint32_t(p_->chains.size() - 1);
    }

    // A method called on a variable or element in place, with a `?` somewhere on the way.
    static bool method_optional(const MethodNode* m) {
        if (m->optional) return true;
        if (m->chain)
            for (const Access& a : m->chain->acc)
                if (a.optional) return true;
        return false;
    }

    void method_chain_to(const MethodNode* m, uint32_t dst, std::vector<uint32_t>& ends) {
        uint32_t mark = top_;
        uint32_t n = uint32_t(m->args.size());
        const Chain& ch = *m->chain;
        if (m->special == MethodNode::Call && ch.root == Chain::Local && ch.acc.empty()) {
            // `f.call(…)` on a variable: arguments first, then the pointer it holds now
            uint32_t a = call_base(dst, n);
            for (uint32_t i = 0; i < n; ++i) expr_to(m->args[i].get(), a + i);
            emit(CALLPTR, a, n, method_site(m), m->pos);
            uint32_t e = ext(0, ch.slot, dst);
            if (m->optional) ends.push_back(e);
            if (a != dst) emit(MOVE, dst, a, 0, m->pos);
            top_ = mark;
            return;
        }
        // index expressions, then arguments, then the receiver in place
        uint32_t chain = chain_desc(ch, ch.slot, nullptr, true);
        uint32_t a = call_base(dst, n);
        for (uint32_t i = 0; i < n; ++i) expr_to(m->args[i].get(), a + i);
        emit(METHODREF, a, n, method_site(m), m->pos);
        uint32_t e = ext(0, chain, dst);
        if (method_optional(m)) ends.push_back(e);
        if (a != dst) emit(MOVE, dst, a, 0, m->pos);
        top_ = mark;
    }

    // ---- calls ----
    // Registers for a call's receiver and arguments, at the top: from dst on when dst is the
    // temporary made last (then the result lands where it goes).
    uint32_t call_base(uint32_t dst, uint32_t n) {
        if (dst + 1 == top_ && dst >= def_.nslots) {
            if (n > 1) temps(n - 1);
            return dst;
        }
        return temps(n ? n : 1);
    }

    void call_to(const CallNode* c, uint32_t dst) {
        uint32_t mark = top_;
        uint32_t n = uint32_t(c->args.size());
        uint32_t a = call_base(dst, n);
        if (c->sfn) {
            for (uint32_t i = 0; i < n; ++i) expr_to(c->args[i].get(), a + i);
            p_->fns.push_back(c->sfn);
            emit(CALL, a, n, uint32_t(p_->fns.size() - 1), c->pos);
            ext(0);
        } else if (c->kw != CallNode::None) {
            for (uint32_t i = 0; i < n; ++i) expr_to(c->args[i].get(), a + i);
            p_->natives.push_back({c->name, {}});
            emit(CALLKW, a, n, uint32_t(p_->natives.size() - 1), c->pos, uint8_t(c->kw));
        } else {
            uint8_t by_ref = c->ref_first ? 1 : c->ref_this ? 2 : 0;
            for (uint32_t i = by_ref ? 1 : 0; i < n; ++i) expr_to(c->args[i].get(), a + i);
            p_->natives.push_back({c->name, {}});
            emit(CALLN, a, n, uint32_t(p_->natives.size() - 1), c->pos, by_ref);
            if (by_ref == 1)
                ext(c->first_slot, shared(c->first_slot) ? name(def_.slot_names[c->first_slot]) : kNone, 0, c->args[0]->pos);
            else if (by_ref == 2)
                ext(0, 0, 0, c->args[0]->pos);
        }
        if (a != dst) emit(MOVE, dst, a, 0, c->pos);
        top_ = mark;
    }

    // ---- conditions ----
    // Jumps to the returned patch list when n's value equals `when`; a value that is no bool is
    // MismatchDataType at n.
    void cond(const Node* n, bool when, std::vector<uint32_t>& jumps) {
        if (n->nk == NK::Bin && is_cmp_op(static_cast<const BinNode*>(n)->op)) {
            auto* b = static_cast<const BinNode*>(n);
            uint32_t mark = top_;
            Opnd l = operand_before(b->l.get(), b->r.get());
            Opnd r = operand(b->r.get());
            Value folded;
            if (l.k && r.k && fold(b->op, p_->k[l.i], p_->k[r.i], folded)) {
                if (folded.as_bool() == when) jumps.push_back(emit(JMP, 0, 0, 0, n->pos));
                top_ = mark;
                return;
            }
            if (l.k && r.k) l = {false, in_reg(l, n->pos)};
            Mode m = l.k ? KR : r.k ? RK : RR;
            // the comparison jumps when false
            if (!when) {
                jumps.push_back(emit(jump_cmp_op(b->op, m), 0, 0, 0, n->pos, uint8_t(b->op), m));
                ext(l.i, r.i);
            } else {
                uint32_t skip = emit(jump_cmp_op(b->op, m), 0, 0, 0, n->pos, uint8_t(b->op), m);
                ext(l.i, r.i);
                jumps.push_back(emit(JMP, 0, 0, 0, n->pos));
                patch(skip, here());
            }
            top_ = mark;
            return;
        }
        if (n->nk == NK::AndOr) {
            auto* ao = static_cast<const AndOrNode*>(n);
            if (ao->is_and == !when) {
                // `a && b` jumps when false as soon as one is false; `a || b` when true likewise
                cond(ao->l.get(), when, jumps);
                cond(ao->r.get(), when, jumps);
            } else {
                std::vector<uint32_t> skip;
                cond(ao->l.get(), !when, skip);
                cond(ao->r.get(), when, jumps);
                patch_all(skip, here());
            }
            return;
        }
        uint32_t mark = top_;
        uint32_t r = reg_of(n);
        jumps.push_back(emit(when ? JT : JF, 0, r, 0, n->pos));
        top_ = mark;
    }

    // ---- statements ----
    void stmt(const Node* n) {
        uint32_t mark = top_;
        switch (n->nk) {
            case NK::Let: {
                auto* l = static_cast<const LetNode*>(n);
                // a new variable: its initializer cannot read it, so it is computed in place
                if (l->init) expr_to(l->init.get(), l->slot);
                else emit(LOADU, l->slot, 0, 0, n->pos);
                if (l->top_name) emit(TOPLET, l->slot, name(*l->top_name), 0, n->pos, l->is_const ? 1 : 0);
                break;
            }
            case NK::LocalAssign: {
                auto* a = static_cast<const LocalAssignNode*>(n);
                if (a->op < 0) {
                    if (!shared(a->slot)) {
                        assign_to(a->rhs.get(), a->slot);
                    } else {
                        uint32_t r = reg_of(a->rhs.get());
                        emit(SETLOCAL, a->slot, r, 0, n->pos);
                    }
                } else {
                    Opnd o = operand(a->rhs.get());
                    emit(o.k ? LOCALOP_K : LOCALOP, a->slot, o.i, 0, n->pos, uint8_t(a->op));
                }
                break;
            }
            case NK::Assign: assign(static_cast<const AssignNode*>(n)); break;
            case NK::Block: block(static_cast<const BlockNode*>(n), kNone, true); break;
            case NK::If: if_(static_cast<const IfNode*>(n), kNone); break;
            case NK::Switch: switch_(static_cast<const SwitchNode*>(n), kNone); break;
            case NK::While: case NK::Do: case NK::Loop: case NK::For: loop(n, kNone); break;
            case NK::Try: try_(static_cast<const TryNode*>(n), kNone); break;
            case NK::Return: case NK::Break: case NK::Throw: jump(n); break;
            default: expr_to(n, temp()); break;
        }
        top_ = mark;
    }

    void assign(const AssignNode* a) {
        const Chain& ch = a->target;
        uint8_t x = uint8_t(a->op + 1);
        if (ch.acc.size() == 2 && ch.root == Chain::Local && !ch.acc[0].prop && !ch.acc[0].optional && ch.acc[1].prop &&
            !ch.acc[1].optional) {
            // `xs[i].p op= v` on a variable: the element's property written in place (the key and
            // the slot named again in the operands, for the instruction loop's own write)
            uint32_t d = chain_desc(ch, kNone, a->rhs.get());
            uint32_t vr = reg_of(a->rhs.get());
            emit(SETIDXPROP, d, p_->chains[d].steps[0].index_reg, vr, a->pos, x);
            ext(map_cache(), name(ch.acc[1].name), ch.slot);
            return;
        }
        if (ch.acc.size() == 1 && ch.root == Chain::Local && !ch.acc[0].prop && !ch.acc[0].optional) {
            // `xs[i] = v` and `xs[i] op= v` on a variable (y: the write-back of a MOVEOUT at the top level)
            uint32_t d = chain_desc(ch, kNone, a->rhs.get());
            uint32_t vr = reg_of(a->rhs.get());
            auto wb = std::find(write_backs_.begin(), write_backs_.end(), a);
            emit(SETIDX, d, p_->chains[d].steps[0].index_reg, vr, a->pos, x, wb != write_backs_.end() ? 1 : 0);
            if (wb != write_backs_.end()) write_backs_.erase(wb);
            return;
        }
        if (ch.acc.size() == 1 && (ch.root == Chain::Local || ch.root == Chain::This) && ch.acc[0].prop && !ch.acc[0].optional) {
            // `x.p op= v` and `this.p op= v`: the map's entry written in place (y: on `this`; the
            // slot and key named again in the operands, for the instruction loop's own write)
            uint32_t d = chain_desc(ch, kNone, a->rhs.get());
            uint32_t vr = reg_of(a->rhs.get());
            emit(SETPROP, d, vr, ch.root == Chain::This ? 0 : ch.slot, a->pos, x, ch.root == Chain::This ? 1 : 0);
            ext(map_cache(), name(ch.acc[0].name));
            return;
        }
        uint32_t root = kNone;
        if (ch.root == Chain::Expr) {
            root = temp();
            expr_to(ch.root_expr.get(), root);
        }
        uint32_t d = chain_desc(ch, root, a->rhs.get());
        uint32_t vr = reg_of(a->rhs.get());
        emit(ASSIGN, d, vr, 0, a->pos, x);
    }

    // `let p = xs[i]; …; xs[i] = p;` in one block, xs a variable of this frame: the element moves
    // out into p and back, so a write to p does not copy it while xs holds it too. Nothing between
    // may read xs (it holds () in the meantime) or change i, and nothing may leave before the
    // write-back except an error, which ends the frame and its variables, or, at the top level
    // where the variables outlive a failed run in its scope, brings the element back as it was
    // (MOVEOUT keeps its entries). Not inside a try, whose handler could read xs.
    bool move_out(const std::vector<NodeP>& stmts, size_t at) {
        auto* let = static_cast<const LetNode*>(stmts[at].get());
        if (try_depth_ > 0 || let->top_name || !let->init || let->init->nk != NK::Index) return false;
        auto* in = static_cast<const IndexNode*>(let->init.get());
        if (in->optional || in->base->nk != NK::Local || !plain_local(in->base.get())) return false;
        auto* arr = static_cast<const LocalNode*>(in->base.get());
        if (arr->is_const) return false;
        const Node* idx = in->idx.get();
        bool const_idx = idx->nk == NK::Const && static_cast<const ConstNode*>(idx)->v.is_int();
        if (!const_idx && !plain_local(idx)) return false;
        uint32_t islot = const_idx ? kNone : static_cast<const LocalNode*>(idx)->slot;
        if (islot == let->slot || arr->slot == let->slot) return false;
        for (size_t k = at + 1; k < stmts.size(); ++k) {
            if (stmts[k]->nk != NK::Assign) continue;
            auto* a = static_cast<const AssignNode*>(stmts[k].get());
            const Chain& ch = a->target;
            if (a->op >= 0 || ch.root != Chain::Local || ch.slot != arr->slot || ch.acc.size() != 1 || ch.acc[0].prop ||
                ch.acc[0].optional || a->rhs->nk != NK::Local || static_cast<const LocalNode*>(a->rhs.get())->slot != let->slot)
                continue;
            const Node* wi = ch.acc[0].index.get();
            bool same = const_idx ? wi->nk == NK::Const && static_cast<const ConstNode*>(wi)->v.is_int() &&
                                        static_cast<const ConstNode*>(wi)->v.as_int() == static_cast<const ConstNode*>(idx)->v.as_int()
                                  : wi->nk == NK::Local && static_cast<const LocalNode*>(wi)->slot == islot;
            if (!same || !window_holds(stmts, at + 1, k, arr->slot, islot)) return false;
            uint32_t mark = top_;
            uint32_t ir = reg_of(idx);
            bool top_level = &def_ == ast_.main.get();
            emit(MOVEOUT, let->slot, arr->slot, ir, in->pos, top_level ? 1 : 0);
            ext(0);
            if (top_level) write_backs_.push_back(a);
            top_ = mark;
            return true;
        }
        return false;
    }

    void block(const BlockNode* b, uint32_t dst, bool count) {
        size_t n = b->stmts.size();
        if (n == 0) {
            if (dst != kNone) emit(LOADU, dst, 0, 0, b->pos);
            return;
        }
        if (count) emit(TICK, uint32_t(n), 0, 0, b->stmts[0]->pos);
        for (size_t i = 0; i + 1 < n; ++i) {
            if (b->stmts[i]->nk == NK::Let && move_out(b->stmts, i)) continue;
            stmt(b->stmts[i].get());
        }
        if (dst != kNone) expr_to(b->stmts[n - 1].get(), dst);
        else stmt(b->stmts[n - 1].get());
    }

    // Statements of a loop body, whose count the loop instruction adds per iteration.
    void body(const Node* n, uint32_t& per_iteration) {
        if (n->nk == NK::Block) {
            per_iteration += uint32_t(static_cast<const BlockNode*>(n)->stmts.size());
            block(static_cast<const BlockNode*>(n), kNone, false);
        } else {
            stmt(n);
        }
    }

    void if_(const IfNode* n, uint32_t dst) {
        std::vector<uint32_t> to_else;
        cond(n->cond.get(), false, to_else);
        branch(n->then.get(), dst);
        if (n->els || dst != kNone) {
            uint32_t to_end = emit(JMP, 0, 0, 0, n->pos);
            patch_all(to_else, here());
            if (n->els) branch(n->els.get(), dst);
            else emit(LOADU, dst, 0, 0, n->pos);
            patch(to_end, here());
        } else {
            patch_all(to_else, here());
        }
    }

    void branch(const Node* n, uint32_t dst) {
        if (dst == kNone) stmt(n);
        else {
            uint32_t mark = top_;
            expr_to(n, dst);
            top_ = mark;
        }
    }

    void switch_(const SwitchNode* n, uint32_t dst) {
        uint32_t mark = top_;
        uint32_t v = temp();
        expr_to(n->value.get(), v);
        std::vector<uint32_t> to_end;
        for (const SwitchNode::Case& cs : n->cases) {
            std::vector<uint32_t> to_body;
            if (cs.is_range) {
                uint32_t k = push_k(Value(cs.lo));  // with hi right after it
                push_k(Value(cs.hi));
                to_body.push_back(emit(SWITCHIN, 0, v, k, n->pos, cs.inclusive ? 1 : 0));
            } else {
                for (const Value& e : cs.exact) to_body.push_back(emit(SWITCHEQ, 0, v, konst(e), n->pos));
            }
            uint32_t to_next = emit(JMP, 0, 0, 0, n->pos);
            patch_all(to_body, here());
            std::vector<uint32_t> guard_fails;
            if (cs.guard) cond(cs.guard.get(), false, guard_fails);
            branch(cs.body.get(), dst);
            to_end.push_back(emit(JMP, 0, 0, 0, n->pos));
            patch(to_next, here());
            patch_all(guard_fails, here());
        }
        if (n->def) branch(n->def.get(), dst);
        else if (dst != kNone) emit(LOADU, dst, 0, 0, n->pos);
        patch_all(to_end, here());
        top_ = mark;
    }

    uint32_t push_k(const Value& v) {
        p_->k.push_back(v);
        return uint32_t(p_->k.size() - 1);
    }

    // ---- loops ----
    Loop& open_loop(uint32_t dst) {
        loops_.push_back({dst, try_depth_, kNone, {}, {}});
        return loops_.back();
    }
    void close_loop(uint32_t continue_at, uint32_t exit) {
        Loop& l = loops_.back();
        patch_all(l.continues, continue_at);
        patch_all(l.breaks, exit);
        loops_.pop_back();
    }

    void loop(const Node* n, uint32_t dst) {
        uint32_t mark = top_;
        if (dst != kNone) emit(LOADU, dst, 0, 0, n->pos);
        switch (n->nk) {
            case NK::While: {
                auto* w = static_cast<const WhileNode*>(n);
                uint32_t start = here();
                emit(TICK, 1, 0, 0, n->pos);
                std::vector<uint32_t> to_exit;
                cond(w->cond.get(), false, to_exit);
                open_loop(dst);
                stmt(w->body.get());
                emit(JMP, start, 0, 0, n->pos);
                patch_all(to_exit, here());
                close_loop(start, here());
                break;
            }
            case NK::Do: {
                auto* d = static_cast<const DoNode*>(n);
                uint32_t start = here();
                emit(TICK, 1, 0, 0, n->pos);
                open_loop(dst);
                stmt(d->body.get());
                uint32_t test = here();
                std::vector<uint32_t> again;
                cond(d->cond.get(), !d->until, again);
                patch_all(again, start);
                close_loop(test, here());
                break;
            }
            case NK::Loop: {
                uint32_t start = here();
                emit(TICK, 1, 0, 0, n->pos);
                open_loop(dst);
                stmt(static_cast<const LoopNode*>(n)->body.get());
                emit(JMP, start, 0, 0, n->pos);
                close_loop(start, here());
                break;
            }
            default: for_(static_cast<const ForNode*>(n), dst); break;
        }
        top_ = mark;
    }

    void for_(const ForNode* f, uint32_t dst) {
        const Node* it = f->iter.get();
        if (it->nk == NK::Range && f->idx_slot < 0 && static_cast<const RangeNode*>(it)->l) {
            // `for i in a..b`: a counter in a register, no range made
            auto* rn = static_cast<const RangeNode*>(it);
            uint32_t ctr = temps(2);
            expr_to(rn->l.get(), ctr);
            if (rn->r) expr_to(rn->r.get(), ctr + 1);
            else emit(LOADK, ctr + 1, konst(Value(int64_t(INT64_MAX))), 0, it->pos);
            emit(FORI, ctr, ctr + 1, 0, it->pos, uint8_t((rn->inclusive ? 1 : 0) | (rn->r ? 0 : 2)));
            uint32_t info = ext(f->var_slot, 0, 0, f->pos);
            open_loop(dst);
            uint32_t start = here();
            uint32_t per = 1;
            body(f->body.get(), per);
            uint32_t next = emit(FORI_NEXT, start, ctr, f->var_slot, f->pos, uint8_t(rn->inclusive ? 1 : 0));
            ext(per, 0, 0, f->pos);
            p_->code[info].b = here();
            p_->code[info].c = per;
            close_loop(next, here());
            return;
        }
        uint32_t st = temps(3);
        expr_to(it, st);
        uint32_t forg = emit(FORG, st, f->var_slot, f->idx_slot < 0 ? kNone : uint32_t(f->idx_slot), it->pos);
        uint32_t info = ext(0, 0, 0, f->pos);
        open_loop(dst);
        uint32_t start = here();
        uint32_t per = 1;
        body(f->body.get(), per);
        uint32_t next = emit(FORG_NEXT, start, forg, 0, f->pos);
        p_->code[info].a = here();
        p_->code[info].b = per;
        close_loop(next, here());
    }

    // ---- jumps, try ----
    void jump(const Node* n) {
        switch (n->nk) {
            case NK::Return: {
                auto* r = static_cast<const ReturnNode*>(n);
                if (r->e) emit(RET, reg_of(r->e.get()), 0, 0, n->pos);
                else emit(RETU, 0, 0, 0, n->pos);
                return;
            }
            case NK::Break: {
                auto* b = static_cast<const BreakNode*>(n);
                size_t li = loops_.size() - 1;  // the value may hold loops of its own
                if (b->is_continue) {
                    Opcode j = try_depth_ > loops_[li].try_depth ? LEAVE : JMP;
                    loops_[li].continues.push_back(emit(j, 0, 0, 0, n->pos));
                    return;
                }
                if (b->e) {
                    uint32_t dst = loops_[li].dst;
                    expr_to(b->e.get(), dst != kNone ? dst : temp());
                }
                Opcode j = try_depth_ > loops_[li].try_depth ? LEAVE : JMP;
                loops_[li].breaks.push_back(emit(j, 0, 0, 0, n->pos));
                return;
            }
            default: {
                auto* t = static_cast<const ThrowNode*>(n);
                if (t->rethrow) {
                    emit(RETHROW, 0, 0, 0, n->pos);
                    return;
                }
                uint32_t r = temp();
                if (t->e) expr_to(t->e.get(), r);
                else emit(LOADU, r, 0, 0, n->pos);
                emit(THROW, r, 0, 0, n->pos);
                return;
            }
        }
    }

    // The try block runs as a region of its own (the interpreter catches errors around it);
    // leaving it, normally or by break, continue or return, goes through LEAVE or RET.
    void try_(const TryNode* t, uint32_t dst) {
        emit(TRY, 0, t->catch_slot < 0 ? kNone : uint32_t(t->catch_slot), 0, t->pos);
        uint32_t info = ext(0, 0);
        ++try_depth_;
        branch(t->body.get(), dst);
        uint32_t leave_body = emit(LEAVE, 0, 0, 0, t->pos);
        p_->code[info].a = here();  // the try region ends where the handler starts
        if (dst != kNone) emit(LOADU, dst, 0, 0, t->pos);
        stmt(t->handler.get());
        uint32_t leave_handler = emit(LEAVE, 0, 0, 0, t->pos);
        --try_depth_;
        patch(leave_body, here());
        patch(leave_handler, here());
        p_->code[info].b = here();  // and the handler's there
    }

    AstImpl& ast_;
    FnDef& def_;
    std::unique_ptr<Proto> p_;
    uint32_t top_ = 0, max_top_ = 0;
    std::vector<Loop> loops_;
    uint32_t try_depth_ = 0;
    std::vector<const AssignNode*> write_backs_;  // ends of top-level MOVEOUT windows still to compile
    std::unordered_map<int64_t, uint32_t> int_k_;
    std::unordered_map<std::string, Value>& strings_;
    std::unordered_map<std::string, uint32_t> str_k_;
    std::unordered_map<std::string, uint32_t> names_;
};

}  // namespace

void compile_script(AstImpl& ast) {
    std::unordered_map<std::string, Value> strings;
    FnCompiler(ast, *ast.main, strings).compile();
    for (auto& f : ast.fns) FnCompiler(ast, *f, strings).compile();
}

}  // namespace qz::script::detail
