// The help sections and their texts in both languages.

#include "qz/editor_app/help_sections.h"

#include "qz/editor_app/translation.h"

#include <qz/ui/widgets.h>

#include <imgui.h>

namespace qz::editor_app {

namespace {

// Holds the help texts in German and English and draws them as a list of collapsible sections. The
// table is constant data with one entry per topic: German title, German text, English title,
// English text. The drawing method walks it in table order and passes the German strings to tr()
// for display, so those strings are both content and lookup argument. Other code reads the whole
// table, both languages included, through a span. To add a topic, add one entry with its four
// strings in that order; the loop and the span pick it up by themselves.
constexpr HelpSection kSections[] = {
    {"Erste Schritte",
     "Quorizel ist ein Werkzeug für Animationen und kleine Spiele: Man zeichnet auf der Bühne, animiert in der "
     "Zeitleiste und programmiert in Schlüsselbildern.\n"
     "\n"
     "• Strg+Enter startet den Film in einem Testfenster.\n"
     "• Werkzeuge stehen links, Eigenschaften und Bibliothek rechts, die Zeitleiste unten.\n"
     "• Leertaste+Ziehen oder mittlere Maustaste verschiebt die Ansicht, das Mausrad zoomt.\n"
     "• Datei › Beispiel öffnen zeigt ein kleines Spiel mit Script.",
     "Getting started",
     "Quorizel is a tool for animations and small games: you draw on the stage, animate in the timeline and "
     "program in keyframes.\n"
     "\n"
     "• Ctrl+Enter runs the movie in a test window.\n"
     "• Tools are on the left, properties and library on the right, the timeline at the bottom.\n"
     "• Space+drag or the middle mouse button pans, the mouse wheel zooms.\n"
     "• File › Open example shows a small game with a script."},
    {"Zeichnen",
     "• Auswahl (V): verschieben, skalieren (Anfasser), drehen (runder Anfasser). Alt+Ziehen kopiert, Umschalt "
     "beschränkt.\n"
     "• Unterauswahl (A): einzelne Punkte und Kurvengriffe einer Form bearbeiten. Alt+Ziehen an einer Ecke erzeugt "
     "Griffe, Entf löscht den Punkt.\n"
     "• Lasso (L): frei umrandet auswählen.\n"
     "• Zeichenstift (P): Klicken setzt Ecken, Ziehen erzeugt Kurven. Klick auf den ersten Punkt schließt die Form, "
     "Enter beendet eine offene Linie.\n"
     "• Rechteck, Ellipse, Polygon/Stern, Linie, Stift, Pinsel. Umschalt erzwingt Quadrat/Kreis bzw. 45°, Alt "
     "zeichnet aus der Mitte.\n"
     "• Radiergummi (E): radiert aus Formen; mit Umschalt nur auf der aktuellen Ebene.\n"
     "• Farbeimer (K) füllt, Tintenfass (S) setzt die Kontur, Pipette (I) nimmt Farben auf.\n"
     "• Farbverlauf transformieren (F): Verlauf oder Bitmap-Füllung direkt auf der Bühne verschieben, drehen und "
     "skalieren.\n"
     "• Ändern › Formen kombinieren: Vereinigen, Schnittmenge, Ausstanzen, XOR.\n"
     "• Strg+G gruppiert, Strg+Umschalt+G löst die Gruppe auf.\n"
     "• Ansicht: Lineale (Strg+Umschalt+R), Raster (Strg+'), Hilfslinien aus den Linealen ziehen. Beim Ziehen "
     "rastet alles an Objekten, Hilfslinien und Raster ein (Strg hält das Einrasten an).",
     "Drawing",
     "• Selection (V): move, scale (handles), rotate (round handle). Alt+drag copies, Shift constrains.\n"
     "• Subselection (A): edit single points and curve handles of a shape. Alt+drag on a corner pulls out handles, "
     "Delete removes the point.\n"
     "• Lasso (L): free-form selection.\n"
     "• Pen (P): click for corners, drag for curves. Click the first point to close the shape, Enter finishes an "
     "open line.\n"
     "• Rectangle, ellipse, polygon/star, line, pencil, brush. Shift forces square/circle or 45°, Alt draws from "
     "the center.\n"
     "• Eraser (E): erases from shapes; with Shift only on the current layer.\n"
     "• Paint bucket (K) fills, ink bottle (S) sets the stroke, eyedropper (I) picks colors.\n"
     "• Gradient transform (F): move, rotate and scale a gradient or bitmap fill directly on stage.\n"
     "• Modify › Combine shapes: union, intersect, punch, XOR.\n"
     "• Ctrl+G groups, Ctrl+Shift+G ungroups.\n"
     "• View: rulers (Ctrl+Shift+R), grid (Ctrl+'), drag guides out of the rulers. While dragging, everything "
     "snaps to objects, guides and grid (hold Ctrl to disable snapping)."},
    {"Animation",
     "• F5 fügt Bilder ein, F6 ein Schlüsselbild, F7 ein leeres Schlüsselbild, Umschalt+F6 löscht es.\n"
     "• Rechtsklick auf ein Bild › Tween erstellen: Position, Größe, Drehung, Alpha, Farbe und Filter werden "
     "zwischen zwei Schlüsselbildern berechnet.\n"
     "• Unterschiedliche Formen werden automatisch ineinander überblendet (Form-Tween, grün in der Zeitleiste).\n"
     "• Im Eigenschaften-Panel des Schlüsselbilds: Beschleunigung oder eigene Easing-Kurve.\n"
     "• Bewegungspfad: Rechtsklick auf die Ebene › Bewegungspfad hinzufügen. Die Linie mit der Unterauswahl "
     "formen; getweente Objekte folgen ihr („am Pfad ausrichten“ dreht sie mit).\n"
     "• Bilder auswählen (ziehen, auch über mehrere Ebenen), kopieren/einfügen mit Strg+Alt+C/V, Schlüsselbilder "
     "mit der Maus verschieben.\n"
     "• Ebenenordner gruppieren Ebenen, Szenen (Auswahl links in der Zeitleiste) werden nacheinander abgespielt.\n"
     "• Zwiebelschale zeigt Nachbarbilder durchscheinend.",
     "Animation",
     "• F5 inserts frames, F6 a keyframe, F7 a blank keyframe, Shift+F6 removes it.\n"
     "• Right-click a frame › Create tween: position, size, rotation, alpha, color and filters are interpolated "
     "between two keyframes.\n"
     "• Different shapes morph into each other automatically (shape tween, green in the timeline).\n"
     "• In the keyframe's properties: ease amount or a custom easing curve.\n"
     "• Motion path: right-click the layer › Add motion path. Shape the line with the subselection tool; tweened "
     "objects follow it (\"orient to path\" rotates them along).\n"
     "• Select frames (drag, also across layers), copy/paste with Ctrl+Alt+C/V, drag keyframes with the mouse.\n"
     "• Layer folders group layers, scenes (selector at the left of the timeline) play one after another.\n"
     "• Onion skin shows neighbouring frames translucently."},
    {"Symbole, Filter & Effekte",
     "• F8 macht aus der Auswahl ein Symbol (Movieclip, Grafik oder Schaltfläche). Doppelklick bearbeitet es, "
     "Strg+B teilt es wieder auf.\n"
     "• Im Eigenschaften-Panel: Farbeffekt (Helligkeit, Färbung, erweitert), Mischmodus (Multiplizieren, Negativ "
     "multiplizieren, Ineinanderkopieren …) und Filter (Schlagschatten, Glühen, Weichzeichnen).\n"
     "• Text: Systemschriften, fett/kursiv, einzelne Zeichen formatieren (Text auf der Bühne doppelklicken und "
     "markieren), Eingabefelder für Spiele.\n"
     "• Konturen: gestrichelt/gepunktet und spitz auslaufend. Füllungen: Farbe, Verläufe mit beliebig vielen "
     "Farbstopps, Bitmaps.",
     "Symbols, filters & effects",
     "• F8 turns the selection into a symbol (movie clip, graphic or button). Double-click edits it, Ctrl+B "
     "breaks it apart again.\n"
     "• In the properties panel: color effect (brightness, tint, advanced), blend mode (multiply, screen, overlay "
     "…) and filters (drop shadow, glow, blur).\n"
     "• Text: system fonts, bold/italic, style single characters (double-click the text on stage and select), "
     "input fields for games.\n"
     "• Strokes: dashed/dotted and tapered. Fills: color, gradients with any number of stops, bitmaps."},
    {"Scripting",
     "Scripts gehören zu Schlüsselbildern (F9) und werden in Rhai geschrieben, einer kleinen eingebetteten "
     "Script-Sprache. Der Spickzettel im Aktionen-Fenster listet alle Befehle, Strg+Leertaste vervollständigt.\n"
     "\n"
     "• Zeitleiste: stop(), play(), goto_and_play(10), goto_and_stop(\"label\"), goto_scene(\"Szene 2\")\n"
     "• Objekte: let p = get(\"name\"); p.x += 5; p.alpha = 0.5;\n"
     "• Ereignisse: on_enter_frame(|| …), p.on_click(|| …), p.on_mouse_over, on_key_down(|k| …)\n"
     "• Zeit: after(2.0, || …), every(0.5, || …), tween(p, \"x\", 300, 1.0, \"ease_out\")\n"
     "• Zeichnen: let c = create_empty(); c.fill_style(0xff0000); c.draw_circle(0, 0, 20);\n"
     "• Spielstand: save_data(\"highscore\", 120); load_data(\"highscore\", 0)\n"
     "• Sound: play_sound(\"sprung\"), loop_sound(\"musik\")\n"
     "• Gamepad, Vollbild, Mauszeiger: gamepad_down(\"a\"), set_fullscreen(true), set_cursor(\"hand\")",
     "Scripting",
     "Scripts belong to keyframes (F9) and are written in Rhai, a small embedded script language. The cheat sheet "
     "in the Actions window lists all commands, Ctrl+Space completes.\n"
     "\n"
     "• Timeline: stop(), play(), goto_and_play(10), goto_and_stop(\"label\"), goto_scene(\"Scene 2\")\n"
     "• Objects: let p = get(\"name\"); p.x += 5; p.alpha = 0.5;\n"
     "• Events: on_enter_frame(|| …), p.on_click(|| …), p.on_mouse_over, on_key_down(|k| …)\n"
     "• Time: after(2.0, || …), every(0.5, || …), tween(p, \"x\", 300, 1.0, \"ease_out\")\n"
     "• Drawing: let c = create_empty(); c.fill_style(0xff0000); c.draw_circle(0, 0, 20);\n"
     "• Save games: save_data(\"highscore\", 120); load_data(\"highscore\", 0)\n"
     "• Sound: play_sound(\"jump\"), loop_sound(\"music\")\n"
     "• Gamepad, fullscreen, cursor: gamepad_down(\"a\"), set_fullscreen(true), set_cursor(\"hand\")"},
    {"Veröffentlichen & Export",
     "• Datei › Als eigenständige App veröffentlichen: eine .exe, die ohne Installation läuft.\n"
     "• Datei › Exportieren: PNG, PNG-Sequenz, animiertes GIF, MP4 (mit ffmpeg), Sprite-Sheet mit JSON, SVG und "
     "ein HTML5-Paket für Webseiten.\n"
     "• Import: SWF und FLA/XFL (Zip-Format), Bilder, Sounds.",
     "Publishing & export",
     "• File › Publish as standalone app: an .exe that runs without installation.\n"
     "• File › Export: PNG, PNG sequence, animated GIF, MP4 (with ffmpeg), sprite sheet with JSON, SVG and an "
     "HTML5 package for websites.\n"
     "• Import: SWF and FLA/XFL (zip form), images, sounds."},
};

}  // namespace

// Converts the array to a span, so the length follows the table and needs no separate constant.
// The span owns nothing, but the array has static storage, so a caller may keep the span for as
// long as the program runs. The elements are const and stay in drawing order. Unlike the drawing
// below, which reads the German fields, a reader of this span gets the English title and text as
// well.
std::span<const HelpSection> help_table() { return kSections; }

// Draws into whichever ImGui window or child is current, so the caller must have begun one; in
// this program help_window does that with a scrolling child. Nothing is kept between calls here:
// the strings go through tr() anew each time, and whether a section is open comes back from
// ui::collapsing. The method returns nothing and changes no editor state, which lets it be called
// from any place that has a window to fill.
void help_sections() {
    // One style serves every section, so it is built once before the loop. Wrapping matters
    // because the texts carry line breaks only at the end of a paragraph or bullet. The opening
    // paragraph of the first section, for example, runs well over a hundred characters before its
    // first break, and without wrapping it would run past the right edge of the window.
    ui::TextStyle wrapped;
    wrapped.wrap = true;
    // The order of the table is the order on screen, starting with the first steps and ending with
    // publishing. The entries are taken by reference, as they are constant and outlive the call.
    for (const HelpSection& s : kSections) {
        // The header is drawn for every section, open or not; a closed one skips just the body.
        // The skip has to come before Indent(), since leaving the loop body between Indent() and
        // Unindent() would shift all later headers to the right. With the second section closed,
        // its title still appears and the third follows directly below.
        if (!ui::collapsing(tr(s.title_de), true).open) continue;
        // ImGui keeps the indentation as window state until it is taken back, so this call and the
        // Unindent() below form a pair. The text is set in under its header, while the next header
        // starts at the left edge again.
        ImGui::Indent();
        // The whole section text goes out as a single label. The line breaks and bullet characters
        // inside the string give it its layout, so a new bullet needs its own "\n" in the table
        // and no change here.
        ui::label(tr(s.text_de), wrapped);
        ImGui::Unindent();
    }
}

}  // namespace qz::editor_app
