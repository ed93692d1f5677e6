#pragma once
// The interface's fonts: the built-in Ubuntu faces (Light for text, Bold for bold and headings, Light
// Italic, Mono) at every size the programs draw with, one `ImFont` per role and size. Symbols the faces
// lack come from Symbola (found through fontconfig): the BMP ones merged into each font, the sixteen above
// U+FFFF baked by FreeType into glyphs of their private-use points (see ui_text.h). Without Symbola the
// symbols draw as missing and a warning is logged.

#include <filesystem>
#include <optional>

struct ImFont;
struct ImFontAtlas;

namespace qz::ui {

struct UiFonts {
    ImFont* body = nullptr;     // Ubuntu Light 16: labels, buttons, fields
    ImFont* small = nullptr;    // Ubuntu Light 10: timeline marks
    ImFont* large = nullptr;    // Ubuntu Light 18: tool glyphs
    ImFont* heading = nullptr;  // Ubuntu Bold 18
    ImFont* bold = nullptr;     // Ubuntu Bold 16: strong text
    ImFont* italic = nullptr;   // Ubuntu Light Italic 16
    ImFont* mono9 = nullptr;    // Ubuntu Mono 9, 10 and 11: frame numbers, code, the cheat sheet
    ImFont* mono10 = nullptr;
    ImFont* mono11 = nullptr;
    ImFont* stage_text = nullptr;  // Ubuntu Light 36: the stage's in-place text editor, drawn scaled
    // The stage face's ascent minus descent per em. The toolkit sizes a font by that height, the stage by
    // its em: a text of em size S is drawn with the toolkit's font at S times this.
    float stage_text_per_em = 1;
    bool symbols = false;  // Symbola was found and baked

    // The proportional font of a baked size (10, 16 or 18), else the body font.
    ImFont* proportional(int size) const;
    // The monospace font of a baked size (9, 10 or 11), else the one of 10.
    ImFont* mono(int size) const;
};

// Symbola's file through fontconfig, or none when fontconfig knows no face of that family.
std::optional<std::filesystem::path> find_symbol_font();

// Adds every font to the atlas, builds it and bakes the symbols into its pixels. `symbol_font` is
// Symbola's file (none: the symbols are missing, with a warning). Call once per atlas, before the
// renderer uploads its texture; the atlas keeps pointers to font data that lives for the whole run.
UiFonts build_ui_fonts(ImFontAtlas& atlas, const std::optional<std::filesystem::path>& symbol_font);
// The same with Symbola looked up through fontconfig.
UiFonts build_ui_fonts(ImFontAtlas& atlas);

}  // namespace qz::ui
