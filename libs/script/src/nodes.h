#pragma once
// The syntax tree the parser builds and the compiler turns into register code (bytecode.h). The
// parser resolves every local, parameter and captured variable to a slot of its function's frame
// and every top-level name the script does not declare to an external index bound once per run;
// calls of the script's own functions are bound after parsing. The tree lives only while a script
// compiles.

#include "internal.h"

namespace qz::script::detail {

enum Op : int {
    OpAdd, OpSub, OpMul, OpDiv, OpMod, OpPow, OpShl, OpShr, OpBitAnd, OpBitOr, OpBitXor,
    OpEq, OpNe, OpLt, OpLe, OpGt, OpGe, OpCount
};
const char* op_name(int op);

enum class NK : uint8_t {
    Const, Local, External, This, FnRef, GlobalConst, Unary, Bin, AndOr, Coalesce, In, Range, Index, Prop,
    Array, Map, Interp, Call, Method, Closure, Block, If, Switch, While, Do, Loop, For, Try, Return, Break,
    Throw, Let, Assign, LocalAssign, IsShared, IsDefVar, Import, Unit
};

struct Node {
    Position pos;
    NK nk;
    bool paren = false;  // written in parentheses: a `?.` inside does not end the chain around it
    explicit Node(NK k) : nk(k) {}
    virtual ~Node() = default;
};
using NodeP = std::unique_ptr<Node>;

// Moves the left operand out of an operator chain node, or returns null for other nodes; chains
// of any length are freed and compiled without recursion per operator.
NodeP* chain_left(Node* n);
// Frees a left-leaning operator chain one node at a time.
void unchain(NodeP& left);

struct ConstNode final : Node {
    Value v;
    explicit ConstNode(Value x) : Node(NK::Const), v(std::move(x)) {}
};

struct LocalNode final : Node {
    uint32_t slot;
    bool is_const = false;
    explicit LocalNode(uint32_t s) : Node(NK::Local), slot(s) {}
};

struct ExternalNode final : Node {
    uint32_t idx;
    std::string name;
    ExternalNode(uint32_t i, std::string n) : Node(NK::External), idx(i), name(std::move(n)) {}
};

struct ThisNode final : Node {
    ThisNode() : Node(NK::This) {}
};

// A name that is no variable: a pointer to the script function of that name, or VariableNotFound.
struct FnRefNode final : Node {
    std::string name;
    explicit FnRefNode(std::string n) : Node(NK::FnRef), name(std::move(n)) {}
};

struct GlobalConstNode final : Node {
    std::string name;
    explicit GlobalConstNode(std::string n) : Node(NK::GlobalConst), name(std::move(n)) {}
};

struct UnaryNode final : Node {
    char op;  // '-', '+', '!'
    NodeP e;
    UnaryNode() : Node(NK::Unary) {}
};

struct BinNode final : Node {
    int op;
    NodeP l, r;
    BinNode() : Node(NK::Bin) {}
    ~BinNode() override { unchain(l); }
};

struct AndOrNode final : Node {
    bool is_and;
    NodeP l, r;
    AndOrNode() : Node(NK::AndOr) {}
    ~AndOrNode() override { unchain(l); }
};

struct CoalesceNode final : Node {
    NodeP l, r;
    CoalesceNode() : Node(NK::Coalesce) {}
    ~CoalesceNode() override { unchain(l); }
};

struct InNode final : Node {
    bool negate = false;
    NodeP l, r;
    InNode() : Node(NK::In) {}
    ~InNode() override { unchain(l); }
};

struct RangeNode final : Node {
    bool inclusive = false;
    NodeP l, r;  // r may be null (open end)
    RangeNode() : Node(NK::Range) {}
    ~RangeNode() override { unchain(l); }
};

struct IndexNode final : Node {
    NodeP base, idx;
    bool optional = false;
    IndexNode() : Node(NK::Index) {}
};

struct PropNode final : Node {
    NodeP base;
    std::string name;
    bool optional = false;
    PropNode() : Node(NK::Prop) {}
};

struct ArrayNode final : Node {
    std::vector<NodeP> elems;
    ArrayNode() : Node(NK::Array) {}
};

struct MapNode final : Node {
    std::vector<std::string> keys;
    std::vector<NodeP> vals;
    MapNode() : Node(NK::Map) {}
};

struct InterpNode final : Node {
    std::vector<NodeP> parts;  // constants and blocks
    InterpNode() : Node(NK::Interp) {}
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
    CallNode() : Node(NK::Call) {}
};

// Access steps of an assignment target or a method receiver: `.name`, `[index]`, optionally `?`.
struct Access {
    bool prop = false;
    bool optional = false;
    std::string name;
    NodeP index;
    Position pos;
};

struct Chain {
    // Missing: a name that is no variable here (inside a function); writing it is VariableNotFound
    enum Root : uint8_t { Local, External, This, Expr, Missing } root = Expr;
    uint32_t slot = 0;
    std::string root_name;
    bool root_const = false;
    NodeP root_expr;  // for Expr, and for the position of the root
    std::vector<Access> acc;
};

struct MethodNode final : Node {
    NodeP recv;                    // the receiver as a value
    std::unique_ptr<Chain> chain;  // set when the receiver is an assignment target
    std::string name;
    std::vector<NodeP> args;
    enum Special : uint8_t { Plain, Call, Curry } special = Plain;
    bool optional = false;  // `?.name(…)`: a unit receiver gives unit
    MethodNode() : Node(NK::Method) {}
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
    ClosureNode() : Node(NK::Closure) {}
};

struct BlockNode final : Node {
    std::vector<NodeP> stmts;
    BlockNode() : Node(NK::Block) {}
};

struct IfNode final : Node {
    NodeP cond, then, els;
    IfNode() : Node(NK::If) {}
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
    SwitchNode() : Node(NK::Switch) {}
};

struct WhileNode final : Node {
    NodeP cond, body;
    WhileNode() : Node(NK::While) {}
};

struct DoNode final : Node {
    NodeP body, cond;
    bool until = false;
    DoNode() : Node(NK::Do) {}
};

struct LoopNode final : Node {
    NodeP body;
    LoopNode() : Node(NK::Loop) {}
};

struct ForNode final : Node {
    uint32_t var_slot = 0;
    int64_t idx_slot = -1;
    NodeP iter, body;
    ForNode() : Node(NK::For) {}
};

struct TryNode final : Node {
    NodeP body, handler;
    int64_t catch_slot = -1;
    TryNode() : Node(NK::Try) {}
};

struct ReturnNode final : Node {
    NodeP e;
    ReturnNode() : Node(NK::Return) {}
};

struct BreakNode final : Node {
    NodeP e;
    bool is_continue = false;
    BreakNode() : Node(NK::Break) {}
};

struct ThrowNode final : Node {
    NodeP e;
    bool rethrow = false;  // `throw;` in a catch block
    ThrowNode() : Node(NK::Throw) {}
};

struct LetNode final : Node {
    uint32_t slot = 0;
    NodeP init;
    const std::string* top_name = nullptr;  // set for top-level lets (they go into the scope)
    bool is_const = false;
    std::string name;
    LetNode() : Node(NK::Let) {}
};

struct AssignNode final : Node {
    Chain target;
    int op = -1;  // -1: plain `=`, else the Op of a compound assignment
    NodeP rhs;
    AssignNode() : Node(NK::Assign) {}
};

struct LocalAssignNode final : Node {
    uint32_t slot = 0;
    int op = -1;
    NodeP rhs;
    LocalAssignNode() : Node(NK::LocalAssign) {}
};

struct IsSharedNode final : Node {
    Chain::Root root = Chain::Expr;
    uint32_t slot = 0;
    NodeP e;
    IsSharedNode() : Node(NK::IsShared) {}
};

struct IsDefVarNode final : Node {
    NodeP e;
    std::vector<std::string> visible;  // local names visible here
    IsDefVarNode() : Node(NK::IsDefVar) {}
};

struct ImportNode final : Node {
    NodeP e;
    ImportNode() : Node(NK::Import) {}
};

struct UnitNode final : Node {
    UnitNode() : Node(NK::Unit) {}
};

}  // namespace qz::script::detail
