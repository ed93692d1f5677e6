// The script engine against Lua 5.4: the same small programs in both, in one process, best of
// several runs each (compiling is not timed: movies compile once and run many times). Then the
// time to destroy many scopes that hold closures.

#include <qz/script/engine.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

using namespace qz::script;

namespace {

struct Case {
    const char* name;
    const char* ours;
    const char* lua;
};

const Case kCases[] = {
    {"fib(30)",
     "fn fib(n) { if n < 2 { n } else { fib(n - 1) + fib(n - 2) } } fib(30)",
     "local function fib(n) if n < 2 then return n else return fib(n - 1) + fib(n - 2) end end return fib(30)"},
    {"int loop 1e6",
     "let s = 0; for i in 0..1000000 { s += i % 7; } s",
     "local s = 0 for i = 0, 999999 do s = s + i % 7 end return s"},
    {"float loop 1e6",
     "let x = 0.0; let v = 1.0; for i in 0..1000000 { v = v * 0.999999 + 0.000001; x += v * 0.5; } x",
     "local x = 0.0 local v = 1.0 for i = 0, 999999 do v = v * 0.999999 + 0.000001 x = x + v * 0.5 end return x"},
    {"two bodies 1e6",
     R"(let x1 = 0.0; let y1 = 0.0; let vx1 = 0.0; let vy1 = 0.5;
        let x2 = 1.0; let y2 = 0.0; let vx2 = 0.0; let vy2 = -0.5;
        let dt = 0.001;
        for i in 0..1000000 {
            let dx = x2 - x1; let dy = y2 - y1;
            let d2 = dx * dx + dy * dy + 0.01;
            let f = dt / (d2 * sqrt(d2));
            vx1 += dx * f; vy1 += dy * f; vx2 -= dx * f; vy2 -= dy * f;
            x1 += vx1 * dt; y1 += vy1 * dt; x2 += vx2 * dt; y2 += vy2 * dt;
        }
        x1 + y1 + x2 + y2)",
     R"(local sqrt = math.sqrt
        local x1, y1, vx1, vy1 = 0.0, 0.0, 0.0, 0.5
        local x2, y2, vx2, vy2 = 1.0, 0.0, 0.0, -0.5
        local dt = 0.001
        for i = 0, 999999 do
            local dx = x2 - x1 local dy = y2 - y1
            local d2 = dx * dx + dy * dy + 0.01
            local f = dt / (d2 * sqrt(d2))
            vx1 = vx1 + dx * f vy1 = vy1 + dy * f vx2 = vx2 - dx * f vy2 = vy2 - dy * f
            x1 = x1 + vx1 * dt y1 = y1 + vy1 * dt x2 = x2 + vx2 * dt y2 = y2 + vy2 * dt
        end
        return x1 + y1 + x2 + y2)"},
    {"five bodies 1e6 pairs",
     R"(let b = [];
        for i in 0..5 { b.push(#{x: i * 1.0, y: i * 0.5, z: 0.0, vx: 0.0, vy: 0.0, vz: 0.0, m: 1.0 + i}); }
        let dt = 0.01;
        for step in 0..100000 {
            for i in 0..5 {
                for j in (i + 1)..5 {
                    let dx = b[i].x - b[j].x; let dy = b[i].y - b[j].y; let dz = b[i].z - b[j].z;
                    let d2 = dx * dx + dy * dy + dz * dz + 0.01;
                    let mag = dt / (d2 * sqrt(d2));
                    let mi = b[i].m * mag; let mj = b[j].m * mag;
                    b[i].vx -= dx * mj; b[i].vy -= dy * mj; b[i].vz -= dz * mj;
                    b[j].vx += dx * mi; b[j].vy += dy * mi; b[j].vz += dz * mi;
                }
            }
            for i in 0..5 { b[i].x += dt * b[i].vx; b[i].y += dt * b[i].vy; b[i].z += dt * b[i].vz; }
        }
        b[0].x + b[4].y)",
     R"(local sqrt = math.sqrt
        local b = {}
        for i = 0, 4 do b[i] = {x = i * 1.0, y = i * 0.5, z = 0.0, vx = 0.0, vy = 0.0, vz = 0.0, m = 1.0 + i} end
        local dt = 0.01
        for step = 0, 99999 do
            for i = 0, 4 do
                for j = i + 1, 4 do
                    local dx = b[i].x - b[j].x local dy = b[i].y - b[j].y local dz = b[i].z - b[j].z
                    local d2 = dx * dx + dy * dy + dz * dz + 0.01
                    local mag = dt / (d2 * sqrt(d2))
                    local mi = b[i].m * mag local mj = b[j].m * mag
                    b[i].vx = b[i].vx - dx * mj b[i].vy = b[i].vy - dy * mj b[i].vz = b[i].vz - dz * mj
                    b[j].vx = b[j].vx + dx * mi b[j].vy = b[j].vy + dy * mi b[j].vz = b[j].vz + dz * mi
                end
            end
            for i = 0, 4 do b[i].x = b[i].x + dt * b[i].vx b[i].y = b[i].y + dt * b[i].vy b[i].z = b[i].z + dt * b[i].vz end
        end
        return b[0].x + b[4].y)"},
    {"1e6 closure calls",
     "let k = 3; let f = |x| x + k; let s = 0; for i in 0..1000000 { s = f.call(s); } s",
     "local k = 3 local f = function(x) return x + k end local s = 0 for i = 0, 999999 do s = f(s) end return s"},
    {"string 1e4 pieces",
     "let s = \"\"; for i in 0..10000 { s += \"ab\"; } s.len()",
     "local s = '' for i = 0, 9999 do s = s .. 'ab' end return #s"},
    {"map of 1e5 keys",
     "let m = #{}; for i in 0..100000 { m[`k${i}`] = i; } let s = 0; for k in m.keys() { s += m[k]; } s",
     "local m = {} for i = 0, 99999 do m['k' .. i] = i end local s = 0 for k, v in pairs(m) do s = s + m[k] end return s"},
    {"1e5 push + sort",
     "let a = []; for i in 0..100000 { a.push((i * 7919) % 100003); } a.sort(); a[0]",
     "local a = {} for i = 0, 99999 do a[#a + 1] = (i * 7919) % 100003 end table.sort(a) return a[1]"},
    {"1e5 native methods",
     "let c = counter(); for i in 0..100000 { c.add(1); } c.total()",
     "local c = counter() for i = 0, 99999 do c:add(1) end return c:total()"},
};

template <class F> double best_ms(int reps, F&& f) {
    double best = 1e300;
    for (int i = 0; i < reps; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

// Lua side of the native-method case: a userdata counter with `add` and `total` in C.
int lua_counter_add(lua_State* L) {
    auto* n = static_cast<int64_t*>(luaL_checkudata(L, 1, "Counter"));
    *n += luaL_checkinteger(L, 2);
    return 0;
}
int lua_counter_total(lua_State* L) {
    auto* n = static_cast<int64_t*>(luaL_checkudata(L, 1, "Counter"));
    lua_pushinteger(L, *n);
    return 1;
}
int lua_counter_new(lua_State* L) {
    auto* n = static_cast<int64_t*>(lua_newuserdatauv(L, sizeof(int64_t), 0));
    *n = 0;
    luaL_setmetatable(L, "Counter");
    return 1;
}

}  // namespace

int main() {
    Engine engine;
    TypeId counter = engine.register_type("bench::Counter", "Counter");
    engine.register_fn("counter", {}, [counter](CallContext&, std::span<Value* const>) -> Result<Value> {
        return Value::custom(counter, int64_t(0));
    });
    engine.register_fn("add", {Param::of_type(counter), Param::Int}, [](CallContext&, std::span<Value* const> a) -> Result<Value> {
        a[0]->set_custom_payload(a[0]->custom_payload<int64_t>() + a[1]->as_int());
        return Value();
    }, true);
    engine.register_fn("total", {Param::of_type(counter)}, [](CallContext&, std::span<Value* const> a) -> Result<Value> {
        return Value(a[0]->custom_payload<int64_t>());
    });

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_newmetatable(L, "Counter");
    lua_newtable(L);
    lua_pushcfunction(L, lua_counter_add);
    lua_setfield(L, -2, "add");
    lua_pushcfunction(L, lua_counter_total);
    lua_setfield(L, -2, "total");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    lua_register(L, "counter", lua_counter_new);

    const int reps = std::getenv("QZ_BENCH_REPS") ? std::atoi(std::getenv("QZ_BENCH_REPS")) : 5;
    fmt::print("{:<22} {:>10} {:>10} {:>8}  {}\n", "case", "ours ms", "lua ms", "ratio", "results");
    bool ok = true;
    for (const Case& c : kCases) {
        auto ast = engine.compile(c.ours);
        if (!ast) {
            fmt::print("{}: compile error {}\n", c.name, ast.error().to_string());
            return 1;
        }
        std::string ours_result, lua_result;
        double ours = best_ms(reps, [&] {
            Scope scope;
            auto r = engine.run(**ast, scope);
            ours_result = r ? engine.to_display(*r) : r.error().to_string();
        });
        if (luaL_loadstring(L, c.lua) != LUA_OK) {
            fmt::print("{}: lua error {}\n", c.name, lua_tostring(L, -1));
            return 1;
        }
        int fn = luaL_ref(L, LUA_REGISTRYINDEX);
        double lua = best_ms(reps, [&] {
            lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
            if (lua_pcall(L, 0, 1, 0) != LUA_OK) ok = false;
            lua_result = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_pop(L, 1);
        });
        luaL_unref(L, LUA_REGISTRYINDEX, fn);
        fmt::print("{:<22} {:>10.2f} {:>10.2f} {:>8.2f}  {} / {}\n", c.name, ours, lua, ours / lua, ours_result, lua_result);
    }
    lua_close(L);

    // A movie drops one scope per removed instance: destroying many scopes that hold closures
    // must cost in proportion to them, not to every closure still alive.
    auto ast = engine.compile("let hits = 0; let o = #{x: 1}; let on_hit = || { hits += o.x; }; on_hit.call(); hits");
    if (!ast) return 1;
    const int nscopes = 20000;
    double destroy = 1e300;
    for (int r = 0; r < reps; ++r) {
        auto scopes = std::make_unique<Scope[]>(nscopes);
        for (int i = 0; i < nscopes; ++i)
            if (!engine.run(**ast, scopes[i])) ok = false;
        auto t0 = std::chrono::steady_clock::now();
        scopes.reset();
        destroy = std::min(destroy, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    fmt::print("destroying {} scopes with closures: {:.2f} ms\n", nscopes, destroy);
    return ok ? 0 : 1;
}
