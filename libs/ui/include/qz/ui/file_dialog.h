#pragma once
// File dialogs. The system's is zenity, run as a child and polled every frame so that the window keeps
// drawing while it is up; exit 0 with an absolute path is a choice, anything else a cancel.
// `FileDialogs` is the form the editor uses: one dialog at a time, its answer handed to a continuation at
// the start of a later frame, the application drawn behind a modal overlay that takes all input, and an
// in-app browser (drawn with the toolkit) when zenity is missing.

#include <qz/core/process.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::ui {

class Platform;
struct FrameInput;

struct FileFilter {
    std::string name;                     // "Filme"
    std::vector<std::string> extensions;  // without dot: "qzd", "swf", "fla"; "*" for every file
    bool operator==(const FileFilter&) const = default;
};

enum class FileDialogKind : std::uint8_t { Open, Save, Folder };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    std::string title;                // empty: the dialog's own
    std::vector<FileFilter> filters;  // Open and Save
    std::string default_name;         // Save: the proposed file name (or a path)
    std::optional<std::filesystem::path> folder;  // the folder shown first

    static FileDialogRequest open(std::vector<FileFilter> filters, std::string title = {});
    static FileDialogRequest save(std::string default_name, std::vector<FileFilter> filters, std::string title = {});
    static FileDialogRequest choose_folder(std::string title = {});
    bool operator==(const FileDialogRequest&) const = default;
};

// What a finished dialog gives: a chosen path, or none when it was cancelled.
struct DialogResult {
    std::optional<std::filesystem::path> path;
};

// zenity's arguments for a request.
std::vector<std::string> zenity_args(const FileDialogRequest& request);
// The dialog's answer from zenity's exit status and standard output.
DialogResult zenity_result(int status, std::string_view output);

class ZenityDialog {
public:
    // None when zenity is not on PATH or cannot be started (a warning is logged).
    static std::optional<ZenityDialog> start(const FileDialogRequest& request);
    // The result once the dialog has closed.
    std::optional<DialogResult> poll();
    // Closes a dialog that is still open.
    void cancel() { child_.terminate(); }

private:
    explicit ZenityDialog(ChildProcess child) : child_(std::move(child)) {}
    ChildProcess child_;
};

using DialogContinuation = std::function<void(std::optional<std::filesystem::path>)>;

// The in-app browser's texts (German by default); the editor passes them through its translation.
struct FileBrowserTexts {
    std::string ok = "OK";
    std::string cancel = "Abbrechen";
    std::string name = "Name";
    std::string folder_up = "Übergeordneter Ordner";
    std::string replace = "Die Datei gibt es schon – OK ersetzt sie.";
};

class FileDialogs {
public:
    // How the frame's input is split while a dialog is up.
    enum class InputRoute : std::uint8_t {
        Application,  // no dialog: everything as usual
        Nobody,       // the system's dialog: neither the toolkit nor the application gets input
        Browser,      // the in-app browser: the toolkit gets it, the application none
    };

    FileDialogs();
    ~FileDialogs();
    FileDialogs(const FileDialogs&) = delete;
    FileDialogs& operator=(const FileDialogs&) = delete;

    // Starts a dialog: the system's, or the in-app browser when that cannot be shown. False, and the
    // continuation is dropped unrun, while another dialog is up.
    bool show(Platform& platform, const FileDialogRequest& request, DialogContinuation then);
    bool active() const;
    // Start of a frame, before the toolkit is fed: a dialog that has finished hands its answer to its
    // continuation (which may start the next dialog). Returns how this frame's input is routed.
    InputRoute begin_frame(Platform& platform);
    // End of the frame's drawing: the overlay over the application, or the browser.
    void draw();

    FileBrowserTexts texts;

private:
    struct Browser;
    std::optional<FileDialogRequest> request_;
    DialogContinuation then_;
    bool native_ = false;
    std::optional<DialogResult> finished_;
    std::unique_ptr<Browser> browser_;
};

// The input an application sees while a dialog takes the frame's: the close requests only, and no pointer.
void withhold_input(FrameInput& input);

}  // namespace qz::ui
