// =====================================================================
//  WURST-GOLF – schlag die wabbelige Wurst so weit wie möglich!
//  Zielen: Maus bewegen · Maustaste (oder Leertaste) halten = Kraft
//  Loslassen = Schlag · Trampoline schleudern die Wurst wieder hoch
// =====================================================================

let welt = get("welt");
let berge = get("berge");
let wolken = get("wolken");
let hud = get("hud");
let schlaeger = get("schlaeger");
let t_dist = get("anzeige");
let t_best = get("rekord");
let t_info = get("info");

// ---- Einstellungen ----
const BODEN = 400.0;     // Höhe der Bodenlinie
const R = 13.0;          // Dicke der Wurst (Radius)
const N = 9;             // Anzahl der Wurstglieder
const SEG = 13.0;        // Abstand zwischen den Gliedern
const G = 0.45;          // Schwerkraft pro Bild
const START_X = 178.0;   // Anfang der Wurst auf dem Abschlag
const PX_PRO_M = 20.0;   // Pixel pro Meter

// ---- Spielzustand ----
let xs = [];             // Glieder jetzt
let ys = [];
let pxs = [];            // Glieder im letzten Bild
let pys = [];
let zustand = "zielen";  // zielen, laden, schwung, flug, ende
let kraft = 0.0;
let kraft_dir = 1.0;
let winkel = 35.0;       // Abschlagwinkel in Grad
let rot = 0.0;           // Drehung des Schlägers
let cam_x = 0.0;
let cam_y = 0.0;
let ruhig = 0;           // Bilder in Ruhe
let flugzeit = 0;        // Bilder im Flug
let weiteste = 0.0;      // weitester Punkt dieses Schlags
let boing_cd = 0;
let plopp_cd = 0;
let tramps = [];         // x der Trampoline

// Der Rekord liegt in den Spielständen, die jeder Film mit demselben Namen teilt: nur eine Zahl zählt.
let rekord = load_data("rekord", 0.0);
rekord = switch type_of(rekord) {
    "f64" => rekord,
    "i64" => rekord.to_float(),
    _ => 0.0
};

// ---- Objekte ----
let wurst = create_empty(welt);
let schilder = [];
let schild_texte = [];
for j in 0..6 {
    let s = create(welt, "Schild");
    schilder.push(s);
    schild_texte.push(get(s, "t"));
}

// ---- Hintergrund, einmal gezeichnet ----
wolken.fill_style(0xffffff, 0.85);
for k in 0..8 {
    let wx = k * 260 + 40;
    let wy = 40 + (k % 3) * 38;
    wolken.draw_ellipse(wx, wy, 90, 34);
    wolken.draw_ellipse(wx + 30, wy - 16, 70, 36);
    wolken.draw_ellipse(wx + 55, wy + 2, 80, 30);
}

berge.no_line();
berge.fill_style(0x6fa8a0);
berge.move_to(0, 480);
for k in 0..17 {
    let bx = k * 200;
    berge.curve_to(bx + 100, 240 + (k % 2) * 60, bx + 200, 330);
}
berge.line_to(3400, 480);
berge.close_path();
berge.end_fill();

berge.fill_style(0x4f8f84);
berge.move_to(0, 480);
for k in 0..23 {
    let bx = k * 150;
    berge.curve_to(bx + 75, 300 + (k % 3) * 25, bx + 150, 360);
}
berge.line_to(3450, 480);
berge.close_path();
berge.end_fill();

// ---- Neuer Schlag ----
let neu = || {
    xs.clear();
    ys.clear();
    pxs.clear();
    pys.clear();
    for i in 0..N {
        xs.push(START_X + i * SEG);
        pxs.push(START_X + i * SEG);
        ys.push(BODEN - R);
        pys.push(BODEN - R);
    }
    tramps.clear();
    let tx = 700.0 + random() * 500.0;
    while tx < 40000.0 {
        tramps.push(tx);
        tx += 600.0 + random() * 1100.0;
    }
    zustand = "zielen";
    kraft = 0.0;
    kraft_dir = 1.0;
    rot = 0.0;
    ruhig = 0;
    flugzeit = 0;
    weiteste = 0.0;
    t_info.text = "Maus = zielen · Maustaste halten = Kraft · loslassen = ZACK!";
    t_info.visible = true;
};
neu.call();

// Die Wurst als Linie durch ihre Glieder
let wurst_pfad = || {
    wurst.move_to(xs[0], ys[0]);
    for i in 1..N - 1 {
        wurst.curve_to(xs[i], ys[i], (xs[i] + xs[i + 1]) / 2.0, (ys[i] + ys[i + 1]) / 2.0);
    }
    wurst.line_to(xs[N - 1], ys[N - 1]);
};

on_enter_frame(|| {
    let mitte_x = (xs[0] + xs[N - 1]) / 2.0;
    let mitte_y = (ys[0] + ys[N - 1]) / 2.0;
    let gedrueckt = mouse_down() || key_down("space");

    // ---- Zielen und Kraft laden ----
    if zustand == "zielen" || zustand == "laden" {
        let dx = mouse_x() + cam_x - mitte_x;
        let dy = mitte_y - (mouse_y() + cam_y);
        if dx > 1.0 {
            winkel = clamp(atan(dy, dx) * 180.0 / PI(), 5.0, 80.0);
        }
        if zustand == "zielen" && gedrueckt {
            zustand = "laden";
            kraft = 0.0;
            kraft_dir = 1.0;
        }
        if zustand == "laden" {
            // Die Kraft pendelt auf und ab, solange die Taste gehalten wird
            kraft += 0.022 * kraft_dir;
            if kraft >= 1.0 {
                kraft = 1.0;
                kraft_dir = -1.0;
            }
            if kraft <= 0.0 {
                kraft = 0.0;
                kraft_dir = 1.0;
            }
            rot = kraft * 150.0;
            if !gedrueckt {
                zustand = "schwung";
                t_info.visible = false;
            }
        }
    }

    // ---- Schwung: der Schläger trifft, wenn er durch die Ruhelage geht ----
    if zustand == "schwung" {
        let alt = rot;
        rot -= 16.0 + kraft * 22.0;
        // Auch ein Schlag ohne Kraft (losgelassen bei 0) trifft noch.
        if alt >= 0.0 && rot <= 0.0 {
            let v = 5.0 + kraft * 24.0;
            let a = winkel * PI() / 180.0;
            let vx = cos(a) * v;
            let vy = -sin(a) * v;
            for i in 0..N {
                let f = 1.18 - 0.4 * i / (N - 1);
                let wackel = sin(i * 1.7) * 2.5 * kraft;
                pxs[i] = xs[i] - vx * f;
                pys[i] = ys[i] - vy * f - wackel;
            }
            play_sound("zack");
            zustand = "flug";
        }
    }
    if zustand == "flug" || zustand == "ende" {
        if rot > -150.0 {
            rot -= 12.0;
        }
    }
    schlaeger.rotation = rot;

    if zustand == "flug" {
        // ---- Physik ----
        flugzeit += 1;
        for i in 0..N {
            let vx = (xs[i] - pxs[i]) * 0.995;
            let vy = (ys[i] - pys[i]) * 0.995;
            pxs[i] = xs[i];
            pys[i] = ys[i];
            xs[i] += vx;
            ys[i] += vy + G;
        }
        for runde in 0..6 {
            for i in 0..N - 1 {
                let dx = xs[i + 1] - xs[i];
                let dy = ys[i + 1] - ys[i];
                let d = sqrt(dx * dx + dy * dy) + 0.0001;
                let k = (d - SEG) / d * 0.5;
                xs[i] += dx * k;
                ys[i] += dy * k;
                xs[i + 1] -= dx * k;
                ys[i + 1] -= dy * k;
            }
            // ein wenig Steifheit, trotzdem wabbelig
            for i in 0..N - 2 {
                let dx = xs[i + 2] - xs[i];
                let dy = ys[i + 2] - ys[i];
                let d = sqrt(dx * dx + dy * dy) + 0.0001;
                let k = (d - SEG * 1.94) / d * 0.07;
                xs[i] += dx * k;
                ys[i] += dy * k;
                xs[i + 2] -= dx * k;
                ys[i + 2] -= dy * k;
            }
        }

        // ---- Boden und Trampoline ----
        let boing = false;
        let plopp = false;
        for i in 0..N {
            if ys[i] > BODEN - R {
                let vx = xs[i] - pxs[i];
                let vy = ys[i] - pys[i];
                ys[i] = BODEN - R;
                let x = xs[i];
                let auf_trampolin = false;
                for t in tramps {
                    if t - 45.0 < x && x < t + 45.0 {
                        auf_trampolin = true;
                        break;
                    }
                }
                if auf_trampolin {
                    pys[i] = ys[i] + max(vy * 0.9, 13.0);
                    pxs[i] = x - vx - 1.2;
                    boing = true;
                } else {
                    if vy > 2.0 {
                        plopp = true;
                    }
                    if vy > 1.5 {
                        pys[i] = ys[i] + vy * 0.42;
                    } else {
                        pys[i] = ys[i];
                    }
                    pxs[i] = x - vx * 0.9;
                }
            }
        }
        boing_cd -= 1;
        plopp_cd -= 1;
        if boing && boing_cd <= 0 {
            play_sound("boing");
            boing_cd = 8;
        }
        if plopp && plopp_cd <= 0 && !boing {
            play_sound("plopp");
            plopp_cd = 6;
        }

        // ---- Ruhe? ----
        let bewegung = 0.0;
        for i in 0..N {
            bewegung = max(bewegung, abs(xs[i] - pxs[i]) + abs(ys[i] - pys[i]));
        }
        if bewegung < 0.35 {
            ruhig += 1;
        } else {
            ruhig = 0;
        }
        if (ruhig > 25 && flugzeit > 30) || mitte_x > 60000.0 {
            zustand = "ende";
            let m = weiteste;
            if m > rekord {
                rekord = m;
                save_data("rekord", rekord);
                t_info.text = "NEUER REKORD: " + m.to_int() + " m!  Klick für die nächste Wurst";
            } else {
                t_info.text = m.to_int() + " m – Klick für die nächste Wurst";
            }
            t_info.visible = true;
        }
    } else if zustand == "ende" {
        if mouse_pressed() || key_pressed("space") {
            neu.call();
            return;
        }
    }

    // ---- Entfernung ----
    mitte_x = (xs[0] + xs[N - 1]) / 2.0;
    mitte_y = (ys[0] + ys[N - 1]) / 2.0;
    let meter = max(0.0, (mitte_x - START_X - SEG * (N - 1) / 2.0) / PX_PRO_M);
    if zustand == "flug" {
        weiteste = max(weiteste, meter);
    }
    let gezeigt = if zustand == "ende" { weiteste } else { meter };
    t_dist.text = floor(gezeigt * 10.0) / 10.0 + " m";
    t_best.text = "Rekord: " + floor(rekord * 10.0) / 10.0 + " m";

    // ---- Kamera ----
    let ziel_x = 0.0;
    let ziel_y = 0.0;
    if zustand != "zielen" {
        ziel_x = max(0.0, mitte_x - 300.0);
        ziel_y = min(0.0, mitte_y - 170.0);
    }
    cam_x += (ziel_x - cam_x) * 0.18;
    cam_y += (ziel_y - cam_y) * 0.18;
    welt.x = -cam_x;
    welt.y = -cam_y;
    berge.x = -((cam_x * 0.25) % 1600.0);
    berge.y = -cam_y * 0.25;
    wolken.x = -((cam_x * 0.08) % 1040.0);
    wolken.y = -cam_y * 0.08;

    // ---- Boden ----
    welt.clear();
    welt.no_line();
    welt.fill_style(0x5b3a1e);
    welt.draw_rect(cam_x - 20.0, BODEN, 860, 340);
    let k0 = floor(cam_x / 100.0).to_int();
    for k in 0..10 {
        let gx = (k0 + k) * 100;
        welt.fill_style(if (k0 + k) % 2 == 0 { 0x5cbf3a } else { 0x4fae31 });
        welt.draw_rect(gx, BODEN, 100, 16);
        welt.fill_style(0xffffff, 0.5);
        welt.draw_rect(gx - 1, BODEN + 16.0, 2, 8);
    }
    for t in tramps {
        if cam_x - 100.0 < t && t < cam_x + 900.0 {
            welt.fill_style(0x333344);
            welt.draw_rect(t - 40.0, BODEN - 14.0, 5, 16);
            welt.draw_rect(t + 35.0, BODEN - 14.0, 5, 16);
            welt.fill_style(0xe8384f);
            welt.draw_round_rect(t - 46.0, BODEN - 18.0, 92, 8, 4);
            welt.fill_style(0xffffff);
            welt.draw_rect(t - 30.0, BODEN - 17.0, 12, 6);
            welt.draw_rect(t - 6.0, BODEN - 17.0, 12, 6);
            welt.draw_rect(t + 18.0, BODEN - 17.0, 12, 6);
        }
    }
    welt.fill_style(0xffffff);
    welt.draw_rect(START_X - 20.0, BODEN - 2.0, 150, 4);

    // ---- Schilder alle 10 m ----
    let s0 = floor((cam_x - START_X) / (10.0 * PX_PRO_M)).to_int();
    for j in 0..6 {
        let m = (s0 + j + 1) * 10;
        let s = schilder[j];
        s.x = START_X + SEG * (N - 1) / 2.0 + m * PX_PRO_M;
        s.y = BODEN;
        s.visible = m > 0;
        schild_texte[j].text = m + " m";
    }

    // ---- Die Wurst ----
    wurst.clear();
    wurst.line_style(R * 2.0 + 4.0, 0x6b2a12);
    wurst_pfad.call();
    wurst.line_style(R * 2.0 - 2.0, 0xc9653a);
    wurst_pfad.call();
    wurst.line_style(4, 0xf3b184, 0.8);
    for i in 1..N - 1 {
        let nx = ys[i + 1] - ys[i - 1];
        let ny = -(xs[i + 1] - xs[i - 1]);
        let l = sqrt(nx * nx + ny * ny) + 0.0001;
        let seite = if ny > 0.0 { -1.0 } else { 1.0 };
        let ox = nx / l * 6.0 * seite;
        let oy = ny / l * 6.0 * seite;
        if i == 1 {
            wurst.move_to(xs[i] + ox, ys[i] + oy);
        } else {
            wurst.line_to(xs[i] + ox, ys[i] + oy);
        }
    }
    wurst.no_line();
    wurst.fill_style(0x6b2a12);
    wurst.draw_circle(xs[0] - (xs[1] - xs[0]) * 0.9, ys[0] - (ys[1] - ys[0]) * 0.9, 4);
    wurst.draw_circle(xs[N - 1] + (xs[N - 1] - xs[N - 2]) * 0.9, ys[N - 1] + (ys[N - 1] - ys[N - 2]) * 0.9, 4);

    // Augen
    let ex = xs[N - 2];
    let ey = ys[N - 2];
    let vx = ex - pxs[N - 2];
    let vy = ey - pys[N - 2];
    let vl = sqrt(vx * vx + vy * vy) + 0.0001;
    let blick_x = -2.0;
    let blick_y = -1.0;
    if zustand == "flug" {
        blick_x = vx / vl * 3.0;
        blick_y = vy / vl * 3.0;
    }
    let angst = if zustand == "laden" || zustand == "schwung" { 1.0 + kraft * 0.5 } else { 1.0 };
    wurst.fill_style(0xffffff);
    wurst.line_style(1.5, 0x3a1608);
    wurst.draw_circle(ex - 5.0, ey - 6.0, 6.0 * angst);
    wurst.draw_circle(ex + 6.0, ey - 7.0, 6.0 * angst);
    wurst.no_line();
    wurst.fill_style(0x111111);
    wurst.draw_circle(ex - 5.0 + blick_x, ey - 6.0 + blick_y, 2.6);
    wurst.draw_circle(ex + 6.0 + blick_x, ey - 7.0 + blick_y, 2.6);

    // ---- Zielhilfe ----
    hud.clear();
    if zustand == "zielen" || zustand == "laden" {
        let a = winkel * PI() / 180.0;
        let sx = mitte_x - cam_x;
        let sy = mitte_y - cam_y;
        let len = 50.0 + kraft * 90.0;
        hud.line_style(4, 0xffffff, 0.9);
        for k in 0..6 {
            let t0 = 22.0 + k * len / 6.0;
            let t1 = t0 + len / 12.0;
            hud.move_to(sx + cos(a) * t0, sy - sin(a) * t0);
            hud.line_to(sx + cos(a) * t1, sy - sin(a) * t1);
        }
        hud.no_line();
        hud.fill_style(0xffffff);
        let tx = sx + cos(a) * (len + 30.0);
        let ty = sy - sin(a) * (len + 30.0);
        hud.move_to(tx + cos(a) * 10.0, ty - sin(a) * 10.0);
        hud.line_to(tx + cos(a + 2.4) * 10.0, ty - sin(a + 2.4) * 10.0);
        hud.line_to(tx + cos(a - 2.4) * 10.0, ty - sin(a - 2.4) * 10.0);
        hud.close_path();
        hud.end_fill();

        // Kraftbalken
        hud.fill_style(0x000000, 0.45);
        hud.draw_round_rect(20, 440, 220, 22, 6);
        let farbe = if kraft < 0.5 { 0x7be35a } else if kraft < 0.85 { 0xffd23f } else { 0xff4d3d };
        hud.fill_style(farbe);
        hud.draw_round_rect(23, 443, 214.0 * kraft, 16, 4);
    }
});
