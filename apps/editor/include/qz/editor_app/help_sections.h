#pragma once
// The help window's contents: six collapsible sections, each with a title and a text, drawn in German
// through `tr`; their English is beside them, and the translation table takes each pair as a row. A
// section's open state is kept by the toolkit under the id of its title, so a closed section stays closed,
// and sections start open.

#include <span>

namespace qz::editor_app {

struct HelpSection {
    const char* title_de;
    const char* text_de;
    const char* title_en;
    const char* text_en;
};

// The six rows in order. Texts are paragraphs separated by empty lines; points begin with "• ".
std::span<const HelpSection> help_table();

// Draws the sections at the toolkit's cursor (inside the help window's scroll area), in the interface
// language.
void help_sections();

}  // namespace qz::editor_app
