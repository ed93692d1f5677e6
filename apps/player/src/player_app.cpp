// The player's frame: dropped and chosen files, the fullscreen keys, the movie panel (the shared movie host,
// its log lines into the player's log, quit closing the window) and loading.

#include "qz/player/player_app.h"
#include "qz/player/texts.h"

#include <qz/core/files.h>
#include <qz/core/project_file.h>
#include <qz/log/log.h>

#include <imgui.h>

#include <utility>

namespace qz::player {

PlayerApp::PlayerApp(ui::Platform& platform, bool english) : platform_(platform), english_(english) {}

std::unique_ptr<PlayerApp> create_player_app(std::optional<StartMovie> start, ui::Platform& platform, bool english) {
    auto app = std::make_unique<PlayerApp>(platform, english);
    // A start movie that failed to load still yields an app: the failure becomes its error line
    // and the open screen shows.
    if (start) app->load_into_app(start->name, load_start_movie(*start));
    return app;
}

void PlayerApp::load_into_app(const std::string& name, std::span<const std::uint8_t> bytes) {
    load_into_app(name, load_movie_bytes(name, bytes));
}

void PlayerApp::load_into_app(const std::string& name, Result<Document> loaded) {
    // A failed load leaves before the title, the runtime or the movie is touched, so whatever was
    // running goes on under its own title.
    if (!loaded) {
        error_text_ = name + ": " + loaded.error().to_string();
        return;
    }
    std::string title = movie_stem(name);
    platform_.set_title(title);
    view_.restart();
    Document document = std::move(*loaded);
    // The runtime is built while `document` is still whole; the next lines move both into the
    // movie, so this order must stay.
    runtime::Runtime runtime = runtime::Runtime::create(document, title);
    // The old runtime and document are destroyed here, before the new pair is put in place.
    movie_.reset();
    movie_.emplace(Movie{std::move(document), std::move(runtime)});
    error_text_.reset();
}

void PlayerApp::load_dropped_and_chosen(ui::FrameContext& ctx) {
    for (const ui::InputEvent& e : ctx.input.events) {
        const auto* drop = e.get<ui::DropEvent>();
        if (!drop) continue;
        auto bytes = qz::read_regular_file(drop->path);
        // A drop that cannot be read as a regular file, such as a folder, is passed over without
        // setting the error line.
        if (!bytes) continue;
        // Several drops load in turn. A success clears the error of a broken file before it, while
        // a broken file after it leaves the good movie running with an error set.
        load_into_app(qz::file_name_of(drop->path).value_or("film.qzd"), *bytes);
    }
    // The dialog runs beside the window; what it chose loads in the frame its answer arrives.
    if (auto answer = platform_.poll_file_dialog(); answer && answer->path) {
        // A cancelled dialog has no path, and an unreadable choice changes nothing.
        if (auto bytes = qz::read_regular_file(*answer->path))
            load_into_app(qz::file_name_of(*answer->path).value_or(""), *bytes);
    }
}

void PlayerApp::update(ui::FrameContext& ctx) {
    // Loading comes first, so a file that arrives in this frame is already drawn by the movie
    // panel below.
    load_dropped_and_chosen(ctx);

    // F11 and Alt+Enter feed one flag, so both within the same frame switch fullscreen once, not
    // there and back.
    bool toggle = ctx.input.key_pressed(SDLK_F11);
    if (!toggle)
        for (const ui::InputEvent& e : ctx.input.events)
            if (const auto* k = e.get<ui::KeyEvent>();
                k && k->down && (k->keycode == SDLK_RETURN || k->keycode == SDLK_KP_ENTER) && k->modifiers.alt)
                toggle = true;
    if (toggle) platform_.set_fullscreen(!platform_.fullscreen());

    const ImGuiViewport* view = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(view->Pos);
    ImGui::SetNextWindowSize(view->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 255));
    ImGui::Begin("##player", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
    if (movie_) movie_panel(ctx);
    else open_screen(ctx);
    ImGui::End();
    ImGui::PopStyleColor();
    // Must match the three style variables pushed before the window began.
    ImGui::PopStyleVar(3);
}

void PlayerApp::movie_panel(ui::FrameContext& ctx) {
    static const auto logger = qz::log::get("qzplayer");
    Movie& m = *movie_;
    ImVec2 size = ImGui::GetContentRegionAvail();
    const char* notice = player_text(english_, "Kein GPU-Renderer verfügbar");
    movie::MovieFrame f = view_.frame(ctx, m.document, m.runtime, {{size.x, size.y}, std::nullopt}, notice);
    // The line goes in as an argument to "{}", so braces in a script's text are printed and not
    // read as placeholders.
    for (std::string& line : f.log_lines)
        if (logger->should_log(qz::log::Level::info)) logger->info("{}", line);
    // Closing is asked for after the log loop, so the lines of the frame that quits are still
    // written.
    if (f.quit) platform_.request_close();
}

}  // namespace qz::player
