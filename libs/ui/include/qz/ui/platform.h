#pragma once
// What a program asks of the system and its window beyond drawing: one interface with the SDL
// implementation (the window loop's) and a fake for tests, so that program logic never calls SDL or
// starts processes directly. Title and close, fullscreen, cursor, clipboard, links, the system's file
// dialog, the clock, the program's own file and folder, the locale.

#include "qz/ui/cursor.h"
#include "qz/ui/file_dialog.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz::ui {

class Platform {
public:
    virtual ~Platform() = default;

    virtual void set_title(const std::string& title) = 0;
    // The window closes after the current frame.
    virtual void request_close() = 0;
    virtual bool close_requested() const = 0;
    // The fullscreen state the window reports (false when it reports none).
    virtual bool fullscreen() const = 0;
    virtual void set_fullscreen(bool on) = 0;
    // The cursor over the window for this frame; a frame that sets none shows the arrow (or what the
    // toolkit asks for over its widgets: a caret over text fields, arrows over resize borders).
    virtual void set_cursor(Cursor cursor) = 0;
    // UTF-8 text on the clipboard ("" when it holds none); ill-formed bytes are replaced.
    virtual std::string clipboard_text() = 0;
    virtual void set_clipboard_text(const std::string& text) = 0;
    // Hands a link to the system's handler (xdg-open); false when it could not be started.
    virtual bool open_url(const std::string& url) = 0;
    // Starts the system's file dialog unless one is open; false when none can be shown (then the caller
    // offers its own, or behaves as if it had been cancelled).
    virtual bool start_file_dialog(const FileDialogRequest& request) = 0;
    virtual bool file_dialog_running() const = 0;
    // The result of the dialog, once, in a frame after it closed.
    virtual std::optional<DialogResult> poll_file_dialog() = 0;
    // Monotonic seconds.
    virtual double now() const = 0;
    // The running program's file, readable even while it is being replaced.
    virtual std::filesystem::path executable_path() const = 0;
    // The folder the program's file lies in (where the editor looks for the player, ffmpeg, portable.txt).
    virtual std::filesystem::path own_folder() const = 0;
    // The user's locale name, or none (see `locale_from_environment`).
    virtual std::optional<std::string> locale() const = 0;
};

// The first of LC_ALL, LC_MESSAGES and LANG that is set; empty, "C" and "POSIX" (with any character set
// or modifier, as "C.UTF-8") count as unset.
std::optional<std::string> locale_from_environment();
// The folder of the running program's file (empty when /proc/self/exe cannot be read).
std::filesystem::path program_folder();
// The interface language of a locale name: English unless it begins with "de" in any case; none: German.
bool english_for_locale(const std::optional<std::string>& locale);

// Records every call; the clock, fullscreen state, locale and dialog answers are set by the test.
class FakePlatform : public Platform {
public:
    void set_title(const std::string& t) override { titles.push_back(t); }
    void request_close() override { closed = true; }
    bool close_requested() const override { return closed; }
    bool fullscreen() const override { return is_fullscreen; }
    void set_fullscreen(bool on) override {
        is_fullscreen = on;
        fullscreen_calls.push_back(on);
    }
    void set_cursor(Cursor c) override { cursor = c; }
    std::string clipboard_text() override { return clipboard; }
    void set_clipboard_text(const std::string& text) override { clipboard = text; }
    bool open_url(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    bool start_file_dialog(const FileDialogRequest& r) override {
        dialogs.push_back(r);
        dialog_open = can_show_dialog;
        return can_show_dialog;
    }
    bool file_dialog_running() const override { return dialog_open; }
    std::optional<DialogResult> poll_file_dialog() override {
        if (!dialog_open || !dialog_answer) return std::nullopt;
        dialog_open = false;
        return std::exchange(dialog_answer, std::nullopt);
    }
    double now() const override { return clock; }
    std::filesystem::path executable_path() const override { return executable; }
    std::filesystem::path own_folder() const override { return folder; }
    std::optional<std::string> locale() const override { return locale_name; }

    std::vector<std::string> titles;
    bool closed = false;
    bool is_fullscreen = false;
    std::vector<bool> fullscreen_calls;
    Cursor cursor = Cursor::Arrow;
    std::string clipboard;
    std::vector<std::string> urls;
    std::vector<FileDialogRequest> dialogs;
    bool can_show_dialog = true;  // false: as without zenity
    bool dialog_open = false;
    std::optional<DialogResult> dialog_answer;  // delivered while the dialog is open
    double clock = 0;
    std::filesystem::path executable = "/proc/self/exe";
    std::filesystem::path folder = "/nonexistent";
    std::optional<std::string> locale_name;
};

}  // namespace qz::ui
