// The in-app file browser.

#include "file_browser_p.h"

#include "qz/ui/fonts.h"
#include "qz/ui/ui_text.h"
#include "qz/ui/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cstdlib>

namespace qz::ui {

namespace fs = std::filesystem;

namespace {

// Lists one folder in a modal ImGui popup and turns clicks, typing and keys into a DialogResult.
// draw() runs once per frame: it calls enter() to change or re-read the folder and accept() to
// turn the current choice into a path. enter() rebuilds the entries and drops the selection and
// any pending replace. An empty optional from draw() means the dialog is still open, while a
// DialogResult without a path means it was cancelled.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Takes the first that is a directory: the requested folder, the parent of an absolute default
// name, an absolute HOME, then the root. Without a requested folder, "/data/out/a.txt" starts in
// "/data/out" if that exists. The error_code overloads turn an unreadable path into a "no" instead
// of an exception.
fs::path start_folder(const FileDialogRequest& r) {
    std::error_code ec;
    if (r.folder && fs::is_directory(*r.folder, ec)) return *r.folder;
    fs::path name = r.default_name;
    if (name.is_absolute() && fs::is_directory(name.parent_path(), ec)) return name.parent_path();
    if (const char* home = std::getenv("HOME"); home && *home == '/' && fs::is_directory(home, ec)) return home;
    return "/";
}

}  // namespace

bool filter_matches(const FileFilter& filter, std::string_view file_name) {
    // Only the part after the last dot counts: "a.tar.gz" has the extension "gz". A name without a
    // dot matches "*" alone.
    auto dot = file_name.rfind('.');
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : file_name.substr(dot + 1);
    for (const std::string& e : filter.extensions)
        if (e == "*" || (dot != std::string_view::npos && equal_ignoring_case(e, ext))) return true;
    return false;
}

FileDialogs::Browser::Browser(FileDialogRequest r) : request(std::move(r)) {
    // Only the last component goes into the name field, since accept() refuses a slash;
    // start_folder() uses the directory part.
    if (request.kind == FileDialogKind::Save) name = fs::path(request.default_name).filename().string();
    enter(start_folder(request));
}

void FileDialogs::Browser::enter(fs::path to) {
    folder = std::move(to);
    entries.clear();
    // The selection is an index into entries, so it must not outlive the list it was made for.
    selected.reset();
    confirm_replace = false;
    std::error_code ec;
    // An error on opening leaves the list empty, and one while advancing ends it with the entries
    // read so far.
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        // Counts the entries kept, not those skipped. The cut comes before sorting, so directory
        // order decides which ones are left out.
        if (entries.size() >= kMaxEntries) break;
        std::string n = it->path().filename().string();
        if (n.empty() || n[0] == '.') continue;
        // Separate from ec, so that an entry whose type cannot be read does not end the loop; it
        // is then treated as a file.
        std::error_code type_ec;
        bool is_folder = it->is_directory(type_ec);
        if (!is_folder) {
            if (request.kind == FileDialogKind::Folder) continue;
            if (!request.filters.empty() && !filter_matches(request.filters[std::min(filter, request.filters.size() - 1)], n))
                continue;
        }
        entries.push_back({it->path(), std::move(n), is_folder});
    }
    // Folders first, then names by character value, so "Z" comes before "a".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.folder != b.folder ? a.folder : a.name < b.name;
    });
}

std::optional<fs::path> FileDialogs::Browser::accept() {
    switch (request.kind) {
    case FileDialogKind::Open:
        if (selected && !entries[*selected].folder) return entries[*selected].path;
        return std::nullopt;
    case FileDialogKind::Folder:
        // With nothing selected the answer is the folder being shown, so OK works in an empty
        // folder too.
        return selected && entries[*selected].folder ? entries[*selected].path : folder;
    case FileDialogKind::Save: {
        // The name must stay a single component; a slash or ".." would put the target outside the
        // folder shown.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
        fs::path target = folder / name;
        std::error_code ec;
        if (fs::is_directory(target, ec)) return std::nullopt;
        // An existing file takes two OKs: the first sets confirm_replace and returns nothing, upon
        // which draw() shows the warning, and the second returns the target. Entering a folder,
        // selecting an entry or editing the name clears the flag, so a confirmation holds only for
        // the target it was given for.
        if (fs::exists(target, ec) && !confirm_replace) {
            confirm_replace = true;  // the next OK replaces it
            return std::nullopt;
        }
        return target;
    }
    }
    return std::nullopt;
}

std::optional<DialogResult> FileDialogs::Browser::draw(const FileBrowserTexts& texts) {
    const char* popup = "###qz_file_browser";
    if (!opened) {
        ImGui::OpenPopup(popup);
        opened = true;
    }
    const ImGuiViewport* view = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos({view->Pos.x + view->Size.x * 0.5f, view->Pos.y + view->Size.y * 0.5f}, ImGuiCond_Appearing,
                            {0.5f, 0.5f});
    ImGui::SetNextWindowSize({std::min(640.0f, view->Size.x - 20), std::min(440.0f, view->Size.y - 20)},
                             ImGuiCond_Appearing);
    // ImGui takes the ID from "###" onwards, so the popup keeps the ID used in OpenPopup()
    // whatever the title is.
    std::string title = request.title + "###qz_file_browser";
    std::optional<DialogResult> result;
    // The application behind is dimmed as behind the system's dialog (the toolkit dims when the frame ends).
    ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 110 / 255.0f);
    if (!ImGui::BeginPopupModal(to_ui(std::string_view(title)), nullptr, ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::OpenPopup(popup);  // closed from outside: show it again, the answer is still due
        return std::nullopt;
    }
    if (button("⬆##up").clicked) enter(folder.has_parent_path() ? folder.parent_path() : folder);
    hover_text(texts.folder_up);
    ImGui::SameLine();
    label(folder.string());

    bool filter_row = request.kind != FileDialogKind::Folder && request.filters.size() > 1;
    // Rows kept free below the list: the buttons plus each optional row. Saving with two filters
    // and a pending replace makes 4. The negative child height leaves that much space.
    int rows = 1 + int(filter_row) + int(request.kind == FileDialogKind::Save) + int(confirm_replace);
    float footer = ImGui::GetFrameHeightWithSpacing() * float(rows);
    // Entered only after the loop, because enter() clears entries while the loop still holds a
    // reference into it.
    std::optional<fs::path> open_folder;
    if (ImGui::BeginChild("##entries", {0, -footer}, true)) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            ImGui::PushID(int(i));
            std::string shown = e.folder ? "📁 " + e.name : e.name;
            Resp r = selectable(shown.c_str(), selected == i);
            if (r.clicked) {
                selected = i;
                confirm_replace = false;
                if (!e.folder && request.kind == FileDialogKind::Save) name = e.name;
            }
            if (r.double_clicked) {
                if (e.folder) open_folder = e.path;
                else if (auto chosen = accept()) result = DialogResult{chosen};
            }
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
    if (open_folder) enter(*open_folder);

    if (filter_row) {
        const FileFilter& current = request.filters[std::min(filter, request.filters.size() - 1)];
        if (begin_combo("##filter", current.name.c_str(), 240).open) {
            for (std::size_t i = 0; i < request.filters.size(); ++i)
                if (selectable(request.filters[i].name.c_str(), i == filter).clicked && i != filter) {
                    filter = i;
                    enter(folder);
                }
            end_combo();
        }
    }
    if (request.kind == FileDialogKind::Save) {
        label(texts.name);
        ImGui::SameLine();
        if (text_field("##name", name).changed) confirm_replace = false;
    }
    if (confirm_replace) {
        TextStyle warning;
        warning.color = IM_COL32(255, 200, 90, 255);
        label(texts.replace, warning);
    }
    if (button(texts.ok.c_str()).clicked)
        if (auto chosen = accept()) result = DialogResult{chosen};
    ImGui::SameLine();
    // An engaged result without a path: cancelled, as opposed to no answer yet.
    if (button(texts.cancel.c_str()).clicked || (ImGui::IsWindowFocused() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))))
        result = DialogResult{};
    if (result) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return result;
}

}  // namespace qz::ui
