// The script engine against Lua 5.4: the same small programs in both, in one process, run as
// interleaved pairs and reported as the median of the pairs (compiling is not timed: movies
// compile once and run many times). Then the memory an array of small maps holds in each, and the
// time to destroy many scopes that hold closures.

#include <qz/script/engine.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <fmt/format.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace qz::script;

namespace {

// One program written twice, once for each engine. `ours` goes to Engine::compile and `lua` to
// luaL_loadstring, and each must end by yielding its answer, as a last expression in the one and a
// return in the other, because main turns both answers into text and compares them. A case that
// leaves out same_result is compared, and a difference there makes the whole run exit with 1.
struct Case {
    const char* name;
    const char* ours;
    const char* lua;
    bool same_result = true;  // false where the two print the same float differently
};

// Both halves must do the same work in each language's terms: 0..1000000 leaves out its end, so
// Lua counts 0 to 999999, and the integer i / 100 becomes i // 100. The counts in the names follow
// from the loops: five bodies form 10 pairs, times 100,000 steps is 1e6 pairs, and 10 handlers
// over 100,000 frames are 1e6 calls. The particle cases and the bodies in arrays scale their float
// sum and floor it to an integer, so that the compared text does not hang on how a float is
// printed.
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
        return x1 + y1 + x2 + y2)", false},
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
        return b[0].x + b[4].y)", false},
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
    // Game-like programs, written as a movie author writes them.
    {"particles by copy",
     R"(let ps = [];
        for i in 0..2000 {
            ps.push(#{x: (i % 100) * 8.0, y: (i / 100) * 30.0, vx: (i % 7) - 3.0, vy: (i % 5) - 2.0, life: 100 + i % 50});
        }
        for frame in 0..100 {
            for i in 0..ps.len() {
                let p = ps[i];
                p.x += p.vx; p.y += p.vy; p.vy += 0.1;
                if p.x < 0.0 || p.x > 800.0 { p.vx = -p.vx; }
                if p.y > 600.0 { p.y = 600.0; p.vy = -p.vy * 0.5; }
                p.life -= 1;
                ps[i] = p;
            }
        }
        let s = 0.0;
        for p in ps { s += p.x + p.y + p.life; }
        (s * 1000.0).floor().to_int())",
     R"(local ps = {}
        for i = 0, 1999 do
            ps[#ps + 1] = {x = (i % 100) * 8.0, y = (i // 100) * 30.0, vx = (i % 7) - 3.0, vy = (i % 5) - 2.0, life = 100 + i % 50}
        end
        for frame = 0, 99 do
            for i = 1, #ps do
                local p = ps[i]
                p.x = p.x + p.vx p.y = p.y + p.vy p.vy = p.vy + 0.1
                if p.x < 0.0 or p.x > 800.0 then p.vx = -p.vx end
                if p.y > 600.0 then p.y = 600.0 p.vy = -p.vy * 0.5 end
                p.life = p.life - 1
                ps[i] = p
            end
        end
        local s = 0.0
        for _, p in ipairs(ps) do s = s + p.x + p.y + p.life end
        return math.floor(s * 1000.0))"},
    {"particles in place",
     R"(let ps = [];
        for i in 0..2000 {
            ps.push(#{x: (i % 100) * 8.0, y: (i / 100) * 30.0, vx: (i % 7) - 3.0, vy: (i % 5) - 2.0, life: 100 + i % 50});
        }
        for frame in 0..100 {
            for i in 0..ps.len() {
                ps[i].x += ps[i].vx; ps[i].y += ps[i].vy; ps[i].vy += 0.1;
                if ps[i].x < 0.0 || ps[i].x > 800.0 { ps[i].vx = -ps[i].vx; }
                if ps[i].y > 600.0 { ps[i].y = 600.0; ps[i].vy = -ps[i].vy * 0.5; }
                ps[i].life -= 1;
            }
        }
        let s = 0.0;
        for p in ps { s += p.x + p.y + p.life; }
        (s * 1000.0).floor().to_int())",
     R"(local ps = {}
        for i = 0, 1999 do
            ps[#ps + 1] = {x = (i % 100) * 8.0, y = (i // 100) * 30.0, vx = (i % 7) - 3.0, vy = (i % 5) - 2.0, life = 100 + i % 50}
        end
        for frame = 0, 99 do
            for i = 1, #ps do
                ps[i].x = ps[i].x + ps[i].vx ps[i].y = ps[i].y + ps[i].vy ps[i].vy = ps[i].vy + 0.1
                if ps[i].x < 0.0 or ps[i].x > 800.0 then ps[i].vx = -ps[i].vx end
                if ps[i].y > 600.0 then ps[i].y = 600.0 ps[i].vy = -ps[i].vy * 0.5 end
                ps[i].life = ps[i].life - 1
            end
        end
        local s = 0.0
        for _, p in ipairs(ps) do s = s + p.x + p.y + p.life end
        return math.floor(s * 1000.0))"},
    {"state machine",
     R"(fn tick() {
            switch this.state {
                "idle" => {
                    this.t += 1;
                    if this.t >= this.wait { this.state = "walk"; this.t = 0; }
                }
                "walk" => {
                    this.x += this.speed;
                    this.t += 1;
                    if this.t >= 10 { this.state = if this.x > 500 || this.x < 0 { "turn" } else { "idle" }; this.t = 0; }
                }
                "turn" => { this.speed = -this.speed; this.x += this.speed * 2; this.state = "idle"; this.hits += 1; }
                _ => {}
            }
        }
        let actors = [];
        for i in 0..500 { actors.push(#{state: "idle", t: 0, wait: i % 5 + 1, x: i, speed: i % 3 + 1, hits: 0}); }
        for frame in 0..200 {
            for i in 0..actors.len() { actors[i].tick(); }
        }
        let s = 0;
        for a in actors { s += a.x + a.hits * 1000; }
        s)",
     R"(local Actor = {}
        Actor.__index = Actor
        function Actor:tick()
            local st = self.state
            if st == "idle" then
                self.t = self.t + 1
                if self.t >= self.wait then self.state = "walk" self.t = 0 end
            elseif st == "walk" then
                self.x = self.x + self.speed
                self.t = self.t + 1
                if self.t >= 10 then
                    if self.x > 500 or self.x < 0 then self.state = "turn" else self.state = "idle" end
                    self.t = 0
                end
            elseif st == "turn" then
                self.speed = -self.speed self.x = self.x + self.speed * 2 self.state = "idle" self.hits = self.hits + 1
            end
        end
        local actors = {}
        for i = 0, 499 do
            actors[#actors + 1] = setmetatable({state = "idle", t = 0, wait = i % 5 + 1, x = i, speed = i % 3 + 1, hits = 0}, Actor)
        end
        for frame = 0, 199 do
            for i = 1, #actors do actors[i]:tick() end
        end
        local s = 0
        for _, a in ipairs(actors) do s = s + a.x + a.hits * 1000 end
        return s)"},
    {"tree of maps, depth 16",
     R"(fn build(d) {
            if d == 0 { return #{value: 1, kids: []}; }
            #{value: d, kids: [build(d - 1), build(d - 1)]}
        }
        fn total(n) {
            let s = n.value;
            for k in n.kids { s += total(k); }
            s
        }
        let root = build(16);
        total(root))",
     R"(local function build(d)
            if d == 0 then return {value = 1, kids = {}} end
            return {value = d, kids = {build(d - 1), build(d - 1)}}
        end
        local function total(n)
            local s = n.value
            for _, k in ipairs(n.kids) do s = s + total(k) end
            return s
        end
        local root = build(16)
        return total(root))"},
    {"AABB 400 boxes x 10",
     R"(let boxes = [];
        for i in 0..400 {
            boxes.push(#{x: (i * 37) % 800, y: (i * 91) % 600, w: 10 + i % 30, h: 10 + (i * 7) % 25, vx: i % 5 - 2, vy: i % 3 - 1});
        }
        let hits = 0;
        for frame in 0..10 {
            for i in 0..boxes.len() {
                let a = boxes[i];
                for j in (i + 1)..boxes.len() {
                    let b = boxes[j];
                    if a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h { hits += 1; }
                }
            }
            for i in 0..boxes.len() { boxes[i].x += boxes[i].vx; boxes[i].y += boxes[i].vy; }
        }
        hits)",
     R"(local boxes = {}
        for i = 0, 399 do
            boxes[#boxes + 1] = {x = (i * 37) % 800, y = (i * 91) % 600, w = 10 + i % 30, h = 10 + (i * 7) % 25, vx = i % 5 - 2, vy = i % 3 - 1}
        end
        local hits = 0
        for frame = 0, 9 do
            for i = 1, #boxes do
                local a = boxes[i]
                for j = i + 1, #boxes do
                    local b = boxes[j]
                    if a.x < b.x + b.w and b.x < a.x + a.w and a.y < b.y + b.h and b.y < a.y + a.h then hits = hits + 1 end
                end
            end
            for i = 1, #boxes do boxes[i].x = boxes[i].x + boxes[i].vx boxes[i].y = boxes[i].y + boxes[i].vy end
        end
        return hits)"},
    {"5 bodies in arrays",
     R"(let x = [0.0, 1.0, 2.0, 3.0, 4.0]; let y = [0.0, 0.5, 1.0, 1.5, 2.0];
        let vx = [0.0, 0.0, 0.0, 0.0, 0.0]; let vy = [0.0, 0.0, 0.0, 0.0, 0.0];
        let m = [1.0, 2.0, 3.0, 4.0, 5.0];
        let dt = 0.01;
        for step in 0..100000 {
            for i in 0..5 {
                for j in (i + 1)..5 {
                    let dx = x[i] - x[j]; let dy = y[i] - y[j];
                    let d2 = dx * dx + dy * dy + 0.01;
                    let mag = dt / (d2 * sqrt(d2));
                    vx[i] -= dx * m[j] * mag; vy[i] -= dy * m[j] * mag;
                    vx[j] += dx * m[i] * mag; vy[j] += dy * m[i] * mag;
                }
            }
            for i in 0..5 { x[i] += dt * vx[i]; y[i] += dt * vy[i]; }
        }
        ((x[0] + y[4]) * 1000000.0).floor().to_int())",
     R"(local sqrt = math.sqrt
        local x = {0.0, 1.0, 2.0, 3.0, 4.0} local y = {0.0, 0.5, 1.0, 1.5, 2.0}
        local vx = {0.0, 0.0, 0.0, 0.0, 0.0} local vy = {0.0, 0.0, 0.0, 0.0, 0.0}
        local m = {1.0, 2.0, 3.0, 4.0, 5.0}
        local dt = 0.01
        for step = 0, 99999 do
            for i = 1, 5 do
                for j = i + 1, 5 do
                    local dx = x[i] - x[j] local dy = y[i] - y[j]
                    local d2 = dx * dx + dy * dy + 0.01
                    local mag = dt / (d2 * sqrt(d2))
                    vx[i] = vx[i] - dx * m[j] * mag vy[i] = vy[i] - dy * m[j] * mag
                    vx[j] = vx[j] + dx * m[i] * mag vy[j] = vy[j] + dy * m[i] * mag
                end
            end
            for i = 1, 5 do x[i] = x[i] + dt * vx[i] y[i] = y[i] + dt * vy[i] end
        end
        return math.floor((x[1] + y[5]) * 1000000.0))"},
    {"1e6 handler calls",
     R"(let handlers = [];
        for i in 0..10 { let k = i + 1; handlers.push(|v| (v * 3 + k) % 1000003); }
        let s = 1;
        for frame in 0..100000 {
            for h in handlers { s = h.call(s); }
        }
        s)",
     R"(local handlers = {}
        for i = 0, 9 do local k = i + 1 handlers[#handlers + 1] = function(v) return (v * 3 + k) % 1000003 end end
        local s = 1
        for frame = 0, 99999 do
            for _, h in ipairs(handlers) do s = h(s) end
        end
        return s)"},
};

// Wall time of one call of f in milliseconds, on a clock that does not jump when the system time
// is set. Objects local to f are destroyed before the second reading, so their cleanup is part of
// the figure; main relies on this for the Scope it creates inside the timed lambda.
template <class F> double time_ms(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Takes its own copy, so sorting leaves the caller's samples in the order of the runs. An odd
// count gives the middle value, {3, 1, 2} giving 2; an even count gives the mean of the two middle
// ones, {4, 1, 3, 2} giving 2.5. Needs at least one sample.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Bytes the C heap hands out at the moment.
size_t heap_in_use() { return mallinfo2().uordblks; }

// Lua side of the native-method case: a userdata counter with `add` and `total` in C.
int lua_counter_add(lua_State* L) {
    // Raises a Lua error unless argument 1 is a userdata carrying the "Counter" metatable, so the
    // cast depends on that metatable being given to int64_t blocks alone, as lua_counter_new does.
    auto* n = static_cast<int64_t*>(luaL_checkudata(L, 1, "Counter"));
    *n += luaL_checkinteger(L, 2);
    // A C function tells Lua how many values on top of the stack are its results; add has none.
    return 0;
}
// Reads the same int64_t block that lua_counter_add changes and hands it back as a Lua integer, so
// the final text can match what the engine's own counter prints.
int lua_counter_total(lua_State* L) {
    auto* n = static_cast<int64_t*>(luaL_checkudata(L, 1, "Counter"));
    lua_pushinteger(L, *n);
    return 1;
}
// Creates the counter as a full userdata: Lua owns the memory and its collector frees it, so there
// is no matching delete. The block comes uninitialised and is set to zero before a script can see
// it.
int lua_counter_new(lua_State* L) {
    auto* n = static_cast<int64_t*>(lua_newuserdatauv(L, sizeof(int64_t), 0));
    *n = 0;
    // Looks the metatable up by name in the registry, so main must have created "Counter" before a
    // script calls counter(). Without it c:add would find no method and luaL_checkudata would
    // reject the value. The userdata stays on top of the stack, which is what the returned 1 hands
    // over.
    luaL_setmetatable(L, "Counter");
    return 1;
}

}  // namespace

// Sets up the same native counter in both engines, then takes three measurements in a fixed order:
// memory of many maps, the timed cases, and the destruction of scopes. A program that does not
// compile ends the run at once with 1. A failed run or a differing result just clears `ok`, so the
// remaining figures are still printed and the exit code tells of it at the end.
int main() {
    Engine engine;
    // The id returned here ties the pieces together: counter() stamps its values with it, and add
    // and total name it as the type of their first parameter.
    TypeId counter = engine.register_type("bench::Counter", "Counter");
    // The payload is stored as an int64_t, and add and total must read it back as exactly that
    // type. The id is captured by value, so the function does not refer to a local of main.
    engine.register_fn("counter", {}, [counter](CallContext&, std::span<Value* const>) -> Result<Value> {
        return Value::custom(counter, int64_t(0));
    });
    // Arguments arrive as pointers to values, so writing a new payload through a[0] is how
    // c.add(1) leaves its mark on the counter the script holds. After 100,000 such calls c.total()
    // must give 100000, the same as in Lua.
    engine.register_fn("add", {Param::of_type(counter), Param::Int}, [](CallContext&, std::span<Value* const> a) -> Result<Value> {
        a[0]->set_custom_payload(a[0]->custom_payload<int64_t>() + a[1]->as_int());
        return Value();
    }, true);
    engine.register_fn("total", {Param::of_type(counter)}, [](CallContext&, std::span<Value* const> a) -> Result<Value> {
        return Value(a[0]->custom_payload<int64_t>());
    });

    lua_State* L = luaL_newstate();
    // The Lua programs use math, table, ipairs and setmetatable, which a bare state does not have.
    luaL_openlibs(L);
    // Leaves the new metatable on the stack and also files it in the registry under its name,
    // where luaL_setmetatable and luaL_checkudata find it later.
    luaL_newmetatable(L, "Counter");
    // The table of methods, now above the metatable. Each function pushed next sits on top of it,
    // so index -2 means this table in the two lua_setfield calls for "add" and "total", and each
    // call pops the function it stores.
    lua_newtable(L);
    lua_pushcfunction(L, lua_counter_add);
    lua_setfield(L, -2, "add");
    lua_pushcfunction(L, lua_counter_total);
    lua_setfield(L, -2, "total");
    // Here the method table itself is on top and -2 is the metatable. Storing it as __index is
    // what lets c:add(1) find its function, since a userdata has no fields of its own.
    lua_setfield(L, -2, "__index");
    // Removes the metatable, which leaves the stack as it was before the setup; the registry keeps
    // the table alive.
    lua_pop(L, 1);
    lua_register(L, "counter", lua_counter_new);

    // Number of ours/Lua pairs per case, and also the number of rounds in the scope measurement at
    // the end. An odd count such as the default 7 makes the median a ratio that was really
    // measured rather than a mean of two.
    const int reps = std::getenv("QZ_BENCH_REPS") ? std::atoi(std::getenv("QZ_BENCH_REPS")) : 7;
    fmt::print("{:<24} {:>10} {:>10} {:>8}  {}\n", "case (median of pairs)", "ours ms", "lua ms", "ratio", "results");
    bool ok = true;
    const char* only = std::getenv("QZ_BENCH_ONLY");  // a part of a case name: that case alone, for profiling
    // Memory of an array of 100,000 maps of four numbers, held by each engine. Measured before the
    // timed cases: the engine keeps small blocks that a case freed for reuse, which would hide
    // what the maps take.
    {
        // Compiled before the heap is read, so the syntax tree is not counted as memory of the
        // maps.
        auto ast = engine.compile("let a = []; for i in 0..100000 { a.push(#{x: i, y: i * 2, vx: 1.5, vy: -0.5}); } a");
        if (!ast) return 1;
        size_t before = heap_in_use();
        size_t ours_bytes = 0;
        {
            // The scope and the result must both still be alive when the heap is read again, or
            // the array could be gone by then. The braces then release them before the Lua half
            // begins.
            Scope scope;
            // The first star unwraps the compile result, the second follows the pointer to the
            // program inside it.
            auto r = engine.run(**ast, scope);
            if (!r) ok = false;
            ours_bytes = heap_in_use() - before;
        }
        // A full collection first, so that the baseline holds live data and not garbage left from
        // opening the libraries.
        lua_gc(L, LUA_GCCOLLECT);
        // Lua reports its memory in two parts, whole kilobytes and the bytes left over: 25 and 100
        // mean 25 * 1024 + 100 = 25,700 bytes. This counts what Lua itself has allocated, so
        // blocks the engine still keeps on the C heap do not enter it.
        size_t lua_before = size_t(lua_gc(L, LUA_GCCOUNT)) * 1024 + size_t(lua_gc(L, LUA_GCCOUNTB));
        // The global bench_keep holds the array after the chunk returns. With the local alone, the
        // collection on the next line would free the very maps being measured.
        luaL_dostring(L, "local a = {} for i = 0, 99999 do a[#a + 1] = {x = i, y = i * 2, vx = 1.5, vy = -0.5} end bench_keep = a");
        // Clears the finished chunk and the old blocks left behind as the array grew, so the
        // difference is what the maps hold and not what building them used.
        lua_gc(L, LUA_GCCOLLECT);
        size_t lua_bytes = size_t(lua_gc(L, LUA_GCCOUNT)) * 1024 + size_t(lua_gc(L, LUA_GCCOUNTB)) - lua_before;
        // Drops the array, so the full collections inside the timed cases do not have to walk
        // 100,000 maps that have nothing to do with them.
        luaL_dostring(L, "bench_keep = nil");
        fmt::print("{:<24} {:>9.2f}M {:>9.2f}M {:>8.2f}  (bytes held by 100,000 maps of four numbers)\n", "memory of 1e5 maps",
                   ours_bytes / 1048576.0, lua_bytes / 1048576.0, double(ours_bytes) / double(lua_bytes));
    }
    for (const Case& c : kCases) {
        // Matches any part of a name, so a shared word picks several cases: "particles" runs both
        // the copying and the in-place one. The memory and scope measurements run whatever the
        // filter says.
        if (only && !std::string_view(c.name).contains(only)) continue;
        auto ast = engine.compile(c.ours);
        if (!ast) {
            fmt::print("{}: compile error {}\n", c.name, ast.error().to_string());
            return 1;
        }
        // Compiles without running. It pushes either the compiled function or an error message,
        // which is why the message is read from the top of the stack.
        if (luaL_loadstring(L, c.lua) != LUA_OK) {
            fmt::print("{}: lua error {}\n", c.name, lua_tostring(L, -1));
            return 1;
        }
        // Pops the function into the registry and keeps its key. The stack is empty again between
        // runs, and the collections in the loop cannot free the function while the reference
        // stands.
        int fn = luaL_ref(L, LUA_REGISTRYINDEX);
        // Interleaved pairs: both engines see the same machine load, and the ratio of each pair
        // is what the median is taken over.
        std::string ours_result, lua_result;
        std::vector<double> ours_ms, lua_ms, ratios;
        for (int i = 0; i < reps; ++i) {
            // A fresh scope for each run, so no variable is carried from one to the next. Scope
            // and result are destroyed inside the lambda, which puts the engine's cleanup on the
            // clock just as the full collection does for Lua. Turning the result into text is
            // timed on both sides too. A failed run leaves its error message as the result, which
            // then shows in the printed row.
            double ours = time_ms([&] {
                Scope scope;
                auto r = engine.run(**ast, scope);
                ours_result = r ? engine.to_display(*r) : r.error().to_string();
            });
            double lua = time_ms([&] {
                // lua_pcall consumes the function it calls, so the compiled chunk is pushed again
                // from the registry for each run.
                lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
                // Asks for exactly one result. An error also leaves one value, its message, so the
                // single pop below balances the stack in both cases.
                if (lua_pcall(L, 0, 1, 0) != LUA_OK) ok = false;
                // The text belongs to the value on the stack and must be copied before the pop.
                // lua_tostring gives null for anything but a string or a number, and "?" stands in
                // for that.
                lua_result = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
                lua_pop(L, 1);
                lua_gc(L, LUA_GCCOLLECT);  // what the run left behind is its cost too
            });
            ours_ms.push_back(ours);
            lua_ms.push_back(lua);
            // Above 1 means the engine took longer than Lua in this pair, below 1 that it was
            // faster.
            ratios.push_back(ours / lua);
        }
        // Gives up the reference, so a finished case's function can be collected while later cases
        // run.
        luaL_unref(L, LUA_REGISTRYINDEX, fn);
        // Compares the text of the last pair. A mismatch does not stop the run; the row is marked
        // and the exit code becomes 1.
        if (c.same_result && ours_result != lua_result) ok = false;
        // The ratio column is the median of the pairs' ratios, not the quotient of the two columns
        // beside it, so the two need not agree. With ours at 10, 20, 30 and Lua at 10, 10, 30 the
        // ratios are 1, 2, 1 and the column shows 1, although the medians 20 and 10 would suggest
        // 2.
        fmt::print("{:<24} {:>10.2f} {:>10.2f} {:>8.2f}  {} / {}{}\n", c.name, median(ours_ms), median(lua_ms), median(ratios),
                   ours_result, lua_result, c.same_result && ours_result != lua_result ? "  DIFFERENT" : "");
    }

    // Nothing after this point uses Lua, and closing the state frees all it still holds before the
    // scopes are measured.
    lua_close(L);

    // A movie drops one scope per removed instance: destroying many scopes that hold closures
    // must cost in proportion to them, not to every closure still alive.
    auto ast = engine.compile("let hits = 0; let o = #{x: 1}; let on_hit = || { hits += o.x; }; on_hit.call(); hits");
    if (!ast) return 1;
    // Each run of the program leaves a closure in its scope that has captured `hits` and `o`, so a
    // round has 20,000 such closures alive together.
    const int nscopes = 20000;
    // Larger than any real time, so the first round always replaces it.
    double destroy = 1e300;
    for (int r = 0; r < reps; ++r) {
        // Held by pointer rather than as a plain local, so that the moment of destruction can be
        // chosen and timed with reset().
        auto scopes = std::make_unique<Scope[]>(nscopes);
        // All scopes are filled before the clock starts. The first one destroyed therefore goes
        // while the closures of the other 19,999 still live, which is the situation where a cost
        // tied to living closures would show.
        for (int i = 0; i < nscopes; ++i)
            if (!engine.run(**ast, scopes[i])) ok = false;
        auto t0 = std::chrono::steady_clock::now();
        scopes.reset();
        // Keeps the fastest round instead of a median: there is no Lua time to pair with here, and
        // other load on the machine can only add to a round.
        destroy = std::min(destroy, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    // The figure is for the whole array: 10 ms would be 0.5 microseconds per scope.
    fmt::print("destroying {} scopes with closures: {:.2f} ms\n", nscopes, destroy);
    return ok ? 0 : 1;
}
