#pragma once
// The player's application object: at most one running movie (its document and a runtime built from a
// copy), driven once per UI frame: dropped files, the fullscreen keys, and the movie through the shared
// host `movie::MovieView` (the letterboxed stage with pointer,
// keys, text, wheel and gamepads forwarded, fixed runtime steps at the movie's frame rate, the scripts'
// log lines and host requests, sound, and the frame drawn through the renderer). Without a movie the open
// screen shows instead.

#include "qz/player/start.h"

#include <qz/movie/movie_view.h>
#include <qz/runtime/runtime.h>
#include <qz/ui/window.h>

#include <memory>
#include <optional>
#include <string>

namespace qz::player {

using movie::Letterbox;
using movie::letterbox;
using movie::run_fixed_steps;

class PlayerApp {
public:
    // The app's window texts follow `english`.
    PlayerApp(ui::Platform& platform, bool english);

    // Loads a movie from a file's bytes (see `load_movie_bytes`); on failure the error line is set and a
    // running movie keeps running.
    void load_into_app(const std::string& name, std::span<const std::uint8_t> bytes);
    // The same with the document already read (the start movie is read once, for the window size too).
    void load_into_app(const std::string& name, Result<Document> loaded);

    // One UI frame.
    void update(ui::FrameContext& ctx);

    struct Movie {
        Document document;  // declared first: the runtime goes first when a movie is dropped
        runtime::Runtime runtime;
    };
    Movie* movie() { return movie_ ? &*movie_ : nullptr; }
    const std::optional<std::string>& error_text() const { return error_text_; }
    std::optional<ui::Cursor> cursor_icon() const { return view_.cursor_icon(); }
    bool has_gamepad_context() const { return view_.has_gamepad_context(); }

private:
    void movie_panel(ui::FrameContext& ctx);
    void open_screen(ui::FrameContext& ctx);
    void load_dropped_and_chosen(ui::FrameContext& ctx);

    ui::Platform& platform_;
    bool english_;
    std::optional<Movie> movie_;
    movie::MovieView view_;
    std::optional<std::string> error_text_;
};

// The app with the start movie loaded (when there is one).
std::unique_ptr<PlayerApp> create_player_app(std::optional<StartMovie> start, ui::Platform& platform, bool english);

}  // namespace qz::player
