let k = 3;
let g = ();
let f = |x| { let h = g; h.call(); x + k };
g = || { f = (); };
let r = f.call(1);
let n = 2;
let fact = ();
fact = |m| { let me = fact; if m < 2 { n } else { m * me.call(m - 1) } };
let t = |x| { try { x / k } catch { 0 } };
let s = 0;
for i in 0..50 { s = t.call(s + i) + [i].map(|y| y + k)[0]; }
[r, f, fact.call(5), s, [1, 2].filter(|v| v > k - 2)]
