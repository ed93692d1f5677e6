#pragma once
// Files on their way into the editor. Whatever the user opens (a dialog, the command line, the recent
// files, a drop) is read at once and queued as a `PendingFile`; the next frame applies the queue: a project
// or a foreign movie replaces the document, an image goes into the library and onto the stage, a sound
// into the library. An XFL document, a folder, is read whole at once too: the files below it by their paths.
//
// Only regular files are read (a FIFO or a device would block or never end) and at most 2 GiB each; an
// XFL folder is read from its regular files and links to them, never following a link to a folder, at
// most 32 folders deep, 65,535 files and 1 GiB in all.

#include <qz/core/model.h>
#include <qz/core/result.h>
#include <qz/import/import.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz::ui {
struct FrameContext;
}

namespace qz::editor_app {

struct EditorApp;

enum class PendingKind : std::uint8_t {
    Open,   // a project or a foreign movie, told apart by name and content when applied
    Image,  // onto the stage
    Sound,  // into the library
};

struct PendingFile {
    std::string name;  // the path's last component (ill-formed UTF-8 replaced), "" when it has none
    Bytes bytes;       // the whole file (empty for an XFL folder)
    std::filesystem::path path;
    PendingKind kind = PendingKind::Open;
    // Set when the file could not be opened (the system's words) or an XFL folder could not be read
    // (translated): the reason, shown as the open's failure.
    std::optional<std::string> failure;
    std::optional<import::XflFiles> xfl_folder;  // the files of an XFL folder
};

// The one structure shared between threads: appended to from anywhere, taken whole by the UI thread.
class PendingQueue {
public:
    void push(PendingFile file);
    std::vector<PendingFile> take_all();

private:
    std::mutex mutex_;
    std::vector<PendingFile> files_;
};

// Reads the file (an ".xfl" marker: the files of its folder) and queues it; an unreadable file queues nothing,
// unless `say_why` (the command line's file): then a file that cannot be opened is queued with the
// system's reason as its failure. What opens but is no regular file is always skipped without a word.
void open_path(PendingQueue& queue, const std::filesystem::path& path, PendingKind kind, bool say_why = false);

// Caps of reading an XFL folder.
struct PackLimits {
    int depth = 32;                                  // folders below the root
    std::uint32_t files = 65535;
    std::uint64_t bytes = std::uint64_t(1) << 30;    // file contents in all
};

// Walks `folder` (below `root`) in the file system's order and reads each file under its path relative to
// the root, "/" as separator. Fails with the reason (translated) when a cap is passed.
Result<void> walk_dir(const std::filesystem::path& root, const std::filesystem::path& folder, import::XflFiles& files,
                      const PackLimits& limits = {});
// The files of an XFL document's folder.
Result<import::XflFiles> read_xfl_folder(const std::filesystem::path& folder, const PackLimits& limits = {});

// The kind a dropped file's name gives: an image or a sound by its ending (ASCII case ignored, no dot
// needed), else open.
PendingKind kind_for_name(std::string_view name);

// Step 2 of the frame: the frame's dropped files are queued, then every queued entry is applied in order
// (behind an open that waits for the unsaved-changes window, the rest waits too).
void apply_dropped_and_pending_files(EditorApp& app, ui::FrameContext& ctx);
// Applies one entry.
void apply_pending_file(EditorApp& app, PendingFile file);

// The recent files after opening `path`: it moves to the front, and the list keeps 8 entries.
void remember_recent_file(std::vector<std::string>& recent, const std::string& path);

}  // namespace qz::editor_app
