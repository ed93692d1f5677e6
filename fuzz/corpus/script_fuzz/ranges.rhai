let s = 0; let f = 0.5; let t = "a"; let fs = [];
for i in 0..=4 { s += i % 3; s -= 1; f *= 1.5; f -= 0.25; t += i; fs.push(|| i); }
for i in 9223372036854775805..=9223372036854775807 { s += 1; i = "x"; }
for j in 3..3 { s += 100; }
let k = 2; for i in -2..k { s += k; s *= 2; }
[s, f, t, fs[1].call()]
