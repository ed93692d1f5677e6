#pragma once
// The compiled node tree. The parser resolves every local, parameter and captured variable to a
// slot of its function's frame and every top-level name the script does not declare to an external
// index bound once per run; call sites cache the function they resolved.

#include "internal.h"

namespace qz::script::detail {

enum Op : int {
    OpAdd, OpSub, OpMul, OpDiv, OpMod, OpPow, OpShl, OpShr, OpBitAnd, OpBitOr, OpBitXor,
    OpEq, OpNe, OpLt, OpLe, OpGt, OpGe, OpCount
};
const char* op_name(int op);

struct ConstNode final : Node {
    Value v;
    explicit ConstNode(Value x) : v(std::move(x)) { nk = NK::Const; }
    Value eval(Ctx&) const override { return v; }
};

struct LocalNode final : Node {
    uint32_t slot;
    std::string name;
    bool is_const = false;
    LocalNode(uint32_t s, std::string n) : slot(s), name(std::move(n)) { nk = NK::Local; }
    Value eval(Ctx& c) const override;
};

struct ExternalNode final : Node {
    uint32_t idx;
    std::string name;
    ExternalNode(uint32_t i, std::string n) : idx(i), name(std::move(n)) { nk = NK::External; }
    Value eval(Ctx& c) const override;
};

struct ThisNode final : Node {
    ThisNode() { nk = NK::This; }
    Value eval(Ctx& c) const override;
};

// A name that is no variable: a pointer to the script function of that name, or VariableNotFound.
struct FnRefNode final : Node {
    std::string name;
    explicit FnRefNode(std::string n) : name(std::move(n)) { nk = NK::FnRef; }
    Value eval(Ctx& c) const override;
};

struct GlobalConstNode final : Node {
    std::string name;
    explicit GlobalConstNode(std::string n) : name(std::move(n)) { nk = NK::GlobalConst; }
    Value eval(Ctx& c) const override;
};

struct UnaryNode final : Node {
    char op;  // '-', '+', '!'
    NodeP e;
    Value eval(Ctx& c) const override;
};

// Operand shapes a binary node is specialised for: any node, a local slot read in place, a constant.
enum OperandKind : int { AnyOperand, LocalOperand, ConstOperand };

template <int OP, int LK = AnyOperand, int RK = AnyOperand> struct BinNode final : Node {
    NodeP l, r;
    uint32_t lslot = 0, rslot = 0;
    Value lc, rc;
    Value eval(Ctx& c) const override;
};

// `(local OP2 constant) OP constant`, as in `v * 0.99 + 0.01`: both steps without a call.
template <int OP, int OP2> struct FusedNode final : Node {
    uint32_t slot = 0;
    Value k2, k;  // the inner and the outer constant
    Position inner_pos;
    NodeP inner;  // kept for its local's name in error messages
    Value eval(Ctx& c) const override;
};

struct AndOrNode final : Node {
    bool is_and;
    NodeP l, r;
    Value eval(Ctx& c) const override;
};

struct CoalesceNode final : Node {
    NodeP l, r;
    Value eval(Ctx& c) const override;
};

struct InNode final : Node {
    bool negate = false;
    NodeP l, r;
    Value eval(Ctx& c) const override;
};

struct RangeNode final : Node {
    bool inclusive = false;
    NodeP l, r;  // l or r may be null (open bound)
    Value eval(Ctx& c) const override;
};

struct IndexNode final : Node {
    NodeP base, idx;
    bool optional = false;
    IndexNode() { nk = NK::Index; }
    Value eval(Ctx& c) const override;
};

struct PropNode final : Node {
    NodeP base;
    std::string name;
    bool optional = false;
    mutable SiteCache cache;
    PropNode() { nk = NK::Prop; }
    Value eval(Ctx& c) const override;
};

struct ArrayNode final : Node {
    std::vector<NodeP> elems;
    Value eval(Ctx& c) const override;
};

struct MapNode final : Node {
    std::vector<std::string> keys;
    std::vector<NodeP> vals;
    Value eval(Ctx& c) const override;
};

struct InterpNode final : Node {
    std::vector<NodeP> parts;  // constants and blocks
    Value eval(Ctx& c) const override;
};

struct CallNode final : Node {
    std::string name;
    std::vector<NodeP> args;
    const FnDef* sfn = nullptr;  // script function, resolved after parsing
    bool ref_first = false;      // first argument is a plain non-constant local: pass by reference
    bool ref_this = false;       // first argument is `this`: pass by reference
    uint32_t first_slot = 0;
    bool bang = false;           // name!(…)
    enum Kw : uint8_t { None, Call, Curry, MakeFn, TypeOf, Print, Debug, Eval, IsDefFn } kw = None;
    mutable SiteCache cache;
    CallNode() { nk = NK::Call; }
    Value eval(Ctx& c) const override;
};

// Access steps of an assignment target or a method receiver: `.name`, `[index]`, optionally `?`.
struct Access {
    bool prop = false;
    bool optional = false;
    std::string name;
    NodeP index;
    Position pos;
    mutable SiteCache get_cache, set_cache;
};

struct Chain {
    // Missing: a name that is no variable here (inside a function); writing it is VariableNotFound
    enum Root : uint8_t { Local, External, This, Expr, Missing } root = Expr;
    uint32_t slot = 0;
    std::string root_name;
    bool root_const = false;
    NodeP root_expr;  // for Expr, and for reading the root as a value
    std::vector<Access> acc;
};

struct MethodNode final : Node {
    NodeP recv;               // the receiver as a value
    std::unique_ptr<Chain> chain;  // set when the receiver is an assignment target
    std::string name;
    std::vector<NodeP> args;
    enum Special : uint8_t { Plain, Call, Curry } special = Plain;
    bool optional = false;     // `?.name(…)`: a unit receiver gives unit
    bool script_named = true;  // the script defines a function of this name
    mutable SiteCache cache;
    MethodNode() { nk = NK::Method; }
    Value eval(Ctx& c) const override;
};

struct CaptureSrc {
    enum Kind : uint8_t { Local, External, Missing } kind = Local;
    uint32_t index = 0;
    std::string name;
    Position first_use;
};

struct ClosureNode final : Node {
    const FnDef* def = nullptr;
    std::vector<CaptureSrc> caps;
    Value eval(Ctx& c) const override;
};

struct BlockNode final : Node {
    std::vector<NodeP> stmts;
    BlockNode() { nk = NK::Block; }
    Value eval(Ctx& c) const override;
    void exec(Ctx& c) const override;
};

struct IfNode final : Node {
    NodeP cond, then, els;
    Value eval(Ctx& c) const override;
    void exec(Ctx& c) const override;
};

struct SwitchNode final : Node {
    NodeP value;
    struct Case {
        std::vector<Value> exact;
        bool is_range = false;
        int64_t lo = 0, hi = 0;
        bool inclusive = false;
        NodeP guard, body;
    };
    std::vector<Case> cases;  // exact cases first, then range cases, in text order
    NodeP def;
    Value eval(Ctx& c) const override;
};

struct WhileNode final : Node {
    NodeP cond, body;
    Value eval(Ctx& c) const override;
};

struct DoNode final : Node {
    NodeP body, cond;
    bool until = false;
    Value eval(Ctx& c) const override;
};

struct LoopNode final : Node {
    NodeP body;
    Value eval(Ctx& c) const override;
};

struct ForNode final : Node {
    uint32_t var_slot = 0;
    int64_t idx_slot = -1;
    NodeP iter, body;
    Value eval(Ctx& c) const override;
};

struct TryNode final : Node {
    NodeP body, handler;
    int64_t catch_slot = -1;
    Value eval(Ctx& c) const override;
};

struct ReturnNode final : Node {
    NodeP e;
    Value eval(Ctx& c) const override;
};

struct BreakNode final : Node {
    NodeP e;
    bool is_continue = false;
    Value eval(Ctx& c) const override;
};

struct ThrowNode final : Node {
    NodeP e;
    bool rethrow = false;      // `throw;` in a catch block
    int64_t catch_slot = -1;   // the caught error, for rethrow
    Value eval(Ctx& c) const override;
};

struct LetNode final : Node {
    uint32_t slot = 0;
    NodeP init;
    const std::string* top_name = nullptr;  // set for top-level lets (they go into the scope)
    bool is_const = false;
    std::string name;
    Value eval(Ctx& c) const override;
    void exec(Ctx& c) const override;
};

struct AssignNode final : Node {
    Chain target;
    int op = -1;  // -1: plain `=`, else the Op of a compound assignment
    NodeP rhs;
    Value eval(Ctx& c) const override;
    void exec(Ctx& c) const override;
};

struct LocalAssignNode final : Node {
    uint32_t slot = 0;
    int op = -1;
    NodeP rhs;
    Value eval(Ctx& c) const override;
    void exec(Ctx& c) const override;
};

struct IsSharedNode final : Node {
    Chain::Root root = Chain::Expr;
    uint32_t slot = 0;
    NodeP e;
    Value eval(Ctx& c) const override;
};

struct IsDefVarNode final : Node {
    NodeP e;
    std::vector<std::string> visible;  // local names visible here
    Value eval(Ctx& c) const override;
};

struct ImportNode final : Node {
    NodeP e;
    Value eval(Ctx& c) const override;
};

struct UnitNode final : Node {
    Value eval(Ctx&) const override { return {}; }
};

}  // namespace qz::script::detail
