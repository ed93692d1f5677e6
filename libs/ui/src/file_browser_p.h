#pragma once
// The in-app file browser: a modal toolkit window listing one folder, used when the system's dialog
// cannot be shown.

#include "qz/ui/file_dialog.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qz::ui {

struct FileDialogs::Browser {
    // Entries past this many are not listed (a folder of a million files must not stall the frame).
    static constexpr std::size_t kMaxEntries = 20000;

    struct Entry {
        std::filesystem::path path;
        std::string name;
        bool folder = false;
    };

    explicit Browser(FileDialogRequest request);
    // Draws the browser; its answer once the user chose or cancelled.
    std::optional<DialogResult> draw(const FileBrowserTexts& texts);
    void enter(std::filesystem::path folder);
    // The answer of the OK button, or none while there is nothing to choose (or a replace waits to be
    // confirmed).
    std::optional<std::filesystem::path> accept();

    FileDialogRequest request;
    std::filesystem::path folder;
    std::vector<Entry> entries;
    std::string name;  // the file name (Save) or the chosen entry
    std::optional<std::size_t> selected;
    std::size_t filter = 0;
    bool opened = false;
    bool confirm_replace = false;
};

// Whether a file name matches a filter (extensions compared ignoring ASCII case; "*" matches all).
bool filter_matches(const FileFilter& filter, std::string_view file_name);

}  // namespace qz::ui
