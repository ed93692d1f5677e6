fn bump(d) { this.x += d; this.x }
fn map.bump(d) { this.x -= d; this.x }
fn all() { for i in 0..this.items.len() { this.items[i].bump(1); } this.items.len() }
let xs = [1.0, 2, "s", [3]];
xs[0] += 0.5; xs[1] -= 1; xs[2] = 4; xs[0] *= 2.0;
let a = #{items: [#{x: 1}, #{x: 2}], inner: #{x: 0}};
let b = a;
a.all(); a.inner.bump(3); a["items"][1].bump(2);
let f = || { xs[1] += 1; a.items[0].x };
let g = || b.inner.bump(1);
[f.call(), g.call(), xs, a, b]
