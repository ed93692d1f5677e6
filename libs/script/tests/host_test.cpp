// The host interface: print and debug callbacks, custom types with properties, overloads,
// scopes that outlive runs, stored function pointers called later, and the registration list.

#include "test_engine.h"

#include <gtest/gtest.h>

namespace qz::script::test {
namespace {

TEST(Host, PrintAndDebugCallbacks) {
    E1 e;
    auto r = e.eval("let o = obj(12); print(o); debug(o)");
    ASSERT_TRUE(r) << r.error().to_string();
    ASSERT_EQ(e.printed, std::vector<std::string>{"Obj#12"});
    ASSERT_EQ(e.debugged.size(), 1u);
    EXPECT_EQ(e.debugged[0].text, "Obj#12");
    EXPECT_FALSE(e.debugged[0].source);
    // Positions count from 1: `let o = obj(12);` fills columns 1 to 16 and `print(o);` columns 18
    // to 26, so the `debug` call starts at column 28.
    EXPECT_EQ(e.debugged[0].pos, (Position{1, 28}));
}

TEST(Host, DebugReportsTheSourceName) {
    E1 e;
    auto ast = e.engine.compile("debug(\"a\")");
    ASSERT_TRUE(ast);
    (*ast)->set_source("frame 1");
    // The name belongs to the compiled script, not to the engine, so it has to be set before the
    // run that should report it. Without it the source is empty, as in the test above.
    Scope s;
    ASSERT_TRUE(e.engine.run(**ast, s));
    ASSERT_EQ(e.debugged.size(), 1u);
    // A string reaches the debug callback in its quoted debug form, unlike the custom value above,
    // which arrives as its display text.
    EXPECT_EQ(e.debugged[0].text, "\"a\"");
    EXPECT_EQ(e.debugged[0].source, "frame 1");
}

TEST(Host, StoredClosureCalledLaterSharesTheScope) {
    E1 e;
    Scope s;
    auto ast = e.engine.compile("let n = 0; let cb = |d| n += d;");
    ASSERT_TRUE(ast);
    ASSERT_TRUE(e.engine.run(**ast, s));
    auto cb = s.get("cb");
    ASSERT_TRUE(cb && cb->is_fn_ptr());
    // `cb` holds the value that owns the function pointer, so it has to stay alive for as long as
    // `f` is used.
    const FnPtr& f = cb->as_fn_ptr();
    // The closure is written with one parameter but compiles to a function of two: the captured
    // `n` is passed as the curried value, and `d` comes from the call.
    EXPECT_EQ((*ast)->script_fn_arities(f.name()), std::vector<uint32_t>{2});
    EXPECT_EQ(f.curried().size(), 1u);
    EXPECT_TRUE(f.is_anonymous());
    ASSERT_TRUE(e.engine.call_fn_ptr(**ast, f, {Value(5)}));
    // Both calls write through the captured variable, so `n` goes from 0 to 5 to 10. A capture by
    // value would leave it at 0 for the separately compiled script that reads it below.
    ASSERT_TRUE(e.engine.call_fn_ptr(**ast, f, {Value(5)}));
    auto n = e.engine.compile("n");
    ASSERT_TRUE(n);
    auto r = e.engine.run(**n, s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->as_int(), 10);
}

TEST(Host, TopLevelVariablesStayInTheScope) {
    E1 e;
    Scope s;
    auto a = e.engine.compile("let a = 1; { let inner = 2; }");
    auto b = e.engine.compile("a + 1");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(e.engine.run(**a, s));
    // `inner` belongs to the block and is gone when the block ends, so `a` is the one entry left.
    EXPECT_EQ(s.size(), 1u);
    auto r = e.engine.run(**b, s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->as_int(), 2);
    // a later `let` of the same name shadows the older entry
    auto c = e.engine.compile("let a = \"x\";");
    ASSERT_TRUE(e.engine.run(**c, s));
    EXPECT_EQ(s.get("a")->as_string(), "x");
    // running a script again and again does not grow the scope
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(e.engine.run(**c, s));
    // Script `c` has now run six times after the script that made the integer `a`. One entry in
    // total means that shadowed entries are dropped as well, not just hidden.
    EXPECT_EQ(s.size(), 1u);
}

TEST(Host, FreshLimitsPerRun) {
    E1 e;
    // This script has no exit of its own and relies on the operation limit of the engine. With no
    // limit set the test would hang here.
    auto loop = e.eval("loop {}");
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().kind, "TooManyOperations");
    EXPECT_FALSE(loop.error().catchable());
    EXPECT_GE(e.engine.last_run_operations(), e.engine.max_operations()) << "a stopped run used its allowance";
    auto ok = e.eval("1 + 1");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->as_int(), 2);
    // The same engine runs again after the stopped run. A count below 10 shows that the counter
    // starts over instead of adding to the spent allowance.
    EXPECT_LT(e.engine.last_run_operations(), 10u);
}

// A `get` that returns a handle whose `text` setter records what it receives.
struct Handles {
    E1 e;
    TypeId h = 0;
    // Keyed by the handle's payload, which is the length of the name given to `get`. Two names of
    // equal length therefore share one text.
    std::map<uint64_t, std::string> texts;
    Handles() {
        h = e.engine.register_type("test::Handle", "Handle");
        // A local copy lets the lambda for `get` capture the plain id, while the property lambdas
        // capture `this` too. A Handles object must therefore stay at its address while its engine
        // is in use.
        TypeId t = h;
        e.engine.register_fn("get", {Param::String}, [t](CallContext&, std::span<Value* const> a) -> Result<Value> {
            return Value::custom(t, uint64_t(a[0]->as_string().size()));
        });
        e.engine.register_set("text", Param::of_type(t), Param::Any, [this](CallContext& cc, std::span<Value* const> a) -> Result<Value> {
            texts[a[0]->custom_payload<uint64_t>()] = cc.engine().to_display(*a[1]);
            return Value();
        });
        e.engine.register_get("text", Param::of_type(t), [this](CallContext&, std::span<Value* const> a) -> Result<Value> {
            // Reading a handle that has no text yet inserts an empty string. That is what lets
            // `+=` below work on a handle that was never written.
            return Value(texts[a[0]->custom_payload<uint64_t>()]);
        });
    }
};

TEST(Host, PropertyAssignmentOnACallResult) {
    Handles hs;
    auto r = hs.e.eval("let punkte = 3; get(\"punkte\").text = `Punkte: ${punkte}`; get(\"a\").text += 1;");
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(hs.texts[6], "Punkte: 3");
    // `+=` reads the empty text, appends 1 and passes the result to the setter, which gives "1"
    // under key 1, the length of "a". The first write lands under 6, the length of "punkte".
    EXPECT_EQ(hs.texts[1], "1");
    // These targets are a call, a parenthesised sum, a method call and a logical expression. They
    // must fail at compile time, so none of them is run.
    for (const char* bad : {"f(x) = 1;", "(a + b) = 1;", "x.f() = 1;", "a && b = c;"}) {
        auto c = hs.e.engine.compile(bad);
        ASSERT_FALSE(c) << bad;
        EXPECT_EQ(c.error().kind, "AssignmentToInvalidLHS") << bad;
    }
}

TEST(Host, OverloadsResolveByExactKinds) {
    Engine e;
    std::vector<std::string> seen;
    auto rec = [&seen](std::string tag) {
        // The tag is copied into each handler, but `seen` is held by reference and must outlive
        // the runs.
        return [&seen, tag](CallContext&, std::span<Value* const>) -> Result<Value> {
            seen.push_back(tag);
            return Value();
        };
    };
    e.register_fn("clamp", {Param::Float, Param::Float, Param::Float}, rec("fff"));
    e.register_fn("clamp", {Param::Int, Param::Int, Param::Int}, rec("iii"));
    e.register_fn("f", {Param::Int, Param::Any}, rec("ia"));
    e.register_fn("f", {Param::Any, Param::Int}, rec("ai"));
    e.register_fn("f", {Param::Any, Param::Any}, rec("aa"));
    auto run = [&](const char* src) {
        auto ast = e.compile(src);
        Scope s;
        return e.run(**ast, s);
    };
    ASSERT_TRUE(run("clamp(1.5, 5.0, 80.0); clamp(1, 5, 80); f(1, 2); f(1, \"a\"); f(\"a\", 1); f(\"a\", \"b\");"));
    // `f(1, 2)` fits all three forms and goes to "ia". That form was also registered first, so the
    // case does not tell an exact leading parameter from registration order.
    EXPECT_EQ(seen, (std::vector<std::string>{"fff", "iii", "ia", "ia", "ai", "aa"}));
    // Integers are not widened to floats, so the mixed list fits neither form, and the message
    // names the kinds actually passed.
    auto bad = run("clamp(1.5, 5, 80)");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, "FunctionNotFound");
    EXPECT_EQ(bad.error().message, "Function not found: clamp (f64, i64, i64)");
}

TEST(Host, HostFormShadowsTheLibraryForm) {
    Engine e;
    e.register_fn("sign", {Param::Float}, [](CallContext&, std::span<Value* const> a) -> Result<Value> {
        return Value(a[0]->as_float() < 0 ? -1.0 : 1.0);
    });
    auto ast = e.compile("[sign(-2.0), sign(-3)]");
    Scope s;
    auto r = e.run(**ast, s);
    ASSERT_TRUE(r);
    // The trailing `.0` proves that the host form handled the float, while the integer still went
    // to the library form.
    EXPECT_EQ(e.to_debug(*r), "[-1.0, -1]");
}

TEST(Host, MethodAndFunctionStyleAreTheSameCall) {
    E1 e;
    auto r = e.eval("let o = obj(4); o.x = 2; [o.x, o.x.num(), num(o.x), 3.num(), o.to_string(), to_string(o)]");
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(e.engine.to_debug(*r), "[2.0, 2.0, 2.0, 3.0, \"Obj#4\", \"Obj#4\"]");
}

TEST(Host, ArrayOfHandlesWithPropertyWrites) {
    E1 e;
    auto r = e.eval("let s = []; for j in 0..3 { s.push(obj(j + 1)); } for j in 0..3 { s[j].x = j * 10; s[j].x += 0.5; } s[2].x");
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->as_float(), 20.5);
    // The object made with id 1 got 0 * 10 and then 0.5. The writes went through array elements
    // yet reached the host's store, because the value carries just an id.
    EXPECT_EQ(e.xs[1], 0.5);
}

TEST(Host, NativeCallsBackIntoTheScript) {
    Engine e;
    e.register_fn("twice", {Param::FnPtr}, [](CallContext& cc, std::span<Value* const> a) -> Result<Value> {
        auto r1 = cc.call(a[0]->as_fn_ptr(), {Value(1)});
        if (!r1) return r1;
        // The first call gives 1 + 10 = 11, and feeding that back gives 21. A failed first call is
        // returned as it is, so the script's own error reaches the caller.
        return cc.call(a[0]->as_fn_ptr(), {*r1});
    });
    auto ast = e.compile("let k = 10; twice(|v| v + k)");
    Scope s;
    auto r = e.run(**ast, s);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->as_int(), 21);
}

TEST(Host, CallFnPtrWithThisWritesBack) {
    Engine e;
    auto ast = e.compile("fn bump(n) { this += n; this }");
    ASSERT_TRUE(ast);
    Value target(40);
    FnPtr f("bump");
    // The last argument binds `this` to a host value, and the script's write lands in it: 40 + 2 =
    // 42. The `call_fn` below passes no such value and so fails with UnboundThis.
    auto r = e.call_fn_ptr(**ast, f, {Value(2)}, &target);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(target.as_int(), 42);
    auto direct = e.call_fn(**ast, "bump", {Value(1)});
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().kind, "UnboundThis");
}

TEST(Host, GlobalConstantsReachLaterCallbacks) {
    Engine e;
    Scope s;
    auto ast = e.compile("const K = 3; fn k() { global::K * 2 } let cb = || k();");
    ASSERT_TRUE(ast);
    ASSERT_TRUE(e.run(**ast, s));
    // This call gets no Scope, yet `k` must still find `global::K` after the run that defined it
    // has ended.
    auto r = e.call_fn_ptr(**ast, s.get("cb")->as_fn_ptr(), {});
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->as_int(), 6);
}

TEST(Host, CallbackErrorCarriesTheClosureFrame) {
    E1 e;
    Scope s;
    auto ast = e.engine.compile("let cb = || {\n  sin_deg(1)\n};");
    ASSERT_TRUE(ast);
    ASSERT_TRUE(e.engine.run(**ast, s));
    auto r = e.engine.call_fn_ptr(**ast, s.get("cb")->as_fn_ptr(), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, "FunctionNotFound");
    ASSERT_EQ(r.error().frames.size(), 1u);
    EXPECT_TRUE(r.error().frames[0].closure);
    // The host made the call, so the closure frame has no script position to print after it.
    EXPECT_EQ(r.error().to_string(), "Function not found: sin_deg (i64) (line 2, position 3)\nin closure call");
}

TEST(Host, NativeErrorsEndTheRunWithTheirKind) {
    Engine e;
    e.register_fn("boom", {}, [](CallContext&, std::span<Value* const>) -> Result<Value> {
        return qz::unexpected(runtime_error("kaputt"));
    });
    auto ast = e.compile("let a = 1;\n  boom()");
    Scope s;
    auto r = e.run(**ast, s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, "Runtime");
    // The native error was built from a message alone. The position is that of the `boom()` call
    // in the script.
    EXPECT_EQ(r.error().to_string(), "kaputt (line 2, position 3)");
}

TEST(Host, AllocationFailuresEndTheRunAsScriptErrors) {
    Engine e;
    e.register_fn("grab", {}, [](CallContext&, std::span<Value* const>) -> Result<Value> { throw std::bad_alloc(); });
    e.register_fn("twice", {Param::FnPtr}, [](CallContext& cc, std::span<Value* const> a) -> Result<Value> {
        auto r = cc.call(a[0]->as_fn_ptr(), {});
        // The exception thrown in the inner native has to arrive here as a failed result, not
        // unwind through this function.
        EXPECT_FALSE(r);
        return r;
    });
    for (const char* src : {"grab()", "twice(|| grab())"}) {
        auto ast = e.compile(src);
        Scope s;
        auto r = e.run(**ast, s);
        ASSERT_FALSE(r) << src;
        EXPECT_EQ(r.error().kind, "Runtime") << src;
        EXPECT_EQ(r.error().message, "out of memory") << src;
    }
}

TEST(Host, RegistrationsAreListedWithTheirKinds) {
    E1 e;
    auto regs = e.engine.registrations();
    // The list keeps registration order, which is why the checks below can use fixed indexes. A
    // registration added to E1 changes this count and may shift them.
    ASSERT_EQ(regs.size(), 9u);
    EXPECT_EQ(regs[0].name, "obj");
    EXPECT_EQ(regs[0].params, std::vector<Param>{Param::Int});
    EXPECT_EQ(regs[5].name, "set$x");
    EXPECT_EQ(regs[5].params, (std::vector<Param>{Param::of_type(e.obj), Param::Float}));
    // registering an identical list again replaces the form instead of adding one
    e.engine.register_fn("obj", {Param::Int}, [](CallContext&, std::span<Value* const>) -> Result<Value> { return Value(); });
    EXPECT_EQ(e.engine.registrations().size(), 9u);
}

TEST(Host, TextFormsForTheHost) {
    E1 e;
    EXPECT_EQ(e.engine.to_debug(Value(size_t(3))), "3");
    EXPECT_EQ(e.engine.to_debug(Value(uint32_t(7))), "7");
    EXPECT_EQ(e.engine.to_display(Value(2.0)), "2.0");
    EXPECT_EQ(e.engine.to_display(Value("a")), "a");
    EXPECT_EQ(e.engine.to_debug(Value("a")), "\"a\"");
    // This value is built by the host without calling `obj`, and its text still comes out as the
    // type's own display form.
    EXPECT_EQ(e.engine.to_display(Value::custom(e.obj, uint64_t(7))), "Obj#7");
    EXPECT_EQ(e.engine.type_name(Value::custom(e.obj, uint64_t(7))), "Obj");
    EXPECT_EQ(e.engine.type_path(e.obj), "test::Obj");
}

}  // namespace
}  // namespace qz::script::test
