// The parser: tokens to the node tree of nodes.h, resolving variables to frame slots as it goes.
//
// Sections: scopes and name resolution · statements · expressions (precedence climbing, unary,
// postfix, primary) · closures and function definitions · switch · entry point.

#include "lexer.h"
#include "bytecode.h"
#include "nodes.h"

#include <fmt/format.h>

#include <set>
#include <unordered_map>
#include <unordered_set>

namespace qz::script::detail {

// Turns script text into a node tree by recursive descent, then passes the tree to compile_script.
// The function parse builds a Parser, gives it its stack bounds and runs parse_script, which reads
// statements through the current TokenStream and gives each variable a slot in the current
// FnScope. Closures and functions are parsed in scopes of their own, whose slot tables finish
// hands to their definitions. An error at any depth is thrown as PErr and caught in parse, so the
// parser's state is not used again after one. Calls are linked to script functions only after the
// last statement, when the definitions are known.
const char* stack_floor();

namespace {

// Carries a parse error up through the recursive calls as a C++ exception. parse catches it and
// moves the ParseError into its result, so callers of parse see a value and not this type.
struct PErr {
    ParseError e;
};

[[noreturn]] void perr(std::string kind, std::string msg, Position p) { throw PErr{ParseError{std::move(kind), std::move(msg), p}}; }

// The parser's view of the tokens: a streaming lexer for the script, or the list of an
// interpolation. The current token and the few before it stay where they are, so a reference to
// one survives the next few advances.
class TokenStream {
public:
    explicit TokenStream(StreamLexer* lx) : lx_(lx) {}
    // The list is borrowed and must outlive the stream. It must hold at least one token, since
    // `at` clamps to the last one.
    explicit TokenStream(const std::vector<Token>* v) : vec_(v) {}
    // Returns the token k places after the current one, taking tokens from the lexer only as they
    // are asked for. With cur_ 5 and made_ 6, at(2) makes tokens 6 and 7 and returns the one in
    // ring slot 7. Once the newest token is End or Error no more are made and reads beyond it give
    // that same token, so looking ahead near the end needs no check by the caller. In a list,
    // reads past the end give its last token.
    const Token& at(size_t k) const {
        if (vec_) return (*vec_)[std::min(cur_ + k, vec_->size() - 1)];
        while (made_ <= cur_ + k) {
            if (made_ > 0 && terminal(ring_[(made_ - 1) % kRing])) return ring_[(made_ - 1) % kRing];
            ring_[made_ % kRing] = lx_->next();
            ++made_;
        }
        return ring_[(cur_ + k) % kRing];
    }
    // Moves to the next token but stays put on the last one: in a list at the final index, in a
    // lexer stream when at(1) could make nothing after a terminal token. Calling it again at the
    // end therefore changes nothing. at(1) has to run first, because the next token may not have
    // been read yet and made_ would then say there is none.
    void adv() {
        if (vec_) {
            if (cur_ + 1 < vec_->size()) ++cur_;
            return;
        }
        at(1);
        if (made_ > cur_ + 1) ++cur_;
    }

private:
    static bool terminal(const Token& t) { return t.t == Tok::End || t.t == Tok::Error; }
    // the parser looks at most two tokens ahead; the rest of the ring is the tokens before
    static constexpr size_t kRing = 16;
    // Just one of lx_ and vec_ is set, by the constructor used. vec_ decides which path `at` and
    // `adv` take.
    StreamLexer* lx_ = nullptr;
    const std::vector<Token>* vec_ = nullptr;
    // Slot n % 16 holds token n until token n + 16 is made, so a reference to a token goes stale
    // once parsing has moved well past it. Code that needs a text after parsing a whole expression
    // has to copy it first. The members are mutable because `at` is const yet fills the ring on
    // demand.
    mutable Token ring_[kRing];
    mutable size_t made_ = 0;  // tokens taken from the lexer
    mutable size_t cur_ = 0;   // the current token's number
};

// One declaration. The reference member means a Var can be built and destroyed but not assigned
// over, which suits a vector that grows and shrinks only at its end.
struct Var {
    const std::string& name;  // interned by the parser, so it outlives the scope that declares it
    uint32_t slot;
    bool is_const;
};

// The variables of one function (or closure, or the top level) in declaration order, with an
// index from name to the visible declarations of that name, so lookups stay constant-time in
// big scripts.
struct FnScope {
    FnScope* parent = nullptr;
    // At most one of these is set. With neither, the scope belongs to a script function, which
    // sees no variables outside itself. resolve picks its path by them.
    bool is_top = false, is_closure = false;
    std::vector<Var> vars;
    std::unordered_map<std::string_view, std::vector<uint32_t>> by_name;  // name → positions in vars
    // Grows with each new slot and is not lowered when a block closes, so two variables of one
    // function have different slots even if their blocks do not overlap.
    uint32_t nslots = 0;
    std::vector<std::string> slot_names;  // per slot
    std::vector<char> captured;           // per slot: a closure made here captures it
    std::vector<CaptureSrc> caps;
    // Runs parallel to caps: cap_slots[i] is the slot in this scope that holds the capture
    // caps[i].
    std::vector<uint32_t> cap_slots;
    std::unordered_map<std::string_view, uint32_t> cap_index;  // name → position in caps
    // Loops open around the current token within this function. A closure starts a fresh scope
    // with 0, so `break` in a closure body cannot refer to a loop outside the closure.
    int loop_depth = 0;
    // Is 0 outside all blocks of the function. Together with is_top that is how parse_stmt and
    // parse_let recognise global level.
    int block_depth = 0;
    int catch_depth = 0;

    // `name` must be an interned string, because both the Var's reference and the string_view key
    // in by_name point into it. A second declaration of a name goes to the end of that name's list
    // and so hides the first.
    void add(const std::string& name, uint32_t slot, bool is_const) {
        vars.push_back({name, slot, is_const});
        by_name[name].push_back(uint32_t(vars.size() - 1));
    }
    // The last position in a name's list is its innermost declaration. After `let x = 1; { let x =
    // 2;` the list for x is [0, 1] and the second is found; when the block closes it is [0] again.
    // Null means this scope itself does not declare the name. The pointer holds only until vars
    // next changes.
    const Var* find(std::string_view name) const {
        auto it = by_name.find(name);
        return it == by_name.end() || it->second.empty() ? nullptr : &vars[it->second.back()];
    }
    // Ends the variables declared since `mark` (a block closes).
    void pop_to(size_t mark) {
        // Variables go from the newest back, so the last position in the name's list is the one
        // being dropped. The index entry has to go before the Var, whose name is needed to find
        // it.
        while (vars.size() > mark) {
            auto it = by_name.find(vars.back().name);
            it->second.pop_back();
            if (it->second.empty()) by_name.erase(it);
            vars.pop_back();
        }
    }
};

// How resolve found a name. Local also covers a variable that a closure captured, as it then has a
// slot in the closure's own frame. External is a name the top level does not declare, listed in
// ast_.externals. Missing is an undeclared name in a script function. FnName is an undeclared name
// used in a closure that matches a script function.
enum class Res { Local, External, Missing, FnName };

// Gives the wording for an error message when the node is a literal, or null when it is not, which
// callers take to mean that nothing can be checked while parsing. An array, map or interpolated
// string counts as a literal even if its elements are not constant.
const char* literal_kind(const Node* n) {
    if (n->nk == NK::Const) {
        const Value& v = static_cast<const ConstNode*>(n)->v;
        switch (v.kind()) {
            case Kind::Int: case Kind::Float: return "a number";
            case Kind::String: return "a string";
            case Kind::Char: return "a character";
            case Kind::Unit: return "()";
            case Kind::Bool: return "a boolean";
            default: return "a value";
        }
    }
    if (dynamic_cast<const ArrayNode*>(n)) return "an array";
    if (dynamic_cast<const MapNode*>(n)) return "an object map";
    if (dynamic_cast<const InterpNode*>(n)) return "a string";
    return nullptr;
}

class Parser {
public:
    Parser(const Engine::Impl& eng, AstImpl& ast) : eng_(eng), ast_(ast) {}

    // Reads the top level. Function definitions go to ast_.fns through parse_fn, and the other
    // statements collect in main. A statement needs a `;` after it unless it ended with a block or
    // the script ends there. The slot table is handed over only after the last statement, because
    // slots are still being added until then.
    void parse_script(std::string_view text) {
        StreamLexer lx(text);
        TokenStream script(&lx);
        toks_ = &script;
        FnScope top;
        top.is_top = true;
        cur_ = &top;
        auto main = std::make_unique<BlockNode>();
        main->pos = {1, 1};
        while (!at_end()) {
            if (is_p(";")) {
                adv();
                continue;
            }
            if (is_id("fn") || (is_id("private") && peek_is_id(1, "fn"))) {
                parse_fn();
                continue;
            }
            bool block_end = false;
            main->stmts.push_back(parse_stmt(block_end));
            if (at_end()) break;
            if (is_p(";")) adv();
            else if (!block_end) perr("MissingToken", "Expecting ';' to terminate this statement", tok().pos);
        }
        ast_.main = std::make_unique<FnDef>();
        ast_.main->pos = {1, 1};
        finish(top, *ast_.main);
        ast_.main->body = std::move(main);
        // Linking waits until here so that a call may come before the definition it refers to. The
        // lookup uses the name and the number of arguments: `f(1, 2)` asks for f with 2.
        for (CallNode* c : calls_) c->sfn = ast_.find(c->name, uint32_t(c->args.size()));
    }

private:
    // ---- tokens ----
    const Token& tok() const { return toks_->at(0); }
    const Token& peek(size_t k) const { return toks_->at(k); }
    // A lexer error arrives as a token, not as an exception. adv and at_end test for it, so it is
    // reported with its own kind and place before a grammar rule can mistake the token for a
    // missing bracket or name.
    void check_error() const {
        const Token& t = toks_->at(0);
        if (t.t == Tok::Error) perr(t.err_kind, t.text, t.pos);
    }
    bool at_end() const {
        check_error();
        return tok().t == Tok::End;
    }
    void adv() {
        toks_->adv();
        check_error();
    }
    // Short texts compared in place: these run several times for every token.
    static bool same(const std::string& a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < b.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    bool is_p(std::string_view p) const { return tok().t == Tok::Punct && same(tok().text, p); }
    bool is_id(std::string_view w) const { return tok().t == Tok::Ident && same(tok().text, w); }
    bool peek_is_id(size_t k, std::string_view w) const { return peek(k).t == Tok::Ident && same(peek(k).text, w); }
    bool peek_is_p(size_t k, std::string_view p) const { return peek(k).t == Tok::Punct && same(peek(k).text, p); }
    // Consumes the punctuation p or fails. The end of the script gets an error kind of its own, so
    // unfinished input can be told from a wrong token.
    void expect(std::string_view p, std::string_view what) {
        check_error();
        if (!is_p(p)) {
            if (tok().t == Tok::End) perr("UnexpectedEOF", "Script is incomplete", tok().pos);
            perr("MissingToken", fmt::format("Expecting '{}' {}", p, what), tok().pos);
        }
        adv();
    }

    // ---- depth ----
    struct DepthGuard {
        Parser& p;
        // Counts one level for as long as the guard lives. If check_depth throws here, the
        // destructor does not run and the count stays raised, which has no effect because the
        // error ends the parse.
        DepthGuard(Parser& pp, Position pos) : p(pp) {
            ++p.depth_;
            p.check_depth(p.depth_, pos);
        }
        ~DepthGuard() { --p.depth_; }
    };

    // Applies three bounds: the host's limit for code inside or outside functions (0 means none),
    // kHardDepth, and the C++ stack in use. With a limit of 64, d = 64 passes and 65 fails. The
    // depth is a parameter and not read from depth_, because parse_postfix adds steps that it
    // counts itself.
    void check_depth(uint32_t d, Position pos) const {
        uint32_t lim = in_fn_ ? eng_.max_expr_inside : eng_.max_expr_outside;
        if ((lim && d > lim) || d > kHardDepth) perr("ExprTooDeep", "Expression exceeds maximum complexity", pos);
        // The address of this frame shows how far the stack has grown, taking it to grow
        // downwards. The distance from stack_base_ is what parsing has used so far; more than 2
        // MiB of it, or an address below stack_floor_, ends the parse whatever the depth count
        // says.
        const char* here = static_cast<const char*>(__builtin_frame_address(0));
        if (here < stack_floor_ || stack_base_ - here > 2 * 1024 * 1024)
            perr("ExprTooDeep", "Expression exceeds maximum complexity", pos);
    }
    // Nesting is bounded even when the host lifts the limits, so that neither the parser nor the
    // evaluator can run out of C++ stack.
    static constexpr uint32_t kHardDepth = 1000;

    // ---- scopes ----
    const std::string& intern(const std::string& name) { return *names_.insert(name).first; }

    // The name is visible from this call on, so a caller whose initialiser or iterated expression
    // must not see the new variable has to parse that expression first. Declaring a name twice in
    // one scope makes a second slot and hides the first.
    uint32_t declare(const std::string& name, bool is_const) {
        uint32_t slot = new_slot(cur_, name);
        cur_->add(intern(name), slot, is_const);
        return slot;
    }
    // Keeps slot_names, captured and nslots in step, so the returned index is valid in both
    // vectors. The scope is a parameter because resolve also adds slots to enclosing closures, not
    // just to cur_.
    static uint32_t new_slot(FnScope* s, const std::string& name) {
        s->slot_names.push_back(name);
        s->captured.push_back(0);
        return s->nslots++;
    }
    // Hands a function scope's slot table to its definition.
    static void finish(FnScope& s, FnDef& def) {
        // The vectors are moved out, so this must be the last use of the scope for resolving
        // names. cap_slots is left in place for the loop below.
        def.nslots = s.nslots;
        def.slot_names = std::move(s.slot_names);
        def.captured = std::move(s.captured);
        for (uint32_t slot : s.cap_slots) def.captured[slot] = 1;  // they hold the captured cells
    }

    // Looks in the scope's own declarations, then in what the closure has already captured, then
    // asks the parent and records a capture. For `let n = 1; |x| x + n`, n is slot 0 outside, so
    // the outer captured[0] is set; the closure, where x has slot 0, gets slot 1 for n, and the
    // result is Local with idx 1. Nested closures repeat this at each level, so a middle closure
    // captures a variable that only the inner one uses.
    Res resolve(FnScope* s, const std::string& name, Position pos, uint32_t& idx, bool& is_const) {
        if (const Var* v = s->find(name)) {
            idx = v->slot;
            is_const = v->is_const;
            return Res::Local;
        }
        is_const = false;
        if (s->is_closure) {
            // A later use of a captured name gets the slot made at its first use, so a name is
            // captured once per closure.
            if (auto it = s->cap_index.find(name); it != s->cap_index.end()) {
                idx = s->cap_slots[it->second];
                return Res::Local;
            }
            uint32_t pidx = 0;
            bool pc = false;
            Res r = resolve(s->parent, name, pos, pidx, pc);
            if (r == Res::FnName) return r;
            // The name of a script function is not captured. It passes as FnName through the
            // enclosing closures, and var_node makes a reference by name from it. A variable of
            // the same name found further out comes back as Local and takes precedence.
            if ((r == Res::External || r == Res::Missing) && fn_names_.count(name)) return Res::FnName;
            CaptureSrc cs;
            // A name that no outer scope declares still gets a capture and a slot here, with its
            // kind kept. pidx is a slot of the parent for Local, a position in ast_.externals for
            // External, and stays 0 for Missing.
            cs.kind = r == Res::Local ? CaptureSrc::Local : r == Res::External ? CaptureSrc::External : CaptureSrc::Missing;
            cs.index = pidx;
            cs.name = name;
            cs.first_use = pos;
            // The flag has to be set while the parent scope is still open, before finish moves its
            // flags into the definition.
            if (r == Res::Local) s->parent->captured[pidx] = 1;
            uint32_t slot = new_slot(s, name);
            s->cap_index.emplace(intern(name), uint32_t(s->caps.size()));
            s->caps.push_back(cs);
            s->cap_slots.push_back(slot);
            idx = slot;
            return Res::Local;
        }
        if (s->is_top) {
            // Each external name has one index however often it is used. The candidate index is
            // the current size of externals, which is the position the push_back below fills; for
            // a known name try_emplace leaves the entry alone and nothing is appended.
            auto [it, fresh] = external_index_.try_emplace(intern(name), uint32_t(ast_.externals.size()));
            if (fresh) ast_.externals.push_back(name);
            idx = it->second;
            return Res::External;
        }
        return Res::Missing;
    }

    NodeP var_node(const std::string& name, Position pos) {
        uint32_t idx = 0;
        bool is_const = false;
        Res r = resolve(cur_, name, pos, idx, is_const);
        NodeP n;
        switch (r) {
            case Res::Local: {
                auto l = std::make_unique<LocalNode>(idx);
                l->is_const = is_const;
                n = std::move(l);
                break;
            }
            case Res::External: n = std::make_unique<ExternalNode>(idx, name); break;
            // Neither case has a slot or an index to record, so the node carries just the name. As
            // the root of an assignment it becomes Chain::Missing in to_chain.
            case Res::Missing:
            case Res::FnName: n = std::make_unique<FnRefNode>(name); break;
        }
        n->pos = pos;
        return n;
    }

    // A literal past a size limit the host set can never be made: a compile error.
    static void check_literal(size_t n, uint64_t limit, const char* what, Position p) {
        // A limit of 0 means there is none, and a size equal to the limit passes.
        if (limit && n > limit) perr("LiteralTooLarge", fmt::format("{} exceeds the maximum limit ({})", what, limit), p);
    }

    void check_ident(const Token& t, const char* kind, const char* msg) {
        check_error();
        // The end of the script is tested before the token's kind, or an unfinished script would
        // be reported with the caller's message about a missing name.
        if (t.t == Tok::End) perr("UnexpectedEOF", "Script is incomplete", t.pos);
        if (t.t != Tok::Ident || is_keyword(t.text)) perr(kind, msg, t.pos);
    }

    // ---- statements ----
    // A block holding one plain expression evaluates as that expression: no scope to open and
    // nothing to count but the expression itself.
    static NodeP unwrap(NodeP b) {
        // b must come from parse_block, since the cast is not checked. A block that is empty or
        // has several statements is returned as it is, while `{ a + 1 }` becomes the node of the
        // addition alone.
        auto* blk = static_cast<BlockNode*>(b.get());
        if (blk->stmts.size() != 1) return b;
        Node* only = blk->stmts[0].get();
        // A lone `let` still needs the block that limits its variable, and a nested block is kept
        // inside its outer one.
        if (dynamic_cast<LetNode*>(only) || dynamic_cast<BlockNode*>(only)) return b;
        return std::move(blk->stmts[0]);
    }

    // Variables declared inside are dropped by pop_to at the closing brace, though their slots
    // stay allotted. Statements need `;` between them except after one that ended in a block; the
    // last needs none, and stray `;` are skipped. The result is a BlockNode, which unwrap relies
    // on.
    NodeP parse_block() {
        Position p = tok().pos;
        if (!is_p("{")) {
            if (tok().t == Tok::End) perr("UnexpectedEOF", "Script is incomplete", p);
            perr("MissingToken", "Expecting '{' to start a statement block", p);
        }
        DepthGuard g(*this, p);
        adv();
        auto b = std::make_unique<BlockNode>();
        b->pos = p;
        size_t mark = cur_->vars.size();
        ++cur_->block_depth;
        while (!is_p("}")) {
            if (at_end()) perr("MissingToken", "Expecting '}' to end a statement block", tok().pos);
            if (is_p(";")) {
                adv();
                continue;
            }
            if (is_id("fn") || (is_id("private") && peek_is_id(1, "fn")))
                perr("WrongFnDefinition",
                     "Function definitions must be at global level and cannot be inside a block or another function",
                     tok().pos);
            bool block_end = false;
            b->stmts.push_back(parse_stmt(block_end));
            if (is_p("}")) break;
            if (is_p(";")) adv();
            else if (!block_end) {
                if (tok().t == Tok::End) perr("MissingToken", "Expecting '}' to end a statement block", tok().pos);
                perr("MissingToken", "Expecting ';' to terminate this statement", tok().pos);
            }
        }
        adv();
        --cur_->block_depth;
        cur_->pop_to(mark);
        return b;
    }

    // Sets block_end when the statement closed with a block of its own, which tells the caller
    // that no `;` need follow; `do` leaves it false, as it ends with a condition. Statements that
    // open with `if`, `{` and the like return at once without looking for operators, so in `if a {
    // 1 } else { 2 } - 3` the `- 3` starts a new statement.
    NodeP parse_stmt(bool& block_end) {
        block_end = false;
        check_error();
        const Token& t = tok();
        Position p = t.pos;
        if (t.t == Tok::Ident) {
            const std::string& w = t.text;
            if (same(w, "let") || same(w, "const")) return parse_let(false);
            if (same(w, "export")) {
                if (!(cur_->is_top && cur_->block_depth == 0))
                    perr("WrongExport", "Export statement can only appear at global level", p);
                adv();
                if (is_id("let") || is_id("const")) return parse_let(true);
                // Exporting an existing name is checked for its form alone and gives a unit node.
                // Neither this name nor the one after `as` is kept.
                check_ident(tok(), "VariableExpected", "Expecting name of a variable");
                adv();
                if (is_id("as")) {
                    adv();
                    check_ident(tok(), "VariableExpected", "Expecting name of a variable");
                    adv();
                }
                auto u = std::make_unique<UnitNode>();
                u->pos = p;
                return u;
            }
            if (same(w, "import")) {
                adv();
                auto n = std::make_unique<ImportNode>();
                n->pos = p;
                n->e = parse_expr();
                if (is_id("as")) {
                    adv();
                    check_ident(tok(), "VariableExpected", "Expecting name of a variable");
                    adv();
                }
                return n;
            }
            if (same(w, "if") || same(w, "switch") || same(w, "while") || same(w, "loop") || same(w, "for") || same(w, "try")) {
                block_end = true;
                return parse_primary_keyword();
            }
            if (same(w, "do")) return parse_primary_keyword();
            if (same(w, "fn"))
                perr("WrongFnDefinition",
                     "Function definitions must be at global level and cannot be inside a block or another function", p);
        }
        if (t.t == Tok::Punct && same(t.text, "{")) {
            block_end = true;
            return parse_block();
        }
        NodeP e = parse_expr();
        if (tok().t == Tok::Punct) {
            // The two tables run in parallel, and -1 stands for plain `=`. prec gives `=` and the
            // compound forms 0, so parse_expr stops in front of them and an assignment is
            // recognised only here, after a whole expression. The right side is an expression too,
            // so in `a = b = 1` the second `=` is left over and the caller reports a missing `;`.
            static const char* ops[] = {"=", "+=", "-=", "*=", "/=", "%=", "**=", "<<=", ">>=", "&=", "|=", "^="};
            static const int codes[] = {-1, OpAdd, OpSub, OpMul, OpDiv, OpMod, OpPow, OpShl, OpShr, OpBitAnd, OpBitOr, OpBitXor};
            for (int k = 0; k < 12; ++k) {
                if (tok().text == ops[k]) {
                    Position ap = tok().pos;
                    adv();
                    return make_assign(std::move(e), codes[k], parse_expr(), ap);
                }
            }
        }
        return e;
    }

    NodeP parse_let(bool /*exported: there are no modules*/) {
        bool is_const = is_id("const");
        Position p = tok().pos;
        adv();
        check_ident(tok(), "VariableExpected", "Expecting name of a variable");
        std::string name = tok().text;
        adv();
        auto n = std::make_unique<LetNode>();
        n->pos = p;
        if (is_p("=")) {
            adv();
            // The initialiser is parsed before the name is declared, so in `let x = x + 1` the
            // right-hand x is the earlier one. Without `=`, init stays empty.
            n->init = parse_expr();
        }
        n->is_const = is_const;
        n->name = name;
        n->slot = declare(name, is_const);
        if (cur_->is_top && cur_->block_depth == 0) {
            // Points at the node's own field, so the node must stay where it is on the heap.
            // Moving the unique_ptr that owns it does not relocate it.
            n->top_name = &n->name;
            // kept with the script, so `global::X` also works in callbacks the host calls later
            if (is_const && n->init && n->init->nk == NK::Const)
                ast_.literal_consts.emplace_back(name, static_cast<ConstNode*>(n->init.get())->v);
        }
        return n;
    }

    // Flattens nested property and index nodes into a root and a list of accesses. It recurses to
    // the base first, so `a.b[i]` gives root a and the accesses b, then [i], in the order they are
    // applied. The nodes are taken apart on the way, but a root that cannot start a chain returns
    // false before anything is moved, so e is then still whole.
    bool to_chain(NodeP& e, Chain& ch) {
        switch (e->nk) {
            case NK::Local: {
                auto* l = static_cast<LocalNode*>(e.get());
                ch.root = Chain::Local;
                ch.slot = l->slot;
                // Slot numbers belong to the function being parsed, so this must run while cur_ is
                // still the scope in which the node was made.
                ch.root_name = cur_->slot_names[l->slot];
                ch.root_const = l->is_const;
                ch.root_expr = std::move(e);
                return true;
            }
            case NK::External: {
                auto* l = static_cast<ExternalNode*>(e.get());
                ch.root = Chain::External;
                ch.slot = l->idx;
                ch.root_name = l->name;
                ch.root_expr = std::move(e);
                return true;
            }
            case NK::This:
                ch.root = Chain::This;
                ch.root_expr = std::move(e);
                return true;
            case NK::FnRef:
                ch.root = Chain::Missing;
                ch.root_name = static_cast<FnRefNode*>(e.get())->name;
                ch.root_expr = std::move(e);
                return true;
            case NK::Prop: {
                auto* pn = static_cast<PropNode*>(e.get());
                if (!to_chain(pn->base, ch)) return false;
                Access a;
                a.prop = true;
                a.optional = pn->optional;
                a.name = pn->name;
                a.pos = pn->pos;
                ch.acc.push_back(std::move(a));
                return true;
            }
            case NK::Index: {
                auto* in = static_cast<IndexNode*>(e.get());
                if (!to_chain(in->base, ch)) return false;
                Access a;
                a.optional = in->optional;
                a.index = std::move(in->idx);
                a.pos = in->pos;
                ch.acc.push_back(std::move(a));
                return true;
            }
            default: return false;
        }
    }

    // Receiver chains for method calls: only variables, `this`, properties and indexes.
    static bool chainable(const Node* e) {
        // The roots accepted here are a subset of those to_chain accepts, so parse_postfix may
        // ignore to_chain's result once this has returned true. A widening of this list has to
        // keep that so.
        while (true) {
            switch (e->nk) {
                case NK::Local: case NK::External: case NK::This: return true;
                case NK::Prop: e = static_cast<const PropNode*>(e)->base.get(); break;
                case NK::Index: e = static_cast<const IndexNode*>(e)->base.get(); break;
                default: return false;
            }
        }
    }

    // Chooses the node for an assignment. A local variable without accesses gives a
    // LocalAssignNode, any other target that to_chain can flatten an AssignNode. The rest is
    // refused, including a variable in parentheses, which parse_primary has wrapped in a block.
    NodeP make_assign(NodeP lhs, int op, NodeP rhs, Position ap) {
        Position lp = lhs->pos;
        // `a && b = c` is read as (a && b) = c, hence the hint about `==`.
        if (dynamic_cast<AndOrNode*>(lhs.get()))
            perr("AssignmentToInvalidLHS", "Possibly a typo of '=='?", ap);
        // our extension: `get("a").text = v`, a property of a call result
        if (lhs->nk == NK::Prop) {
            const Node* b = lhs.get();
            // Finds the innermost base without changing the tree, because only a call or method
            // root takes this path; with any other root, lhs must reach to_chain whole.
            while (b->nk == NK::Prop || b->nk == NK::Index)
                b = b->nk == NK::Prop ? static_cast<const PropNode*>(b)->base.get() : static_cast<const IndexNode*>(b)->base.get();
            if (b->nk == NK::Call || b->nk == NK::Method) {
                auto n = std::make_unique<AssignNode>();
                n->pos = ap;
                n->op = op;
                n->rhs = std::move(rhs);
                NodeP root;
                std::vector<Access> acc;
                NodeP* cur = &lhs;
                std::vector<Access> rev;
                // Accesses are met from the outside in: for `get(1).b[0].text` rev becomes text,
                // [0], b, and the reversing loop below restores b, [0], text. cur points at the
                // owning pointer inside the tree, so the call node can be moved out once the walk
                // ends at it.
                while ((*cur)->nk == NK::Prop || (*cur)->nk == NK::Index) {
                    Access a;
                    if ((*cur)->nk == NK::Prop) {
                        auto* pn = static_cast<PropNode*>(cur->get());
                        a.prop = true;
                        a.optional = pn->optional;
                        a.name = pn->name;
                        a.pos = pn->pos;
                        rev.push_back(std::move(a));
                        cur = &pn->base;
                    } else {
                        auto* in = static_cast<IndexNode*>(cur->get());
                        a.optional = in->optional;
                        a.index = std::move(in->idx);
                        a.pos = in->pos;
                        rev.push_back(std::move(a));
                        cur = &in->base;
                    }
                }
                n->target.root = Chain::Expr;
                n->target.root_expr = std::move(*cur);
                for (size_t k = rev.size(); k-- > 0;) n->target.acc.push_back(std::move(rev[k]));
                return n;
            }
        }
        Chain ch;
        if (!to_chain(lhs, ch)) perr("AssignmentToInvalidLHS", "Expression cannot be assigned to", lp);
        // The test does not look at the accesses, so for a constant a both `a = 1` and `a.b = 1`
        // are refused.
        if (ch.root_const) perr("AssignmentToConstant", fmt::format("Cannot assign to constant {}", ch.root_name), lp);
        if (ch.root == Chain::Local && ch.acc.empty()) {
            auto n = std::make_unique<LocalAssignNode>();
            n->pos = ap;
            n->slot = ch.slot;
            n->op = op;
            n->rhs = std::move(rhs);
            return n;
        }
        auto n = std::make_unique<AssignNode>();
        n->pos = ap;
        n->op = op;
        n->rhs = std::move(rhs);
        n->target = std::move(ch);
        return n;
    }

    void check_bool_literal(const Node* n) {
        // Only what is known while parsing can be judged: `if 1 { }` fails here, while `if x { }`
        // passes whatever x may hold.
        if (const char* k = literal_kind(n)) {
            if (n->nk == NK::Const && static_cast<const ConstNode*>(n)->v.is_bool()) return;
            perr("MismatchedType", fmt::format("Expecting a boolean expression, not {}", k), n->pos);
        }
    }

    NodeP parse_cond() {
        Position p = tok().pos;
        // parse_primary would read a `{` here as a block expression, so `if { ... }` would take
        // its own body for the condition.
        if (is_p("{")) perr("ExprExpected", "Expecting a boolean expression", p);
        NodeP c = parse_expr();
        check_bool_literal(c.get());
        return c;
    }

    NodeP parse_loop_body() {
        // Only the body counts as inside the loop. The callers parse the condition or the iterated
        // expression outside this count, so a `break` written there belongs to an outer loop or is
        // an error.
        ++cur_->loop_depth;
        NodeP b = parse_block();
        --cur_->loop_depth;
        return b;
    }

    // Parses the constructs that work both as statements and as expressions. The caller has
    // already seen the keyword; any word not handled ends in the error at the bottom. An `else if`
    // recurses, so each further arm is one level deeper and counts towards the depth limit.
    NodeP parse_primary_keyword() {
        const Token& t = tok();
        Position p = t.pos;
        DepthGuard guard(*this, p);
        std::string w = t.text;
        if (same(w, "if")) {
            adv();
            auto n = std::make_unique<IfNode>();
            n->pos = p;
            n->cond = parse_cond();
            n->then = unwrap(parse_block());
            if (is_id("else")) {
                adv();
                if (is_id("if")) n->els = parse_primary_keyword();
                else if (is_p("{")) n->els = unwrap(parse_block());
                else if (tok().t == Tok::End) perr("UnexpectedEOF", "Script is incomplete", tok().pos);
                else perr("MissingToken", "Expecting '{' to start a statement block", tok().pos);
            }
            return n;
        }
        if (same(w, "switch")) return parse_switch();
        if (same(w, "while")) {
            adv();
            auto n = std::make_unique<WhileNode>();
            n->pos = p;
            n->cond = parse_cond();
            n->body = parse_loop_body();
            return n;
        }
        if (same(w, "loop")) {
            adv();
            auto n = std::make_unique<LoopNode>();
            n->pos = p;
            n->body = parse_loop_body();
            return n;
        }
        if (same(w, "do")) {
            adv();
            auto n = std::make_unique<DoNode>();
            n->pos = p;
            n->body = parse_loop_body();
            if (is_id("while")) n->until = false;
            else if (is_id("until")) n->until = true;
            else if (tok().t == Tok::End) perr("UnexpectedEOF", "Script is incomplete", tok().pos);
            else perr("MissingToken", "Expecting 'while' or 'until'", tok().pos);
            adv();
            n->cond = parse_cond();
            return n;
        }
        if (same(w, "for")) {
            adv();
            auto n = std::make_unique<ForNode>();
            n->pos = p;
            std::string v1, v2;
            bool two = false;
            if (is_p("(")) {
                adv();
                check_ident(tok(), "VariableExpected", "Expecting name of a variable");
                v1 = tok().text;
                adv();
                expect(",", "to separate the counter variable");
                check_ident(tok(), "VariableExpected", "Expecting name of a variable");
                v2 = tok().text;
                if (v2 == v1) perr("DuplicatedVariable", fmt::format("Duplicated variable name: {}", v2), tok().pos);
                adv();
                expect(")", "to close the loop variables");
                two = true;
            } else {
                check_ident(tok(), "VariableExpected", "Expecting name of a variable");
                v1 = tok().text;
                adv();
            }
            if (!is_id("in")) {
                if (tok().t == Tok::End) perr("UnexpectedEOF", "Script is incomplete", tok().pos);
                perr("MissingToken", "Expecting 'in' after the loop variable", tok().pos);
            }
            adv();
            // Parsed before the loop variables are declared, so `for x in x` iterates over the
            // outer x.
            n->iter = parse_expr();
            if (const char* k = literal_kind(n->iter.get())) {
                // Among literals only strings, interpolated strings and arrays may be iterated.
                // `for i in 5` and a map literal fail here, while `0..5` is a RangeNode, for which
                // literal_kind gives null.
                if (!(n->iter->nk == NK::Const && static_cast<ConstNode*>(n->iter.get())->v.is_string()) &&
                    !dynamic_cast<ArrayNode*>(n->iter.get()) && !dynamic_cast<InterpNode*>(n->iter.get()))
                    perr("MismatchedType", fmt::format("Expecting an iterable value, not {}", k), n->iter->pos);
            }
            // The loop variables live in a scope of their own around the body. In `for (v, i) in
            // a` the first name gets var_slot and the second, the counter, idx_slot.
            size_t mark = cur_->vars.size();
            ++cur_->block_depth;
            n->var_slot = declare(v1, false);
            if (two) n->idx_slot = declare(v2, false);
            n->body = parse_loop_body();
            --cur_->block_depth;
            cur_->pop_to(mark);
            return n;
        }
        if (same(w, "try")) {
            adv();
            auto n = std::make_unique<TryNode>();
            n->pos = p;
            n->body = parse_block();
            if (!is_id("catch")) {
                if (tok().t == Tok::End) perr("UnexpectedEOF", "Script is incomplete", tok().pos);
                perr("MissingToken", "Expecting 'catch' after the try block", tok().pos);
            }
            adv();
            // The catch variable is declared outside the handler's block and ended together with
            // it, so a `let` in the handler may hide it.
            size_t mark = cur_->vars.size();
            ++cur_->block_depth;
            if (is_p("(")) {
                adv();
                check_ident(tok(), "VariableExpected", "Expecting name of a variable");
                n->catch_slot = declare(tok().text, false);
                adv();
                expect(")", "to close the catch variable");
            }
            // Raised for the handler alone and not for the try body, so that a bare `throw` counts
            // as a rethrow only where there is a caught error. A closure written in the handler
            // has its own scope and starts again at 0.
            ++cur_->catch_depth;
            n->handler = parse_block();
            --cur_->catch_depth;
            --cur_->block_depth;
            cur_->pop_to(mark);
            return n;
        }
        perr("ExprExpected", "Expecting an expression", p);
    }

    // ---- expressions ----
    NodeP parse_expr() { return parse_binary(1); }

    // Binding power of a binary operator token (0: none), its Op and whether it groups rightwards.
    static int prec(const Token& t, bool& right, int& op) {
        right = false;
        op = -1;
        if (t.t == Tok::Ident) return same(t.text, "in") ? 4 : 0;
        if (t.t != Tok::Punct) return 0;
        const std::string& s = t.text;
        char a = s[0], b = s.size() > 1 ? s[1] : '\0';
        switch (s.size()) {
            case 1:
                switch (a) {
                    case '|': op = OpBitOr; return 1;
                    case '^': op = OpBitXor; return 1;
                    case '&': op = OpBitAnd; return 2;
                    case '<': op = OpLt; return 5;
                    case '>': op = OpGt; return 5;
                    case '+': op = OpAdd; return 8;
                    case '-': op = OpSub; return 8;
                    case '*': op = OpMul; return 9;
                    case '/': op = OpDiv; return 9;
                    case '%': op = OpMod; return 9;
                    default: return 0;
                }
            case 2:
                if (a == '|' && b == '|') return 1;
                if (a == '&' && b == '&') return 2;
                if (b == '=') {
                    switch (a) {
                        case '=': op = OpEq; return 3;
                        case '!': op = OpNe; return 3;
                        case '<': op = OpLe; return 5;
                        case '>': op = OpGe; return 5;
                        // `+=`, `-=` and the other two-character assignments end up here, so the
                        // expression stops and parse_stmt deals with them.
                        default: return 0;
                    }
                }
                if (a == '?' && b == '?') return 6;
                if (a == '.' && b == '.') return 7;
                if (a == '*' && b == '*') {
                    op = OpPow;
                    right = true;
                    return 10;
                }
                if (a == '<' && b == '<') { op = OpShl; return 11; }
                if (a == '>' && b == '>') { op = OpShr; return 11; }
                return 0;
            case 3: return same(s, "!in") ? 4 : same(s, "..=") ? 7 : 0;
            default: return 0;
        }
    }

    static NodeP make_bin(int op, NodeP l, NodeP r, Position p) {
        auto n = std::make_unique<BinNode>();
        n->op = op;
        n->l = std::move(l);
        n->r = std::move(r);
        n->pos = p;
        return n;
    }

    // Tells whether the next token closes or separates something, which means that a range has no
    // end, as in `a[2..]`. Any other token is taken as the start of the end operand, `{` included.
    static bool range_end_follows(const Token& t) {
        if (t.t == Tok::End) return true;
        if (t.t != Tok::Punct) return false;
        return same(t.text, "]") || same(t.text, ")") || same(t.text, "}") || same(t.text, ",") || same(t.text, ";") || same(t.text, "=>");
    }

    // Precedence climbing: takes operators as long as they bind at least as tightly as minp. In `1
    // + 2 * 3 - 4` the `+` (8) parses its right side with 9, which takes `2 * 3` and stops at `-`;
    // the loop then uses the sum as the left side of `- 4`. For `**` the right side is parsed with
    // the same 10, so `2 ** 3 ** 2` is 2 ** 9.
    NodeP parse_binary(int minp) {
        DepthGuard g(*this, tok().pos);
        // Signs bind tighter than any binary operator, so `-a ** 2` is (-a) ** 2.
        NodeP lhs = parse_unary();
        while (true) {
            check_error();
            bool right;
            int op;
            int p = prec(tok(), right, op);
            if (p == 0 || p < minp) break;
            // A copy, because parsing the right side may reuse the ring slot that holds the
            // operator's text, and the text is compared again afterwards.
            std::string s = tok().text;
            Position opos = tok().pos;
            adv();
            // A range without an end leaves r empty and becomes the left side for whatever
            // follows.
            if ((same(s, "..") || same(s, "..=")) && range_end_follows(tok())) {
                auto r = std::make_unique<RangeNode>();
                r->pos = opos;
                r->inclusive = same(s, "..=");
                r->l = std::move(lhs);
                lhs = std::move(r);
                continue;
            }
            NodeP rhs;
            if (same(s, "??") && tok().t == Tok::Ident &&
                (same(tok().text, "break") || same(tok().text, "continue") || same(tok().text, "return") || same(tok().text, "throw")))
                rhs = parse_jump();
            else
                rhs = parse_binary(right ? p : p + 1);
            if (same(s, "&&") || same(s, "||")) {
                check_bool_literal(lhs.get());
                check_bool_literal(rhs.get());
                auto n = std::make_unique<AndOrNode>();
                n->is_and = same(s, "&&");
                n->l = std::move(lhs);
                n->r = std::move(rhs);
                n->pos = opos;
                lhs = std::move(n);
            } else if (same(s, "??")) {
                auto n = std::make_unique<CoalesceNode>();
                n->l = std::move(lhs);
                n->r = std::move(rhs);
                n->pos = opos;
                lhs = std::move(n);
            } else if (same(s, "in") || same(s, "!in")) {
                auto n = std::make_unique<InNode>();
                n->negate = same(s, "!in");
                n->l = std::move(lhs);
                n->r = std::move(rhs);
                n->pos = opos;
                lhs = std::move(n);
            } else if (same(s, "..") || same(s, "..=")) {
                auto n = std::make_unique<RangeNode>();
                n->inclusive = same(s, "..=");
                n->l = std::move(lhs);
                n->r = std::move(rhs);
                n->pos = opos;
                lhs = std::move(n);
            } else {
                lhs = make_bin(op, std::move(lhs), std::move(rhs), opos);
            }
        }
        return lhs;
    }

    // Parses break, continue, return and throw. has_value decides by the next token whether an
    // expression follows, so a bare `return` may stand before `;`, a comma, a closing bracket or
    // the end. `continue` takes no value.
    NodeP parse_jump() {
        Position p = tok().pos;
        std::string w = tok().text;
        adv();
        auto has_value = [&] {
            return !(tok().t == Tok::End || is_p(";") || is_p("}") || is_p(")") || is_p(",") || is_p("]"));
        };
        if (same(w, "break") || same(w, "continue")) {
            if (cur_->loop_depth == 0) perr("LoopBreak", "Break statement should only be used inside a loop", p);
            auto n = std::make_unique<BreakNode>();
            n->pos = p;
            n->is_continue = same(w, "continue");
            if (same(w, "break") && has_value()) n->e = parse_expr();
            return n;
        }
        if (same(w, "return")) {
            auto n = std::make_unique<ReturnNode>();
            n->pos = p;
            if (has_value()) n->e = parse_expr();
            return n;
        }
        auto n = std::make_unique<ThrowNode>();
        n->pos = p;
        // Without a value, `throw` is a rethrow inside a catch handler of the same function;
        // elsewhere e is simply left empty.
        if (has_value()) n->e = parse_expr();
        else if (cur_->catch_depth > 0) n->rethrow = true;
        return n;
    }

    // Handles the prefix signs, `!` and ranges without a start, and leaves the rest to
    // parse_primary and parse_postfix. Signs recurse, so `!!x` gives two nested UnaryNodes and
    // each level is counted by a guard.
    NodeP parse_unary() {
        check_error();
        const Token& t = tok();
        Position p = t.pos;
        if (t.t == Tok::Punct && (same(t.text, "-") || same(t.text, "+") || same(t.text, "!"))) {
            char op = t.text[0];
            DepthGuard g(*this, p);
            adv();
            if (op == '-' && (tok().t == Tok::Int || tok().t == Tok::Float)) {
                const Token& lit = tok();
                Value v;
                // The negation is done on unsigned numbers, where it wraps and cannot overflow. A
                // Float token flagged min_int becomes INT64_MIN exactly, where negating its double
                // would give a float value.
                if (lit.t == Tok::Int) v = Value(int64_t(0 - uint64_t(lit.i)));
                else if (lit.min_int) v = Value(int64_t(INT64_MIN));
                else v = Value(-lit.f);
                // a negative literal, unless a postfix follows (`-5.abs()` is -(5.abs()))
                if (!(peek_is_p(1, ".") || peek_is_p(1, "?.") || peek_is_p(1, "[") || peek_is_p(1, "?["))) {
                    adv();
                    auto c = std::make_unique<ConstNode>(std::move(v));
                    c->pos = p;
                    return c;
                }
            }
            auto n = std::make_unique<UnaryNode>();
            n->op = op;
            n->pos = p;
            n->e = parse_unary();
            return n;
        }
        if (t.t == Tok::Punct && (same(t.text, "..") || same(t.text, "..="))) {
            // `..3` starts at 0; `..` alone is the whole range
            bool incl = same(t.text, "..=");
            adv();
            auto n = std::make_unique<RangeNode>();
            n->pos = p;
            n->inclusive = incl;
            auto z = std::make_unique<ConstNode>(Value(int64_t(0)));
            z->pos = p;
            n->l = std::move(z);
            if (range_end_follows(tok())) return n;
            // 8 is one above the range's own 7, so `..n + 1` ends at n + 1, while a following `in`
            // or `==` is left to parse_binary.
            n->r = parse_binary(8);
            return n;
        }
        return parse_postfix(parse_primary());
    }

    // The caller must stand on the `(`. Arguments keep their order, and one trailing comma is
    // accepted: `f(1,)` has one argument.
    std::vector<NodeP> parse_args() {
        DepthGuard g(*this, tok().pos);
        expect("(", "to start the arguments list");
        std::vector<NodeP> args;
        while (!is_p(")")) {
            if (at_end()) perr("MissingToken", "Expecting ')' to close the arguments list", tok().pos);
            args.push_back(parse_expr());
            if (is_p(",")) adv();
            else if (!is_p(")")) {
                if (tok().t == Tok::End) perr("UnexpectedEOF", "Script is incomplete", tok().pos);
                perr("MissingToken", "Expecting ')' to close the arguments list", tok().pos);
            }
        }
        adv();
        return args;
    }

    // Wraps e in one node per suffix until a token comes that is no suffix, so the node for the
    // last suffix ends up outermost. In `a.b[0]` that is the index, with the property b of a as
    // its base.
    NodeP parse_postfix(NodeP e) {
        uint32_t steps = 0;
        while (true) {
            check_error();
            // A chain is parsed by this loop and not by recursion, yet it builds a tree as deep as
            // the chain is long, so each step counts towards the depth limit. The count is local
            // so that depth_ is unchanged when the chain ends.
            if (is_p(".") || is_p("?.") || is_p("[") || is_p("?[")) check_depth(depth_ + ++steps, tok().pos);
            if (is_p(".") || is_p("?.")) {
                bool opt = is_p("?.");
                adv();
                // There is no keyword test here, so a keyword is accepted as a property or method
                // name after the dot.
                if (tok().t != Tok::Ident) {
                    if (tok().t == Tok::End) perr("UnexpectedEOF", "Script is incomplete", tok().pos);
                    perr("PropertyExpected", "Expecting name of a property", tok().pos);
                }
                std::string name = tok().text;
                Position np = tok().pos;
                adv();
                if (is_p("(")) {
                    auto m = std::make_unique<MethodNode>();
                    m->pos = np;
                    m->name = name;
                    m->special = name == "call" ? MethodNode::Call : name == "curry" ? MethodNode::Curry : MethodNode::Plain;
                    m->args = parse_args();
                    m->optional = opt;
                    // Either chain or recv is set. `a.b.f()` gets the chain a, b, while `g().f()`
                    // keeps its receiver as an ordinary expression.
                    if (chainable(e.get())) {
                        // a receiver that is an assignment target is reached by reference
                        m->chain = std::make_unique<Chain>();
                        NodeP recv = std::move(e);
                        to_chain(recv, *m->chain);
                    } else {
                        m->recv = std::move(e);
                    }
                    e = std::move(m);
                } else {
                    auto pn = std::make_unique<PropNode>();
                    pn->pos = np;
                    pn->name = name;
                    pn->optional = opt;
                    pn->base = std::move(e);
                    e = std::move(pn);
                }
                continue;
            }
            if (is_p("[") || is_p("?[")) {
                bool opt = is_p("?[");
                Position ip = tok().pos;
                DepthGuard g(*this, ip);
                adv();
                auto in = std::make_unique<IndexNode>();
                in->pos = ip;
                in->optional = opt;
                in->base = std::move(e);
                in->idx = parse_expr();
                expect("]", "to close the index");
                e = std::move(in);
                continue;
            }
            return e;
        }
    }

    // Parses one operand without its suffixes. For identifiers the order of the tests matters:
    // literals and constructs with a syntax of their own come first, then names followed by `(`,
    // and the general keyword test comes after them because it refuses whatever keyword they have
    // not taken.
    NodeP parse_primary() {
        check_error();
        const Token& t = tok();
        Position p = t.pos;
        switch (t.t) {
            case Tok::Int: { auto c = std::make_unique<ConstNode>(Value(t.i)); c->pos = p; adv(); return c; }
            case Tok::Float: { auto c = std::make_unique<ConstNode>(Value(t.f)); c->pos = p; adv(); return c; }
            case Tok::Str: {
                // The size compared is in bytes, not characters.
                check_literal(t.text.size(), eng_.max_string, "Length of string literal", p);
                auto c = std::make_unique<ConstNode>(Value(t.text));
                c->pos = p;
                adv();
                return c;
            }
            case Tok::Char: { auto c = std::make_unique<ConstNode>(Value::character(t.c)); c->pos = p; adv(); return c; }
            case Tok::Interp: return parse_interp();
            case Tok::End: perr("UnexpectedEOF", "Script is incomplete", p);
            case Tok::Underscore: perr("ExprExpected", "Expecting an expression", p);
            case Tok::Error: check_error(); break;
            case Tok::Punct: {
                const std::string& s = t.text;
                if (same(s, "(")) {
                    DepthGuard g(*this, p);
                    adv();
                    if (is_p(")")) {
                        // `()` is the unit value only as one token; `( )` is an empty group
                        if (tok().pos.line != p.line || tok().pos.column != p.column + 1)
                            perr("ExprExpected", "Expecting an expression", tok().pos);
                        adv();
                        auto c = std::make_unique<ConstNode>(Value());
                        c->pos = p;
                        return c;
                    }
                    NodeP e = parse_expr();
                    expect(")", "to close the parenthesised expression");
                    // The block also makes chainable return false, so in `(a).f()` the receiver is
                    // the value of a and not the variable.
                    if (e->nk == NK::Local || e->nk == NK::External || e->nk == NK::This) {
                        // `(a) = 1` is not an assignment target
                        auto b = std::make_unique<BlockNode>();
                        b->pos = e->pos;
                        b->stmts.push_back(std::move(e));
                        return b;
                    }
                    e->paren = true;
                    return e;
                }
                if (same(s, "[")) {
                    DepthGuard g(*this, p);
                    adv();
                    auto a = std::make_unique<ArrayNode>();
                    a->pos = p;
                    while (!is_p("]")) {
                        if (at_end()) perr("MissingToken", "Expecting ']' to end the array literal", tok().pos);
                        a->elems.push_back(parse_expr());
                        if (is_p(",")) adv();
                        else if (!is_p("]")) {
                            if (tok().t == Tok::End) perr("UnexpectedEOF", "Script is incomplete", tok().pos);
                            perr("MissingToken", "Expecting ']' to end the array literal", tok().pos);
                        }
                    }
                    check_literal(a->elems.size(), eng_.max_array, "Size of array literal", p);
                    adv();
                    return a;
                }
                if (same(s, "#{")) {
                    DepthGuard g(*this, p);
                    adv();
                    auto m = std::make_unique<MapNode>();
                    m->pos = p;
                    // keys and vals are parallel lists that would keep both entries of a repeated
                    // name, so the set has to catch it. Bare and quoted names share the set: `#{a:
                    // 1, "a": 2}` is an error.
                    std::set<std::string> seen;
                    while (!is_p("}")) {
                        if (at_end()) perr("MissingToken", "Expecting '}' to end the object map literal", tok().pos);
                        if (tok().t != Tok::Ident && tok().t != Tok::Str)
                            perr("PropertyExpected", "Expecting name of a property", tok().pos);
                        std::string key = tok().text;
                        Position kp = tok().pos;
                        if (!seen.insert(key).second)
                            perr("DuplicatedProperty", fmt::format("Duplicated property for object map literal: {}", key), kp);
                        adv();
                        expect(":", "to follow the property name");
                        m->keys.push_back(key);
                        m->vals.push_back(parse_expr());
                        if (is_p(",")) adv();
                        else if (!is_p("}")) {
                            if (tok().t == Tok::End) perr("UnexpectedEOF", "Script is incomplete", tok().pos);
                            perr("MissingToken", "Expecting '}' to end the object map literal", tok().pos);
                        }
                    }
                    check_literal(m->keys.size(), eng_.max_map, "Size of object map literal", p);
                    adv();
                    return m;
                }
                if (same(s, "{")) return parse_block();
                if (same(s, "|") || same(s, "||")) return parse_closure();
                perr("ExprExpected", "Expecting an expression", p);
            }
            case Tok::Ident: break;
        }
        std::string w = t.text;
        if (same(w, "true") || same(w, "false")) {
            auto c = std::make_unique<ConstNode>(Value(same(w, "true")));
            c->pos = p;
            adv();
            return c;
        }
        if (same(w, "this")) {
            auto n = std::make_unique<ThisNode>();
            n->pos = p;
            adv();
            return n;
        }
        if (same(w, "if") || same(w, "switch") || same(w, "while") || same(w, "loop") || same(w, "for") || same(w, "do") || same(w, "try")) {
            DepthGuard g(*this, p);
            return parse_primary_keyword();
        }
        if (same(w, "break") || same(w, "continue") || same(w, "return") || same(w, "throw")) return parse_jump();
        if (same(w, "global") && peek_is_p(1, "::")) {
            adv();
            adv();
            check_ident(tok(), "VariableExpected", "Expecting name of a variable");
            auto n = std::make_unique<GlobalConstNode>(tok().text);
            n->pos = p;
            adv();
            return n;
        }
        if (same(w, "is_shared") && peek_is_p(1, "(")) {
            adv();
            auto args = parse_args();
            if (args.size() != 1) perr("FnMissingParams", "Expecting one argument", p);
            auto n = std::make_unique<IsSharedNode>();
            n->pos = p;
            // For a plain variable its place is recorded next to the expression, since reading a
            // variable can go through its shared cell and give just the value inside. The slot has
            // to be read before the node is moved into n->e.
            if (args[0]->nk == NK::Local) {
                n->root = Chain::Local;
                n->slot = static_cast<LocalNode*>(args[0].get())->slot;
            } else if (args[0]->nk == NK::External) {
                n->root = Chain::External;
                n->slot = static_cast<ExternalNode*>(args[0].get())->idx;
            }
            n->e = std::move(args[0]);
            return n;
        }
        if (same(w, "is_def_var") && peek_is_p(1, "(")) {
            adv();
            auto args = parse_args();
            if (args.size() != 1) perr("FnMissingParams", "Expecting one argument", p);
            auto n = std::make_unique<IsDefVarNode>();
            n->pos = p;
            // Collects the names visible at this point of the script. The walk goes outwards
            // through closures and ends with the first scope that is not one, as a function sees
            // nothing beyond itself. Variables declared further down are not in the list.
            for (FnScope* s = cur_; s; s = s->is_closure ? s->parent : nullptr) {
                for (auto& v : s->vars) n->visible.push_back(v.name);
                for (auto& cp : s->caps) n->visible.push_back(cp.name);
            }
            n->e = std::move(args[0]);
            return n;
        }
        if (peek_is_p(1, "::")) {
            // module paths: no resolver is installed, so the module is never found
            adv();
            while (is_p("::")) {
                adv();
                if (tok().t != Tok::Ident) perr("VariableExpected", "Expecting name of a variable", tok().pos);
                adv();
            }
            if (is_p("(")) parse_args();
            auto n = std::make_unique<ImportNode>();
            n->pos = p;
            n->e = std::make_unique<ConstNode>(Value(w));
            return n;
        }
        // A `!` belongs to a call only when `(` comes right after it, which is why the test looks
        // two tokens ahead.
        if (peek_is_p(1, "(") || (peek_is_p(1, "!") && peek_is_p(2, "("))) {
            adv();
            bool bang = false;
            if (is_p("!")) {
                bang = true;
                adv();
            }
            auto c = std::make_unique<CallNode>();
            c->pos = p;
            c->name = w;
            c->bang = bang;
            c->args = parse_args();
            // Names with a meaning of their own set kw. A keyword that is not listed here is
            // refused, which happens only after its arguments have been parsed.
            if (same(w, "call")) c->kw = CallNode::Call;
            else if (same(w, "curry")) c->kw = CallNode::Curry;
            else if (same(w, "Fn")) c->kw = CallNode::MakeFn;
            else if (same(w, "type_of")) c->kw = CallNode::TypeOf;
            else if (same(w, "print")) c->kw = CallNode::Print;
            else if (same(w, "debug")) c->kw = CallNode::Debug;
            else if (same(w, "eval")) c->kw = CallNode::Eval;
            else if (same(w, "is_def_fn")) c->kw = CallNode::IsDefFn;
            else if (is_keyword(w)) perr("Reserved", fmt::format("'{}' is a reserved keyword", w), p);
            if (!c->args.empty() && c->args[0]->nk == NK::This) c->ref_this = true;
            // When the first argument is a local variable its slot is recorded beside the
            // expression, so that the call can reach the variable itself and not just its value.
            // Constants are left out. `f((a))` does not qualify either, because the parentheses
            // have turned a into a block.
            if (!c->args.empty() && c->args[0]->nk == NK::Local) {
                auto* l = static_cast<LocalNode*>(c->args[0].get());
                if (!l->is_const) {
                    c->ref_first = true;
                    c->first_slot = l->slot;
                }
            }
            calls_.push_back(c.get());
            return c;
        }
        if (is_keyword(w)) {
            if (same(w, "fn"))
                perr("WrongFnDefinition",
                     "Function definitions must be at global level and cannot be inside a block or another function", p);
            perr("ExprExpected", "Expecting an expression", p);
        }
        adv();
        return var_node(w, p);
    }

    // Text parts become string constants and code parts become blocks, in their order. For a code
    // part toks_ is pointed at that part's own tokens and put back afterwards. cur_ stays the
    // same, so the code sees the variables around it, while variables it declares end with the
    // part.
    NodeP parse_interp() {
        const Token& t = tok();
        auto n = std::make_unique<InterpNode>();
        n->pos = t.pos;
        // Copied before adv, because the token may be overwritten while the parts are parsed, and
        // each TokenStream below borrows the tokens of its part.
        std::vector<InterpPart> parts = t.parts;
        adv();
        for (auto& part : parts) {
            if (!part.code) {
                check_literal(part.text.size(), eng_.max_string, "Length of string literal", part.pos);
                auto c = std::make_unique<ConstNode>(Value(part.text));
                c->pos = part.pos;
                n->parts.push_back(std::move(c));
                continue;
            }
            TokenStream* saved = toks_;
            TokenStream code(&part.toks);
            toks_ = &code;
            DepthGuard g(*this, part.pos);
            auto b = std::make_unique<BlockNode>();
            b->pos = part.pos;
            size_t mark = cur_->vars.size();
            // Makes the code count as nested, so at the top level a `let` in it is not treated as
            // global and an `export` is refused.
            ++cur_->block_depth;
            while (!at_end()) {
                if (is_p(";")) {
                    adv();
                    continue;
                }
                bool block_end = false;
                b->stmts.push_back(parse_stmt(block_end));
                if (at_end()) break;
                if (is_p(";")) adv();
                else if (!block_end) perr("MissingToken", "Expecting ';' to terminate this statement", tok().pos);
            }
            --cur_->block_depth;
            cur_->pop_to(mark);
            toks_ = saved;
            n->parts.push_back(std::move(b));
        }
        return n;
    }

    // ---- closures and functions ----
    NodeP parse_closure() {
        // Parses the body in a new scope whose parent is the current one and turns the captures
        // into leading parameters. In `|x| x + n`, x has slot 0 and the captured n slot 1, so
        // nparams is 2, ncaps is 1 and arg_slots is [1, 0]: the captured values come first, then
        // the arguments of the call.
        Position p = tok().pos;
        DepthGuard g(*this, p);
        std::vector<std::string> params;
        std::unordered_set<std::string> seen;
        if (is_p("||")) {
            adv();
        } else {
            adv();
            while (!is_p("|")) {
                check_ident(tok(), "VariableExpected", "Expecting name of a variable");
                if (!seen.insert(tok().text).second)
                    perr("FnDuplicatedParam", fmt::format("Duplicated parameter: {}", tok().text), tok().pos);
                params.push_back(tok().text);
                adv();
                if (is_p(",")) adv();
                else if (!is_p("|")) {
                    if (tok().t == Tok::End) perr("UnexpectedEOF", "Script is incomplete", tok().pos);
                    perr("MissingToken", "Expecting '|' to close the parameters list", tok().pos);
                }
            }
            adv();
        }
        FnScope cs;
        cs.parent = cur_;
        cs.is_closure = true;
        FnScope* saved = cur_;
        cur_ = &cs;
        // Parameters must be declared before the body is parsed so that they take slots 0, 1, 2
        // and so on, which arg_slots relies on. Captures get later slots when they are first used.
        for (auto& q : params) declare(q, false);
        bool block_end = false;
        // The body is a statement, so `|v| total = v` needs no braces. block_end is ignored
        // because the closure is itself an expression, and the statement around it decides about
        // the `;`.
        NodeP body = parse_stmt(block_end);
        cur_ = saved;
        auto def = std::make_unique<FnDef>();
        // The number is taken after the body is parsed, when closures inside it are already in
        // fns. With nothing else defined, the inner one is anon$1 and the outer one anon$2.
        def->name = fmt::format("anon${}", ast_.fns.size() + 1);
        def->closure = true;
        def->pos = p;
        def->nparams = uint32_t(cs.caps.size() + params.size());
        def->ncaps = uint32_t(cs.caps.size());
        for (uint32_t s : cs.cap_slots) def->arg_slots.push_back(s);
        for (uint32_t k = 0; k < params.size(); ++k) def->arg_slots.push_back(k);
        // Without captures argument k goes straight to slot k.
        def->identity_args = cs.caps.empty();
        def->body = std::move(body);
        finish(cs, *def);
        auto n = std::make_unique<ClosureNode>();
        n->pos = p;
        // A plain pointer, as ast_.fns owns the definition. The move into fns below does not
        // change its address.
        n->def = def.get();
        n->caps = cs.caps;
        ast_.by_name[def->name].push_back(def.get());
        ast_.fns.push_back(std::move(def));
        return n;
    }

    // Parses one definition and adds it to ast_.fns and by_name. The body's scope is neither top
    // nor closure and has no parent, so it sees only its parameters and its own variables. cur_,
    // in_fn_ and depth_ are saved and restored around the body, which starts at depth 0 under the
    // limit for code inside functions.
    void parse_fn() {
        bool priv = false;
        if (is_id("private")) {
            priv = true;
            adv();
        }
        Position p = tok().pos;
        adv();  // fn
        std::string type;
        // `fn int.f()` gets the type name `i64`. A quoted type is kept as written, so "int" in
        // quotes is not translated.
        if ((tok().t == Tok::Ident || tok().t == Tok::Str) && peek_is_p(1, ".")) {
            type = tok().text;
            if (tok().t == Tok::Ident) {
                if (type == "int") type = "i64";
                else if (type == "float") type = "f64";
            }
            adv();
            adv();
        }
        if (tok().t == Tok::End) perr("UnexpectedEOF", "Script is incomplete", tok().pos);
        if (tok().t != Tok::Ident || is_keyword(tok().text)) perr("FnMissingName", "Expecting a name for the function", tok().pos);
        std::string name = tok().text;
        Position np = tok().pos;
        adv();
        if (!is_p("(")) perr("FnMissingParams", fmt::format("Expecting parameters for function '{}'", name), tok().pos);
        adv();
        std::vector<std::string> params;
        std::unordered_set<std::string> seen;
        while (!is_p(")")) {
            check_ident(tok(), "VariableExpected", "Expecting name of a variable");
            if (!seen.insert(tok().text).second)
                perr("FnDuplicatedParam", fmt::format("Duplicated parameter '{}' for function '{}'", tok().text, name),
                     tok().pos);
            params.push_back(tok().text);
            adv();
            if (is_p(",")) adv();
            else if (!is_p(")")) {
                if (tok().t == Tok::End) perr("UnexpectedEOF", "Script is incomplete", tok().pos);
                perr("MissingToken", "Expecting ')' to close the parameters list", tok().pos);
            }
        }
        adv();
        // Functions may share a name if they differ in parameter count or type name: f(a) and f(a,
        // b) can both exist, a second f(x) cannot. Closures are passed over.
        auto it = ast_.by_name.find(name);
        if (it != ast_.by_name.end())
            for (const FnDef* f : it->second)
                if (!f->closure && f->nparams == params.size() && f->type_name == type)
                    perr("FnDuplicatedDefinition",
                         fmt::format("Function {} with {} parameter{} already exists", name, params.size(),
                                     params.size() == 1 ? "" : "s"),
                         np);
        if (!is_p("{")) {
            if (tok().t == Tok::End) perr("UnexpectedEOF", "Script is incomplete", tok().pos);
            perr("FnMissingBody", fmt::format("Expecting body statement block for function '{}'", name), tok().pos);
        }
        FnScope fs;
        FnScope* saved = cur_;
        cur_ = &fs;
        bool saved_in_fn = in_fn_;
        uint32_t saved_depth = depth_;
        in_fn_ = true;
        depth_ = 0;
        for (auto& q : params) declare(q, false);
        // The parameters are declared outside the body's block, so they remain valid when unwrap
        // removes it.
        NodeP body = unwrap(parse_block());
        in_fn_ = saved_in_fn;
        depth_ = saved_depth;
        cur_ = saved;
        auto def = std::make_unique<FnDef>();
        def->name = name;
        def->type_name = type;
        def->nparams = uint32_t(params.size());
        for (uint32_t k = 0; k < params.size(); ++k) def->arg_slots.push_back(k);
        def->is_private = priv;
        def->pos = p;
        def->body = std::move(body);
        finish(fs, *def);
        ast_.by_name[name].push_back(def.get());
        ast_.fns.push_back(std::move(def));
        fn_names_.insert(name);
    }

    // ---- switch ----
    Value parse_literal_value() {
        check_error();
        Position p = tok().pos;
        if (is_p("-") && (peek(1).t == Tok::Int || peek(1).t == Tok::Float)) {
            adv();
            Value v = tok().t == Tok::Int ? Value(int64_t(0 - uint64_t(tok().i))) : tok().min_int ? Value(int64_t(INT64_MIN)) : Value(-tok().f);
            adv();
            return v;
        }
        // parse_unary is used and not parse_expr, so that `|`, `..`, `if` and `=>` after the value
        // are left for parse_switch. Arrays and maps are accepted when each element is a constant
        // node: `[1, 2]` can be a case value, `[1, [2]]` cannot.
        NodeP e = parse_unary();
        if (e->nk == NK::Const) return static_cast<ConstNode*>(e.get())->v;
        if (auto* a = dynamic_cast<ArrayNode*>(e.get())) {
            Array arr;
            for (auto& x : a->elems) {
                if (x->nk != NK::Const) perr("ExprExpected", "Expecting a literal", x->pos);
                arr.push_back(static_cast<ConstNode*>(x.get())->v);
            }
            return Value(std::move(arr));
        }
        if (auto* m = dynamic_cast<MapNode*>(e.get())) {
            Map mm;
            for (size_t k = 0; k < m->keys.size(); ++k) {
                if (m->vals[k]->nk != NK::Const) perr("ExprExpected", "Expecting a literal", m->vals[k]->pos);
                mm[m->keys[k]] = static_cast<ConstNode*>(m->vals[k].get())->v;
            }
            return Value(std::move(mm));
        }
        perr("ExprExpected", "Expecting a literal", p);
    }

    // Cases are collected in two lists and joined with the exact ones first, each list in script
    // order. `switch x { 1..5 => a, "k" => b, _ => c }` gives the cases "k", then 1..5, with c as
    // the default.
    NodeP parse_switch() {
        Position p = tok().pos;
        adv();
        auto n = std::make_unique<SwitchNode>();
        n->pos = p;
        n->value = parse_expr();
        expect("{", "to start a switch block");
        std::vector<SwitchNode::Case> exact, ranges;
        bool seen_range = false;
        while (!is_p("}")) {
            if (at_end()) perr("MissingToken", "Expecting '}' to end a switch block", tok().pos);
            // def is set once `_` has been read, so anything but the closing brace after it is an
            // error.
            if (n->def) perr("WrongSwitchDefaultCase", "Default switch case must be the last", tok().pos);
            NodeP body;
            bool body_block = false;
            if (tok().t == Tok::Underscore) {
                adv();
                if (is_id("if")) perr("WrongSwitchCaseCondition", "Default switch case cannot have a condition", tok().pos);
                expect("=>", "in this switch case");
                // Noted before the body is parsed, as the brace is consumed by then. After a block
                // body the comma before the next case may be left out.
                body_block = is_p("{");
                body = body_block ? parse_block() : parse_expr();
                n->def = std::move(body);
            } else {
                SwitchNode::Case cs;
                while (true) {
                    Value v = parse_literal_value();
                    // Only integers can start a range. For `1.5..2` the 1.5 is kept as an exact
                    // value and the `..` then fails where `=>` is expected.
                    if ((is_p("..") || is_p("..=")) && v.is_int()) {
                        cs.inclusive = is_p("..=");
                        adv();
                        Value hi = parse_literal_value();
                        if (!hi.is_int()) perr("ExprExpected", "Expecting an integer", tok().pos);
                        cs.is_range = true;
                        cs.lo = v.as_int();
                        cs.hi = hi.as_int();
                    } else {
                        // Exact cases are moved ahead of ranges below, so a number written after a
                        // range would change places with it. Strings and other kinds may follow a
                        // range.
                        if (seen_range && (v.is_int() || v.is_float()))
                            perr("WrongSwitchIntegerCase", "Numeric switch case cannot follow a range case", tok().pos);
                        cs.exact.push_back(std::move(v));
                    }
                    if (is_p("|")) {
                        adv();
                        continue;
                    }
                    break;
                }
                // Set only after the whole case, so within one case a number may still follow a
                // range, as in `1..5 | 9`.
                if (cs.is_range) seen_range = true;
                if (is_id("if")) {
                    adv();
                    cs.guard = parse_expr();
                    check_bool_literal(cs.guard.get());
                }
                expect("=>", "in this switch case");
                body_block = is_p("{");
                cs.body = body_block ? parse_block() : parse_expr();
                if (cs.is_range) ranges.push_back(std::move(cs));
                else exact.push_back(std::move(cs));
            }
            if (is_p(",")) adv();
            else if (!is_p("}") && !body_block) {
                if (tok().t == Tok::End) perr("UnexpectedEOF", "Script is incomplete", tok().pos);
                perr("MissingToken", "Expecting ',' to separate the switch cases", tok().pos);
            }
        }
        adv();
        for (auto& c : exact) n->cases.push_back(std::move(c));
        for (auto& c : ranges) n->cases.push_back(std::move(c));
        return n;
    }

    const Engine::Impl& eng_;
    // Filled as parsing goes on, so it is only partly built when an error is thrown. parse then
    // returns the error and drops it.
    AstImpl& ast_;
    TokenStream* toks_ = nullptr;
    FnScope* cur_ = nullptr;
    uint32_t depth_ = 0;
    bool in_fn_ = false;
    // Functions whose definitions have been parsed so far. resolve asks it whether an undeclared
    // name in a closure means a function.
    std::set<std::string> fn_names_;
    // An unordered_set leaves its elements in place when it grows, so the references and
    // string_views that scopes and external_index_ hold stay valid as long as the parser lives.
    std::unordered_set<std::string> names_;  // every variable name declared, stable storage for FnScope
    std::unordered_map<std::string_view, uint32_t> external_index_;  // name → position in ast_.externals
    std::vector<CallNode*> calls_;

public:
    // parse must set both pointers before parse_script runs, because the first DepthGuard already
    // compares against them.
    const char* stack_base_ = nullptr;
    const char* stack_floor_ = nullptr;
};

}  // namespace

// Returns the tree or the first error, as parsing does not go on after one. Only PErr is caught,
// so another exception, such as a failed allocation, passes to the caller. compile_script stands
// outside the try and runs only on a fully parsed tree.
qz::Expected<std::shared_ptr<AstImpl>, ParseError> parse(const Engine::Impl& eng, std::string_view text) {
    auto ast = std::make_shared<AstImpl>();
    Parser p(eng, *ast);
    p.stack_base_ = static_cast<const char*>(__builtin_frame_address(0));
    p.stack_floor_ = stack_floor();
    try {
        p.parse_script(text);
    } catch (PErr& e) {
        return qz::unexpected(std::move(e.e));
    }
    compile_script(*ast);
    return ast;
}

}  // namespace qz::script::detail
