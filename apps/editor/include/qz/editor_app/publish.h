#pragma once
// Publishing the current movie, the two ways of the File menu: as a program of its own (a copy of the
// player found beside the editor with the project appended), and as an HTML snippet for web pages.
//
// The appended project is the trailer the player looks for at start (qz/core/appended_project.h).
//
// Every text that publishing gives is translated (`tr`) when it is made.

#include <qz/core/appended_project.h>
#include <qz/core/model.h>
#include <qz/core/project_file.h>
#include <qz/core/result.h>
#include <qz/ui/file_dialog.h>

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz::editor_app {

inline constexpr std::string_view kPlayerProgram = "qzplayer";
inline constexpr std::uint64_t kMaxPlayerBytes = std::uint64_t(1) << 30;  // 1 GiB
inline constexpr mode_t kPublishedMode = 0755;

// ---- the standalone program ------------------------------------------------------------------------

// The player program in `editor_folder`: a regular file (a link to one will do) of at most 1 GiB, read
// whole. Anything else, also an empty folder path (the editor's own file unknown), gives the "not found"
// text; a failed read gives "Veröffentlichen fehlgeschlagen: …".
Expected<Bytes, std::string> read_player_beside(const std::filesystem::path& editor_folder);

// What the save dialog is asked to write: the proposed name (the stem; no extension, no filter) and the
// program's bytes.
struct StandaloneFile {
    std::string default_name;
    Bytes bytes;
};

// The player beside the editor, the document's project bytes appended. Fails with the text for the error
// window; then no dialog is to be shown.
Expected<StandaloneFile, std::string> build_standalone(const Document& document, std::string_view file_name,
                                                       const std::filesystem::path& editor_folder);

// What publishing leaves for the editor: the error window's text, or the status line and the message
// window ("Veröffentlicht") after the file was written.
struct PublishOutcome {
    std::optional<std::string> error_text;
    std::string status_line;
    std::string message_title;
    std::vector<std::string> message_lines;
    bool operator==(const PublishOutcome&) const = default;
};

// Writes the program to the chosen path (replacing a file there atomically) with mode 0755, so that it
// runs, and says so.
PublishOutcome write_standalone(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The save dialog for a proposed file name: hands the chosen path, or none when cancelled, to `then`,
// possibly in a later frame (the toolkit's `FileDialogs::show` with a save request without filters).
using ChooseSavePath = std::function<void(const std::string& default_name, ui::DialogContinuation then)>;

// Publishing as a whole: `build_standalone`, then the dialog (only when that worked), then
// `write_standalone` to the chosen path. `report` receives the outcome, once; a cancelled dialog reports
// nothing. The document is serialised before the dialog opens.
void publish_standalone(const Document& document, std::string_view file_name,
                        const std::filesystem::path& editor_folder, const ChooseSavePath& choose_path,
                        std::function<void(PublishOutcome)> report);

// ---- the embed snippet --------------------------------------------------------------------------------

// Text for an HTML attribute value in double quotes: & " < > ' as &amp; &quot; &lt; &gt; &#39;.
std::string html_attribute_escape(std::string_view text);

// A stage side as the snippet writes it: rounded half away from zero, saturated to 64 bits, NaN as 0.
std::int64_t snippet_side(double side);

// Two lines joined by one line feed, none after the second:
//   <div data-quorizel="{file name}" data-width="{w}" data-height="{h}" data-title="{stem}"></div>
//   <script src="{web player base}/embed.js" defer></script>
// with the file name and its stem escaped for the attributes.
std::string embed_snippet(std::string_view file_name, double width, double height,
                          std::string_view web_player_base);

}  // namespace qz::editor_app
