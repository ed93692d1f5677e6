#pragma once
// `Platform` over an SDL window: title, close, fullscreen, cursors, links through xdg-open, the zenity
// dialog, the steady clock, /proc/self/exe and the locale from the environment.

#include "qz/ui/platform.h"

#include <SDL.h>

#include <array>
#include <optional>

namespace qz::ui {

class SdlPlatform final : public Platform {
public:
    explicit SdlPlatform(SDL_Window* window) : window_(window) {}
    ~SdlPlatform() override;

    void set_title(const std::string& title) override;
    void request_close() override { close_ = true; }
    bool close_requested() const override { return close_; }
    bool fullscreen() const override;
    void set_fullscreen(bool on) override;
    void set_cursor(Cursor cursor) override { wanted_ = cursor; }
    std::string clipboard_text() override;
    void set_clipboard_text(const std::string& text) override;
    bool open_url(const std::string& url) override;
    bool start_file_dialog(const FileDialogRequest& request) override;
    bool file_dialog_running() const override { return dialog_.has_value(); }
    std::optional<DialogResult> poll_file_dialog() override;
    double now() const override;
    std::filesystem::path executable_path() const override { return "/proc/self/exe"; }
    std::filesystem::path own_folder() const override;
    std::optional<std::string> locale() const override { return locale_from_environment(); }

    // Shows the cursor the frame asked for.
    void end_frame();

private:
    SDL_Cursor* cursor_for(Cursor c);
    SDL_Window* window_;
    bool close_ = false;
    Cursor wanted_ = Cursor::Arrow;
    std::optional<Cursor> shown_;
    std::array<SDL_Cursor*, kCursorCount> cursors_{};
    std::optional<ZenityDialog> dialog_;
};

// The cursors SDL has no system cursor for (Grab, Grabbing, ZoomIn), drawn here: 32 × 32 RGBA, with their
// hot spot. Null for the others.
SDL_Surface* make_cursor_surface(Cursor cursor, int& hot_x, int& hot_y);

}  // namespace qz::ui
