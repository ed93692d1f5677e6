#pragma once
// How the player finds its first movie and its window: the project appended to its own executable
// (qz/core/appended_project.h), else the file named by its first argument, else nothing (the open
// screen). Also the interface language.

#include <qz/core/model.h>
#include <qz/core/result.h>
#include <qz/ui/platform.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz::player {

// The file name and bytes of the movie the player starts with.
struct StartMovie {
    std::string name;
    Bytes bytes;
    std::optional<std::string> unreadable;  // why the named file could not be opened (then no bytes)
};

// The appended project as ("Film", bytes); else the first argument's regular file as (its file name,
// bytes), or its name with the reason it cannot be opened; else none (no argument, a path without a
// file name, or one that opens but is no regular file of at most 2 GiB). Further arguments are ignored.
std::optional<StartMovie> find_start_movie(const std::filesystem::path& executable,
                                           const std::vector<std::string>& args);

using ui::english_for_locale;
// The process's interface language, from the platform's locale on the first call, then fixed.
bool ui_language_english(const ui::Platform& platform);

struct WindowSize {
    int width = 800, height = 600;
    bool operator==(const WindowSize&) const = default;
};
// The window's inner size for a stage: 800 × 600 when a side is below 1 or not finite; a side above
// 16,384 scales the window down, keeping the aspect, so that the longer side is 16,384 (X refuses
// windows past 32,767 pixels); each side at least 1.
WindowSize window_size_for_stage(double width, double height);

// A movie from a file's bytes: ".swf"/".fla" names (any case) and SWF signatures go to the importer,
// everything else to the project reader.
Result<Document> load_movie_bytes(std::string_view file_name, std::span<const std::uint8_t> bytes);

// The start movie's document, or why it cannot be had (the file's open failure, the reader's error).
Result<Document> load_start_movie(const StartMovie& start);

// The program: logging, start movie, window, loop. Returns the process exit status.
int player_main(int argc, char** argv);

}  // namespace qz::player
