#pragma once
// The test movie: the document being edited, played in a window of its own through the playback runtime
// and the host that the player uses (`movie::MovieView` with `MovieOptions::test_movie()`). A session owns
// its copy of the document (the source of every restart), the runtime, the host state with its own audio
// engine, and the output log.

#include <qz/core/model.h>
#include <qz/movie/movie_view.h>
#include <qz/runtime/runtime.h>
#include <qz/ui/window.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qz::editor_app {

struct EditorApp;

inline constexpr std::size_t kTestLogLines = 500;    // the output keeps the newest lines
inline constexpr std::size_t kTestLogLineBytes = 4096;  // a longer line is cut, "…" appended
inline constexpr float kTestMovieMinWidth = 340;

class TestMovieSession {
public:
    // Takes the caller's copy of the document; the save name is "test-" + the file name without every
    // trailing ".qzd". The runtime loads that save data before the first frame's scripts run.
    static TestMovieSession make(Document document, std::string file_name);

    const Document& document() const { return document_; }
    const std::string& file_name() const { return file_name_; }
    const std::string& save_name() const { return save_name_; }
    // Whether an input text field of the running movie holds the keyboard focus (Escape is then the movie's).
    bool has_focused_field() const { return runtime_.world && runtime_.world->focus.has_value(); }

    runtime::Runtime& runtime() { return runtime_; }
    movie::MovieView& view() { return *view_; }
    const std::vector<std::string>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    // Appends lines (each cut to 4,096 bytes at a character boundary), keeping the newest 500.
    void append_log(std::vector<std::string> lines);

    // A fresh runtime from the session's document under the same save name; pause, log (but for the
    // marker line), modifiers, scene, cache and target stay.
    void restart();
    // The movie frame shown in the toolbar: the root's frame + 1, 0 without a root.
    std::uint32_t shown_frame() const;

private:
    TestMovieSession() = default;
    Document document_;
    std::string file_name_;
    std::string save_name_;
    runtime::Runtime runtime_;
    std::unique_ptr<movie::MovieView> view_;
    std::vector<std::string> log_;
};

// The line as the output keeps it: at most 4,096 bytes cut at a character boundary, then "…".
std::string output_line(std::string line);
// max(340, min(stage width + 16, screen width − 40)), a stage side below 1 or not finite counting as 1.
float test_movie_default_width(double stage_width, float screen_width);
// min(max(available width, 320) / stage width, max(screen height − 260, 120) / stage height), the width
// term when that comparison is undefined, clamped to 0.05..8; stage sides as for the default width.
float test_movie_scale(float available_width, float screen_height, double stage_width, double stage_height);

// The window for one frame: toolbar, stage (the host), output. False once its close button was pressed.
bool show_test_movie(EditorApp& app, ui::FrameContext& ctx);

}  // namespace qz::editor_app
