let ps = [#{a: [1], m: #{k: 1}, s: "t", f: |x| x + 1, x: 1.5, n: 2}, 7, #{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: 9}];
ps[2].remove("a"); ps[2].remove("b");
let q = ps[0];
for i in 0..ps.len() {
    let p = ps[i];
    if type_of(p) == "map" { p.x += 0.5; p.n -= 1; p.c = p.n; if i == 2 { p.z = [p]; } }
    ps[i] = p;
}
ps[0].x *= 2.0; ps[0].n += 1; ps[1] = #{w: ps[0]}; ps[1].w.x = 0;
let xs = [1.5, 2, #{x: 1}];
let ys = xs;
xs[0] *= 2.0; xs[1] -= 1; xs[2].x += 1; xs[2] = [xs[2]];
fn bump() { this.n += 1; this.s = "u"; }
q.bump(); ps[0].bump();
{ let p = ps[0]; p.s += "!"; p.a.push(p.n); p.f = 0; throw 1; ps[0] = p; }
