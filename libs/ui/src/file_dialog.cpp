// zenity as the file dialog, and the dialogs with continuations that the editor uses.

#include "qz/ui/file_dialog.h"

#include "file_browser_p.h"
#include "qz/ui/frame_input.h"
#include "qz/ui/platform.h"

#include <qz/log/log.h>

#include <imgui.h>

namespace qz::ui {

// Builds file dialog requests, runs zenity as a child process for them, and carries one dialog at
// a time from request to continuation. FileDialogs::show() stores the request and starts the
// platform's dialog, or creates a Browser if that fails. begin_frame() polls the platform's
// dialog, delivers a finished answer and says who gets the input. draw() dims the application or
// draws the Browser, whose answer waits in finished_ until the next begin_frame().
FileDialogRequest FileDialogRequest::open(std::vector<FileFilter> filters, std::string title) {
    return {FileDialogKind::Open, std::move(title), std::move(filters), {}, std::nullopt};
}

FileDialogRequest FileDialogRequest::save(std::string default_name, std::vector<FileFilter> filters,
                                          std::string title) {
    return {FileDialogKind::Save, std::move(title), std::move(filters), std::move(default_name), std::nullopt};
}

FileDialogRequest FileDialogRequest::choose_folder(std::string title) {
    return {FileDialogKind::Folder, std::move(title), {}, {}, std::nullopt};
}

std::vector<std::string> zenity_args(const FileDialogRequest& r) {
    std::vector<std::string> args{"--file-selection"};
    if (!r.title.empty()) args.push_back("--title=" + r.title);
    switch (r.kind) {
    case FileDialogKind::Open:
        // Appending an empty component adds a trailing slash, "/data" becoming "/data/", so that
        // zenity opens the folder itself instead of selecting it in its parent.
        if (r.folder) args.push_back("--filename=" + (*r.folder / "").string());
        break;
    case FileDialogKind::Save: {
        args.insert(args.end(), {"--save", "--confirm-overwrite"});
        std::filesystem::path name = r.default_name;
        // An absolute default name wins over the folder. An empty name with a folder becomes the
        // folder with a trailing slash.
        if (r.folder && !name.is_absolute()) name = *r.folder / name;
        if (!name.empty()) args.push_back("--filename=" + name.string());
        break;
    }
    case FileDialogKind::Folder:
        args.push_back("--directory");
        if (r.folder) args.push_back("--filename=" + (*r.folder / "").string());
        break;
    }
    if (r.kind != FileDialogKind::Folder)
        for (const FileFilter& f : r.filters) {
            // A filter named Images with the extensions png and * becomes "--file-filter=Images |
            // *.png *".
            std::string arg = "--file-filter=" + f.name + " |";
            for (const std::string& e : f.extensions) arg += e == "*" ? " *" : " *." + e;
            args.push_back(std::move(arg));
        }
    return args;
}

DialogResult zenity_result(int status, std::string_view out) {
    // A cancelled dialog also exits with a non-zero status, so it ends as a result without a path.
    if (status != 0) return {};
    // Just one newline is removed, so a file name that itself ends in a newline still has one left
    // and is refused below. The length given there for "\n\0" is needed, as the view would
    // otherwise stop before the NUL.
    if (out.ends_with('\n')) out.remove_suffix(1);  // zenity ends the path with one newline
    std::filesystem::path p{std::string(out)};
    // One absolute path, nothing else: a second line or a NUL byte would make the file opened another one.
    if (out.empty() || !p.is_absolute() || out.find_first_of(std::string_view("\n\0", 2)) != std::string_view::npos)
        return {};
    return {p};
}

std::optional<ZenityDialog> ZenityDialog::start(const FileDialogRequest& request) {
    auto log = qz::log::get("qz_ui");
    auto program = find_program("zenity");
    if (!program) {
        log->warn("Kein Dateidialog: zenity wurde nicht gefunden");
        return std::nullopt;
    }
    SpawnOptions o;
    o.program = *program;
    o.args = zenity_args(request);
    o.capture_stdout = true;
    o.quiet_stderr = true;  // GTK and dconf notes on every run
    auto child = ChildProcess::spawn(o);
    if (!child) {
        log->warn("Kein Dateidialog: {}", child.error().to_string());
        return std::nullopt;
    }
    return ZenityDialog(std::move(*child));
}

std::optional<DialogResult> ZenityDialog::poll() {
    auto status = child_.poll();
    if (!status) return std::nullopt;
    return zenity_result(*status, child_.output());
}

// ---------------------------------------------------------------------------------------------------------

FileDialogs::FileDialogs() = default;
// Defined here because the unique_ptr to Browser needs the complete type to delete it, and that
// comes from the private header.
FileDialogs::~FileDialogs() = default;

bool FileDialogs::active() const { return request_.has_value(); }

bool FileDialogs::show(Platform& platform, const FileDialogRequest& request, DialogContinuation then) {
    // A second request is refused while one is pending, and its continuation is then not called.
    if (request_) return false;
    request_ = request;
    then_ = std::move(then);
    finished_.reset();
    native_ = platform.start_file_dialog(request);
    if (!native_) browser_ = std::make_unique<Browser>(request);
    return true;
}

FileDialogs::InputRoute FileDialogs::begin_frame(Platform& platform) {
    if (request_ && native_ && !finished_)
        if (auto r = platform.poll_file_dialog()) finished_ = std::move(*r);
    if (finished_) {
        // Cleared first: the continuation may start the next dialog.
        DialogContinuation then = std::move(then_);
        // Moved out before finished_ is reset, which would destroy it.
        std::optional<std::filesystem::path> path = std::move(finished_->path);
        request_.reset();
        finished_.reset();
        browser_.reset();
        native_ = false;
        if (then) then(std::move(path));
    }
    // Read after the continuation has run: if that started another dialog, the route returned is
    // already the new dialog's.
    if (!request_) return InputRoute::Application;
    return native_ ? InputRoute::Nobody : InputRoute::Browser;
}

void FileDialogs::draw() {
    if (!request_ || finished_) return;
    if (native_) {
        const ImGuiViewport* view = ImGui::GetMainViewport();
        ImGui::GetForegroundDrawList()->AddRectFilled(view->Pos, {view->Pos.x + view->Size.x, view->Pos.y + view->Size.y},
                                                      IM_COL32(0, 0, 0, 110));
        return;
    }
    // Only stored here. Delivering it at once would destroy the browser and run the continuation
    // in the middle of drawing a frame.
    if (auto r = browser_->draw(texts)) finished_ = std::move(*r);
}

void withhold_input(FrameInput& input) {
    // A request to close the window still gets through. The state cleared below goes too, so that
    // no button or key appears held while a dialog has the input.
    std::erase_if(input.events, [](const InputEvent& e) { return !e.get<CloseEvent>(); });
    input.pointer.reset();
    input.modifiers = {};
    input.primary_down = false;
    input.buttons_down = 0;
    input.keys_down.clear();
}

}  // namespace qz::ui
