#pragma once
// Register code: what the compiler makes of a function body and what the interpreter runs.
//
// A frame is an array of registers: first the slots the parser gave the function's parameters
// and variables (a slot captured by a closure may hold a shared cell), then temporaries. An
// instruction names registers, constants, jump targets and entries of its function's tables by
// index. Each instruction has a source position, looked up only when it raises an error.

#include "nodes.h"

namespace qz::script::detail {

// Operand modes of binary instructions: register-register, register-constant, constant-register.
enum Mode : uint8_t { RR, RK, KR };

#define QZ_OPS(X)                                                                                   \
    /* values */                                                                                    \
    X(MOVE)     /* R[a] = R[b] */                                                                   \
    X(LOADK)    /* R[a] = K[b] */                                                                   \
    X(LOADU)    /* R[a] = () */                                                                     \
    X(GETCELL)  /* R[a] = the value of slot b (a variable a closure may share; name c) */           \
    X(GETCAP)   /* R[a] = the value of capture x, slot b (name c): a closure reading it in place */   \
    X(SETLOCAL) /* slot a = R[b], through its cell when shared */                                  \
    X(LOCALOP) X(LOCALOP_K) /* slot a op= R[b] / K[b] (x = op) */                                   \
    X(GETEXT)   /* R[a] = external b (name c) */                                                    \
    X(THIS)     /* R[a] = this */                                                                   \
    X(FNREF)    /* R[a] = pointer to script function name b, or VariableNotFound */                 \
    X(GLOBAL)   /* R[a] = global::name b */                                                         \
    /* operators: R[a] = B op C, B and C by mode y; x = op. The common ones have an opcode per */   \
    /* mode, in the order of Mode */                                                                \
    X(BIN)                                                                                          \
    X(ADD) X(ADD_RK) X(ADD_KR) X(SUB) X(SUB_RK) X(SUB_KR) X(MUL) X(MUL_RK) X(MUL_KR)                \
    X(DIV) X(DIV_RK) X(DIV_KR) X(MOD) X(MOD_RK) X(MOD_KR) X(LT) X(LT_RK) X(LT_KR)                   \
    X(LE) X(LE_RK) X(LE_KR) X(GT) X(GT_RK) X(GT_KR) X(GE) X(GE_RK) X(GE_KR)                         \
    X(EQ) X(EQ_RK) X(EQ_KR) X(NE) X(NE_RK) X(NE_KR)                                                 \
    X(FUSED)    /* R[a] = (R[b] x K[c]) y K[next.a] */                                              \
    X(NEG) X(PLUS) X(NOT) /* R[a] = op R[b] */                                                      \
    /* control */                                                                                   \
    X(JMP)      /* to a */                                                                          \
    X(JT) X(JF) /* to a when R[b] is true / false; a non-bool is MismatchDataType */                \
    /* to a unless (B x C), B and C from next.a/next.b by mode y (an opcode per mode); x = op */   \
    X(JLT) X(JLT_RK) X(JLT_KR) X(JLE) X(JLE_RK) X(JLE_KR) X(JGT) X(JGT_RK) X(JGT_KR)                \
    X(JGE) X(JGE_RK) X(JGE_KR) X(JEQ) X(JEQ_RK) X(JEQ_KR) X(JNE) X(JNE_RK) X(JNE_KR)                \
    X(JUNIT) X(JNOTUNIT) /* to a when R[b] is / is not () */                                        \
    X(TESTBOOL) /* R[a] must be a bool */                                                           \
    X(LEAVE)    /* leaves the innermost try region for a */                                         \
    X(RET) X(RETT) X(RETU) /* returns R[a], copied from a slot / moved from a temporary; returns () */ \
    X(TICK)     /* counts a operations */                                                           \
    X(FORI)     /* integer range loop: R[a] counter from R[b] to R[c] (x: inclusive), var slot next.a, */ \
                /* exit next.b, operations per iteration next.c */                                  \
    X(FORI_NEXT) /* back to a when the counter R[b] (to R[b+1], x: inclusive) has a next value, */ \
                 /* which goes to var slot c; operations per iteration next.a */                   \
    X(FORG)     /* loop over the value in R[a] (state in R[a+1], R[a+2]); var slot b, index slot */ \
                /* c (or ~0u); exit next.a, operations per iteration next.b */                      \
    X(FORG_NEXT) /* back to a when FORG at b has a next element */                                 \
    /* calls */                                                                                     \
    X(CALL)     /* R[a] = script function fns[c](R[a .. a+b)); two wide, as every call the loop */ \
                /* enters, the next an EXT */                                                       \
    X(CALLN)    /* R[a] = native call site c with b arguments R[a .. a+b) (x: first by reference) */ \
    X(CALLKW)   /* R[a] = keyword function x with b arguments R[a .. a+b) */                        \
    X(METHOD)   /* R[a] = method site c on R[a] with b arguments R[a+1 ..] */                       \
    X(METHODREF) /* R[a] = method site c on chain next.a in place, b arguments R[a ..] */           \
    X(CALLPTR)  /* R[a] = the function pointer in slot next.a called with b arguments R[a ..]; */   \
                /* method site c when the slot holds something else */                              \
    X(CLOSURE)  /* R[a] = closure b */                                                              \
    /* access */                                                                                    \
    X(GETIDX)   /* R[a] = R[b][R[c]]; x: optional, jump to next.a on () */                          \
    X(GETPROP)  /* R[a] = R[b].name c (getter site next.b, map cache next.c); x: optional, jump */ \
                /* to next.a on () */                                                               \
    X(IDXPROP)  /* R[a] = R[b][R[c]].name next.a (getter site next.b, map cache next.c) */         \
    X(THISPROP) /* R[a] = this.name c read in place (getter site next.b, map cache next.c) */     \
    X(MOVEOUT)  /* R[a] = slot b[R[c]], an array's element moved out (x: top level, entries kept */ \
                /* until the write-back, a SETIDX with y = 1) */                                    \
    X(SETIDX)   /* chain a: slot[R[b]] op= R[c] (x = op + 1, 0 for =) */                            \
    X(SETIDXPROP) /* chain a: slot next.c [R[b]].name next.b op= R[c] (x = op + 1, 0 for =), */     \
                  /* map cache next.a */                                                            \
    X(SETPROP)  /* chain a: slot c (y = 0) or this (y = 1) .name next.b op= R[b] (x = op + 1, 0 */ \
                /* for =), map cache next.a */                                                      \
    X(ASSIGN)   /* chain a op= R[b] (x = op + 1) */                                                 \
    /* aggregates */                                                                                \
    X(ARRAY)    /* R[a] = [R[b] .. R[b+c)] */                                                       \
    X(MAP)      /* R[a] = map with keys keylists[next.a], values R[b .. b+c) */                     \
    X(INTERP)   /* R[a] = texts of R[b .. b+c) joined */                                            \
    X(RANGE)    /* R[a] = R[b]..R[c]; x bit 1: inclusive, bit 2: open end */                       \
    X(IN)       /* R[a] = R[b] in R[c]; x: negated */                                               \
    /* the rest */                                                                                  \
    X(TOPLET)   /* top-level let of slot a named b (x: constant) */                                 \
    X(ISSHARED) /* R[a] = slot b (x = 0) or external b (x = 1) holds a cell */                      \
    X(ISDEFVAR) /* R[a] = is_def_var(R[b]) with the names of list c */                              \
    X(IMPORT)   /* ModuleNotFound for R[a] */                                                       \
    X(THROW) X(RETHROW)                                                                             \
    X(TRY)      /* try region to next.a, handler to next.b; catch variable slot b or ~0u */         \
    X(SWITCHEQ) /* to a when R[b] equals K[c] and has its kind */                                   \
    X(SWITCHIN) /* to a when R[b] is a number within K[c]..K[c+1] (x: inclusive) */                 \
    X(EXT)      /* operands of the instruction before */

enum Opcode : uint8_t {
#define QZ_ENUM(n) n,
    QZ_OPS(QZ_ENUM)
#undef QZ_ENUM
    OpcodeCount
};

struct Ins {
    Opcode op;
    uint8_t x = 0, y = 0;
    uint32_t a = 0, b = 0, c = 0;
};
static_assert(sizeof(Ins) == 16);

// A native call site: the name, the resolved form for the argument kinds last seen.
struct NativeSite {
    std::string name;
    mutable SiteCache cache;
};

// Lookups of one property at one place in the code: the place where the key was last found, which
// maps of the same keys share (the bodies of an array of records, say), and for the last few maps
// that had no such key, the version they had then.
struct MapCache {
    struct Entry {
        uint64_t version = 0;  // no map has version 0
        uint32_t index = Map::kNone;
    };
    uint32_t guess = 0;
    uint32_t next = 0;
    Entry e[4];
};

// A method call site. Special names are told apart once, here, not on every call.
struct MethodSite {
    std::string name;
    enum Special : uint8_t { Plain, Call, Curry, TypeOf, IsShared } special = Plain;
    bool optional = false;
    const FnDef* untyped = nullptr;  // script function of this name and number of arguments
    std::vector<const FnDef*> typed;  // typed methods of this name and number of arguments
    mutable SiteCache cache;
    Key key{std::string_view()};  // the name, for a function pointer a map holds under it
    mutable MapCache map_cache;
};

// The keys of a map literal, each with a unit value, and where each of its values goes.
struct MapShape {
    Map keys;
    std::vector<uint32_t> place;
};

// An assignment target or a method receiver reached in place: a root and access steps whose
// indexes were evaluated into registers.

struct ChainStep {
    bool prop = false;
    bool optional = false;
    std::string name;
    Key key{std::string_view()};  // of a property step
    uint32_t index_reg = 0;
    Position pos;
    mutable SiteCache get_cache, set_cache;
};
struct ChainDesc {
    Chain::Root root = Chain::Expr;
    uint32_t slot = 0;  // slot, external index or (for an expression root) the register holding it
    std::string root_name;
    bool root_const = false;
    Position root_pos;
    std::vector<ChainStep> steps;
};

struct ClosureDesc {
    const FnDef* def = nullptr;
    std::vector<CaptureSrc> caps;
};

struct Proto {
    std::vector<Ins> code;
    std::vector<Position> pos;
    std::vector<Value> k;
    std::vector<std::string> names;
    std::vector<Key> keys;  // of names, for property lookups
    std::vector<const FnDef*> fns;
    std::vector<NativeSite> natives;
    std::vector<MethodSite> methods;
    std::vector<ChainDesc> chains;
    std::vector<ClosureDesc> closures;
    std::vector<std::vector<std::string>> keylists;  // is_def_var names
    std::vector<MapShape> shapes;  // of map literals
    mutable std::vector<MapCache> map_caches;  // of property lookups, by site
    uint32_t nregs = 0;
    uint32_t nslots = 0;  // the function's slots, the first registers; the rest are temporaries
    std::vector<uint32_t> cap_slots;  // closures: the slot of each captured value, in curried order
    uint32_t ncaps = 0;               // their number
    // A closure whose body only reads its captures, through GETCAP: called by CALLPTR, it reads
    // them from the pointer called, and its slots for them stay unused.
    bool caps_in_place = false;
    const FnDef* def = nullptr;
};

// Turns the syntax trees of a parsed script into register code and frees them.
void compile_script(AstImpl& ast);

}  // namespace qz::script::detail
