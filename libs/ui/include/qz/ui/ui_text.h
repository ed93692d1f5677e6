#pragma once
// Text as the toolkit sees it. Dear ImGui here stores characters in 16 bits, so a character above U+FFFF
// would become U+FFFD and an edited field would write that back. Every text handed to the toolkit passes
// `to_ui`, which gives each such character a private-use code point: the interface's sixteen symbols a
// fixed one from U+E000 (the atlas draws them), any other a point of its own for the run of the program
// (drawn as missing); a private-use character of the text itself is moved to a point of its own too, so
// that the way back is exact. `from_ui` undoes the mapping for text read from a field. Ill-formed UTF-8
// becomes U+FFFD on the way in. UI thread only.

#include <array>
#include <string>
#include <string_view>

namespace qz::ui {

// The symbols above U+FFFF that interface texts use, in the order of their code points U+E000, U+E001, …
inline constexpr std::array<char32_t, 16> kAstralSymbols = {
    U'🎬', U'🎞', U'📜', U'👁', U'🔒', U'🖼', U'🔘', U'🔊', U'🔇', U'📁', U'🗑', U'🚩', U'📖', U'💧', U'🔍', U'🖊'};
inline constexpr char32_t kAstralSymbolBase = 0xE000;

// The text in the toolkit's form: the argument itself when nothing needs mapping (the common case: no
// copy), else a copy that stays valid until the next frame's `end_ui_text_frame`.
const char* to_ui(const char* text);
// The same for a NUL-terminated text whose length the caller knows (`size` bytes before the NUL).
const char* to_ui(const char* text, std::size_t size);
// The same for text without a terminating NUL; always valid until the next frame's `end_ui_text_frame`.
const char* to_ui(std::string_view text);
// A mapped copy, for buffers the toolkit edits.
std::string to_ui_string(std::string_view text);
// Text read back from the toolkit: private-use points of the mapping turned back into their characters.
std::string from_ui(std::string_view text);
// Whether `to_ui` would change the text (ill-formed UTF-8, characters above U+FFFF or private-use ones).
bool needs_ui_mapping(std::string_view text);
// Frees the copies made for the frame; the window loop and the test harness call it after each frame.
void end_ui_text_frame();

// The number of characters of UTF-8 text, each ill-formed byte counting as one (as `to_ui` makes it one
// U+FFFD): positions in the toolkit's form of a text count the same.
std::size_t code_point_count(std::string_view utf8);

}  // namespace qz::ui
