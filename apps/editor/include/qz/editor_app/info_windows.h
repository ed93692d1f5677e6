#pragma once
// The two windows that tell: the updates window ("Updates"), which shows the answer of an update check and
// offers the download page when the text ends in a secure web address, and the about window ("Über
// Quorizel").

#include <optional>
#include <string_view>

namespace qz::ui {
struct FrameContext;
class Platform;
}  // namespace qz::ui

namespace qz::editor_app {

struct EditorApp;

// The text's last line when it begins "https://". Lines end at line feeds, a carriage return before a line
// feed belongs to the break, and a final break starts no empty line.
std::optional<std::string_view> download_address(std::string_view text);

// The text, then "Download-Seite öffnen" (only with a download address; it opens the address) and "OK".
// True when the window is to close.
bool dialog_updates(std::string_view text, ui::Platform& platform);
// Heading, version, tagline, the product page's link, the maker's notice and the technologies.
void dialog_about(ui::Platform& platform);

// Drawn while `update_text` holds a text; closing empties it.
void updates_window(EditorApp& app, ui::FrameContext& ctx);
// Drawn while `show_about` is set; its close button clears it.
void about_window(EditorApp& app, ui::FrameContext& ctx);

// The link label of an address: without its scheme and a final slash.
std::string_view link_label(std::string_view address);

}  // namespace qz::editor_app
