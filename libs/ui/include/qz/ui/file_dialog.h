#pragma once
// The open-file dialog: zenity run as a child and polled every frame, so the window keeps drawing while
// the dialog is up. Exit 0 with an absolute path is a choice; anything else is a cancel.

#include "qz/ui/child_process.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qz::ui {

struct FileFilter {
    std::string name;                     // "Filme"
    std::vector<std::string> extensions;  // without dot: "qzd", "swf", "fla"
};

// What a finished dialog gives: a chosen path, or none when it was cancelled.
struct DialogResult {
    std::optional<std::filesystem::path> path;
};

// zenity's arguments for an open dialog with one filter: --file-selection --file-filter=NAME | *.EXT …
std::vector<std::string> zenity_open_args(const FileFilter& filter);
// The dialog's answer from zenity's exit status and standard output.
DialogResult zenity_result(int status, std::string_view output);

class ZenityDialog {
public:
    // None when zenity is not on PATH or cannot be started (a warning is logged).
    static std::optional<ZenityDialog> start_open(const FileFilter& filter);
    // The result once the dialog has closed.
    std::optional<DialogResult> poll();
    // Closes a dialog that is still open.
    void cancel() { child_.terminate(); }

private:
    explicit ZenityDialog(ChildProcess child) : child_(std::move(child)) {}
    ChildProcess child_;
};

}  // namespace qz::ui
