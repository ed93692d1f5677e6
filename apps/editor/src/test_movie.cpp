// The test movie: the session (made from a copy of the document, restarted from it), the window with its
// toolbar, the stage through the shared movie host, and the output panel.

#include "qz/editor_app/test_movie.h"

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/translation.h"

#include <qz/core/project_file.h>
#include <qz/ui/widgets.h>

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace qz::editor_app {

// Runs a movie from a document the session owns, apart from the one being edited, and shows it in
// a window. In a shown frame the toolbar comes first, so a restart pressed there has replaced the
// runtime before the stage uses it. The stage's messages then go through `append_log`, which
// bounds their length and number, and the output panel lists them in the same frame.
// `app.test_movie` must hold a session when the window is shown, and a false result means its
// close button was used.
TestMovieSession TestMovieSession::make(Document document, std::string file_name) {
    TestMovieSession s;
    // Derived before `file_name` is moved from on the next line.
    s.save_name_ = "test-" + movie_stem(file_name);
    s.file_name_ = std::move(file_name);
    s.document_ = std::move(document);
    s.runtime_ = runtime::create_runtime(s.document_, s.save_name_);
    s.view_ = std::make_unique<movie::MovieView>(movie::MovieOptions::test_movie());
    s.view_->audio();
    return s;
}

void TestMovieSession::restart() {
    view_->restart();
    runtime_ = runtime::Runtime{};  // the old world and its save data go before the new one reads them
    runtime_ = runtime::create_runtime(document_, save_name_);
    append_log({tr("— Neustart —")});
}

std::uint32_t TestMovieSession::shown_frame() const {
    if (!runtime_.world) return 0;
    // World frames count from 0 and shown ones from 1, which leaves 0 to mean no world or no root
    // object.
    const runtime::WorldObject* root = runtime_.world->get(runtime_.world->root);
    return root ? root->frame + 1 : 0;
}

std::string output_line(std::string line) {
    if (line.size() <= kTestLogLineBytes) return line;
    // The cut steps back over UTF-8 continuation bytes to a character's first byte. If the limit
    // falls on the third byte of "€", it moves back two bytes and the whole character goes.
    std::size_t cut = kTestLogLineBytes;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
    return line + "…";
}

void TestMovieSession::append_log(std::vector<std::string> lines) {
    // Trimming the batch first spares cutting and storing lines that the trim of the joined log
    // would drop at once.
    if (lines.size() > kTestLogLines) lines.erase(lines.begin(), lines.end() - std::ptrdiff_t(kTestLogLines));
    for (std::string& l : lines) log_.push_back(output_line(std::move(l)));
    if (log_.size() > kTestLogLines) log_.erase(log_.begin(), log_.end() - std::ptrdiff_t(kTestLogLines));
}

float test_movie_default_width(double stage_width, float screen_width) {
    return std::fmax(kTestMovieMinWidth, std::fmin(movie::stage_side(stage_width) + 16, screen_width - 40));
}

float test_movie_scale(float available_width, float screen_height, double stage_width, double stage_height) {
    // With sides of 550 and 400, 1100 points available and a screen 860 high, the width allows 2
    // and the height 600 / 400 = 1.5, so the scale is 1.5.
    float w = movie::stage_side(stage_width), h = movie::stage_side(stage_height);
    float by_width = std::fmax(available_width, 320.0f) / w;
    float by_height = std::fmax(screen_height - 260, 120.0f) / h;
    // A NaN comparison takes the width term.
    float s = by_height < by_width ? by_height : by_width;
    // Tested before the clamp, which would let a NaN through.
    if (std::isnan(s)) return 1;
    return std::clamp(s, 0.05f, 8.0f);
}

namespace {

// The fps as a shortest decimal: 24 prints as "24", 29.97 as "29.97".
std::string shortest(double v) { return fmt::format("{}", v); }

void toolbar(TestMovieSession& s) {
    movie::MovieView& view = s.view();
    if (ui::button(tr("⟲ Neustart")).clicked) s.restart();
    ImGui::SameLine();
    if (ui::button(view.paused() ? tr("▶ Weiter") : tr("⏸ Pause")).clicked) view.set_paused(!view.paused());
    if (!view.audio().has_output()) {
        ImGui::SameLine();
        ui::label(tr("🔇 kein Audio"));
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(!view.paused());
    if (ui::button(tr("⏭ Einzelbild")).clicked && view.paused()) view.request_single_step();
    ImGui::EndDisabled();
    ImGui::SameLine();
    ui::label(trf("Bild {}  ·  {} fps", s.shown_frame(), shortest(s.document().fps)));
    ImGui::SameLine();
    ui::label(tr("Esc schließt"), {.weak = true});
}

void output(TestMovieSession& s, ui::FrameContext& ctx) {
    ui::label(tr("Ausgabe"));
    ImGui::SameLine();
    if (ui::button(tr("leeren"), {.small = true}).clicked) s.clear_log();
    ImGui::BeginChild("test_log", {0, 70}, false, ImGuiWindowFlags_HorizontalScrollbar);
    // The scroll range still stems from the last frame's layout here, so lines added since then
    // don't make a list at its end look scrolled up.
    const bool at_end = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
    ImFont* mono = ctx.fonts.mono(11);
    if (mono) ImGui::PushFont(mono);
    const auto& log = s.log();
    ImGuiListClipper clipper;
    clipper.Begin(int(log.size()));
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const std::string& line = log[std::size_t(i)];
            // The colour hangs on the line's opening words, so a message worded differently is
            // shown in grey.
            bool error = line.starts_with("Fehler") || line.starts_with("Syntaxfehler");
            ui::label(line, {.color = error ? IM_COL32(255, 120, 110, 255) : IM_COL32(200, 200, 200, 255)});
        }
    if (mono) ImGui::PopFont();
    // A list scrolled to its end stays there as lines arrive.
    if (at_end) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
}

}  // namespace

bool show_test_movie(EditorApp& app, ui::FrameContext& ctx) {
    TestMovieSession& s = *app.test_movie;
    const ImGuiViewport* screen = ImGui::GetMainViewport();
    ImGui::SetNextWindowSize({test_movie_default_width(s.document().width, screen->Size.x), 0}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints({kTestMovieMinWidth, 0}, {1e9f, 1e9f});
    bool open = true;
    // The text after "###" alone forms the window's id, so its stored size and place survive a
    // change of language.
    const std::string title = std::string(tr("▶ Film testen")) + "###test_movie";
    if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
        toolbar(s);
        const Document& d = s.document();
        float scale = test_movie_scale(ImGui::GetContentRegionAvail().x, screen->Size.y, d.width, d.height);
        movie::StagePlacement at{{movie::stage_side(d.width) * scale, movie::stage_side(d.height) * scale}, scale};
        // Without a render state (the headless harness) the stage is filled dark red.
        const bool gpu = std::exchange(ctx.gpu, ctx.gpu && app.render_state.has_value());
        movie::MovieFrame f = s.view().frame(ctx, d, s.runtime(), at, nullptr);
        // The flag was lowered for the stage alone; what is drawn later needs the real value.
        ctx.gpu = gpu;
        std::vector<std::string> lines;
        if (f.quit) lines.emplace_back(tr("quit() – im Player würde der Film jetzt beendet."));
        if (auto error = s.view().audio().take_last_error()) lines.push_back(std::move(*error));
        for (std::string& l : f.log_lines) lines.push_back(std::move(l));
        s.append_log(std::move(lines));
        ImGui::Separator();
        output(s, ctx);
    }
    // Dear ImGui wants `End` even when `Begin` returned false.
    ImGui::End();
    return open;
}

}  // namespace qz::editor_app
