let ps = [#{x: 1.0, vx: 0.5, life: 3}, #{x: 2.0, vx: -1.0, life: 1}, [1, 2], "s"];
for i in 0..ps.len() {
    let p = ps[i];
    if type_of(p) == "map" { p.x += p.vx; p.life -= 1; if p.life < 0 { p.dead = true; } } else { p += p; }
    ps[i] = p;
}
fn step(ps, k) { for i in 0..ps.len() { let p = ps[i]; p.x *= k; p.y = p.x; ps[i] = p; } ps }
let qs = step([#{x: 1}, #{x: 2}], 3);
{ let q = qs[0]; q.x.y = 1; qs[0] = q; }
let m = #{s: "idle"};
m.s = "walk";
switch m.s { "idle" => 1, "walk" => { m.me = m; 2 }, _ => 3 }
