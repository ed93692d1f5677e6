#pragma once
// The property widgets the panels share: the colour button of a document colour, the dash-pattern and
// width-profile combos and the font combo. Each draws at the toolkit's cursor, writes straight into the value
// it is given and keeps no state of its own beyond the toolkit's open popup; German texts pass `tr`.

#include <qz/core/model.h>

#include <span>
#include <string>
#include <vector>

namespace qz::editor_app {

// The toolkit's colour button over `color` (its id is `id`), opening a picker with an alpha bar. The picker
// works in straight alpha like `Rgba`, so nothing is converted on the way in; a change writes each channel
// back as round(v × 255). True when the user changed the colour this frame; otherwise `color` keeps its
// bytes exactly.
bool rgba_edit(const char* id, Rgba& color);

// The dash presets "Durchgezogen" (solid), "Gestrichelt" (4, 2), "Gepunktet" (0.01, 2) and "Strich-Punkt"
// (5, 2, 0.01, 2) in a combo 76 wide; a pattern that matches none shows "Eigene".
void stroke_style_combo(std::vector<double>& dash, const char* id);
// The German label of the preset equal to `dash` (same length, every value equal), else "Eigene".
const char* stroke_style_label(std::span<const double> dash);

// The width-profile presets "Gleichmäßig" (1, 1), "Spitz auslaufend" (1, 0), "Spitz beginnend" (0, 1) and
// "Beidseitig spitz" (0, 0) in a combo 76 wide; any other pair shows "Eigene".
void width_profile_combo(double& start, double& end, const char* id);
const char* width_profile_label(double start, double end);

// The font combo of `width`: the built-in font ("Standard (Ubuntu)", the empty name) and every system font
// family, in a popup at most 320 high that draws only its visible entries. Without any system family the
// dimmed hint "Systemschriften nur in der Desktop-Version" follows the combo.
void font_combo(std::string& font, const char* id, float width);

// The system font families, asked of the system on first use and kept for the rest of the process.
const std::vector<std::string>& font_families();
// Replaces the kept list (tests, benchmarks).
void set_font_families(std::vector<std::string> families);

}  // namespace qz::editor_app
