// Values behave as values: a write through one copy never reaches another, however the copy was
// made (a `let`, an element read, `this`, an argument, a capture, a `for` variable) and however deep
// the write goes. Maps keep their keys in ascending byte order wherever the order shows. These run
// on the engine and on its deep-copy build, where every copy has storage of its own.

#include "test_engine.h"

#include <gtest/gtest.h>

namespace qz::script::test {
namespace {

// One row of a table test. The pointers refer to string literals, so rows can be constant data and
// need no cleanup.
struct Case {
    const char* what;
    // A whole script, whose last expression is the value compared. Rows usually return several
    // variables in one array, so that a single comparison shows both the copy that was written and
    // the one that had to stay as it was.
    const char* src;
    const char* want;  // debug text of the result
};

// Turns both outcomes of a script into one text, so a row can expect a failure in the same way as
// a value. The row "out of bounds" wants `error ArrayBounds: ...` with its position, and rows that
// fail inside calls want the frames too, one per line. A script that returned a string starting
// with "error" would not be confused with a failure, since debug text puts strings in quotes.
std::string result(E1& e, const char* src) {
    auto r = e.eval(src);
    // The error's own text has no kind in it, so the kind is put in front. A row therefore pins
    // kind, message, position and call frames together, and moving a single character in its
    // script can change the expected columns.
    if (!r) return "error " + r.error().kind + ": " + r.error().to_string();
    return e.engine.to_debug(*r);
}

// Copies are independent, while captures share one variable, and the rows depend on that
// difference. In "capture of a capture written", `g` raises `k` from 1 to 11 and returns 11, then
// `+ k` reads the new 11, giving 22. In "copy of a closure's capture", `c` is taken before
// `a.push(9)`, so the first call returns [1, 0] while `a` becomes [1, 9]. The second call starts
// from [1, 9] and returns [1, 9, 0]. Array literals are evaluated from left to right, so `a` is
// listed as it was before that second call.
const Case kIsolation[] = {
    // plain copies, both ways
    {"map copy", "let a = #{x: 1}; let b = a; b.x = 2; [a.x, b.x]", "[1, 2]"},
    {"map original", "let a = #{x: 1}; let b = a; a.x = 9; a.y = 0; b", "#{\"x\": 1}"},
    {"map chain of copies", "let a = #{x: 1}; let b = a; let c = b; c.x = 3; b.x = 2; [a.x, b.x, c.x]", "[1, 2, 3]"},
    {"map += and mixin", "let a = #{x: 1}; let b = a; a += #{y: 2}; let c = b; c.mixin(#{z: 3}); [a.len(), b.len(), c.len()]", "[2, 1, 2]"},
    {"map remove", "let a = #{x: 1, y: 2}; let b = a; b.remove(\"x\"); [a.len(), b.len()]", "[2, 1]"},
    {"array copy", "let a = [1, 2]; let b = a; b[0] = 9; b.push(3); [a, b]", "[[1, 2], [9, 2, 3]]"},
    {"array +=", "let a = [1]; let b = a; a += [2]; a += 3; [a, b]", "[[1, 2, 3], [1]]"},
    {"array in-place natives", "let a = [3, 1, 2]; let b = a; b.sort(); b.reverse(); b.pop(); [a, b]", "[[3, 1, 2], [3, 2]]"},
    {"string copy", "let s = \"ab\"; let t = s; t += \"c\"; t[0] = 'X'; [s, t]", "[\"ab\", \"Xbc\"]"},
    {"string natives", "let s = \"  ab \"; let t = s; t.trim(); t.make_upper(); [s, t]", "[\"  ab \", \"AB\"]"},
    {"element op= on a copy", "let a = [1.0, 2, \"s\"]; let b = a; b[0] += 1.0; b[1] -= 1; b[2] = 3; a[0] *= 5.0; [a, b]",
     "[[5.0, 2, \"s\"], [2.0, 1, 3]]"},
    {"element written, a closure holding the array", "let a = [1]; let f = || a; let b = f.call(); a[0] = 2; b[0] += 5; [a, b, f.call()]",
     "[[2], [6], [2]]"},
    {"element op= on a captured array", "let a = [1.0, 2]; let f = || { a[1] += 1; a }; let b = a; a[0] += 1.0; let c = f.call(); c[1] = 0; [a, b, c]",
     "[[2.0, 3], [1.0, 2], [2.0, 0]]"},
    {"element written in a function", "fn f(v) { v[0] += 1; v[1] = 0; v } let a = [1, 1]; [f(a), a]", "[[2, 0], [1, 1]]"},
    {"blob copy", "let b = blob(2, 1); let c = b; c[0] = 9; c.push(3); c += 4; [b.len(), b[0], c.len(), c[0]]", "[2, 1, 4, 9]"},
    // nested values
    {"map in map", "let a = #{p: #{x: 1}}; let b = a; b.p.x = 2; [a.p.x, b.p.x]", "[1, 2]"},
    {"inner map taken out", "let a = #{p: #{x: 1}}; let q = a.p; q.x = 5; a.p.x = 7; [a.p.x, q.x]", "[7, 5]"},
    {"array in map", "let m = #{v: [1]}; let w = m.v; w.push(2); m.v.push(3); [m.v, w]", "[[1, 3], [1, 2]]"},
    {"map in array", "let a = [#{x: 1}]; let b = a; b[0].x = 2; b[0].y = 3; [a, b]", "[[#{\"x\": 1}], [#{\"x\": 2, \"y\": 3}]]"},
    {"array in array", "let a = [[1, 2], [3]]; let b = a; b[0][1] = 7; b[1].push(4); [a, b]", "[[[1, 2], [3]], [[1, 7], [3, 4]]]"},
    {"string in map", "let m = #{s: \"ab\"}; let t = m.s; t += \"c\"; m.s += \"d\"; [m.s, t]", "[\"abd\", \"abc\"]"},
    {"three levels", "let a = #{p: [#{s: \"x\"}]}; let b = a; b.p[0].s += \"y\"; [a.p[0].s, b.p[0].s]", "[\"x\", \"xy\"]"},
    // an element read into a local, changed and written back
    {"element out and back", "let ps = [#{x: 1}]; let p = ps[0]; p.x = 5; let before = ps[0].x; ps[0] = p; [before, ps[0].x]", "[1, 5]"},
    {"write after the write-back", "let ps = [#{x: 1}]; let p = ps[0]; p.x = 5; ps[0] = p; p.x = 7; [ps[0].x, p.x]", "[5, 7]"},
    {"element read in between", "let ps = [#{x: 1}]; let p = ps[0]; p.x = 5; let q = ps; ps[0] = p; [q[0].x, ps[0].x]", "[1, 5]"},
    {"written back elsewhere", "let ps = [#{x: 1}, #{x: 2}]; let p = ps[0]; p.x = 5; ps[1] = p; [ps[0].x, ps[1].x]", "[1, 5]"},
    {"loop of write-backs", "let ps = [#{x: 1}, #{x: 2}]; let keep = ps; for i in 0..ps.len() { let p = ps[i]; p.x *= 10; ps[i] = p; } [keep, ps]",
     "[[#{\"x\": 1}, #{\"x\": 2}], [#{\"x\": 10}, #{\"x\": 20}]]"},
    {"error before the write-back", "let ps = [#{x: 1}]; try { let p = ps[0]; p.x = 5; p.x.y = 1; ps[0] = p; } catch { } ps[0].x", "1"},
    {"break before the write-back", "let ps = [#{x: 1}]; for i in 0..1 { let p = ps[i]; p.x = 5; if p.x > 0 { break; } ps[i] = p; } ps[0].x", "1"},
    {"element of another kind", "let ps = [[1], \"s\", 3]; for i in 0..3 { let p = ps[i]; p += p; ps[i] = p; } ps", "[[1, 1], \"ss\", 6]"},
    {"element shared before", "let ps = [#{x: 1}]; let q = ps[0]; let p = ps[0]; p.x = 5; ps[0] = p; [q.x, ps[0].x]", "[1, 5]"},
    {"inner loop with a break", "let ps = [#{x: 1}]; let p = ps[0]; for k in 0..9 { p.x += 1; if k == 2 { break; } } ps[0] = p; ps[0].x", "4"},
    {"out of bounds", "let ps = [#{x: 1}]; let p = ps[1]; ps[1] = p;", "error ArrayBounds: Array index 1 out of bounds: only 1 element in array (line 1, position 31)"},
    {"function catches the error", "fn step(ps) { for i in 0..ps.len() { let p = ps[i]; p.x += 1; p.x.y = 0; ps[i] = p; } ps } let a = [#{x: 1}]; try { a = step(a); } catch { } a", "[#{\"x\": 1}]"},
    {"function writes back", "fn step(ps) { for i in 0..ps.len() { let p = ps[i]; p.x += 1; ps[i] = p; } ps } let a = [#{x: 1}]; let b = step(a); [a[0].x, b[0].x]", "[1, 2]"},
    // `this`
    {"method on a copy", "fn bump() { this.x += 1; } let a = #{x: 1}; let b = a; b.bump(); [a.x, b.x]", "[1, 2]"},
    {"copy of this", "fn f() { let c = this; c.x = 9; this.x } let a = #{x: 1}; [a.f(), a.x]", "[1, 1]"},
    {"copy of this inside", "fn f() { let inner = this.p; inner.x = 9; this.p.x } let a = #{p: #{x: 1}}; [a.f(), a.p.x]", "[1, 1]"},
    {"this written, copy kept", "fn f() { let c = this; this.x = 9; c.x } let a = #{x: 1}; [a.f(), a.x]", "[1, 9]"},
    {"method on an element", "fn bump() { this.x += 1; } let ps = [#{x: 1}]; let q = ps; ps[0].bump(); [q[0].x, ps[0].x]", "[1, 2]"},
    {"methods on elements, twice", "fn take() { this.x += 1; this.x } let ps = [#{x: 1}]; let q = ps; [ps[0].take(), ps[0].take(), q[0].x, ps[0].x]", "[2, 3, 1, 3]"},
    {"method calling a method on this", "fn dec() { if this.n > 0 { this.n -= 1; this.dec(); } } let ps = [#{n: 3}, #{n: 1}]; ps[1].dec(); ps[0].dec(); ps", "[#{\"n\": 0}, #{\"n\": 0}]"},
    {"method on a local map", "fn bump() { this.x += 1; } let a = #{x: 1}; let b = a; a.bump(); a.bump(); [a.x, b.x]", "[3, 1]"},
    {"property function over script method", "fn f() { 1 } let ps = [#{f: || 2}]; ps[0].f()", "2"},
    {"error in a method on an element", "fn bad() { this.x.y = 1; } let ps = [#{x: 1}]; ps[0].bad()",
     "error DotExpr: No writable property 'y' - a setter is not registered for type 'i64' to handle 'i64' (line 1, position 19)\n"
     "in call to function 'bad' (line 1, position 54)"},
    {"method on a captured array", "fn bump() { this.x += 1; } let ps = [#{x: 1}]; let f = || ps.len(); ps[0].bump(); [ps[0].x, f.call()]", "[2, 1]"},
    {"method on a nested map", "fn bump() { this.n.push(1); } let a = #{m: #{n: []}}; let b = a; b.m.bump(); [a.m.n.len(), b.m.n.len()]", "[0, 1]"},
    {"methods on elements of this", "fn bump() { this.x += 1; } fn all() { for i in 0..this.items.len() { this.items[i].bump(); } } let a = #{items: [#{x: 1}, #{x: 2}]}; let b = a; a.all(); [a, b]",
     "[#{\"items\": [#{\"x\": 2}, #{\"x\": 3}]}, #{\"items\": [#{\"x\": 1}, #{\"x\": 2}]}]"},
    {"method on a map of this", "fn bump() { this.x += 1; } fn outer() { this.inner.bump(); this.inner.x } let a = #{inner: #{x: 5}}; let f = || a; let b = a; [a.outer(), f.call().inner.x, b.inner.x]",
     "[6, 6, 5]"},
    {"method on an element of a captured array", "fn bump() { this.x += 1; this.x } let ps = [#{x: 1}]; let f = || ps[0].x; let q = ps; [ps[0].bump(), f.call(), q[0].x]",
     "[2, 2, 1]"},
    {"captured receiver used during its method", "fn run(g) { g.call() } let ps = [#{x: 1}]; let f = || ps.len(); ps[0].run(f)",
     "error DataRace: Data race detected on variable 'ps' (line 1, position 58)\nin closure call (line 1, position 15)\n"
     "in call to function 'run' (line 1, position 71)"},
    {"captured receiver free again after an error", "fn bad() { this.x += 1; this.x.y = 1; } let ps = [#{x: 1}]; let f = || ps.len(); try { ps[0].bad(); } catch { } [f.call(), ps[0].x]",
     "[1, 2]"},
    {"methods on two captured receivers, nested", "fn add(o) { this.x += o.x; this.x } fn outer(q) { this.x = q.call(); this.x } let a = [#{x: 1}]; let b = #{x: 2}; let c = [#{x: 5}]; let f = || a; let g = || b; let h = || b.add(c[0]); [a[0].outer(h), a, b, f.call(), g.call()]",
     "[7, [#{\"x\": 7}], #{\"x\": 7}, [#{\"x\": 7}], #{\"x\": 7}]"},
    {"captured receiver read by the method it is in", "fn add(o) { this.x += o.x; this.x } fn outer(q) { this.x = q.call(); this.x } let a = [#{x: 1}]; let b = #{x: 2}; let f = || a; let g = || b; let h = || b.add(a[0]); [a[0].outer(h), a, b, f.call(), g.call()]",
     "error DataRace: Data race detected on variable 'a' (line 1, position 160)\nin closure call (line 1, position 62)\nin call to function 'outer' (line 1, position 173)"},
    {"method down a longer chain", "fn bump() { this.n += 1; } let a = #{m: #{list: [#{n: 0}]}}; let b = a; a.m.list[0].bump(); a.m[\"list\"][0].bump(); [a.m.list[0].n, b.m.list[0].n]",
     "[2, 0]"},
    {"typed method on an element", "fn map.bump() { this.x += 1 } fn bump() { this.x += 100 } fn int.bump() { this * 2 } let ps = [#{x: 1}, 5]; let q = ps; ps[0].bump(); [ps[0].x, ps[1].bump(), q]",
     "[2, 10, [#{\"x\": 1}, 5]]"},
    {"property function down a chain", "fn f() { 1 } let m = #{p: #{f: || 2}}; let g = || m; m.p.f()", "2"},
    {"for_each on a copy", "let a = [#{x: 1}]; let b = a; a.for_each(|| this.x += 1); [a[0].x, b[0].x]", "[2, 1]"},
    {"this string", "fn shout() { this += \"!\"; } let s = \"hi\"; let t = s; t.shout(); [s, t]", "[\"hi\", \"hi!\"]"},
    // function arguments
    {"map argument", "fn f(m) { m.x = 9; m.x } let a = #{x: 1}; [f(a), a.x]", "[9, 1]"},
    {"nested argument", "fn f(m) { m.p.x = 9; m.p.x } let a = #{p: #{x: 1}}; [f(a), a.p.x]", "[9, 1]"},
    {"array argument", "fn f(v) { v.push(1); v[0] = 5; v } let a = [0]; [f(a), a]", "[[5, 1], [0]]"},
    {"string argument", "fn f(s) { s += \"!\"; s } let a = \"hi\"; [f(a), a]", "[\"hi!\", \"hi\"]"},
    {"blob argument", "fn f(b) { b[0] = 7; b[0] } let a = blob(1, 2); [f(a), a[0]]", "[7, 2]"},
    {"returned value", "fn f(m) { m } let a = #{x: 1}; let b = f(a); b.x = 2; [a.x, b.x]", "[1, 2]"},
    {"argument kept by the caller", "fn f(m, n) { m.x = 5; n.x } let a = #{x: 1}; f(a, a)", "1"},
    // closures
    {"closure argument", "let a = #{x: 1}; let f = |m| { m.x = 5; m }; let b = f.call(a); [a.x, b.x]", "[1, 5]"},
    {"copy of a capture", "let a = [1]; let f = || { let c = a; c.push(2); c.len() }; [f.call(), a.len()]", "[2, 1]"},
    {"capture read out", "let a = #{x: 1}; let f = || a; let b = f.call(); b.x = 7; a.x", "1"},
    {"copy before the capture", "let a = #{x: 1}; let b = a; let f = || { a.x = 3; }; f.call(); [a.x, b.x]", "[3, 1]"},
    {"capture written by calls", "let n = 0; let f = || { n += 1; n }; f.call(); f.call(); [n, f.call(), n]", "[2, 3, 3]"},
    {"closure dropping its own variable", "let f = (); f = || { f = (); 7 }; [f.call(), f]", "[7, ()]"},
    {"closure called from a copy dropping the original", "let f = (); f = || { f = (); 7 }; let g = f; [g.call(), g.call(), f]", "[7, 7, ()]"},
    // closures that only read their captures, which CALLPTR leaves in the pointer called
    {"read-only closure whose variable goes during its call", "let k = 3; let g = (); let f = |x| { let h = g; h.call(); x + k }; g = || { f = (); }; [f.call(1), f]",
     "[4, ()]"},
    {"read-only closure recursing through its captured variable", "let k = 2; let f = (); f = |n| { let g = f; if n == 0 { k } else { g.call(n - 1) + k } }; f.call(3)",
     "8"},
    {"read-only captures written between calls", "let k = 1; let f = |x| x + k; let a = f.call(1); k = 10; [a, f.call(1)]", "[2, 11]"},
    {"read-only closure in a native, in a try and nested", "let k = 3; let f = |x| { try { x + k } catch { 0 } }; let g = |x| f.call(x) * k; [[1, 2].map(|x| x + k), f.call(1), g.call(2)]",
     "[[4, 5], 4, 15]"},
    {"read-only capture of a receiver in its method", "fn run(g) { g.call() } let ps = [1]; let f = || ps[0]; ps.run(f)",
     "error DataRace: Data race detected on variable 'ps' (line 1, position 49)\nin closure call (line 1, position 15)\n"
     "in call to function 'run' (line 1, position 59)"},
    {"error inside a read-only closure", "let k = 0; let f = |x| x / k; fn run(h) { h.call(1) } run(f)",
     "error Arithmetic: Division by zero: 1 / 0 (line 1, position 26)\nin closure call (line 1, position 45)\n"
     "in call to function 'run' (line 1, position 55)"},
    {"closure made in a closure", "let k = [1]; let f = || { let g = || k.len(); k.push(2); g }; let g = f.call(); k.push(3); [g.call(), k.len()]",
     "[3, 3]"},
    {"capture of a capture written", "let k = 1; let f = || { let g = || { k += 10; k }; g.call() + k }; [f.call(), k]", "[22, 11]"},
    {"capture of a function name", "fn g() { 5 } let f = || { let h = || g; h.call().call() }; [f.call(), f.call()]", "[5, 5]"},
    {"copy of a closure's capture", "let a = [1]; let f = || { let c = a; c.push(0); a.push(9); c }; let c = f.call(); [a, c, f.call()]",
     "[[1, 9], [1, 0], [1, 9, 0]]"},
    {"curried value", "fn g(v) { v.len() } let a = [1]; let f = Fn(\"g\").curry(a); a.push(2); [f.call(), a.len()]", "[1, 2]"},
    {"curried value written", "fn g(v) { v.push(0); v.len() } let f = Fn(\"g\").curry([1]); [f.call(), f.call()]", "[2, 2]"},
    // `for` variables
    {"for over maps", "let a = [#{x: 1}, #{x: 2}]; for p in a { p.x = 9; } a", "[#{\"x\": 1}, #{\"x\": 2}]"},
    {"for over arrays", "let g = [[1], [2]]; for row in g { row[0] = 9; row.push(0); } g", "[[1], [2]]"},
    {"for over strings", "let a = [\"a\"]; for s in a { s += \"!\"; } a", "[\"a\"]"},
    {"for variable kept", "let a = [#{x: 1}]; let kept = (); for p in a { kept = p; } a[0].x = 5; kept.x", "1"},
    // copies made by natives
    {"extract", "let a = [[1]]; let b = a.extract(0); b[0].push(2); a", "[[1]]"},
    {"map()", "let a = [#{x: 1}]; let b = a.map(|m| m); b[0].x = 2; a[0].x", "1"},
    {"values()", "let m = #{a: [1]}; let v = m.values(); v[0].push(2); m.a", "[1]"},
    {"array of one value", "let m = #{x: 1}; let a = [m, m]; a[0].x = 2; [a[1].x, m.x]", "[1, 1]"},
    // writes in place only to storage of its own
    {"copy of a captured map", "let a = #{x: 1}; let f = || a.x; let b = a; b.x += 4; b.y = 0; [f.call(), a.x, b.x]", "[1, 1, 5]"},
    {"element property with the element kept", "let xs = [#{x: 1}]; let m = xs[0]; xs[0].x += 1; xs[0].x = 7; [m.x, xs[0].x]", "[1, 7]"},
    {"element property with the array kept", "let xs = [#{x: 1}]; let ys = xs; xs[0].x -= 1; [ys[0].x, xs[0].x]", "[1, 0]"},
    {"element written with the array kept", "let xs = [1.5, #{x: 1}]; let ys = xs; xs[0] *= 2.0; xs[1] = [0]; [ys, xs]",
     "[[1.5, #{\"x\": 1}], [3.0, [0]]]"},
    {"moved out and back holding arrays, maps, strings, closures",
     "let ps = [#{a: [1], m: #{k: 1}, s: \"t\", f: |x| x + 1}]; let q = ps[0]; for i in 0..1 { let p = ps[i]; p.a.push(2); p.m.k = 5; p.s += \"!\"; p.f = p.f.call(1); ps[i] = p; } [ps, q.a, q.m, q.s, q.f.call(1)]",
     "[[#{\"a\": [1, 2], \"f\": 2, \"m\": #{\"k\": 5}, \"s\": \"t!\"}], [1], #{\"k\": 1}, \"t\", 2]"},
    {"moved out and back in a function", "fn step(ps) { for i in 0..ps.len() { let p = ps[i]; p.x += 1; p.n = [p.x]; ps[i] = p; } ps } let a = [#{x: 1}, #{x: 2}]; [step(a), a]",
     "[[#{\"n\": [2], \"x\": 2}, #{\"n\": [3], \"x\": 3}], [#{\"x\": 1}, #{\"x\": 2}]]"},
    {"moved out from a map of nine keys less two", "let ps = [#{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: 9}]; ps[0].remove(\"a\"); ps[0].remove(\"b\"); for i in 0..1 { let p = ps[i]; p.c += 10; p.i = 0; ps[i] = p; } ps[0]",
     "#{\"c\": 13, \"d\": 4, \"e\": 5, \"f\": 6, \"g\": 7, \"h\": 8, \"i\": 0}"},
};

// The deep-copy build gives every copy storage of its own; the engine shares it until a write.
TEST(Isolation, CopiesShareStorageOnlyInTheSharingBuild) {
    // A map is used because its storage can be shared between copies. The test looks at the
    // storage directly, which the script rows cannot do: they show equal results whether copies
    // share or not.
    Value a(Map{{"x", Value(1)}});
    Value b = a;
    Value c;
    // Assignment to an existing value is a different operation from the copy construction above,
    // so both are checked.
    c = a;
    // The expectation flips with the build constant: with deep copies on, the objects must differ,
    // and with them off they must be the same one. If this failed in the sharing build, the rows
    // below could still pass, but they would no longer exercise the split of shared storage on a
    // write.
    EXPECT_EQ(b.same_object(a), !Value::kDeepCopies);
    EXPECT_EQ(c.same_object(a), !Value::kDeepCopies);
}

// Several rows come in pairs that differ in one detail. In "methods on two captured receivers,
// nested", `a[0].outer(h)` runs `b.add(c[0])`, so `b.x` becomes 2 + 5 = 7 and `a[0].x` takes that
// 7. The next row passes `a[0]` in place of `c[0]`. By then `a` is in use as the receiver of
// `outer`, so reading it inside the closure must end in DataRace. The row "captured receiver free
// again after an error" checks the release: once the failed method is caught, the closure can read
// `ps` again.
TEST(Isolation, AWriteThroughACopyNeverReachesAnother) {
    // Rows that read an element into a local, change it and assign it back check what others see
    // in between. In "element read in between", `q` is copied from `ps` after `p.x = 5` but before
    // the write-back, so it must still hold 1. In "loop of write-backs", `keep` stays at 1 and 2
    // while `ps` ends at 10 and 20.
    for (const Case& c : kIsolation) {
        // All rows share the one comparison below, so without this trace a failure would not say
        // which script it came from.
        SCOPED_TRACE(std::string(c.what) + ": " + c.src);
        // A new engine for each row keeps host state, such as the stored object properties and
        // printed lines, from leaking into the next one.
        E1 e;
        // A mismatch does not stop the loop, so one run reports all failing rows. Curried values
        // and captures differ here. In "curried value written", each call pushes to its own copy
        // of [1] and returns 2 both times. In "capture written by calls", the calls work on `n`
        // itself, so two calls bring it to 2 and the third returns 3. In "read-only closure
        // recursing through its captured variable", the call with 0 gives `k` and three outer
        // calls add `k` each, so 2 + 3 * 2 = 8.
        EXPECT_EQ(result(e, c.src), c.want);
    }
}

// A top-level variable outlives a run that ends early in its scope, with every element as it was
// before the run left it: an element read into a local and changed is not written back.
TEST(Isolation, ScopeKeepsTheElementWhenARunEndsBeforeTheWriteBack) {
    // Unlike a Case row, the expected text describes what is left in the scope, not the value of
    // the run, because these scripts stop before they produce one.
    struct Ended {
        const char* what;
        // The script must declare `ps` at the top level, since that is the variable read back.
        // Each one also has a final write-back that would change `ps`, so a script that wrongly
        // ran on to that line would show up in the comparison.
        const char* src;
        const char* want;  // debug text of `ps` in the scope afterwards
    };
    // The rows end their runs by an error, a `throw`, `exit()` or the operation limit. In "an
    // error after a write-back", the first pass stores 1 + 10 = 11 and completes. The second pass
    // raises its local to 12 and then fails on `p.y.z`, so the scope must hold 11 and the
    // untouched 2. In "a map of nine keys less two", the two `remove` calls act on `ps[0]` itself
    // before the local is made. Those keys stay gone, while the later changes to `c` and `z` must
    // not appear.
    const Ended cases[] = {
        {"an error", "let ps = [#{x: 1}, #{x: 2}]; for i in 0..2 { let p = ps[i]; p.x += 10; p.x.y = 0; ps[i] = p; }",
         "[#{\"x\": 1}, #{\"x\": 2}]"},
        {"an error after a write-back", "let ps = [#{x: 1}, #{x: 2}]; for i in 0..2 { let p = ps[i]; p.x += 10; if i == 1 { p.y.z = 0; } ps[i] = p; }",
         "[#{\"x\": 11}, #{\"x\": 2}]"},
        {"keys added and removed", "let ps = [#{x: 1, y: [2]}]; { let p = ps[0]; p.remove(\"x\"); p.z = 3; p.y.push(4); throw 1; ps[0] = p; }",
         "[#{\"x\": 1, \"y\": [2]}]"},
        {"the local replaced", "let ps = [#{x: 1}]; { let p = ps[0]; p = 5; p.q = 0; ps[0] = p; }", "[#{\"x\": 1}]"},
        {"exit", "let ps = [#{x: 1}]; { let p = ps[0]; p.x = 5; exit(); ps[0] = p; }", "[#{\"x\": 1}]"},
        {"an error in a function called", "fn bad(m) { m.x.y = 1; } let ps = [#{x: 1}]; { let p = ps[0]; p.x = 5; bad(p); ps[0] = p; }",
         "[#{\"x\": 1}]"},
        {"nested windows", "let ps = [#{x: 1}]; let qs = [#{x: 2}]; { let p = ps[0]; p.x = 5; let q = qs[0]; q.x = 6; throw 0; qs[0] = q; ps[0] = p; }",
         "[#{\"x\": 1}]"},
        {"a long key", "let ps = [#{a_property_name_of_thirty_bytes: 1}]; { let p = ps[0]; p.a_property_name_of_thirty_bytes = 5; throw 0; ps[0] = p; }",
         "[#{\"a_property_name_of_thirty_bytes\": 1}]"},
        {"many keys", "let ps = [#{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: 9}]; { let p = ps[0]; p.a = 0; p.i = 0; throw 0; ps[0] = p; }",
         "[#{\"a\": 1, \"b\": 2, \"c\": 3, \"d\": 4, \"e\": 5, \"f\": 6, \"g\": 7, \"h\": 8, \"i\": 9}]"},
        {"too many operations", "let ps = [#{x: 1}]; { let p = ps[0]; p.x = 5; loop { p.x += 1; } ps[0] = p; }", "[#{\"x\": 1}]"},
        {"arrays, maps and strings held", "let ps = [#{a: [1], m: #{k: 1}, s: \"t\"}]; { let p = ps[0]; p.a.push(2); p.m.k = 5; p.s += \"!\"; p.a = 0; throw 0; ps[0] = p; }",
         "[#{\"a\": [1], \"m\": #{\"k\": 1}, \"s\": \"t\"}]"},
        {"a map of nine keys less two", "let ps = [#{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: 9}]; ps[0].remove(\"a\"); ps[0].remove(\"b\"); { let p = ps[0]; p.c = 0; p.z = 1; throw 0; ps[0] = p; }",
         "[#{\"c\": 3, \"d\": 4, \"e\": 5, \"f\": 6, \"g\": 7, \"h\": 8, \"i\": 9}]"},
    };
    for (const Ended& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.src);
        E1 e;
        // The script has to compile, since the early end must come from running it. A compile
        // failure stops the whole test here and leaves the remaining rows unchecked.
        auto ast = e.engine.compile(c.src);
        ASSERT_TRUE(ast) << ast.error().to_string();
        // The scope is owned by the test, not by the run, which is what makes the variable
        // readable after the run has failed. The outcome of the run is not compared, as the rows
        // end in different ways.
        Scope s;
        (void)e.engine.run(**ast, s);
        // The lookup gives an optional, and the check after it guards the dereference: a `ps` that
        // vanished with the failed run would be a failure too.
        std::optional<Value> ps = s.get("ps");
        ASSERT_TRUE(ps);
        EXPECT_EQ(e.engine.to_debug(*ps), c.want);
    }
}

// With size limits, an element taken out and written back counts as before, and a write-back
// past the limit leaves the element as it was.
TEST(Isolation, SizeLimitsCountAnElementTakenOutAndBack) {
    // The two maps start with one key each, so the total is 2. The loop takes each element out and
    // back three times, raising `x` from 1 to 4 and from 2 to 5. If a write-back were counted on
    // top of the element it replaces, the total would pass 3 during the loop and the run would
    // stop too early.
    E1 e;
    // The 3 acts as a cap on map entries, counted over the whole nested value. No single map in
    // the script has more than two keys, so a limit applied per map would not trigger.
    e.engine.set_max_sizes(0, 0, 3);
    // After the loop, adding `y` to the first element brings the total to 3, which is still
    // allowed. The same step on the second element would make it 4, so that write-back has to fail
    // and the closing `ps` is not reached.
    auto ast = e.engine.compile("let ps = [#{x: 1}, #{x: 2}]; for r in 0..3 { for i in 0..2 { let p = ps[i]; p.x += 1; ps[i] = p; } }"
                                " { let p = ps[0]; p.y = 1; ps[0] = p; let q = ps[1]; q.y = 1; ps[1] = q; } ps");
    ASSERT_TRUE(ast);
    Scope s;
    auto r = e.engine.run(**ast, s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, "DataTooLarge");
    // The script is a single line, despite being split over two literals, so just the line is
    // checked and the column is left open.
    EXPECT_EQ(r.error().position.line, 1u);
    // The first `y` was stored and the second was not: the failed write-back must neither leave a
    // half-changed element nor undo the earlier one. The variable was declared before the failure,
    // so the lookup has a value.
    EXPECT_EQ(e.engine.to_debug(*s.get("ps")), "[#{\"x\": 4, \"y\": 1}, #{\"x\": 5}]");
}

// Order is by bytes, so "10" comes before "9" because '1' is less than '9', capital "B" comes
// before "a", and "ä" comes last because its UTF-8 bytes lie above ASCII. Values follow their
// keys: `#{b: 1, a: 2, c: 3}` lists 2, 1, 3. The rule also holds for nested maps, as the json row
// shows, and for keys added, mixed in or removed later. The equality row covers the other side:
// the order of writing must not make two maps differ.
const Case kKeyOrder[] = {
    {"keys", "#{b: 1, a: 2, c: 3}.keys()", "[\"a\", \"b\", \"c\"]"},
    {"values", "#{b: 1, a: 2, c: 3}.values()", "[2, 1, 3]"},
    {"debug text", "#{b: 1, a: 2}", "#{\"a\": 2, \"b\": 1}"},
    {"display", "#{b: 1, a: [2]}.to_string()", "\"#{\\\"a\\\": [2], \\\"b\\\": 1}\""},
    {"json", "#{b: 1, a: (), c: #{z: 1, y: 2}}.to_json()", "\"{\\\"a\\\":null,\\\"b\\\":1,\\\"c\\\":{\\\"y\\\":2,\\\"z\\\":1}}\""},
    {"bytes, not letters", "#{\"b\": 1, \"B\": 2, \"ä\": 3, \"a\": 4, \"10\": 5, \"9\": 6}.keys()", "[\"10\", \"9\", \"B\", \"a\", \"b\", \"ä\"]"},
    {"keys added later", "let m = #{z: 1}; m.a = 2; m[\"m\"] = 3; m += #{b: 4}; m.mixin(#{y: 5}); m.keys()", "[\"a\", \"b\", \"m\", \"y\", \"z\"]"},
    {"removed and added again", "let m = #{a: 1, b: 2, c: 3}; m.remove(\"a\"); m.a = 9; m.values()", "[9, 2, 3]"},
    {"a copy keeps the order", "let m = #{b: 1}; let n = m; n.a = 0; [m.keys(), n.keys()]", "[[\"b\"], [\"a\", \"b\"]]"},
    {"equal in any order", "[#{a: 1, b: 2} == #{b: 2, a: 1}, #{a: 1} != #{a: 1, b: 2}, #{a: 1} == #{a: 2}]", "[true, true, false]"},
    {"string interpolation", "let m = #{y: 1, x: 2}; `${m}`", "\"#{\\\"x\\\": 2, \\\"y\\\": 1}\""},
    {"fill_with and extract keys", "let m = #{c: 1}; m.fill_with(#{a: 2, c: 3}); m.keys()", "[\"a\", \"c\"]"},
};

// Some rows see the order through `keys()` or `values()`, others through text such as debug
// output, `to_string`, JSON or interpolation. Code that built any of these texts from unsorted
// storage would fail here even if `keys()` sorted its result.
TEST(Isolation, MapKeysShowInAscendingByteOrder) {
    for (const Case& c : kKeyOrder) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.src);
        E1 e;
        // Scripts that return text are compared in debug form, which adds outer quotes and escapes
        // the inner ones. That is why the expected literals for the display, json and
        // interpolation rows carry two levels of escaping.
        EXPECT_EQ(result(e, c.src), c.want);
    }
}

}  // namespace
}  // namespace qz::script::test
