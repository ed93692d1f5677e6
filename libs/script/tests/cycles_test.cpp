// Reference cycles through closures' captured variables are freed while scopes live, when a scope
// goes and when the host drops the last pointer, and never while something still reaches them.
// A custom type with a boxed payload counts how many payloads are alive.

#include <qz/script/engine.h>

#include <gtest/gtest.h>

namespace qz::script::test {
namespace {

int g_alive = 0;

struct Counted {
    Engine engine;
    TypeId big = 0;
    Counted() {
        big = engine.register_type("test::Big", "Big");
        CustomOps ops;
        ops.copy = [](const void* p) -> void* {
            ++g_alive;
            return new int(*static_cast<const int*>(p));
        };
        ops.destroy = [](void* p) {
            --g_alive;
            delete static_cast<int*>(p);
        };
        TypeId t = big;
        engine.register_fn("big", {}, [t, ops](CallContext&, std::span<Value* const>) -> Result<Value> {
            ++g_alive;
            return Value::custom_boxed(t, new int(1), ops);
        });
    }
    std::shared_ptr<const Ast> compile(std::string_view text) {
        auto ast = engine.compile(text);
        EXPECT_TRUE(ast) << ast.error().to_string();
        return *ast;
    }
};

TEST(Cycles, ALoopingFrameScriptDoesNotPileUpSelfReferencingClosures) {
    g_alive = 0;
    Counted c;
    Scope scope;
    // the frame script of a looping timeline runs again and again in the instance's one scope
    auto ast = c.compile("let keep = big(); let f = (); f = || { keep; f };");
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(c.engine.run(*ast, scope));
    EXPECT_LE(g_alive, 1);
}

TEST(Cycles, WhatTheHostOrTheScopeStillReachesStays) {
    g_alive = 0;
    Counted c;
    auto ast = c.compile("let keep = big(); let f = (); f = || { keep; f }; let g = f;");
    std::optional<FnPtr> held;
    {
        Scope scope;
        ASSERT_TRUE(c.engine.run(*ast, scope));
        ASSERT_TRUE(c.engine.run(*c.compile("1"), scope));  // a later run collects, the scope still holds f
        EXPECT_EQ(g_alive, 1);
        held = scope.get("f")->as_fn_ptr();
    }
    Engine::collect_cycles();
    EXPECT_EQ(g_alive, 1) << "the host's pointer keeps the cycle";
    auto r = c.engine.call_fn_ptr(*ast, *held, {});
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_TRUE(r->is_fn_ptr());
    r = Value();
    held.reset();
    Engine::collect_cycles();
    EXPECT_EQ(g_alive, 0);
}

TEST(Cycles, CyclesGoWithTheirScope) {
    g_alive = 0;
    Counted c;
    auto ast = c.compile("let keep = big(); let f = (); f = || { keep; f };");
    {
        Scope scope;
        ASSERT_TRUE(c.engine.run(*ast, scope));
    }
    EXPECT_EQ(g_alive, 0);
}

TEST(Cycles, CyclesThroughSharedContainersAndInsideRuns) {
    g_alive = 0;
    Counted c;
    // the closure sits in an array held twice, so the path back to the cell is shared
    auto ast = c.compile(R"(
        for i in 0..20000 {
            let keep = big();
            let cell = ();
            let f = || { keep; cell };
            let a = [f, f];
            cell = #{a: a, b: a};
        }
        1)");
    Scope scope;
    ASSERT_TRUE(c.engine.run(*ast, scope));
    EXPECT_EQ(g_alive, 0);
    // garbage made inside one long run is collected during the run, not only at its end
    auto grow = c.compile(R"(
        let most = 0;
        for i in 0..30000 {
            let keep = big();
            let f = ();
            f = || { keep; f };
            if i % 1000 == 0 { most = max(most, alive()); }
        }
        most)");
    c.engine.register_fn("alive", {}, [](CallContext&, std::span<Value* const>) -> Result<Value> { return Value(g_alive); });
    auto most = c.engine.run(*grow, scope);
    ASSERT_TRUE(most) << most.error().to_string();
    EXPECT_LT(most->as_int(), 20000);
    EXPECT_EQ(g_alive, 0);
}

// Collections during a closure's call (thousands of closures made and dropped) see the cells it
// captured as held, and free them once its pointer goes.
TEST(Cycles, ACallInProgressKeepsItsCaptures) {
    g_alive = 0;
    Counted c;
    auto ast = c.compile(R"(
        fn make() {
            let keep = big();
            let me = ();
            me = || 0;
            let n = [0];
            || {
                for i in 0..20000 { let g = (); g = || { g; n }; }
                n.push(type_of(keep));
                n.len() + type_of(me).len()
            }
        }
        let f = make();
        let h = f;
        let r = [f.call(), h.call()];
        f = ();
        h = ();
        r)");
    Scope scope;
    auto r = c.engine.run(*ast, scope);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(c.engine.to_debug(*r), "[4, 5]");
    Engine::collect_cycles();
    EXPECT_EQ(g_alive, 0);
}

}  // namespace
}  // namespace qz::script::test
