// Generated programs against recorded results: each program of tests/data/differential.txt was
// run by the engine's earlier tree-walking evaluator, and the result (the debug text and kind of
// the value, or the error kind and full error text with positions and call frames) written next
// to it. The compiled core must give the same for every one. tests/data/differential_copies.txt
// holds programs that copy values and write to the copies, recorded by the engine that shared
// storage only between copies of the same function's frame; the deep-copy build runs both sets, so
// sharing storage until a write gives what copying everything gives.
//
// QZ_RECORD_DIFFERENTIAL=<directory> writes fresh sets from the generator below instead of checking.

#include "test_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qz::script::test {
namespace {

// ---- generator ---------------------------------------------------------------------------------

struct Rng {
    // The whole state. It is only a counter that gets mixed on the way out, so any seed will do,
    // zero included, and neighbouring seeds still give unlike sequences.
    uint64_t s;
    uint64_t next() {
        // Unsigned arithmetic wraps by definition, so the overflow here and in the multiplications
        // is intended.
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. `n` must be above zero, as it is the divisor. The remainder is taken
    // unsigned and only then converted, so the result is not negative.
    int below(int n) { return int(next() % uint64_t(n)); }
    // 0 never passes and 100 always does. Either way one number is drawn, so adding or removing a
    // call changes everything generated after it.
    bool chance(int percent) { return below(100) < percent; }
    // The vector must not be empty, which callers with a list built on the spot check first. The
    // reference points into `v`, so such callers return a copy of the string.
    template <class T> const T& pick(const std::vector<T>& v) { return v[size_t(below(int(v.size())))]; }
};

// `Any` is a request that every kind meets, not a kind a variable is recorded with.
enum class T { Int, Float, Bool, Str, Arr, Map, Fn, Any };

// `type` is the kind asked for when the variable was declared. It is not updated: a generated
// statement may store something else, such as a caught error, and later uses then become the
// wrong-kind cases.
struct Var {
    std::string name;
    T type;
};

// Typed random programs: mostly well-typed, with a share of wrong kinds, bad indexes, overflow and
// missing names so that errors and their positions are compared too. Loops are bounded.
class Gen {
public:
    // `copies`: programs that copy arrays and maps around and write to the copies (element reads
    // written back, arguments, closures, `for` variables), and end with every variable.
    explicit Gen(uint64_t seed, bool copies = false) : r_{seed}, copies_(copies) {}

    // Puts functions first, then variables, statements and a closing expression that is the
    // program's result. Every choice comes from `r_`, and both lists are cleared, so nothing is
    // left from an earlier call.
    std::string program() {
        vars_.clear();
        fns_.clear();
        std::string out;
        int nfn = r_.below(3);
        for (int i = 0; i < nfn; ++i) out += function(i) + "\n";
        int nvars = 2 + r_.below(3);
        for (int i = 0; i < nvars; ++i) {
            T t = any_type();
            std::string name = "v" + std::to_string(i);
            out += "let " + name + " = " + expr(t, 2) + ";\n";
            // Added only after its initializer has been generated, so `v1` can use `v0` but not
            // itself.
            vars_.push_back({name, t});
        }
        int nst = 1 + r_.below(3);
        if (copies_) nst += 2 + r_.below(4);
        for (int i = 0; i < nst; ++i) out += (copies_ && r_.chance(60) ? copy_stmt() : stmt(2)) + "\n";
        if (!copies_) {
            out += expr(any_type(), 3);
            return out;
        }
        // The result lists every variable, so a write to one copy that also reached another shows
        // up in the recorded text.
        out += "[";
        for (size_t i = 0; i < vars_.size(); ++i) out += (i ? ", " : "") + vars_[i].name;
        out += "]";
        return out;
    }

private:
    T any_type() {
        // Int is listed twice and so comes up in 2 of 8 draws. Any must stay out: `expr` resolves
        // Any by calling itself with this result at the same depth.
        static const std::vector<T> ts = {T::Int, T::Int, T::Float, T::Bool, T::Str, T::Arr, T::Map, T::Fn};
        return r_.pick(ts);
    }
    // A variable of that kind (now and then a name that does not exist), or a literal of it.
    std::string var_of(T t) {
        std::vector<std::string> names;
        for (const Var& v : vars_)
            if (v.type == t || t == T::Any) names.push_back(v.name);
        // In 4 of 1000 cases the name is one that is not declared at the top level, as the
        // variables there go no further than `v3`. This brings lookup errors into the recorded
        // set.
        if (r_.below(1000) < 4) return r_.chance(50) ? "nope" : "v9";
        // Checked before `pick`, which cannot take an empty list. A literal will do because the
        // text is only read, not assigned to.
        if (names.empty()) return leaf_literal(t == T::Any ? T::Int : t);
        return r_.pick(names);
    }
    // An assignment target of that kind, or any variable.
    std::string target(T t) {
        std::vector<std::string> names;
        for (const Var& v : vars_)
            if (v.type == t || t == T::Any) names.push_back(v.name);
        if (r_.below(1000) < 4) return r_.chance(50) ? "nope" : "v9";
        // An assignment needs a name, so a literal cannot stand in here. The first variable is
        // used whatever its kind, and with no variables the missing name is.
        if (names.empty()) return vars_.empty() ? "nope" : vars_[0].name;
        return r_.pick(names);
    }
    bool has_var(T t) const {
        for (const Var& v : vars_)
            if (v.type == t) return true;
        return false;
    }
    std::string int_lit() {
        // Weighted by case: 32 of 40 draws give 0 to 3, which keeps many indexes and shift counts
        // in range. The largest integer comes up once in 40, to provoke overflow.
        switch (r_.below(40)) {
            case 0: case 1: case 2: case 3: return std::to_string(r_.below(1000) - 500);
            case 4: return "9223372036854775807";
            case 5: case 6: return "0";
            // Decimal digits placed after the prefix, so 10 becomes `0x10`, which the script reads
            // as 16.
            case 7: return "0x" + std::to_string(10 + r_.below(80));
            default: return std::to_string(r_.below(4));
        }
    }
    std::string float_lit() {
        static const std::vector<std::string> fs = {"0.5", "1.0", "2.5", "-3.25", "0.1", "1e3", "0.0", "1e-5", "100.0"};
        return r_.pick(fs);
    }
    std::string str_lit() {
        static const std::vector<std::string> ss = {"\"\"", "\"a\"", "\"hello\"", "\"Bälle\"", "\"x,y,z\"", "\"  pad \"", "\"42\""};
        return r_.pick(ss);
    }

    std::string expr(T t, int d) {
        // The kind changes in 15 of 1000 cases, and only above depth 0. This is where operands of
        // a wrong kind come from.
        if (r_.below(1000) < 15 && d > 0) t = any_type();  // a wrong kind now and then
        // Ends the recursion, as the functions below ask for operands at `d - 1`. The test is `<=`
        // because nested statements can pass a depth below zero.
        if (d <= 0) return leaf(t);
        switch (t) {
            case T::Int: return int_expr(d);
            case T::Float: return float_expr(d);
            case T::Bool: return bool_expr(d);
            case T::Str: return str_expr(d);
            case T::Arr: return arr_expr(d);
            case T::Map: return map_expr(d);
            case T::Fn: return fn_expr(d);
            case T::Any: return expr(any_type(), d);
        }
        return "()";
    }

    std::string leaf(T t) {
        // No variable is recorded as Any, so a request for Any goes straight to the literal `()`.
        if (has_var(t) && r_.chance(60)) return var_of(t);
        return leaf_literal(t);
    }
    std::string leaf_literal(T t) {
        switch (t) {
            case T::Int: return int_lit();
            case T::Float: return float_lit();
            case T::Bool: return r_.chance(50) ? "true" : "false";
            case T::Str: return str_lit();
            case T::Arr: return "[" + int_lit() + ", " + int_lit() + "]";
            case T::Map: return "#{a: " + int_lit() + ", b: " + str_lit() + "}";
            case T::Fn: return "|x| x + " + int_lit();
            case T::Any: return "()";
        }
        return "()";
    }

    std::string int_expr(int d) {
        static const std::vector<std::string> ops = {"+", "-", "*", "/", "%", "**", "<<", ">>", "&", "|", "^"};
        // 19 equal cases. The first three share the operators, and `default` is left with 15
        // alone, so a new case needs the bound raised too.
        switch (r_.below(19)) {
            case 16: return "(loop { break " + expr(T::Int, d - 1) + "; })";
            case 17: return "(" + expr(T::Map, d - 1) + "?.a ?? " + expr(T::Int, d - 1) + ")";
            // The body runs before the test, so the result is at least 1: a bound of 0 gives 1, a
            // bound of 3 gives 3.
            case 18: return "{ let k = 0; do { k += 1; } until k >= " + std::to_string(r_.below(4)) + "; k }";
            case 0: case 1: case 2: return "(" + expr(T::Int, d - 1) + " " + r_.pick(ops) + " " + expr(T::Int, d - 1) + ")";
            case 3: return "(" + expr(T::Int, d - 1) + ")";
            case 4: return expr(T::Arr, d - 1) + ".len()";
            case 5: return expr(T::Str, d - 1) + ".len()";
            // Four in five indexes are -1, 0 or 1, where -1 counts from the end. The rest are any
            // integer expression and often miss the array, which records the bounds error.
            case 6: return expr(T::Arr, d - 1) + "[" + (r_.chance(80) ? std::to_string(r_.below(3) - 1) : expr(T::Int, d - 1)) + "]";
            case 7: return "(if " + expr(T::Bool, d - 1) + " { " + expr(T::Int, d - 1) + " } else { " + expr(T::Int, d - 1) + " })";
            // Generated functions take two integers, so two arguments fit whichever is picked.
            // Without functions it negates a leaf instead.
            case 8: return fns_.empty() ? "-(" + leaf(T::Int) + ")" : fns_[size_t(r_.below(int(fns_.size())))] + "(" + expr(T::Int, d - 1) + ", " + expr(T::Int, d - 1) + ")";
            case 9: return expr(T::Fn, d - 1) + ".call(" + expr(T::Int, d - 1) + ")";
            case 10: return "{ let t = " + expr(T::Int, d - 1) + "; t * 2 + 1 }";
            case 11: return expr(T::Arr, d - 1) + ".reduce(|s, v| s + v, 0)";
            case 12: return "switch " + expr(T::Int, d - 1) + " { 0 => 10, 1 | 2 => 20, 3..8 => 30, _ => " + expr(T::Int, d - 1) + " }";
            case 13: return "(" + expr(T::Map, d - 1) + ".a ?? " + expr(T::Int, d - 1) + ")";
            case 14: return "max(" + expr(T::Int, d - 1) + ", " + expr(T::Int, d - 1) + ")";
            default: return expr(T::Float, d - 1) + ".to_int()";
        }
    }
    std::string float_expr(int d) {
        static const std::vector<std::string> ops = {"+", "-", "*", "/", "%"};
        switch (r_.below(8)) {
            case 0: case 1: return "(" + expr(T::Float, d - 1) + " " + r_.pick(ops) + " " + expr(r_.chance(30) ? T::Int : T::Float, d - 1) + ")";
            case 2: return "sqrt(" + expr(T::Float, d - 1) + ")";
            case 3: return "floor(" + expr(T::Float, d - 1) + ")";
            case 4: return expr(T::Int, d - 1) + ".to_float()";
            case 5: return "obj(" + expr(T::Int, d - 1) + ").x";
            case 6: return "num(" + expr(T::Any, d - 1) + ")";
            default: return "(" + expr(T::Float, d - 1) + ")";
        }
    }
    std::string bool_expr(int d) {
        static const std::vector<std::string> cmp = {"==", "!=", "<", "<=", ">", ">="};
        switch (r_.below(9)) {
            case 0: case 1: return "(" + expr(T::Int, d - 1) + " " + r_.pick(cmp) + " " + expr(T::Int, d - 1) + ")";
            case 2: return "(" + expr(T::Float, d - 1) + " " + r_.pick(cmp) + " " + expr(T::Float, d - 1) + ")";
            case 3: return "(" + expr(T::Bool, d - 1) + (r_.chance(50) ? " && " : " || ") + expr(T::Bool, d - 1) + ")";
            case 4: return "!(" + expr(T::Bool, d - 1) + ")";
            case 5: return "(" + expr(T::Int, d - 1) + " in " + expr(T::Arr, d - 1) + ")";
            case 6: return expr(T::Str, d - 1) + ".contains(" + expr(T::Str, d - 1) + ")";
            case 7: return "(" + expr(T::Str, d - 1) + " " + r_.pick(cmp) + " " + expr(T::Str, d - 1) + ")";
            default: return expr(T::Arr, d - 1) + ".is_empty()";
        }
    }
    std::string str_expr(int d) {
        switch (r_.below(9)) {
            case 0: case 1: return "(" + expr(T::Str, d - 1) + " + " + expr(r_.chance(30) ? T::Int : T::Str, d - 1) + ")";
            case 2: return "`<${" + expr(T::Any, d - 1) + "}>`";
            case 3: return expr(T::Any, d - 1) + ".to_string()";
            case 4: return expr(T::Str, d - 1) + ".to_upper()";
            case 5: return expr(T::Str, d - 1) + ".sub_string(" + expr(T::Int, d - 1) + ", 2)";
            case 6: return expr(T::Str, d - 1) + "[1..]";
            case 7: return "(" + expr(T::Str, d - 1) + " - 'l'" + ")";
            default: return "to_debug(" + expr(T::Any, d - 1) + ")";
        }
    }
    std::string arr_expr(int d) {
        switch (r_.below(7)) {
            // One in ten middle elements may be of any kind, so that operations over the whole
            // array, such as the sum by `reduce`, also meet mixed arrays.
            case 0: case 1: return "[" + expr(T::Int, d - 1) + ", " + expr(r_.chance(10) ? T::Any : T::Int, d - 1) + ", " + expr(T::Int, d - 1) + "]";
            case 2: return "(" + expr(T::Arr, d - 1) + " + " + expr(T::Arr, d - 1) + ")";
            case 3: return expr(T::Arr, d - 1) + ".map(|x| x * " + expr(T::Int, d - 1) + ")";
            case 4: return expr(T::Arr, d - 1) + ".filter(|x| x > " + expr(T::Int, d - 1) + ")";
            case 5: return expr(T::Str, d - 1) + ".split(\",\")";
            default: return expr(T::Arr, d - 1) + ".extract(1)";
        }
    }
    std::string map_expr(int d) {
        switch (r_.below(3)) {
            case 0: return "#{a: " + expr(T::Int, d - 1) + ", b: " + expr(T::Any, d - 1) + "}";
            case 1: return "(" + expr(T::Map, d - 1) + " + #{c: " + expr(T::Int, d - 1) + "})";
            default: return "#{}";
        }
    }
    std::string fn_expr(int d) {
        if (has_var(T::Int) && r_.chance(50)) return "|x| x + " + var_of(T::Int);
        // Generated functions take two arguments, and currying one leaves a pointer that fits the
        // one-argument `.call` used on function values.
        if (!fns_.empty() && r_.chance(30)) return "Fn(\"" + fns_[0] + "\").curry(" + expr(T::Int, d - 1) + ")";
        return "|x| x * " + expr(T::Int, d - 1);
    }

    std::string stmt(int d) {
        // statements that need a variable of some kind are only made when there is one
        int kind = r_.below(13);
        // Draws again while the statement needs a kind of variable that is not there. After 20
        // tries it goes on regardless, and `target` then supplies some other name.
        for (int tries = 0; tries < 20; ++tries) {
            // Has to agree with the switch below: a new statement that needs a certain kind of
            // variable must be listed here as well.
            T need = kind == 2 || kind == 8 || kind == 12 ? T::Int : kind == 3 || kind == 4 ? T::Arr
                     : kind == 5 || kind == 6 ? T::Map : kind == 11 ? T::Str : T::Any;
            if (need == T::Any || has_var(need)) break;
            kind = r_.below(13);
        }
        std::string v;
        switch (kind) {
            case 0: case 1: {
                v = target(T::Any);
                T t = T::Int;
                // Looks up the variable's recorded kind so that plain assignments mostly keep it.
                // An undeclared name is not found and gets an integer.
                for (const Var& x : vars_)
                    if (x.name == v) t = x.type;
                return v + " = " + expr(t, d) + ";";
            }
            case 2: return target(T::Int) + " += " + expr(T::Int, d) + ";";
            case 3: return target(T::Arr) + ".push(" + expr(T::Int, d) + ");";
            case 4: return target(T::Arr) + "[" + std::to_string(r_.below(3) - 1) + "] = " + expr(T::Int, d) + ";";
            case 5: return target(T::Map) + ".a = " + expr(T::Any, d) + ";";
            case 6: return target(T::Map) + ".a += " + expr(T::Int, d) + ";";
            // Nested statements lower `d` but do not stop at zero. The nesting ends because most
            // kinds of statement contain no other.
            case 7: return "if " + expr(T::Bool, d) + " { " + stmt(d - 1) + " } else { " + stmt(d - 1) + " }";
            case 8: return "for i in 0.." + std::to_string(r_.below(5)) + " { " + stmt(d - 1) + " " + target(T::Int) + " += i; }";
            // `n` is not in `vars_`, so no generated statement picks it as a target, and it is
            // raised before `continue` can skip anything. The loop therefore makes at most three
            // passes.
            case 9: return "let n = 0; while n < 3 { n += 1; " + stmt(d - 1) + " if n == 2 { continue; } }";
            case 10: return "try { " + stmt(d - 1) + " } catch (e) { " + target(T::Any) + " = e; }";
            case 11: return target(T::Str) + " += " + expr(T::Any, d) + ";";
            default: {
                v = target(T::Int);
                // The closure captures the variable and writes to it, so the call must change the
                // variable outside as well.
                return "let g = || { " + v + " += 1; " + v + " }; g.call();";
            }
        }
    }

    // A write to an array or a map variable.
    std::string write_to(const std::string& v, T t) {
        // Called with Arr or Map only. Everything that is not an array is written to as a map.
        if (t == T::Arr) {
            switch (r_.below(5)) {
                case 0: return v + ".push(" + expr(T::Int, 1) + ");";
                case 1: return v + "[" + std::to_string(r_.below(3) - 1) + "] = " + expr(T::Int, 1) + ";";
                case 2: return v + " += [" + expr(T::Int, 1) + "];";
                case 3: return v + ".sort();";
                default: return v + ".pop();";
            }
        }
        switch (r_.below(5)) {
            case 0: return v + ".a = " + expr(T::Int, 1) + ";";
            case 1: return v + ".a += " + expr(T::Int, 1) + ";";
            case 2: return v + " += #{c: " + expr(T::Int, 1) + "};";
            case 3: return v + ".b = " + expr(T::Any, 1) + ";";
            default: return v + ".remove(\"a\");";
        }
    }
    std::string copy_stmt() {
        T t = r_.chance(50) ? T::Arr : T::Map;
        // Tries the other kind when the first has no variable, and falls back to an ordinary
        // statement when neither has one.
        if (!has_var(t)) t = t == T::Arr ? T::Map : T::Arr;
        if (!has_var(t)) return stmt(1);
        // `v` is the source and `w` receives the result. They may be the same variable. `i` is -1,
        // 0 or 1, which fits the arrays of two or more elements built below.
        std::string v = var_of(t), w = target(t), i = std::to_string(r_.below(3) - 1);
        switch (r_.below(7)) {
            case 0:  // a copy, written, maybe stored elsewhere
                // Writes to the copy and then to the original, so a write that leaks in either
                // direction changes the result.
                return "{ let c = " + v + "; " + write_to("c", t) + " " + write_to(v, t) +
                       (r_.chance(50) ? " " + w + " = c;" : "") + " }";
            case 1:  // an element read into a local, changed, written back
                // Without the write-back, in 30 of 100 cases, `ps` must still hold the element as
                // it was before `p` changed.
                return "{ let ps = [" + v + ", " + w + "]; let p = ps[" + i + "]; " + write_to("p", t) + " " +
                       (r_.chance(70) ? "ps[" + i + "] = p; " : "") + w + " = ps[" + std::to_string(r_.below(2)) + "]; }";
            case 2:  // the same in a loop, with an early way out now and then
                // The early `break` comes before the write-back, so the change made to `p` in pass
                // 1 is dropped and elements 1 and 2 keep their old values.
                return "{ let ps = [" + v + ", " + w + ", " + v + "]; for k in 0..ps.len() { let p = ps[k]; " +
                       write_to("p", t) + (r_.chance(20) ? " if k == 1 { break; }" : "") + " ps[k] = p; } " + w +
                       " = ps[" + std::to_string(r_.below(3)) + "]; }";
            case 3:  // an argument
                return "{ let h = |m| { " + write_to("m", t) + " m }; " + w + " = h.call(" + v + "); }";
            case 4:  // a capture
                return "{ let h = || { let c = " + v + "; " + write_to("c", t) + " c }; " + w + " = h.call(); }";
            case 5:  // `for` variables
                // The loop variable is a copy, so the element stored into `w` afterwards must not
                // show the writes made to `p`.
                return "{ let ps = [" + v + ", " + w + "]; for p in ps { " + write_to("p", t) + " } " + w + " = ps[" + i + "]; }";
            default:  // `this`
                // Unlike the cases above, this write is meant to arrive: `call` binds `this` to
                // `w` itself.
                return "{ let h = || { " + write_to("this", t) + " }; " + w + ".call(h); }";
        }
    }

    std::string function(int i) {
        std::string name = "f" + std::to_string(i);
        // Function bodies see their parameters but no script variables, so the list is swapped
        // while the body is made and put back afterwards.
        std::vector<Var> saved = vars_;
        vars_ = {{"a", T::Int}, {"b", T::Int}};
        std::string body = "fn " + name + "(a, b) { ";
        if (r_.chance(50)) body += stmt(1) + " ";
        // Calls only the function numbered one lower, so calls between generated functions cannot
        // form a circle.
        if (i > 0 && r_.chance(30)) body += "if a > 0 { return f" + std::to_string(i - 1) + "(a - 1, b); } ";
        body += expr(T::Int, 2) + " }";
        vars_ = saved;
        // Registered after its body is complete, so the body cannot pick its own name for a call.
        fns_.push_back(name);
        return body;
    }

    Rng r_;
    bool copies_ = false;
    std::vector<Var> vars_;
    std::vector<std::string> fns_;
};

// ---- records -----------------------------------------------------------------------------------

std::string one_line(std::string s) {
    std::string out;
    for (char ch : s) {
        // Keeps a program or result on one line of the file. The backslash is escaped as well, so
        // that `check` can tell a written-out `\n` in a script from a real line break.
        if (ch == '\n') out += "\\n";
        else if (ch == '\\') out += "\\\\";
        else out += ch;
    }
    return out;
}

std::string outcome(E1& e, const std::string& src) {
    // The callers use one engine for a whole set, so what the program before left here is cleared
    // to keep results independent of it.
    e.xs.clear();
    auto ast = e.engine.compile(src);
    // The first word separates compile errors, run-time errors and values, so a fault that moves
    // from the run to the compiler counts as a difference even if its text stays the same.
    if (!ast) return "compile " + ast.error().kind + " | " + ast.error().to_string();
    Scope s;
    auto r = e.engine.run(**ast, s);
    if (!r) return "error " + r.error().kind + " | " + r.error().to_string();
    return "value " + e.engine.type_name(*r) + " | " + e.engine.to_debug(*r);
}

// Two recorded sets: programs of every kind, and programs that copy and write (the second seeds
// start at 1,000,001). QZ_RECORD_DIFFERENTIAL=<directory> writes both from the generator.
struct Set {
    const char* file;
    bool copies;
    uint64_t first_seed;
};
constexpr Set kSets[] = {{"differential.txt", false, 1}, {"differential_copies.txt", true, 1'000'001}};

void record(const Set& set, const std::string& dir) {
    std::ofstream f(dir + "/" + set.file);
    E1 e;
    for (uint64_t seed = set.first_seed, n = 0; n < 1000; ++seed) {
        std::string src = Gen(seed, set.copies).program();
        std::string result = one_line(outcome(e, src));
        // `continue` still advances the seed but not `n`, so skipped programs are replaced until
        // 1000 have been written.
        if (src.size() > (set.copies ? 600 : 360) || result.size() > 240) continue;  // keep the file small
        f << one_line(src) << "\n" << result << "\n";
        ++n;
    }
}

// Reads programs from the file and does not call the generator, so changing the generator leaves
// this check as it is until new sets are recorded.
void check(const Set& set) {
    std::string path = std::string(QZ_SCRIPT_TEST_DATA) + "/" + set.file;
    std::ifstream f(path);
    ASSERT_TRUE(f) << path;
    std::string src, want;
    int n = 0;
    E1 e;
    // Program and result are consecutive lines, and both must be read for a pass to run.
    while (std::getline(f, src) && std::getline(f, want)) {
        std::string text;
        for (size_t i = 0; i < src.size(); ++i) {
            // Undoes `one_line` from left to right, taking two characters at a time: an escaped
            // backslash followed by `n` becomes a backslash and an `n`, not a line break.
            if (src[i] == '\\' && i + 1 < src.size()) {
                text += src[i + 1] == 'n' ? '\n' : src[i + 1];
                ++i;
            } else {
                text += src[i];
            }
        }
        // Only the program is unescaped. The results are compared in their one-line form, as they
        // were recorded.
        EXPECT_EQ(one_line(outcome(e, text)), want) << "program " << n << ":\n" << text;
        ++n;
    }
    // Without this, an empty or shortened file would pass, because the loop would simply compare
    // less.
    EXPECT_GE(n, 1000);
}

TEST(Differential, GeneratedProgramsGiveTheRecordedResults) {
    // When recording, this test writes both sets and the skip returns before any check. The other
    // test does not look at the variable and still checks its set.
    if (const char* dir = std::getenv("QZ_RECORD_DIFFERENTIAL")) {
        for (const Set& set : kSets) record(set, dir);
        GTEST_SKIP() << "recorded to " << dir;
    }
    check(kSets[0]);
}

TEST(Differential, GeneratedProgramsThatCopyAndWriteGiveTheRecordedResults) { check(kSets[1]); }

}  // namespace
}  // namespace qz::script::test
