// Willkommen bei Quorizel!
// Dieses Script läuft, sobald Bild 1 erreicht wird.
let p = get("spieler");
let anzeige = get("punkte");
let baelle = 0;

on_enter_frame(|| {
    // Pfeiltasten bewegen den Spieler
    if key_down("left")  { p.x -= 6; p.scale_x = -1.0; }
    if key_down("right") { p.x += 6; p.scale_x = 1.0; }
    if key_down("up")    { p.y -= 6; }
    if key_down("down")  { p.y += 6; }
    p.x = clamp(p.x, 32.0, stage_width() - 32.0);
    p.y = clamp(p.y, 22.0, stage_height() - 22.0);

    // Mausklick erzeugt einen Ball aus der Bibliothek
    if mouse_pressed() {
        let k = create("Ball");
        k.x = mouse_x();
        k.y = mouse_y();
        k.scale_x = 0.5;
        k.scale_y = 0.5;
        baelle += 1;
        anzeige.text = `Bälle: ${baelle}`;
        play_sound("plopp");
    }

    // Berührt der Spieler den fliegenden Ball?
    if p.hit_test(get("ball")) {
        p.alpha = 0.4;
    } else {
        p.alpha = 1.0;
    }
});