// The translation table: every German interface text of the editor with its English text, in a fixed
// order. The first rows (kShellRows of them) are the shell's texts, grouped by where they appear; the rows
// after them are added by the other parts of the editor for their new texts, each group under the part's
// name, new groups at the end. A German text stands in one row only (if one stood twice, the last row
// would win). Keys compare byte for byte: the three blanks before a menu shortcut, "…" and the symbols
// in front of a text are part of them.
//
// Sections of the shell's rows:
//   Menu bar titles
//   File menu
//   Edit menu with its timeline submenu
//   View menu with its grid and guides submenus
//   Insert menu
//   Modify menu with its combine-shapes, arrange and transform submenus
//   Control menu
//   Window and Help menus
//   Test-movie button of the toolbar
//   Dialogs: convert to symbol, new document, error, about, unsaved changes
//   Update messages
//   Messages on opening, importing, saving and publishing
//   Status line
//   Export window and export messages
//   Tool names, each with its key letter
//   Tools panel: options, tool hints, stroke styles, width profiles, fonts, swatches
//   Instance properties: transform, colour effect, blend modes, filters, group
//   Text and symbol-instance properties
//   Stroke and fill properties, gradient editor, align buttons
//   Frame and keyframe properties: label, tween, easing, sound
//   Document and symbol properties
//   Library panel
//   Actions panel and script window
//   Names of the script snippets
//   Timeline toolbar and frame context menu
//   Layer context menu, layer buttons and layer kinds
//   Scene menu
//   Timeline and editing messages and default names
//   Export menu: embed code
//   Example projects
//   Editing messages
//   Test-movie window
//   Other texts
// Added rows:
//   Editor model: status texts of its commands and the core's refusals it shows
//   File browser of the UI layer
//   Editor shell: why an XFL folder was not opened
//   Update check: why a check failed, and what is wrong with a manifest
//   Publishing: a player that cannot be read
//   Editor chrome: the panels' placeholders, the about window, the export until it is built
//   File dialogs: the filter that shows every file
//   Help window and tour: the tour window's title and buttons
// After them come the rows of the help sections and of the tour's steps, which keep both languages beside
// their German (see `translation_table`).

#include "qz/editor_app/translation.h"

#include "qz/editor_app/help_sections.h"
#include "qz/editor_app/help_tour.h"

#include <array>
#include <iterator>
#include <vector>

namespace qz::editor_app {

namespace {

constexpr TranslationPair kRows[] = {
    // Menu bar titles
    {"Datei", "File"},
    {"Bearbeiten", "Edit"},
    {"Ansicht", "View"},
    {"Einfügen", "Insert"},
    {"Ändern", "Modify"},
    {"Steuerung", "Control"},
    {"Fenster", "Window"},
    {"Hilfe", "Help"},

    // File menu
    {"Neu…   Strg+N", "New…   Ctrl+N"},
    {"Öffnen…   Strg+O", "Open…   Ctrl+O"},
    {"Zuletzt geöffnet", "Open recent"},
    {"Speichern   Strg+S", "Save   Ctrl+S"},
    {"Speichern unter…   Strg+Umschalt+S", "Save as…   Ctrl+Shift+S"},
    {"SWF/FLA-Datei importieren…", "Import SWF/FLA file…"},
    {"Bild in Bühne importieren…   Strg+R", "Import image to stage…   Ctrl+R"},
    {"Sound in Bibliothek importieren…", "Import sound to library…"},
    {"Exportieren", "Export"},
    {"Exportieren…", "Export…"},
    {"Als eigenständige App veröffentlichen…", "Publish as standalone app…"},
    {"Erstellt eine .exe, die den Film ohne Installation abspielt", "Creates an .exe that plays the movie without installation"},
    {"Beispiel öffnen", "Open example"},
    {"Willkommen.qzd", "Welcome.qzd"},
    {"Beenden", "Quit"},

    // Edit menu with its timeline submenu (the forms with the shortcut in parentheses: frame menu)
    {"Rückgängig   Strg+Z", "Undo   Ctrl+Z"},
    {"Wiederholen   Strg+Y", "Redo   Ctrl+Y"},
    {"Ausschneiden   Strg+X", "Cut   Ctrl+X"},
    {"Kopieren   Strg+C", "Copy   Ctrl+C"},
    {"Einfügen   Strg+V", "Paste   Ctrl+V"},
    {"An Position einfügen   Strg+Umschalt+V", "Paste in place   Ctrl+Shift+V"},
    {"Duplizieren   Strg+D", "Duplicate   Ctrl+D"},
    {"Löschen   Entf", "Delete   Del"},
    {"Alles auswählen   Strg+A", "Select all   Ctrl+A"},
    {"Zeitleiste", "Timeline"},
    {"Bilder kopieren   Strg+Alt+C", "Copy frames   Ctrl+Alt+C"},
    {"Bilder ausschneiden   Strg+Alt+X", "Cut frames   Ctrl+Alt+X"},
    {"Bilder einfügen   Strg+Alt+V", "Paste frames   Ctrl+Alt+V"},
    {"Bilder kopieren (Strg+Alt+C)", "Copy frames (Ctrl+Alt+C)"},
    {"Bilder ausschneiden (Strg+Alt+X)", "Cut frames (Ctrl+Alt+X)"},
    {"Bilder einfügen (Strg+Alt+V)", "Paste frames (Ctrl+Alt+V)"},
    {"Bilder löschen", "Remove frames"},
    {"Bilder umkehren", "Reverse frames"},

    // View menu with grid and guides (the fit form with the shortcut in parentheses: zoom control)
    {"An Fenster anpassen   Strg+0", "Fit to window   Ctrl+0"},
    {"An Fenster anpassen (Strg+0)", "Fit to window (Ctrl+0)"},
    {"100 %   Strg+1", "100 %   Ctrl+1"},
    {"Vergrößern   Strg++", "Zoom in   Ctrl++"},
    {"Verkleinern   Strg+-", "Zoom out   Ctrl+-"},
    {"Lineale   Strg+Umschalt+R", "Rulers   Ctrl+Shift+R"},
    {"Raster", "Grid"},
    {"Raster anzeigen   Strg+'", "Show grid   Ctrl+'"},
    {"Am Raster ausrichten   Strg+Umschalt+'", "Snap to grid   Ctrl+Shift+'"},
    {"Rastergröße", "Grid size"},
    {"Hilfslinien", "Guides"},
    {"Hilfslinien anzeigen   Strg+;", "Show guides   Ctrl+;"},
    {"An Hilfslinien ausrichten", "Snap to guides"},
    {"Hilfslinien sperren", "Lock guides"},
    {"Alle Hilfslinien löschen", "Clear all guides"},
    {"Neue Hilfslinien aus den Linealen ziehen.", "Drag new guides out of the rulers."},
    {"An Objekten ausrichten", "Snap to objects"},
    {"Zwiebelschale", "Onion skin"},
    {"Dunkles Design", "Dark theme"},
    {"Sprache / Language", "Sprache / Language"},

    // Insert menu
    {"Neues Symbol…", "New symbol…"},
    {"Szene", "Scene"},
    {"Ebene", "Layer"},
    {"Ebenenordner", "Layer folder"},
    {"Bewegungspfad", "Motion path"},
    {"Klassisches Tween / Form-Tween", "Classic tween / shape tween"},

    // Modify menu and its submenus (the ungroup form in parentheses: properties panel)
    {"In Symbol konvertieren…   F8", "Convert to symbol…   F8"},
    {"Teilen   Strg+B", "Break apart   Ctrl+B"},
    {"Symbol, Gruppe oder Bitmap in Einzelteile zerlegen", "Break a symbol, group or bitmap into its parts"},
    {"Gruppieren   Strg+G", "Group   Ctrl+G"},
    {"Gruppierung aufheben   Strg+Umschalt+G", "Ungroup   Ctrl+Shift+G"},
    {"Gruppierung aufheben (Strg+Umschalt+G)", "Ungroup (Ctrl+Shift+G)"},
    {"Formen kombinieren", "Combine shapes"},
    {"Vereinigen", "Union"},
    {"Schnittmenge", "Intersect"},
    {"Ausstanzen", "Punch"},
    {"Ausschließen (XOR)", "Exclude (XOR)"},
    {"Alle ausgewählten Formen zu einer verschmelzen", "Merge all selected shapes into one"},
    {"Nur der überlappende Bereich bleibt", "Keep only the overlapping area"},
    {"Die oberste Form schneidet ein Loch in die anderen", "The topmost shape cuts a hole into the others"},
    {"Überlappungen werden entfernt", "Overlaps are removed"},
    {"Anordnen", "Arrange"},
    {"Ganz nach vorne   Strg+Umschalt+↑", "Bring to front   Ctrl+Shift+↑"},
    {"Nach vorne   Strg+↑", "Bring forward   Ctrl+↑"},
    {"Nach hinten   Strg+↓", "Send backward   Ctrl+↓"},
    {"Ganz nach hinten   Strg+Umschalt+↓", "Send to back   Ctrl+Shift+↓"},
    {"Transformieren", "Transform"},
    {"Horizontal spiegeln", "Flip horizontal"},
    {"Vertikal spiegeln", "Flip vertical"},
    {"Um 90° drehen", "Rotate 90°"},
    {"Transformation zurücksetzen", "Reset transform"},

    // Control menu
    {"Abspielen   Enter", "Play   Enter"},
    {"Stopp   Enter", "Stop   Enter"},
    {"Film testen   Strg+Enter", "Test movie   Ctrl+Enter"},
    {"Erstes Bild   Pos1", "First frame   Home"},
    {"Letztes Bild   Ende", "Last frame   End"},

    // Window and Help menus
    {"Aktionen   F9", "Actions   F9"},
    {"Hilfe   F1", "Help   F1"},
    {"Einführung (Tutorial)", "Tutorial"},
    {"Script-Spickzettel", "Script cheat sheet"},
    {"Nach Updates suchen", "Check for updates"},
    {"Über Quorizel", "About Quorizel"},

    // Test-movie button of the toolbar
    {"▶ Film testen", "▶ Test movie"},
    {"Strg+Enter", "Ctrl+Enter"},

    // Dialogs: convert to symbol, new document, error, about, unsaved changes
    {"In Symbol konvertieren", "Convert to symbol"},
    {"Name", "Name"},
    {"Typ", "Type"},
    {"Abbrechen", "Cancel"},
    {"Neues Dokument", "New document"},
    {"Breite", "Width"},
    {"Höhe", "Height"},
    {"Bildrate", "Frame rate"},
    {"Erstellen", "Create"},
    {"⚠ Ungespeicherte Änderungen gehen verloren.", "⚠ Unsaved changes will be lost."},
    {"Fehler", "Error"},
    {"2D-Animationen und kleine interaktive Filme gestalten", "Design 2D animations and small interactive movies"},
    {"Gebaut mit C++, SDL, Dear ImGui, Cairo und OpenGL", "Built with C++, SDL, Dear ImGui, Cairo and OpenGL"},
    {"Ungespeicherte Änderungen", "Unsaved changes"},
    {"„{}“ wurde geändert. Speichern?", "\"{}\" was modified. Save?"},
    {"Speichern", "Save"},
    {"Nicht speichern", "Don't save"},

    // Update messages
    {"Updates", "Updates"},
    {"Download-Seite öffnen", "Open download page"},
    {"Version {} ist verfügbar (installiert: {}).", "Version {} is available (installed: {})."},
    {"Quorizel ist aktuell (Version {}).", "Quorizel is up to date (version {})."},
    {"Update-Prüfung fehlgeschlagen:", "Update check failed:"},

    // Messages on opening, importing, saving and publishing
    {"Alles wurde übernommen.", "Everything was imported."},
    {"Import von {}", "Import of {}"},
    {"{} konnte nicht geöffnet werden:", "{} could not be opened:"},
    {"Sound „{}“ importiert ({} s). Auf die Bühne ziehen, um ihn dem aktuellen Schlüsselbild zuzuweisen.", "Sound \"{}\" imported ({} s). Drag it onto the stage to attach it to the current keyframe."},
    {"„{}“ ist kein lesbarer Sound (unterstützt: MP3, OGG, WAV, FLAC).", "\"{}\" is not a readable sound (supported: MP3, OGG, WAV, FLAC)."},
    {"Bild konnte nicht gelesen werden:", "Image could not be read:"},
    {"Speichern fehlgeschlagen:", "Saving failed:"},
    {"Gespeichert:", "Saved:"},
    {"Als Download gespeichert", "Saved as download"},
    {"Veröffentlicht", "Published"},
    {"Veröffentlicht:", "Published:"},
    {"Eigenständige Datei erstellt:", "Standalone file created:"},
    {"Sie läuft ohne Installation – einfach weitergeben.", "It runs without installation – just pass it on."},
    {"Veröffentlichen fehlgeschlagen:", "Publishing failed:"},
    {"Der Player (qzplayer) wurde nicht neben dem Editor gefunden. Bitte das komplette Quorizel-Paket verwenden.", "The player (qzplayer) was not found next to the editor. Please use the complete Quorizel package."},

    // Status line
    {"{} ausgewählt", "{} selected"},

    // Export window and export messages
    {"Format", "Format"},
    {"Größe", "Size"},
    {"Transparent", "Transparent"},
    {"ohne Hintergrund", "without background"},
    {"Bilder", "Frames"},
    {"bis", "to"},
    {"alle", "all"},
    {"Scripts", "Scripts"},
    {"ausführen (wie im Player)", "run them (like the player)"},
    {"Benötigt ffmpeg im Suchpfad (PATH). Ton wird nicht exportiert.", "Needs ffmpeg on the PATH. Sound is not exported."},
    {"Erstellt eine ZIP mit index.html, Web-Player und dem Film. Auf einen Webserver hochladen (braucht WebGPU im Browser).", "Creates a ZIP with index.html, the web player and the movie. Upload it to a web server (needs WebGPU in the browser)."},
    {"Exportiert das aktuelle Bild der aktuellen Zeitleiste als Vektorgrafik.", "Exports the current frame of the current timeline as vector graphics."},
    {"PNG-Bild (aktuelles Bild)", "PNG image (current frame)"},
    {"PNG-Sequenz", "PNG sequence"},
    {"Animiertes GIF", "Animated GIF"},
    {"MP4-Video (ffmpeg)", "MP4 video (ffmpeg)"},
    {"Sprite-Sheet (PNG + JSON)", "Sprite sheet (PNG + JSON)"},
    {"SVG (Vektor, aktuelles Bild)", "SVG (vector, current frame)"},
    {"HTML5-Paket (Web-Player)", "HTML5 package (web player)"},
    {"Höchstens 5000 Bilder auf einmal", "At most 5000 frames at once"},
    {"Kein GPU-Renderer verfügbar (OpenGL)", "No GPU renderer available (OpenGL)"},
    {"Ordner für die PNG-Sequenz wählen", "Choose a folder for the PNG sequence"},
    {"Bilder gespeichert in", "frames saved in"},
    {"Bilder →", "frames →"},
    {"ffmpeg wurde nicht gefunden. Bitte installieren (https://ffmpeg.org) und in den PATH aufnehmen.", "ffmpeg was not found. Please install it (https://ffmpeg.org) and add it to the PATH."},
    {"Sprite-Sheet wäre zu groß – weniger Bilder oder kleinere Größe wählen", "Sprite sheet would be too large – choose fewer frames or a smaller size"},
    {"Der Web-Player (Ordner web-player) wurde nicht neben dem Editor gefunden. Bitte das komplette Quorizel-Paket verwenden.", "The web player (folder web-player) was not found next to the editor. Please use the complete Quorizel package."},
    {"Dieses Format gibt es nur in der Desktop-Version.", "This format is only available in the desktop version."},

    // Tool names, each with its key letter
    {"Auswahl (V)", "Selection (V)"},
    {"Unterauswahl (A)", "Subselection (A)"},
    {"Lasso (L)", "Lasso (L)"},
    {"Zeichenstift (P)", "Pen (P)"},
    {"Linie (N)", "Line (N)"},
    {"Rechteck (R)", "Rectangle (R)"},
    {"Ellipse (O)", "Ellipse (O)"},
    {"Polygon/Stern (U)", "Polygon/star (U)"},
    {"Stift (Y)", "Pencil (Y)"},
    {"Pinsel (B)", "Brush (B)"},
    {"Text (T)", "Text (T)"},
    {"Farbeimer (K)", "Paint bucket (K)"},
    {"Tintenfass (S)", "Ink bottle (S)"},
    {"Pipette (I)", "Eyedropper (I)"},
    {"Radiergummi (E)", "Eraser (E)"},
    {"Farbverlauf transformieren (F)", "Gradient transform (F)"},
    {"Hand (H)", "Hand (H)"},
    {"Zoom (Z)", "Zoom (Z)"},

    // Tools panel: options, tool hints, stroke styles, width profiles, fonts, swatches
    {"Füllung", "Fill"},
    {"Kontur", "Stroke"},
    {"Farbe", "Color"},
    {"Linear", "Linear"},
    {"Radial", "Radial"},
    {"Bitmap", "Bitmap"},
    {"Linearer Verlauf", "Linear gradient"},
    {"Radialer Verlauf", "Radial gradient"},
    {"Tauschen", "Swap"},
    {"Zweite Verlaufsfarbe", "Second gradient color"},
    {"Füll- und Konturfarbe tauschen", "Swap fill and stroke color"},
    {"Eckenradius", "Corner radius"},
    {"Stern", "Star"},
    {"Zacken", "Points"},
    {"Ecken", "Sides"},
    {"Innenradius", "Inner radius"},
    {"Umschalt: nur aktuelle Ebene", "Shift: current layer only"},
    {"Schriftgröße", "Font size"},
    {"Fett", "Bold"},
    {"Kursiv", "Italic"},
    {"Pinselgröße = 3× Kontur", "Brush size = 3× stroke"},
    {"Klicken = Ecke, Ziehen = Kurve. Auf den ersten Punkt klicken schließt die Form, Doppelklick oder Enter beendet.", "Click = corner, drag = curve. Click the first point to close the shape, double-click or Enter finishes."},
    {"Punkte ziehen. Alt+Ziehen an einer Ecke erzeugt Kurvengriffe, Entf löscht den Punkt.", "Drag points. Alt+drag on a corner pulls out curve handles, Delete removes the point."},
    {"Griffe ziehen, um Verlauf oder Bitmap-Füllung zu verschieben, drehen und skalieren.", "Drag the handles to move, rotate and scale the gradient or bitmap fill."},
    {"Durchgezogen", "Solid"},
    {"Gestrichelt", "Dashed"},
    {"Gepunktet", "Dotted"},
    {"Strich-Punkt", "Dash-dot"},
    {"Eigene", "Custom"},
    {"Gleichmäßig", "Uniform"},
    {"Spitz auslaufend", "Tapered end"},
    {"Spitz beginnend", "Tapered start"},
    {"Beidseitig spitz", "Tapered both"},
    {"Standard (Ubuntu)", "Default (Ubuntu)"},
    {"Systemschriften nur in der Desktop-Version", "System fonts only in the desktop version"},
    {"Farbfelder", "Swatches"},
    {"Klick = Füllung, Rechtsklick = Kontur", "Click = fill, right-click = stroke"},
    {"Farbfeld entfernen", "Remove swatch"},
    {"+ Füllfarbe merken", "+ Save fill color"},

    // Instance properties: transform, colour effect, blend modes, filters, group
    {"Instanzname", "Instance name"},
    {"für Scripts", "for scripts"},
    {"X / Y", "X / Y"},
    {"B / H", "W / H"},
    {"Skalierung %", "Scale %"},
    {"Drehung °", "Rotation °"},
    {"Neigung °", "Skew °"},
    {"Alpha", "Alpha"},
    {"Farbeffekt", "Color effect"},
    {"Mischmodus", "Blend mode"},
    {"Keiner", "None"},
    {"Helligkeit", "Brightness"},
    {"Färbung", "Tint"},
    {"Erweitert", "Advanced"},
    {"Filter", "Filters"},
    {"Schlagschatten", "Drop shadow"},
    {"Glühen", "Glow"},
    {"Weichzeichnen", "Blur"},
    {"Abstand X/Y", "Offset X/Y"},
    {"Weichheit", "Softness"},
    {"Stärke", "Strength"},
    {"Radius", "Radius"},
    {"Normal", "Normal"},
    {"Multiplizieren", "Multiply"},
    {"Negativ multiplizieren", "Screen"},
    {"Ineinanderkopieren", "Overlay"},
    {"Abdunkeln", "Darken"},
    {"Aufhellen", "Lighten"},
    {"Addieren", "Add"},
    {"Differenz", "Difference"},
    {"Hartes Licht", "Hard light"},
    {"Weiches Licht", "Soft light"},
    {"Farbig abwedeln", "Color dodge"},
    {"Farbig nachbelichten", "Color burn"},
    {"Gruppe mit {} Elementen", "Group with {} elements"},

    // Text and symbol-instance properties
    {"Text", "Text"},
    {"Schrift", "Font"},
    {"Ausrichtung", "Alignment"},
    {"Umbruchbreite", "Wrap width"},
    {"0 = kein Umbruch", "0 = no wrapping"},
    {"Eingabefeld", "Input field"},
    {"im Film bearbeitbar", "editable in the movie"},
    {"Spieler können hineinklicken und tippen. Script: obj.text, obj.on_change(|t| ...), obj.on_submit(|t| ...)", "Players can click into it and type. Script: obj.text, obj.on_change(|t| ...), obj.on_submit(|t| ...)"},
    {"Auswahl formatieren (Zeichen {} – {})", "Format selection (characters {} – {})"},
    {"Zurücksetzen", "Reset"},
    {"{} formatierte Abschnitte", "{} styled ranges"},
    {"Alle entfernen", "Remove all"},
    {"Tipp: Text auf der Bühne doppelklicken und Zeichen markieren, um sie einzeln zu formatieren.", "Tip: double-click text on the stage and select characters to style them individually."},
    {"Symbol", "Symbol"},
    {"Wiederholung", "Looping"},
    {"Schleife", "Loop"},
    {"Einmal", "Play once"},
    {"Einzelbild", "Single frame"},
    {"Erstes Bild", "First frame"},
    {"✏ Symbol bearbeiten", "✏ Edit symbol"},

    // Stroke and fill properties, gradient editor, align buttons
    {"Stil", "Style"},
    {"Enden / Ecken", "Caps / joins"},
    {"Rund", "Round"},
    {"Flach", "Flat"},
    {"Quadrat", "Square"},
    {"Spitz", "Miter"},
    {"Schräg", "Bevel"},
    {"Farbverlauf", "Gradient"},
    {"Farbstopp entfernen", "Remove color stop"},
    {"Klick auf den Balken fügt einen Farbstopp hinzu, Rechtsklick auf einen Stopp entfernt ihn.", "Click the bar to add a color stop, right-click a stop to remove it."},
    {"Kacheln", "Tile"},
    {"Bitmap (erst ein Bild importieren)", "Bitmap (import an image first)"},
    {"Ausrichten:", "Align:"},
    {"Links", "Left"},
    {"Horizontal mittig", "Center horizontally"},
    {"Rechts", "Right"},
    {"Oben", "Top"},
    {"Vertikal mittig", "Center vertically"},
    {"Unten", "Bottom"},

    // Frame and keyframe properties: label, tween, easing, sound
    {"Ebene „{}“ – kein Bild an Position {}", "Layer \"{}\" – no frame at position {}"},
    {"Bild {} · Ebene „{}“", "Frame {} · layer \"{}\""},
    {"Bezeichnung", "Label"},
    {"für goto_and_play(\"…\")", "for goto_and_play(\"…\")"},
    {"Tween", "Tween"},
    {"Klassisch", "Classic"},
    {"⚠ kein End-Schlüsselbild", "⚠ no end keyframe"},
    {"Beschleunigung", "Easing"},
    {"negativ = langsam starten, positiv = langsam enden", "negative = ease in, positive = ease out"},
    {"Kurve", "Curve"},
    {"Drehungen", "Rotations"},
    {"zusätzliche volle Drehungen (+ im Uhrzeigersinn)", "additional full rotations (+ clockwise)"},
    {"am Pfad ausrichten", "orient to path"},
    {"Form-Tween: unterschiedliche Formen werden automatisch ineinander überblendet.", "Shape tween: different shapes morph into each other automatically."},
    {"Sound", "Sound"},
    {"Sync", "Sync"},
    {"Ereignis", "Event"},
    {"Start", "Start"},
    {"Stopp", "Stop"},
    {"Stream", "Stream"},
    {"Spielt bei jedem Erreichen des Bildes", "Plays every time the frame is reached"},
    {"Spielt nur, wenn er nicht schon läuft", "Plays only if it isn't already playing"},
    {"Hält diesen Sound an", "Stops this sound"},
    {"Läuft nur, solange die Zeitleiste in diesem Abschnitt spielt", "Plays only while the timeline is in this span"},
    {"Wiederholen", "Repeat"},
    {"endlos", "forever"},
    {"Lautstärke", "Volume"},

    // Document and symbol properties
    {"Dokument", "Document"},
    {"Bühne", "Stage"},
    {"Hintergrund", "Background"},
    {"Verknüpfung", "Linkage"},
    {"Name für create()", "name for create()"},
    {"Movieclip", "Movie clip"},
    {"Grafik", "Graphic"},
    {"Schaltfläche", "Button"},

    // Library panel
    {"Bibliothek", "Library"},
    {"Neues leeres Symbol", "New empty symbol"},
    {"Leer. Elemente markieren und F8 drücken, um ein Symbol zu erstellen.", "Empty. Select elements and press F8 to create a symbol."},
    {"Auf die Bühne ziehen zum Platzieren, Doppelklick zum Bearbeiten", "Drag onto the stage to place, double-click to edit"},
    {"Vorhören", "Preview"},
    {"Auf die Bühne ziehen: Sound kommt auf das aktuelle Schlüsselbild", "Drag onto the stage: the sound goes on the current keyframe"},
    {"Platzieren", "Place"},
    {"Duplizieren", "Duplicate"},
    {"Löschen", "Delete"},
    {"Wird {}× verwendet", "Used {}×"},
    {"Auf Schlüsselbild", "To keyframe"},
    {"Diesen Sound dem aktuellen Bild der aktuellen Ebene zuweisen", "Attach this sound to the current frame of the current layer"},
    {"Kopie", "Copy"},

    // Actions panel and script window
    {"📜 Aktionen – „{}“, Bild {}", "📜 Actions – \"{}\", frame {}"},
    {"Scripts gehören zu Schlüsselbildern. Dieses Bild ist keines.", "Scripts belong to keyframes. This frame isn't one."},
    {"◆ Hier ein Schlüsselbild einfügen (F6)", "◆ Insert a keyframe here (F6)"},
    {"➕ Vorlage einfügen", "➕ Insert snippet"},
    {"📖 Spickzettel", "📖 Cheat sheet"},
    {"Sprache: Rhai", "Language: Rhai"},
    {"Vorschläge (Strg+Leertaste):", "Suggestions (Ctrl+Space):"},
    {"Zeile", "Line"},

    // Names of the script snippets
    {"stop()", "stop()"},
    {"Pfeiltasten-Steuerung", "Arrow key control"},
    {"Klick → Bild", "Click → frame"},
    {"Punkte-Zähler", "Score counter"},
    {"Objekte erzeugen", "Spawn objects"},
    {"Ziehen & Ablegen", "Drag & drop"},
    {"Animation per Code", "Animation by code"},
    {"Countdown-Timer", "Countdown timer"},
    {"Highscore speichern", "Save high score"},
    {"Zeichnen per Code", "Drawing by code"},
    {"Gamepad-Steuerung", "Gamepad control"},

    // Timeline toolbar and frame context menu
    {"Abspielen/Stopp (Enter)", "Play/stop (Enter)"},
    {"Erstes Bild (Pos1)", "First frame (Home)"},
    {"Vorheriges Bild (,)", "Previous frame (,)"},
    {"Nächstes Bild (.)", "Next frame (.)"},
    {"Letztes Bild (Ende)", "Last frame (End)"},
    {"Bild {} / {}", "Frame {} / {}"},
    {"◎ Zwiebelschale", "◎ Onion skin"},
    {"Nachbarbilder durchscheinend anzeigen", "Show neighbouring frames translucently"},
    {"Stream-Sounds beim Ziehen des Abspielkopfs anhören", "Hear stream sounds while dragging the playhead"},
    {"+ Bild", "+ Frame"},
    {"− Bild", "− Frame"},
    {"◆ Schlüsselbild", "◆ Keyframe"},
    {"◇ Leer", "◇ Blank"},
    {"✖ Schlüsselbild", "✖ Keyframe"},
    {"➡ Tween", "➡ Tween"},
    {"Tween ✖", "Tween ✖"},
    {"Bild einfügen (F5)", "Insert frame (F5)"},
    {"Bild entfernen (Umschalt+F5)", "Remove frame (Shift+F5)"},
    {"Schlüsselbild einfügen (F6)", "Insert keyframe (F6)"},
    {"Leeres Schlüsselbild (F7)", "Blank keyframe (F7)"},
    {"Schlüsselbild löschen (Umschalt+F6)", "Clear keyframe (Shift+F6)"},
    {"Klassisches Tween / Form-Tween erstellen", "Create classic / shape tween"},
    {"Tween entfernen", "Remove tween"},
    {"Aktionen bearbeiten (F9)", "Edit actions (F9)"},

    // Layer context menu, layer buttons and layer kinds
    {"Umbenennen", "Rename"},
    {"Maske", "Mask"},
    {"Maskiert", "Masked"},
    {"Hilfslinie", "Guide"},
    {"Bewegungspfad hinzufügen", "Add motion path"},
    {"Bewegungspfad folgen", "Follow motion path"},
    {"Keinem", "None"},
    {"In Ordner verschieben", "Move into folder"},
    {"(kein Ordner)", "(no folder)"},
    {"Neuer Ordner", "New folder"},
    {"Nach oben", "Move up"},
    {"Nach unten", "Move down"},
    {"Ordner löschen (Inhalt bleibt)", "Delete folder (keeps contents)"},
    {"Ebene löschen", "Delete layer"},
    {"Ein-/Ausblenden", "Show/hide"},
    {"Sperren", "Lock"},
    {"Als Kontur anzeigen", "Show as outlines"},
    {"➕ Ebene", "➕ Layer"},
    {"Neue Ebene", "New layer"},
    {"Neuer Ebenenordner", "New layer folder"},
    {"Ebene nach oben", "Layer up"},
    {"Ebene nach unten", "Layer down"},
    {"Folgt einem Bewegungspfad", "Follows a motion path"},
    {"Normale Ebene", "Normal layer"},
    {"Hilfslinien-Ebene (wird nicht abgespielt)", "Guide layer (not played)"},
    {"Masken-Ebene", "Mask layer"},
    {"Maskiert von der Ebene darüber", "Masked by the layer above"},

    // Scene menu
    {"Neue Szene", "New scene"},
    {"Szene umbenennen", "Rename scene"},
    {"Szene duplizieren", "Duplicate scene"},
    {"Szene nach vorne", "Move scene earlier"},
    {"Szene nach hinten", "Move scene later"},
    {"Szene löschen", "Delete scene"},
    {"Szenen werden nacheinander abgespielt. Script: goto_scene(\"Name\"), next_scene()", "Scenes play one after another. Script: goto_scene(\"Name\"), next_scene()"},

    // Timeline and editing messages and default names
    {"Pfad", "Path"},
    {"Bewegungspfad angelegt: Pfad mit der Unterauswahl (A) bearbeiten, Tween auf der Ebene erstellen.", "Motion path added: edit the path with the subselection tool (A), create a tween on the layer."},
    {"{} Bilder kopiert", "{} frames copied"},
    {"Ebene {}", "Layer {}"},
    {"Ordner {}", "Folder {}"},
    {"Ebene 1", "Layer 1"},
    {"📜 Aktionen… ({} Zeilen)", "📜 Actions… ({} lines)"},
    {"{} Elemente", "{} elements"},
    {"{} Kopie", "{} copy"},
    {"{} Element(e) kopiert", "{} element(s) copied"},
    {"Szene {}", "Scene {}"},
    {"Szene 1", "Scene 1"},
    {"Unbenannt", "Untitled"},

    // Export menu: embed code
    {"Einbett-Code für Webseiten kopieren", "Copy embed code for websites"},
    {"HTML-Schnipsel, mit dem der Film auf jeder Webseite läuft", "HTML snippet that runs the movie on any web page"},
    {"Einbett-Code kopiert – .qzd-Datei neben die Webseite hochladen", "Embed code copied – upload the .qzd file next to your web page"},

    // Example projects
    {"Willkommen (Pfeiltasten & Bälle)", "Welcome (arrow keys & balls)"},
    {"Wurst-Golf (Spiel)", "Sausage Golf (game)"},
    {"Wurst-Golf.qzd", "Sausage-Golf.qzd"},

    // Editing messages
    {"Ebene ist gesperrt oder ausgeblendet", "Layer is locked or hidden"},
    {"In einen Ebenenordner kann nicht gezeichnet werden", "You can't draw into a layer folder"},
    {"Ein Symbol kann sich nicht selbst enthalten", "A symbol can't contain itself"},
    {"Mindestens zwei Formen auswählen", "Select at least two shapes"},
    {"Sound dem Schlüsselbild zugewiesen", "Sound attached to the keyframe"},

    // Test-movie window
    {"— Neustart —", "— restart —"},
    {"⟲ Neustart", "⟲ Restart"},
    {"▶ Weiter", "▶ Resume"},
    {"⏸ Pause", "⏸ Pause"},
    {"🔇 kein Audio", "🔇 no audio"},
    {"⏭ Einzelbild", "⏭ Step"},
    {"Bild {}  ·  {} fps", "Frame {}  ·  {} fps"},
    {"Esc schließt", "Esc closes"},
    {"Ausgabe", "Output"},
    {"leeren", "clear"},

    // Other texts
    {".qzd, .swf, .fla (Zip), .xfl", ".qzd, .swf, .fla (Zip), .xfl"},
    {"B", "B"},
    {"I", "I"},
    {"Deutsch", "Deutsch"},
    {"English", "English"},
    {"F9", "F9"},
    {"Quorizel", "Quorizel"},
    {"MP3, OGG, WAV, FLAC", "MP3, OGG, WAV, FLAC"},
    {"OK", "OK"},
    {"quit() – im Player würde der Film jetzt beendet.", "quit() – the player would close the movie now."},

    // ---- Rows added by the other parts of the editor -------------------------------------------------
    // Export
    {"Exportgröße {} × {} px ist zu groß – höchstens 8192 px je Seite", "Export size {} × {} px is too large – at most 8192 px per side"},
    {"ffmpeg antwortet nicht (60 s ohne Fortschritt)", "ffmpeg stopped responding (60 s without progress)"},
    {"Es ist schon ein Dateidialog offen", "A file dialog is already open"},

    // Editor model: status texts of its commands, with the core's refusals that it shows
    {"Zu tief verschachtelte Gruppen", "Groups nested too deeply"},
    {"Die Formen überschneiden sich nicht", "The shapes don't overlap"},
    {"Es bleibt keine freie Id für ein neues Objekt", "No free id is left for a new object"},

    // File browser of the UI layer (shown when the system's file dialog is missing)
    {"Übergeordneter Ordner", "Parent folder"},
    {"Die Datei gibt es schon – OK ersetzt sie.", "The file already exists – OK replaces it."},

    // Editor shell: why an XFL folder was not opened
    {"Der Ordner ist zu tief verschachtelt (mehr als {} Ebenen)", "The folder is nested too deeply (more than {} levels)"},
    {"Der Ordner enthält zu viele Dateien (mehr als {})", "The folder holds too many files (more than {})"},
    {"Der Ordner ist zu groß (mehr als {} MiB)", "The folder is too large (more than {} MiB)"},

    // Update check: why a check failed (shown after "Update-Prüfung fehlgeschlagen:")
    {"Der Update-Server antwortete mit Status {}", "The update server answered with status {}"},
    {"Adresse ohne HTTPS abgelehnt", "Address without HTTPS refused"},
    {"Zu viele Weiterleitungen", "Too many redirects"},
    {"Der Update-Server hat nicht rechtzeitig geantwortet", "The update server did not answer in time"},
    {"Der Update-Server ist nicht erreichbar", "The update server cannot be reached"},
    {"Das Zertifikat des Update-Servers wurde nicht anerkannt", "The update server's certificate was not accepted"},
    {"Die sichere Verbindung zum Update-Server ist fehlgeschlagen", "The secure connection to the update server failed"},
    {"Die Antwort ist größer als 10 MiB", "The answer is larger than 10 MiB"},
    {"Update-Prüfung abgebrochen", "Update check cancelled"},
    {"Netzwerkfehler: {}", "Network error: {}"},
    // ... and what is wrong with a manifest, with where
    {"{} in Zeile {}, Spalte {}", "{} at line {} column {}"},
    {"Feld „{}“ fehlt", "Missing field \"{}\""},
    {"Feld „{}“ kommt doppelt vor", "Duplicate field \"{}\""},
    {"Feld „{}“ ist kein Text", "Field \"{}\" is not a string"},
    {"Das Manifest ist weder ein Objekt noch eine Liste von drei Texten", "The manifest is neither an object nor an array of three strings"},
    {"Die Liste muss genau drei Texte enthalten", "The array must hold exactly three strings"},
    {"Element {} der Liste ist kein Text", "Element {} of the array is not a string"},
    {"Zu tief verschachtelt (mehr als {} Stufen)", "Nested too deeply (more than {} levels)"},
    {"Text nach dem Manifest", "Trailing characters after the manifest"},
    {"Unerwartetes Ende der Daten", "Unexpected end of data"},
    {"Ungültiges UTF-8", "Invalid UTF-8"},
    {"Ungültiges JSON", "Invalid JSON"},

    // Publishing: a player that cannot be read
    {"Der Player konnte nicht gelesen werden", "The player could not be read"},

    // Editor chrome: the panels' placeholders, the about window, the export until it is built
    {"Werkzeuge", "Tools"},
    {"Eigenschaften", "Properties"},
    {"Gemacht von den Quorizel-Entwicklern", "Made by the Quorizel developers"},
    {"Gebaut in C++ auf quelloffenen Bibliotheken", "Built in C++ on open-source libraries"},
    {"Der Export ist in dieser Version noch nicht verfügbar", "Export is not available in this version yet"},

    // File dialogs: the filter that shows every file
    {"Alle Dateien", "All files"},

    // Help window and tour: the tour window's title and buttons (the help sections and the tour's steps
    // bring their own rows)
    {"Einführung", "Tutorial"},
    {"◀ Zurück", "◀ Back"},
    {"Weiter ▶", "Next ▶"},
    {"Überspringen", "Skip"},
    {"Fertig", "Done"},
};

}  // namespace

std::span<const TranslationPair> translation_table() {
    // The rows above, then a title row and a text row for each help section and each tour step.
    static const std::vector<TranslationPair> rows = [] {
        std::vector<TranslationPair> all(std::begin(kRows), std::end(kRows));
        for (const HelpSection& s : help_table()) {
            all.push_back({s.title_de, s.title_en});
            all.push_back({s.text_de, s.text_en});
        }
        for (const TourStep& s : tour_steps()) {
            all.push_back({s.title_de, s.title_en});
            all.push_back({s.text_de, s.text_en});
        }
        return all;
    }();
    return rows;
}

}  // namespace qz::editor_app
