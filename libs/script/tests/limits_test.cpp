// Limits and error kinds: every limit stops what it is meant to stop, with the kind and position
// the log shows, and no script text or run can exhaust the C++ stack.

#include "test_engine.h"

#include <gtest/gtest.h>

namespace qz::script::test {
namespace {

// Compiles and runs in one step. A compile error comes back as a runtime error whose kind gets the
// prefix "Compile:", so a script that fails to parse cannot pass for the limit a test expects.
// Each call has its own Scope, so scripts run on one engine share no variables, and whatever a
// script leaves in its scope is freed before this returns, except what the result still holds.
Result<Value> run(Engine& e, std::string_view text) {
    auto ast = e.compile(text);
    if (!ast) return qz::unexpected(runtime_error(ast.error().to_string(), "Compile:" + ast.error().kind));
    Scope s;
    return e.run(**ast, s);
}

// Joins n copies of s; zero or a negative n gives an empty string.
std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(Limits, OperationsStopEndlessLoopsEverywhere) {
    E1 e;
    // The endless part sits in a different place each time: plain loops, a range up to the largest
    // integer, a function, a closure, a callback run by a native. The last script would end
    // normally with -1 if its catch could take the error, so the failed run also shows that the
    // limit passes through try.
    for (const char* src : {"loop {}", "while true {}", "do {} while true;", "for i in 0..9223372036854775807 {}",
                            "fn f() { loop {} } f()", "let f = || { loop { } }; f.call()",
                            "[1, 2].map(|x| { loop {} })", "let n = 0; try { loop { n += 1; } } catch { n = -1; } n"}) {
        auto r = run(e.engine, src);
        ASSERT_FALSE(r) << src;
        EXPECT_EQ(r.error().kind, "TooManyOperations") << src;
        EXPECT_EQ(r.error().message, "Too many operations");
    }
    Engine unlimited;  // the default is no limit; a bounded loop just runs
    auto r = run(unlimited, "let n = 0; while n < 100000 { n += 1; } n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->as_int(), 100000);
}

TEST(Limits, OperationsCountTheWorkOfNativesAndOperators) {
    // each of these runs few statements, but every one of them touches whole strings or arrays
    // (or, through shared structure, 2^40 elements)
    Engine e;
    // Low enough that the work inside the calls has to be what reaches it: the loops below make at
    // most 100 rounds of one or two short statements, far from 50,000 if only statements were
    // counted.
    e.set_max_operations(50'000);
    // Converts its argument through the engine of the running call, so the conversion happens
    // inside the run and has to use up that run's operations. The bool result is only there to
    // make use of the text.
    e.register_fn("show", {Param::Any}, [](CallContext& cc, std::span<Value* const> a) -> Result<Value> {
        return Value(cc.engine().to_display(*a[0]).size() > 0);
    });
    // In the scripts with 40 rounds, each round makes one container that holds the previous one
    // twice. Memory grows by one small container a round, while the paths to walk double: 2, 4, 8
    // and so on up to 2^40. A walk that did not count its steps would practically not end.
    for (const char* src : {
             "let s = \"\"; s.pad(100000, 'x'); for i in 0..100 { s.index_of(\"z\"); }",
             "let s = \"\"; s.pad(100000, 'x'); for i in 0..100 { let t = s + \"z\"; }",
             "let s = \"\"; s.pad(100000, 'x'); for i in 0..100 { s.len(); }",
             "let s = \"\"; s.pad(100000, 'x'); for i in 0..100 { s[-1]; }",
             "let a = []; a.pad(20000, 1); a.sort();",
             "let a = []; a.pad(10000, [1]); for i in 0..100 { a.contains([3]); }",
             "let a = []; a.pad(10000, 1); for i in 0..100 { a.to_string(); }",
             "let a = []; a.pad(10000, 1); for i in 0..100 { let b = a; b.push(1); }",
             "let a = []; for i in 0..40 { a = [a, a]; } a == a",
             "let a = []; for i in 0..40 { a = [a, a]; } `${a}`",
             "let a = []; for i in 0..40 { a = [a, a]; } show(a)",
             "let m = #{}; for i in 0..40 { m = #{a: m, b: m}; } m.to_json()",
         }) {
        auto r = run(e, src);
        ASSERT_FALSE(r) << src;
        EXPECT_EQ(r.error().kind, "TooManyOperations") << src << ": " << r.error().to_string();
    }
    // the host's own text conversion outside a run stops at the same allowance
    auto deep = run(e, "let a = []; for i in 0..40 { a = [a, a]; } a");
    ASSERT_TRUE(deep);
    // Outside a run there is no error to return, only text, so the check is on its length. The
    // bound allows 64 bytes for each of the 50,000 operations, 3,200,000 in all, where the full
    // text would need more than 2^40.
    EXPECT_LT(e.to_debug(*deep).size(), 50'000u * 64);
}

TEST(Limits, CallDepth) {
    E1 e;
    e.engine.set_max_call_depth(10);
    // r(9) enters r for n = 9 down to 0, which is 10 levels and exactly the limit; r(10) below
    // needs an eleventh.
    auto ok = run(e.engine, "fn r(n) { if n == 0 { 0 } else { 1 + r(n - 1) } } r(9)");
    ASSERT_TRUE(ok);
    auto deep = run(e.engine, "fn r(n) { if n == 0 { 0 } else { 1 + r(n - 1) } }\nlet x = 1;\n  r(10)");
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().kind, "StackOverflow");
    EXPECT_EQ(deep.error().to_string(), "Stack overflow (line 3, position 3)");
    EXPECT_TRUE(deep.error().frames.empty());
    // closures count too, and a callback run by a native runs two levels up
    auto cl = run(e.engine, "let f = (); f = |n| if n == 0 { 0 } else { f.call(n - 1) }; f.call(100)");
    ASSERT_FALSE(cl);
    EXPECT_EQ(cl.error().kind, "StackOverflow");
    EXPECT_FALSE(cl.error().catchable());
    // r(7) takes 8 levels, and the callback's two bring it to the limit of 10. r(8) takes 9, so
    // its callback would need 11 and fails.
    auto cb = run(e.engine, "fn r(n) { if n == 0 { [0].map(|x| x) } else { r(n - 1) } } r(7)");
    ASSERT_TRUE(cb) << cb.error().to_string();
    auto cb2 = run(e.engine, "fn r(n) { if n == 0 { [0].map(|x| x) } else { r(n - 1) } } r(8)");
    ASSERT_FALSE(cb2);
    EXPECT_EQ(cb2.error().kind, "StackOverflow");
}

TEST(Limits, LiftedCallDepthStillStopsAtTheStack) {
    Engine e;
    // Set far beyond what the stack can hold, so that the stack check and not the call count has
    // to end these runs. Both report the same kind, StackOverflow.
    e.set_max_call_depth(10'000'000);
    // None of these recursions has an end. They go down through a function, a closure, a native's
    // callback and a try block. In the last one a catch waits at every level and would turn the
    // error into 0, so the run fails only because the error cannot be caught.
    for (const char* src : {"fn r(n) { 1 + r(n + 1) } r(0)", "let f = (); f = |n| 1 + f.call(n); f.call(0)",
                            "fn r(n) { [n].map(|x| r(x + 1)) } r(0)",
                            "fn r(n) { try { r(n + 1) } catch { 0 } } r(0)"}) {
        auto r = run(e, src);
        ASSERT_FALSE(r) << src;
        EXPECT_EQ(r.error().kind, "StackOverflow") << src;
    }
}

// Calls deep enough that their registers fill more than one segment of the stack return through
// the segments they started, with their results where the callers left their arguments.
TEST(Limits, DeepCallsReturnAcrossStackSegments) {
    Engine e;
    e.set_max_call_depth(10'000'000);
    // The first case makes the deep descent twice, so the second has to work after the first has
    // returned. The third keeps a local array across the call: x + a[0] - n + 1 is x + 1 only if
    // a[0] is still n afterwards, so a damaged register would change the total of 40000.
    const std::pair<const char*, const char*> cases[] = {
        {"fn r(n) { if n == 0 { 0 } else { 1 + r(n - 1) } } [r(40000), r(40000)]", "[40000, 40000]"},
        {"let k = 1; let f = (); f = |n| { let g = f; if n == 0 { 0 } else { k + g.call(n - 1) } }; [f.call(40000), f.call(3)]",
         "[40000, 3]"},
        {"fn r(n) { if n == 0 { 0 } else { let a = [n]; let x = r(n - 1); x + a[0] - n + 1 } } r(40000)", "40000"},
    };
    for (auto [src, want] : cases) {
        auto r = run(e, src);
        ASSERT_TRUE(r) << src << ": " << r.error().to_string();
        EXPECT_EQ(e.to_debug(*r), want) << src;
    }
}

TEST(Limits, ExpressionDepthAtTheTopAndInFunctions) {
    Engine e;
    // The first number holds for code at the top, the second inside functions. The same 15 pairs
    // of parentheses pass at the top and fail in a function. Levels are not simply pairs: 30 pairs
    // already exceed 40.
    e.set_max_expr_depths(40, 20);
    EXPECT_TRUE(e.compile("1 + " + repeat("(", 15) + "1" + repeat(")", 15)));
    auto top = e.compile("1 + " + repeat("(", 30) + "1" + repeat(")", 30));
    ASSERT_FALSE(top);
    EXPECT_EQ(top.error().kind, "ExprTooDeep");
    EXPECT_EQ(top.error().message, "Expression exceeds maximum complexity");
    auto in_fn = e.compile("fn f() { 1 + " + repeat("(", 15) + "1" + repeat(")", 15) + " }");
    ASSERT_FALSE(in_fn);
    EXPECT_EQ(in_fn.error().kind, "ExprTooDeep");
    // a closure body counts as part of the code around it
    EXPECT_TRUE(e.compile("let f = || { 1 + " + repeat("(", 12) + "1" + repeat(")", 12) + " };"));
}

TEST(Limits, DeepSourceNeverOverflowsTheStack) {
    Engine e;
    e.set_max_expr_depths(0, 0);  // unlimited: the parser's own bound still holds
    // Some texts are complete, such as the closed parentheses or the `!` chain, and others stop in
    // the middle, such as the row of `[`. The space before each further minus keeps two of them
    // from standing together as `--`.
    const std::string texts[] = {
        repeat("(", 30000) + "1" + repeat(")", 30000),
        repeat("[", 30000),
        repeat("{", 30000),
        repeat("!", 30000) + "true",
        repeat("-", 1) + repeat(" -", 30000) + "1",
        "if a {} " + repeat("else if a {} ", 30000),
        "x" + repeat(".f()", 30000),
        "x" + repeat("[0]", 30000),
        repeat("|| ", 30000) + "1",
        repeat("`${", 30000),
        repeat("#{a: ", 30000),
        "fn f() { " + repeat("(", 30000) + " }",
        repeat("1 ** ", 30000) + "1",
    };
    for (const std::string& t : texts) {
        auto r = e.compile(t);
        ASSERT_FALSE(r) << t.substr(0, 20);
        // Several kinds are accepted because an unfinished text may fail on its missing end or
        // token as well as on its depth. What counts is that compile returns an error at all
        // instead of crashing.
        EXPECT_TRUE(r.error().kind == "ExprTooDeep" || r.error().kind == "UnexpectedEOF" ||
                    r.error().kind == "MissingToken" || r.error().kind == "BadInput")
            << r.error().kind << " " << t.substr(0, 20);
    }
}

TEST(Limits, OperatorChainsOfAnyLengthCompileRunAndFree) {
    // a flat chain is no nesting: no depth limit applies, and nothing may recurse once per operator
    Engine e;
    // Adds a variable and not a literal, so the sum is left for the run. The loop starts at 1
    // because the head already holds one x: 1 + 999,999 gives 1,000,000.
    std::string sum = "let x = 1; x";
    for (int i = 1; i < 1'000'000; ++i) sum += " + x";
    auto r = run(e, sum);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->as_int(), 1'000'000);
    struct Chain {
        const char* head;
        const char* term;
        const char* want;
    };
    for (const Chain& c : {Chain{"let t = true; t", " && t", "true"}, Chain{"let f = false; f", " || f", "false"},
                           Chain{"let x = 1; x == x", " == true", "true"}, Chain{"let u = (); u", " ?? u", "()"}}) {
        std::string text = c.head;
        for (int i = 0; i < 50'000; ++i) text += c.term;
        auto v = run(e, text);
        ASSERT_TRUE(v) << c.term << ": " << v.error().to_string();
        EXPECT_EQ(e.to_debug(*v), c.want) << c.term;
    }
    // compiling alone (the editor's syntax check), constants folded all along, and freeing an unrun script
    std::string ones = "1";
    for (int i = 0; i < 100'000; ++i) ones += " + 1";
    EXPECT_TRUE(e.compile(ones));
}

TEST(Limits, DeepDataIsFreedAndPrintedWithoutRecursion) {
    Engine e;
    e.set_max_operations(1'000'000);
    // The length is 1 because each array holds just the one before it. Only that integer leaves
    // run(), so both nested structures are freed with the scope there, and a destructor that
    // recursed once per level would crash.
    auto r = run(e, "let a = []; for i in 0..30000 { a = [a]; } let m = #{}; for i in 0..100000 { m = #{m: m}; } a.len()");
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->as_int(), 1);
    // 100,000 nested arrays need 200,000 brackets when written in full, so a text under 2000 shows
    // that printing stops early.
    auto t = run(e, "let a = []; for i in 0..100000 { a = [a]; } let s = a.to_string(); s.len() < 2000");
    ASSERT_TRUE(t) << t.error().to_string();
    // The two arrays are built separately and share no level, so comparing them has to go down all
    // 100,000. Equality reports this as an error, where printing shortens its output.
    auto eq = run(e, "let a = []; let b = []; for i in 0..100000 { a = [a]; b = [b]; } a == b");
    ASSERT_FALSE(eq);
    EXPECT_EQ(eq.error().kind, "StackOverflow");
}

TEST(Limits, SizeLimitsWhenTheHostSetsThem) {
    Engine e;
    // At most 1000 for the length of a string, then 10 each for the elements of arrays and the
    // entries of maps.
    e.set_max_sizes(1000, 10, 10);
    // Contents count at every level they appear: `[x, x, x, x]` with three elements in x is 4 + 12
    // = 16. In the `x[0] +=` script the inner array reaches 10, which is allowed alone, but with
    // the outer element it makes 11. In the last script the arrays inside the map add up to 3 + 3
    // + 3 + 2 = 11.
    for (const char* src : {
             "let s = \"ab\"; loop { s += s; }", "let a = []; loop { a.push(1); }", "let s = \"x\"; s.pad(5000, 'y');",
             "let a = [1]; loop { a += a; }",
             // map merges
             "let a = #{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6}; let b = #{g: 1, h: 2, i: 3, j: 4, k: 5}; a + b",
             "let a = #{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6}; a += #{g: 1, h: 2, i: 3, j: 4, k: 5};",
             "let a = #{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6}; a.mixin(#{g: 1, h: 2, i: 3, j: 4, k: 5});",
             // nested arrays and maps count what they hold, shared or not
             "let x = [1, 2, 3]; [x, x, x, x]", "let x = [42]; loop { x[0] = x; }", "let m = #{a: 1, b: 2, c: 3}; [m, m, m, m]",
             "let x = [1, 2, 3]; let a = []; for i in 0..4 { a.push(x); }", "let x = [[1, 2, 3]]; x[0] += [4, 5, 6, 7, 8, 9, 10];",
             "let x = []; for i in 0..10 { x = [x, x]; }", "let m = #{a: [1, 2, 3]}; m.b = [1, 2, 3]; m.c = [1, 2, 3]; m.d = [1, 2];",
         }) {
        auto r = run(e, src);
        ASSERT_FALSE(r) << src;
        EXPECT_EQ(r.error().kind, "DataTooLarge") << src << ": " << r.error().to_string();
        EXPECT_FALSE(r.error().catchable());
    }
    // right at the limits
    auto ok = run(e, "let x = [1, 2]; let a = [x, x, x]; let m = #{a: 1, b: 2}; a.push(1); [a.len(), [m, m, m, m, m].len()]");
    ASSERT_TRUE(ok) << ok.error().to_string();
    EXPECT_EQ(e.to_debug(*ok), "[4, 5]");
    // literals past a limit are refused when compiled
    for (const char* src : {"[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]", "#{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: 9, j: 10, k: 11}"}) {
        auto c = e.compile(src);
        ASSERT_FALSE(c) << src;
        EXPECT_EQ(c.error().kind, "LiteralTooLarge") << src;
    }
    auto long_text = e.compile("\"" + std::string(1001, 'x') + "\"");
    ASSERT_FALSE(long_text);
    EXPECT_EQ(long_text.error().message, "Length of string literal exceeds the maximum limit (1000)");
}

// One script with the error it must give, used by the tables for size, runtime and compile errors.
// Line and position both count from 1, so the first character of a script is {1, 1}.
struct KindRow {
    const char* src;
    const char* kind;
    Position pos;
};

TEST(Limits, SizeErrorsShowWhereTheyHappened) {
    // On a plain variable the position is that of the operator: in `  m += ` the `+=` stands at 5,
    // and inside the loops at 12. Behind a dot it is that of the name after the dot, so `  x.v +=
    // ` gives 5 for v and not 7 for `+=`.
    const KindRow rows[] = {
        // `+=` on each kind of container, the operator and a method for comparison
        {"let m = #{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6};\n  m += #{g: 1, h: 2, i: 3, j: 4, k: 5};", "DataTooLarge", {2, 5}},
        {"let a = [1, 2, 3, 4, 5, 6];\n  a += [1, 2, 3, 4, 5];", "DataTooLarge", {2, 5}},
        {"let a = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10];\n  a += 1;", "DataTooLarge", {2, 5}},
        {"let s = \"ab\";\n  loop { s += s; }", "DataTooLarge", {2, 12}},
        {"let s = \"ab\";\n  loop { s += 'x'; }", "DataTooLarge", {2, 12}},
        {"let b = blob(10);\n  b += 1;", "DataTooLarge", {2, 5}},
        {"let b = blob(6);\n  b += blob(5);", "DataTooLarge", {2, 5}},
        {"let b = blob(6);\n  b += \"hello\";", "DataTooLarge", {2, 5}},
        {"let x = #{v: [1, 2, 3, 4, 5, 6]};\n  x.v += [1, 2, 3, 4, 5];", "DataTooLarge", {2, 5}},
        {"let m = #{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6};\n  m + #{g: 1, h: 2, i: 3, j: 4, k: 5}", "DataTooLarge", {2, 5}},
        {"let m = #{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: 9, j: 10};\n  m.k = 1;", "DataTooLarge", {2, 5}},
        {"let m = #{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6};\n  m.mixin(#{g: 1, h: 2, i: 3, j: 4, k: 5});", "DataTooLarge", {2, 5}},
    };
    Engine e;
    e.set_max_sizes(1000, 10, 10);
    for (const KindRow& row : rows) {
        auto r = run(e, row.src);
        ASSERT_FALSE(r) << row.src;
        EXPECT_EQ(r.error().kind, row.kind) << row.src << ": " << r.error().to_string();
        EXPECT_EQ(r.error().position, row.pos) << row.src << ": " << r.error().to_string();
    }
}

TEST(Limits, RuntimeErrorKindsWithTheirPosition) {
    // With several operators, the position tells which one failed: `x / 0 + 1` points at the `/`,
    // while `x - 1 + 2` points at the `+` in position 7, since the largest integer minus 1 still
    // fits and adding 2 overflows. An index error points at the bracket, a method error at the
    // method's name, and the `for` error at the value that cannot be iterated.
    const KindRow rows[] = {
        {"let x = 1;\n  throw x;", "Runtime", {2, 3}},
        {"let x = 1;\nx / 0", "Arithmetic", {2, 3}},
        {"let x = 1;\nx / 0 + 1", "Arithmetic", {2, 3}},
        {"let x = 9223372036854775807;\nx - 1 + 2", "Arithmetic", {2, 7}},
        {"let x = 1;\nx + yy", "VariableNotFound", {2, 5}},
        {"nope()", "FunctionNotFound", {1, 1}},
        {"let a = [1];\n a.push()", "FunctionNotFound", {2, 4}},
        {"let a = 1;\na.x", "DotExpr", {2, 3}},
        {"let m = 1;\nm.x = 1;", "DotExpr", {2, 3}},
        {"this", "UnboundThis", {1, 1}},
        {"let m = 1;\n  this.x", "UnboundThis", {2, 3}},
        {"let c = 5;\nif c { 1 }", "MismatchDataType", {2, 4}},
        {"[1, 2]\n[7]", "ArrayBounds", {2, 1}},
        {"let s = \"ab\";\ns[2]", "StringBounds", {2, 2}},
        {"let n = 1;\nn[64]", "BitFieldBounds", {2, 2}},
        {"let u = ();\nu[0]", "IndexingType", {2, 2}},
        {"let n = 1;\nfor x in n {}", "For", {2, 10}},
        {"let x = 1; let f = || x; x.call(|| x)", "DataRace", {1, 36}},
        {"const a = [1];\na.push(2);", "NonPureMethodCallOnConstant", {2, 3}},
        {"import \"m\" as m;", "ModuleNotFound", {1, 1}},
        // instants a timestamp cannot hold
        {"let t = timestamp();\nt - 1e308", "Arithmetic", {2, 3}},
        {"let t = timestamp();\nt - (-9223372036854775807 - 1)", "Arithmetic", {2, 3}},
        {"let t = timestamp();\nt += 1e300;", "Arithmetic", {2, 3}},
        {"let t = timestamp();\nt + (0.0 / 0.0)", "Arithmetic", {2, 3}},
    };
    for (const KindRow& row : rows) {
        // A new one for every row, so no row depends on what an earlier script did.
        E1 e;
        auto r = run(e.engine, row.src);
        ASSERT_FALSE(r) << row.src;
        EXPECT_EQ(r.error().kind, row.kind) << row.src << ": " << r.error().to_string();
        EXPECT_EQ(r.error().position, row.pos) << row.src << ": " << r.error().to_string();
        // Scripts may catch all of these, unlike the depth and size errors checked above.
        EXPECT_TRUE(r.error().catchable()) << row.src;
    }
}

TEST(Limits, CompileErrorKindsWithTheirPosition) {
    // A text that ends too early is reported one past its last character: `let a = (1` has 10, so
    // the error is at 11. An unclosed string is reported at its opening quote, a missing `;` at
    // the token found in its place, and a duplicate at its second appearance. `if 1 {}` fails here
    // because its condition is a literal; with a variable the same mistake shows only when run.
    const KindRow rows[] = {
        {"let a = 1;\nlet b = \"x", "BadInput", {2, 9}},
        {"let s = \"\\q\";", "BadInput", {1, 10}},
        {"let ä = 1;", "BadInput", {1, 5}},
        {"let _1 = 1;", "BadInput", {1, 5}},
        {"let a = (1", "UnexpectedEOF", {1, 11}},
        {"let a = 1\nlet b = 2;", "MissingToken", {2, 1}},
        {"if {}", "ExprExpected", {1, 4}},
        {"if 1 {}", "MismatchedType", {1, 4}},
        {"let var = 1;", "Reserved", {1, 5}},
        {"a ++ 1", "Reserved", {1, 3}},
        {"let 5 = 1;", "VariableExpected", {1, 5}},
        {"a.5", "PropertyExpected", {1, 3}},
        {"#{a: 1, a: 2}", "DuplicatedProperty", {1, 9}},
        {"for (a, a) in [] {}", "DuplicatedVariable", {1, 9}},
        {"const c = 1;\nc += 1;", "AssignmentToConstant", {2, 1}},
        {"1 = 2;", "AssignmentToInvalidLHS", {1, 1}},
        {"{ fn f() {} }", "WrongFnDefinition", {1, 3}},
        {"fn () {}", "FnMissingName", {1, 4}},
        {"fn f {}", "FnMissingParams", {1, 6}},
        {"fn f(a, a) {}", "FnDuplicatedParam", {1, 9}},
        {"fn f(a) {}\nfn f(b) {}", "FnDuplicatedDefinition", {2, 4}},
        {"fn f()", "UnexpectedEOF", {1, 7}},
        {"fn f() 1", "FnMissingBody", {1, 8}},
        {"{ export let a = 1; }", "WrongExport", {1, 3}},
        {"continue;", "LoopBreak", {1, 1}},
        {"switch 1 { _ => 1, 2 => 3 }", "WrongSwitchDefaultCase", {1, 20}},
        {"switch 1 { 1..3 => 1, 5 => 3 }", "WrongSwitchIntegerCase", {1, 25}},
        {"switch 1 { _ if true => 1 }", "WrongSwitchCaseCondition", {1, 14}},
    };
    for (const KindRow& row : rows) {
        Engine e;
        auto r = e.compile(row.src);
        ASSERT_FALSE(r) << row.src;
        EXPECT_EQ(r.error().kind, row.kind) << row.src << ": " << r.error().to_string();
        EXPECT_EQ(r.error().position, row.pos) << row.src << ": " << r.error().to_string();
    }
}

TEST(Limits, CatchSeesTheErrorMap) {
    E1 e;
    // An error raised by the engine inside a function reaches the catch wrapped: e.error names the
    // failed call, not the division, and e.function says which function it was.
    auto r = run(e.engine, "fn f() { 1 / 0 } let r; try { f() } catch (e) { r = [e.error, e.function, e.line]; } r");
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(e.engine.to_debug(*r), "[\"ErrorInFunctionCall\", \"f\", 1]");
    // A value the script throws itself arrives as it was thrown, even out of a function, so e.a
    // reads the map's own field.
    auto thrown = run(e.engine, "fn f() { throw #{a: 1} } let r; try { f() } catch (e) { r = e.a; } r");
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->as_int(), 1);
    // A bare `throw;` in a catch sends the caught error on, and the host still finds the original
    // 5 in `thrown`.
    auto again = run(e.engine, "try { throw 5 } catch { throw; }");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, "Runtime");
    EXPECT_EQ(again.error().thrown.as_int(), 5);
}

}  // namespace
}  // namespace qz::script::test
