// Conformance cases of the script language: one row per behaviour that an implementation can
// plausibly get wrong, run on engine E1 (the movie limits plus the test registrations).

#include "test_engine.h"

#include <gtest/gtest.h>

namespace qz::script::test {
namespace {

// Runs small scripts and compares each outcome with what its table row expects. The row's Want
// picks how far it goes: some rows end at a compile error or at a successful compile, the others
// go on to a run whose value, text or error is compared. An expected value is itself script
// source, run by the same engine, so both sides are compared by debug text and then by kind. Two
// further tests look at the call frames an error carries, and at op-assignment and range loops up
// to the limits of a 64-bit integer.
enum class Want { Value, Text, Error, ErrorPrefix, Compile, Compiles };

// Rows fill this by position, so the order of the fields is part of the table's format. `b` and
// `line` may be left off, but a row that sets `line` has to give `b` first, as row 112 does with
// "". `a` has no default and would be a null pointer if left out. The test dereferences it, so a
// row with nothing to check there still passes "".
struct Row {
    // Only labels the row in failure messages. Nothing looks rows up by it, so gaps and numbers
    // out of order do no harm.
    int id;
    // A std::string, so that the comparison with the `@DEEP@` marker looks at the characters. Two
    // `const char*` would compare addresses.
    std::string src;
    // Compile and Error differ in when the fault must show up. Row 122, `if 1 { 2 }`, has to be
    // refused by the compiler, while row 60 puts the same number in a variable, so it has to
    // compile and then fail in the run.
    Want want;
    const char* a;        // expected literal, text or error kind
    const char* b = "";   // expected error text (exact or prefix) or compile message
    uint32_t line = 0;    // expected compile error line
};

const Row kRows[] = {
    {1, R"qz(1_000_000 + 0x10 + 0o10 + 0b10)qz", Want::Value, R"qz(1000026)qz"},
    {2, R"qz(0xFFFFFFFFFFFFFFFF)qz", Want::Value, R"qz(-1)qz"},
    {3, R"qz([1e3, 2.5e-3, 5., 1.max(2)])qz", Want::Value, R"qz([1000.0, 0.0025, 5.0, 2])qz"},
    {4, R"qz("a\tb\u00e4".len())qz", Want::Value, R"qz(4)qz"},
    {5, R"qz("say ""hi""")qz", Want::Text, R"qz(say "hi")qz"},
    {6, R"qz("\q")qz", Want::Compile, ""},
    {7, R"qz(`a${1 + 1}b`)qz", Want::Value, R"qz("a2b")qz"},
    {8, R"qz(`x``y`)qz", Want::Text, R"qz(x`y)qz"},
    {9, R"qz(/* a /* b */ c */ 7)qz", Want::Value, R"qz(7)qz"},
    {10, R"qz(let bälle = 1;)qz", Want::Compile, ""},
    {11, R"qz(let var = 1;)qz", Want::Compile, ""},
    {12, R"qz(let i = 0; i++;)qz", Want::Compile, ""},
    {13, R"qz(1 + 2 * 3 - 4 / 2)qz", Want::Value, R"qz(5)qz"},
    {14, R"qz([2 ** 3 ** 2, -2 ** 2])qz", Want::Value, R"qz([512, 4])qz"},
    {15, R"qz([1 + 2 << 3, 3 > 2 == 1 < 2])qz", Want::Value, R"qz([17, true])qz"},
    {16, R"qz([7 / 2, -7 / 2, -7 % 3, 7.0 / 2, 41 + 1.0])qz", Want::Value, R"qz([3, -3, -1, 3.5, 42.0])qz"},
    {17, R"qz(1 / 0)qz", Want::Error, "Arithmetic"},
    {18, R"qz(9223372036854775807 + 1)qz", Want::Error, "Arithmetic"},
    {19, R"qz((1.0 / 0.0).to_string())qz", Want::Value, R"qz("inf")qz"},
    {20, R"qz(0.1 + 0.2 == 0.3)qz", Want::Value, R"qz(true)qz"},
    {21, R"qz([42 == 42.0, 'x' == "x", 1 == "1", 1 != "1", 1 < "a"])qz", Want::Value, R"qz([true, true, false, true, false])qz"},
    {22, R"qz([10 & 6, 10 | 6, 10 ^ 6, true ^ true])qz", Want::Value, R"qz([2, 14, 12, false])qz"},
    {23, R"qz(() ?? 5)qz", Want::Value, R"qz(5)qz"},
    {24, R"qz([3 in [1, 2, 3], "b" in #{b: 1}, 'e' in "hey", 5 in 0..5, 5 in 0..=5, 4 !in [1]])qz", Want::Value, R"qz([true, true, true, false, true, true])qz"},
    {25, R"qz(let a = 1; a && true)qz", Want::Error, "MismatchDataType"},
    {26, R"qz(let a = 1; let b = false; b && (a / 0 == 1))qz", Want::Value, R"qz(false)qz"},
    {27, R"qz([3.7.to_int(), (-3.7).to_int(), 'A'.to_int()])qz", Want::Value, R"qz([3, -3, 65])qz"},
    {28, R"qz(1e19.to_int())qz", Want::Error, "Arithmetic"},
    {29, R"qz([floor(-2.5), round(2.5), ceiling(2.1), int(-2.7), fraction(2.25)])qz", Want::Value, R"qz([-3.0, 3.0, 3.0, -2.0, 0.25])qz"},
    {30, R"qz(sqrt(16))qz", Want::Error, "FunctionNotFound"},
    {31, R"qz([atan(1.0, 0.0) == PI() / 2.0, atan(0.0, -1.0)])qz", Want::Value, R"qz([true, 3.141592653589793])qz"},
    {32, R"qz([max(0, 2.5), min(3, 7), abs(-5), sign(-2)])qz", Want::Value, R"qz([2.5, 3, 5, -1])qz"},
    {33, R"qz(parse_int("ff", 16) + parse_int("10") + parse_float("2.5"))qz", Want::Value, R"qz(267.5)qz"},
    {34, R"qz([1.0.to_string(), (0.1 + 0.2).to_string(), 1e20.to_string(), (-0.0).to_string(), 1e-14.to_string()])qz", Want::Value, R"qz(["1.0", "0.30000000000000004", "1e20", "0.0", "1e-14"])qz"},
    {35, R"qz(["n=" + 5 + 2.0 + () + 'c', 5 + "x"])qz", Want::Value, R"qz(["n=52.0c", "5x"])qz"},
    {36, R"qz(`${[1, "a", 'b']}`)qz", Want::Text, R"qz([1, "a", b])qz"},
    {37, R"qz(#{b: 2, a: "x"}.to_string())qz", Want::Text, R"qz(#{"a": "x", "b": 2})qz"},
    {38, R"qz([type_of(()), type_of(1..3), type_of(1..=3), type_of(blob()), type_of(#{}), type_of('c')])qz", Want::Value, R"qz(["()", "range", "range=", "blob", "map", "char"])qz"},
    {39, R"qz(to_debug("a\"b"))qz", Want::Text, R"qz("a\"b")qz"},
    {124, R"qz(`${[1e14, 0.00001, -0.0]} ${1e14}`)qz", Want::Text, R"qz([100000000000000.0, 1e-5, -0.0] 1e14)qz"},
    {40, R"qz(let s = "hello"; let c = [s[1], s[-1]]; s[0] = 'J'; [c, s])qz", Want::Value, R"qz([['e', 'o'], "Jello"])qz"},
    {41, R"qz("hello"[10])qz", Want::Error, "StringBounds"},
    {42, R"qz(["hello".sub_string(1, 3), "hello"[1..3], "a,b".split(",")])qz", Want::Value, R"qz(["ell", "el", ["a", "b"]])qz"},
    {43, R"qz(let s = "  x "; s.trim(); let t = "banana" - 'a'; t += 1; [s, t.to_upper()])qz", Want::Value, R"qz(["x", "BNN1"])qz"},
    {44, R"qz(["Bälle".len(), "Bälle".bytes])qz", Want::Value, R"qz([5, 6])qz"},
    {45, R"qz(let a = [1, 2]; let b = a; b.push(9); a += 3; a += [4, 5]; [a, b])qz", Want::Value, R"qz([[1, 2, 3, 4, 5], [1, 2, 9]])qz"},
    {46, R"qz([1, 2, 3][3])qz", Want::Error, "ArrayBounds"},
    {47, R"qz([3, 1, 2].map(|x| x * 2).filter(|x| x > 2))qz", Want::Value, R"qz([6, 4])qz"},
    {48, R"qz(let a = [5, 3, 9]; a.sort(); [a, a.reduce(|s, v| s + v, 0)])qz", Want::Value, R"qz([[3, 5, 9], 17])qz"},
    {49, R"qz(let a = [[1, 2], [3]]; a[0][1] = 7; a)qz", Want::Value, R"qz([[1, 7], [3]])qz"},
    {50, R"qz(let m = #{a: #{b: 1}}; m.a.b = 5; m.c = 2; [m.a.b, m.len(), m.zz])qz", Want::Value, R"qz([5, 2, ()])qz"},
    {51, R"qz(#{a: 1, a: 2})qz", Want::Compile, ""},
    {52, R"qz(let b = blob(2, 0x41); b.push(0x1FF); [b[0], b[2], b.len()])qz", Want::Value, R"qz([65, 255, 3])qz"},
    {53, R"qz(let a = [1]; push(a, 2); a.len())qz", Want::Value, R"qz(2)qz"},
    {119, R"qz(let a = [1]; let f = || a; push(a, 2); a.push(3); a.len())qz", Want::Value, R"qz(2)qz"},
    {54, R"qz(let s = 0; for i in 0..5 { s += i } s)qz", Want::Value, R"qz(10)qz"},
    {55, R"qz(let s = 0; for i in range(0, 10, 3) { s += i } s)qz", Want::Value, R"qz(18)qz"},
    {56, R"qz(let r = []; for (c, i) in "ab" { r.push(`${i}${c}`) } r)qz", Want::Value, R"qz(["0a", "1b"])qz"},
    {57, R"qz(let n = 0; do { n += 1 } until n >= 3; let x = loop { break n * 2; }; x)qz", Want::Value, R"qz(6)qz"},
    {58, R"qz(let n = 0; while true { n += 1; if n < 5 { continue } break } n)qz", Want::Value, R"qz(5)qz"},
    {59, R"qz(let n = 42; for x in n {})qz", Want::Error, "For"},
    {60, R"qz(let c = 1; if c { 2 })qz", Want::Error, "MismatchDataType"},
    {61, R"qz(let x = if false { 1 }; x)qz", Want::Value, R"qz(())qz"},
    {62, R"qz(switch 3 { 1 => "a", 2 | 3 => "b", _ => "c" })qz", Want::Value, R"qz("b")qz"},
    {63, R"qz(switch 42 { 0..50 => "low", _ => "high" })qz", Want::Value, R"qz("low")qz"},
    {64, R"qz(let v = 5; switch v { 5 if v > 9 => 1, 5 => 2, _ => 3 })qz", Want::Value, R"qz(2)qz"},
    {65, R"qz([switch 1.0 { 1 => "int", _ => "other" }, switch 2.5 { 0..3 => "in", _ => "out" }])qz", Want::Value, R"qz(["other", "in"])qz"},
    {66, R"qz(break;)qz", Want::Compile, ""},
    {67, R"qz(let x = 1; { let x = 2; } let y = x; let x = "s"; [y, x])qz", Want::Value, R"qz([1, "s"])qz"},
    {68, R"qz(y = 5;)qz", Want::Error, "VariableNotFound"},
    {69, R"qz(const C = 1; C = 2;)qz", Want::Compile, ""},
    {70, R"qz(let x; let v = { let a = 2; a * 3 }; [x, v])qz", Want::Value, R"qz([(), 6])qz"},
    {71, R"qz(let r = f(1); fn f(x) { x + 1 } r)qz", Want::Value, R"qz(2)qz"},
    {72, R"qz(fn f(x) { x } fn f(x, y) { x + y } f(1) + f(1, 2))qz", Want::Value, R"qz(4)qz"},
    {73, R"qz(fn f(x) {} fn f(y) {})qz", Want::Compile, ""},
    {74, R"qz(let z = 1; fn g() { z } g())qz", Want::Error, "VariableNotFound"},
    {75, R"qz(fn inc() { this += 1 } fn int.twice() { this * 2 } let v = 5; v.inc(); [v, 21.twice()])qz", Want::Value, R"qz([6, 42])qz"},
    {76, R"qz(fn m() { this } m())qz", Want::Error, "UnboundThis"},
    {77, R"qz(fn ch(a) { a.push(9); a.len() } let a = [1]; [ch(a), a.len()])qz", Want::Value, R"qz([2, 1])qz"},
    {78, R"qz(const K = 3; fn k() { global::K * 2 } k())qz", Want::Value, R"qz(6)qz"},
    {79, R"qz(fn r(n) { if n == 0 { 0 } else { 1 + r(n - 1) } } r(63))qz", Want::Value, R"qz(63)qz"},
    {80, R"qz(fn r(n) { if n == 0 { 0 } else { 1 + r(n - 1) } } r(64))qz", Want::Error, "StackOverflow", R"qz(Stack overflow (line 1, position 51))qz"},
    {81, R"qz(nope(1, "a"))qz", Want::ErrorPrefix, "FunctionNotFound", R"qz(Function not found: nope (i64, &str | ImmutableString | String))qz"},
    {82, R"qz(fn outer() { fn inner() {} })qz", Want::Compile, ""},
    {83, R"qz(let base = 10; let add = |v| base + v; base = 30; let n = 0; let inc = || n += 1; inc.call(); inc.call(); [add.call(5), n])qz", Want::Value, R"qz([35, 2])qz"},
    {84, R"qz(let x = 1; let a = x.is_shared(); let f = || x; [a, x.is_shared()])qz", Want::Value, R"qz([false, true])qz"},
    {85, R"qz(let x = 1; let f = || x; let x = 5; f.call())qz", Want::Value, R"qz(1)qz"},
    {86, R"qz(let fs = []; for i in 0..3 { fs.push(|| i) } fs[0].call())qz", Want::Value, R"qz(2)qz"},
    {87, R"qz(let fs = []; for i in 0..3 { let j = i; fs.push(|| j) } fs[0].call())qz", Want::Value, R"qz(0)qz"},
    {88, R"qz(let f = || t; let t = 1;)qz", Want::Error, "VariableNotFound"},
    {89, R"qz(fn sq(x) { x * x } let f = sq; let add = |a, b| a + b; [f.call(7), Fn("sq").call(3), type_of(f), add.curry(40).call(2)])qz", Want::Value, R"qz([49, 9, "Fn", 42])qz"},
    {90, R"qz(let f = |x| x; f(1))qz", Want::ErrorPrefix, "FunctionNotFound", R"qz(Function not found: f (i64))qz"},
    {91, R"qz(let o = #{v: 1, inc: || this.v += 1}; o.inc(); o.v)qz", Want::Value, R"qz(2)qz"},
    {92, R"qz(fn addto(x) { this += x } let v = 1; v.call(Fn("addto"), 2); v)qz", Want::Value, R"qz(3)qz"},
    {93, R"qz(let k = 10; let f = |a| a + k; f.call(1, 2))qz", Want::Error, "FunctionNotFound"},
    {94, R"qz(let x = 20; let f = |a| this += x + a; x.call(f, 2))qz", Want::Error, "DataRace"},
    {95, R"qz(throw "boom";)qz", Want::Error, "Runtime", R"qz(Runtime error: boom (line 1, position 1))qz"},
    {96, R"qz(let r = 0; try { throw 42 } catch (e) { r = e + 1 } r)qz", Want::Value, R"qz(43)qz"},
    {97, R"qz(let r; try { 1 / 0 } catch (e) { r = [type_of(e), e.error, e.line] } r)qz", Want::Value, R"qz(["map", "ErrorArithmetic", 1])qz"},
    {120, R"qz(try { throw 1 } catch (e) { 5 })qz", Want::Value, R"qz(())qz"},
    {98, R"qz(try { loop {} } catch { 1 })qz", Want::Error, "TooManyOperations"},
    {99, R"qz(exit(7); 8)qz", Want::Value, R"qz(7)qz"},
    {100, R"qz(@DEEP@)qz", Want::Compile, "ExprTooDeep"},
    {101, R"qz(sin_deg(1))qz", Want::ErrorPrefix, "FunctionNotFound", R"qz(Function not found: sin_deg (i64))qz"},
    {103, R"qz([obj(1) == obj(1), obj(1) == obj(2), obj(1) == 1])qz", Want::Value, R"qz([true, false, false])qz"},
    {104, R"qz(obj(1) != obj(2))qz", Want::Error, "FunctionNotFound"},
    {105, R"qz(let o = obj(3); o.x = 5; o.x += 0.5; o.x)qz", Want::Value, R"qz(5.5)qz"},
    {106, R"qz(let o = obj(3); o.x = "a";)qz", Want::ErrorPrefix, "DotExpr", R"qz(No writable property 'x' - a setter is not registered for type 'Obj' to handle 'string')qz"},
    {107, R"qz([type_of(obj(1)), `${obj(2)}`, "o=" + obj(3)])qz", Want::Value, R"qz(["Obj", "Obj#2", "o=Obj#3"])qz"},
    {108, R"qz(let k = 4; let f = || num(k); [num(3), num("3"), num(true), f.call()])qz", Want::Value, R"qz([3.0, 0.0, 0.0, 4.0])qz"},
    {112, R"qz(let a = 1;
let b = 2;
let c = ;)qz", Want::Compile, "", "", 3},
    {113, R"qz(stop();
// Nicht konvertierte SWF-Befehle: Pop, Push
bar(2, 3);)qz", Want::Compiles, ""},
    {114, R"qz(if x { 1 } else 2)qz", Want::Compile, "", "", 1},
    {115, R"qz(let x = 1
let y = 2;)qz", Want::Compile, "", R"qz(Expecting ';' to terminate this statement)qz", 2},
    {117, R"qz(let s = "abc;
stop();)qz", Want::Compile, "", "", 1},
    {118, R"qz(/// doc
let x = 1;)qz", Want::Compiles, ""},
    {121, R"qz(1 && true)qz", Want::Compile, "", R"qz(Expecting a boolean expression, not a number)qz"},
    {122, R"qz(if 1 { 2 })qz", Want::Compile, ""},
    {123, R"qz(for x in 42 {})qz", Want::Compile, "", R"qz(Expecting an iterable value, not a number)qz"},
    // rows added for faults found while building the engine
    {901, R"qz(fn add() { push(this, 1); this.len() } let a = []; a.add(); a.add())qz", Want::Value, "2"},
    {902, R"qz(eval("1"))qz", Want::Error, "Runtime"},
    {903, R"qz(let a = [1, 2]; a.push(a); [a.len(), a[2].len()])qz", Want::Value, "[3, 2]"},
    {904, R"qz(let f = (); f = |n| if n == 0 { 0 } else { 1 + f.call(n - 1) }; f.call(5))qz", Want::Value, "5"},
    {905, R"qz(let a = [1, 2, 3]; for x in a { a.clear(); } a.len())qz", Want::Value, "0"},
    {906, R"qz(let s = ""; for i in 0..3 { s += i; s += 'x'; } s)qz", Want::Text, "0x1x2x"},
    {907, R"qz(let x = 1; x + { x = 5; 1 })qz", Want::Value, "2"},
    {908, R"qz(let t = timestamp(); let old = t - 9.2e9; [old.elapsed > 9.1e9, t - old > 9.1e9, old < t])qz", Want::Value, "[true, true, true]"},
    // corners of the reference the engine once got wrong
    {909, R"qz(fn f() { y = 1; } 1)qz", Want::Value, "1"},
    {910, R"qz(fn f() { y = 1; } f())qz", Want::Error, "VariableNotFound", "Variable not found: y (line 1, position 10)\nin call to function 'f' (line 1, position 19)"},
    {911, R"qz(fn f() { z += 1; } f())qz", Want::Error, "VariableNotFound"},
    {912, R"qz(["hello"[1..-1], "hello"[1..=-1], "hello".sub_string(1..-1), "hello"[-3..]])qz", Want::Value, R"qz(["ell", "ello", "ell", "llo"])qz"},
    {913, R"qz(let s = "hello"; s.crop(..); [s, "hello"[..], [1, 2, 3].extract(1..-1)])qz", Want::Value, R"qz(["hello", "hello", [2]])qz"},
    {914, R"qz(let s = "hello"; s[..] = "x"; s)qz", Want::Value, R"qz("x")qz"},
    {915, R"qz([get_bits(255, -60, 2), 255.get_bits(4..6), 255[-60..-58], bits(5, 0..3)])qz", Want::Value, "[3, 3, 3, [true, false, true]]"},
    {916, R"qz(let x = 0; x.set_bits(1..3, 3); x[4..8] = 15; x)qz", Want::Value, "246"},
    {917, R"qz(let x = 1; x[1..99])qz", Want::Error, "BitFieldBounds"},
    {918, R"qz(["a,b,c,d".split_rev(",", 2), "a b c".split_rev(' ')])qz", Want::Value, R"qz([["d", "a,b,c"], ["c", "b", "a"]])qz"},
    {919, R"qz(let x = [1, 2, 3]; x.for_each(|| this += 41); x)qz", Want::Value, "[42, 43, 44]"},
    {920, R"qz(let x = [1, 2, 3]; x.for_each(|i| this += i); x)qz", Want::Value, "[1, 3, 5]"},
    {921, R"qz(fn f(a) { a } #{f: Fn("f"), g: Fn("f").curry(7)}.to_json())qz", Want::Text, R"qz({"f":"f","g":["f",7]})qz"},
    {922, R"qz(( ))qz", Want::Compile, "ExprExpected"},
    {923, R"qz(let r; try { [1][5] } catch (e) { r = [e.index, e.length] } r)qz", Want::Value, "[5, 1]"},
    {924, R"qz(let r; try { nope } catch (e) { r = e.variable } r)qz", Want::Value, R"qz("nope")qz"},
    {925, R"qz(let r; try { nope(1) } catch (e) { r = e.function } r)qz", Want::Value, R"qz("nope (i64)")qz"},
    {926, R"qz([[1, 2, 3, 4].find_map(|x| if x > 1 { x * 10 }, 2), [1].find_map(|x| (), 0)])qz", Want::Value, "[30, ()]"},
    {927, R"qz(Fn("if"))qz", Want::Error, "FunctionNotFound"},
    {928, R"qz(let x = (); [x?.foo.bar, x?.foo(1).bar, x?.foo[1], x?[0].y, x?.len()])qz", Want::Value, "[(), (), (), (), ()]"},
    {929, R"qz(let x = (); (x?.foo).bar)qz", Want::Error, "DotExpr"},
    {930, R"qz(let m = #{a: #{b: 2}}; let u = (); let n = 0; [m?.a.b, m?.z?.b, m.a?.b, u?.z[{ n += 1; n }], u?[{ n += 1; n }], n])qz", Want::Value, "[2, (), 2, (), (), 0]"},
    // `..=` with both bounds left out is the whole range, as `..` is
    {931, R"qz(let s = "hello"; s.crop(..=); let t = "hello"; crop(t, ..=); [s, t, "hello"[..=], "hello"[2..=]])qz", Want::Value, R"qz(["hello", "hello", "hello", "llo"])qz"},
    {932, R"qz(let y = "hello"; y[..=] = "x"; let z = "hello"; z[1..=] = "i"; [y, z])qz", Want::Value, R"qz(["x", "hi"])qz"},
    {933, R"qz([type_of(..=), (..=) == (..), 3 in ..=])qz", Want::Value, R"qz(["range=", false, true])qz"},
    // `this.x` is read where `this` is; a copy of `this` still keeps its own values
    {934, R"qz(fn bump() { let before = this; let a = this.x; this.x += 1; this.l.push(this.x); [before.x, before.l, a, this.x, this.l[0]] } let m = #{x: 1, l: []}; let r = m.bump(); [r, m])qz", Want::Value, R"qz([[1, [], 1, 2, 2], #{"l": [2], "x": 2}])qz"},
    {935, R"qz(fn f() { this.x } f())qz", Want::Error, "UnboundThis"},
    {936, R"qz(let s = "abc"; fn n() { this.len } [s.n(), [1, 2].n()])qz", Want::Value, "[3, 2]"},
};

// Same kinds all the way down (the debug text alone does not tell 1 from an identical custom text).
bool same_kinds(const Value& a, const Value& b) {
    // Compares kinds only, not contents: 1 and 2 pass here and are told apart by the debug text,
    // which the caller compares as well. The two checks belong together.
    if (a.kind() != b.kind()) return false;
    // Only arrays are walked. Values of another kind count as alike once their kinds match.
    if (a.is_array()) {
        // Must come before the loop, which uses the indexes of `a` on `b` too.
        if (a.as_array().size() != b.as_array().size()) return false;
        // Recurses, so nested arrays such as row 45's [[1, 2, 3, 4, 5], [1, 2, 9]] are compared
        // down to the numbers. Two empty arrays skip the loop and are alike.
        for (size_t i = 0; i < a.as_array().size(); ++i)
            if (!same_kinds(a.as_array()[i], b.as_array()[i])) return false;
    }
    return true;
}

// Builds the source behind the `@DEEP@` marker: 4 + 200 + 1 + 200 = 405 characters, too clumsy for
// the table. The count has to stay above the engine's limit on expression depth, or the row would
// compile and its ExprTooDeep check would fail.
std::string deep_src() {
    std::string s = "1 + ";
    // Round brackets pick the constructor that takes a count and a character. Braces would be read
    // as a list of characters.
    s += std::string(200, '(');
    s += "1";
    // The same count as the opening ones, so that depth is the only thing wrong with the text.
    s += std::string(200, ')');
    return s;
}

// The ASSERT checks return from the whole test, so the first one that fails also ends the rows
// after it. They guard values that the next lines dereference. The EXPECT checks only record a
// failure and let the table go on.
TEST(Conformance, Table) {
    for (const Row& row : kRows) {
        // Attaches the row's id and source to failures reported until the end of this pass. For
        // the deep row it shows the marker, not the expanded text.
        SCOPED_TRACE("row " + std::to_string(row.id) + ": " + row.src);
        // Made inside the loop, so no row runs on an engine that another row has used, and rows
        // can be added or moved freely.
        E1 e;
        std::string src = row.src == "@DEEP@" ? deep_src() : row.src;
        auto ast = e.engine.compile(src);
        if (row.want == Want::Compile) {
            // The compile result is an expected-like value that tests true on success, so a row
            // that wrongly compiles stops here, before `error()` is read from a result that has
            // none.
            ASSERT_FALSE(ast) << "compiled";
            // An empty `a` asks only that the compile fails. Row 6 accepts any kind of error, row
            // 922 insists on ExprExpected.
            if (*row.a) {
                EXPECT_EQ(ast.error().kind, row.a);
            }
            if (*row.b) {
                EXPECT_EQ(ast.error().message, row.b);
            }
            if (row.line) {
                EXPECT_EQ(ast.error().position.line, row.line);
            }
            continue;
        }
        // Rows that expect a run-time error pass through here too, so a fault reported already at
        // compile time fails them, even if its kind is the right one.
        ASSERT_TRUE(ast) << ast.error().to_string();
        // These rows are not run. Row 113 calls `bar(2, 3)`, and whether such a function exists is
        // not asked.
        if (row.want == Want::Compiles) continue;
        Scope scope;
        auto r = e.engine.run(**ast, scope);
        switch (row.want) {
            case Want::Value: {
                ASSERT_TRUE(r) << r.error().to_string();
                // The expected literal goes through the engine like the row's script, so both
                // sides are printed by the same code and the table need not follow the debug
                // format's spacing or key order.
                auto want_ast = e.engine.compile(row.a);
                ASSERT_TRUE(want_ast);
                // A scope of its own, so the expected source cannot pick up variables the row's
                // script has left behind.
                Scope s2;
                auto want = e.engine.run(**want_ast, s2);
                ASSERT_TRUE(want);
                // Compares the contents. It also separates most numbers by kind, as 42 and 42.0
                // print differently. Both results are still held here, so the kinds can be
                // compared next.
                EXPECT_EQ(e.engine.to_debug(*r), e.engine.to_debug(*want));
                EXPECT_TRUE(same_kinds(*r, *want)) << e.engine.type_name(*r);
                break;
            }
            case Want::Text:
                ASSERT_TRUE(r) << r.error().to_string();
                // A value of another kind that would merely print the same text must not pass, so
                // the kind is settled before the characters are read.
                ASSERT_TRUE(r->is_string()) << e.engine.to_debug(*r);
                EXPECT_EQ(r->as_string(), row.a);
                break;
            case Want::Error:
            case Want::ErrorPrefix:
                ASSERT_FALSE(r) << "ran to " << e.engine.to_debug(*r);
                // The kind is checked for both sorts of error row. The full text goes into the
                // failure message, since the kind alone does not say where the script failed.
                EXPECT_EQ(r.error().kind, row.a) << r.error().to_string();
                if (row.want == Want::Error && *row.b) {
                    // Compares the whole text, positions and call frames included. Row 80 expects
                    // position 51, which is the outermost call `r(64)`, not the recursive call at
                    // position 38. Together with row 79 it fixes the limit: r(63) nests 64 calls
                    // and works, r(64) needs one more.
                    EXPECT_EQ(r.error().to_string(), row.b);
                }
                if (row.want == Want::ErrorPrefix) {
                    // Checks the start only, so a row can leave out what follows. Row 90 gives the
                    // function and argument type and says nothing about the position.
                    EXPECT_TRUE(r.error().to_string().starts_with(row.b)) << r.error().to_string();
                }
                break;
            // Compile and Compiles rows have left the loop pass before the switch, so nothing is
            // left to do for them.
            default: break;
        }
    }
}

// A function does not see the script's own variables, so `z` is missing inside `g`. Row 74 checks
// the kind of this error. Here the recorded frame and the text made from it are checked as well.
TEST(Conformance, ErrorPassesThroughTheFunctionFrame) {
    E1 e;
    auto r = e.eval("let z = 1; fn g() { z } g()");
    ASSERT_FALSE(r);
    // Has to hold before `frames[0]` is read below.
    ASSERT_EQ(r.error().frames.size(), 1u);
    EXPECT_EQ(r.error().frames[0].function, "g");
    // Each line has its own position: 21 is the `z` in the function's body, 25 is the call `g()`
    // after it.
    EXPECT_EQ(r.error().to_string(), "Variable not found: z (line 1, position 21)\nin call to function 'g' (line 1, position 25)");
}

// `op=` and the `for` over a range write only the number when the variable holds a number of that
// kind already; any other kind, or an overflow, must take the general path.
TEST(Conformance, OpAssignAndRangeLoopsOnVariablesOfEveryKind) {
    // The second text is the debug text, so strings keep their quotes. Some rows change the kind
    // midway: 1 + 0.5 turns `s` into a float and ends at 2.5. The rows near 9223372036854775807
    // check that a loop ends at the largest integer without stepping past it: `..=` makes 3
    // passes, and `..` makes 2, adding 5 + 6 = 11.
    const std::pair<const char*, const char*> rows[] = {
        {"let a = []; for i in 0..3 { a.push(i); i = \"x\"; } a", "[0, 1, 2]"},
        {"let a = []; for i in 0..3 { i = 0.5; a.push(i); } a", "[0.5, 0.5, 0.5]"},
        {"let s = 0.5; for i in 0..4 { s += 0.25; } s", "1.5"},
        {"let s = 1; for i in 0..3 { s += 0.5; } s", "2.5"},
        {"let s = 1.0; for i in 0..3 { s -= 1; } s", "-2.0"},
        {"let s = \"a\"; for i in 0..2 { s += 1; } s", "\"a11\""},
        {"let s = 2.0; for i in 0..3 { s *= 0.5; } s", "0.25"},
        {"let s = 1; for i in 0..4 { s *= 3; } s", "81"},
        {"let n = 0; for i in 9223372036854775805..=9223372036854775807 { n += 1; } n", "3"},
        {"let n = 0; for i in 9223372036854775805..9223372036854775807 { n += i - 9223372036854775800; } n", "11"},
        {"let n = 0; for i in 5..=5 { n += 1; } for i in 5..5 { n += 10; } for i in 6..=5 { n += 100; } n", "1"},
    };
    for (const auto& [src, want] : rows) {
        E1 e;
        auto r = e.eval(src);
        ASSERT_TRUE(r) << src << ": " << r.error().to_string();
        EXPECT_EQ(e.engine.to_debug(*r), want) << src;
    }
    // an `op=` that overflows stops at its operator, also with a constant operand
    E1 e;
    // Starts one above the smallest 64-bit integer. The first pass reaches -9223372036854775808,
    // and the second overflows.
    auto r = e.eval("let s = -9223372036854775807;\nfor i in 0..3 {\n  s -= 1;\n}");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, "Arithmetic");
    EXPECT_EQ(r.error().position, (Position{3, 5}));
}

}  // namespace
}  // namespace qz::script::test
