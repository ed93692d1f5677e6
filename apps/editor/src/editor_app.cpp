// The application object: its making from the settings, the frame's steps in order, and the settings it
// writes back.

#include "qz/editor_app/editor_app.h"

#include "qz/editor_app/actions.h"
#include "qz/editor_app/build_settings.h"
#include "qz/editor_app/dialog_windows.h"
#include "qz/editor_app/help_tour.h"
#include "qz/editor_app/panel_layout.h"
#include "qz/editor_app/shortcuts.h"
#include "qz/editor_app/stage_playback.h"
#include "qz/editor_app/translation.h"

#include <qz/core/text.h>
#include <qz/editor/translation.h>
#include <qz/examples/examples.h>

#include <imgui.h>

namespace qz::editor_app {

namespace {

// Builds the application object from the stored settings, runs it one frame at a time and hands
// its settings back for writing. Theme and language are set before the object is made. Each frame
// then takes its steps in a fixed order: files and context first, then the close request,
// shortcuts and playback, then panels and windows, and at the end the undo checkpoint and the
// title. The steps share the editor state and several optional members, where a filled one means
// that something is open or still awaited.
constexpr std::uint32_t kPointerButtons = 0x1F;  // primary, middle, secondary, extra 1 and 2

// Has the one fixed signature whose address can be handed to the editor's lookup.
std::string_view translate(std::string_view german) { return tr(german); }

// Puts the newline between entries only, so "a" and "b" become "a\nb", which split_recent_files
// takes apart into the same two.
std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

}  // namespace

// Cuts at each newline and keeps empty pieces: "a\n\nb" gives "a", "" and "b".
std::vector<std::string> split_recent_files(std::string_view text) {
    std::vector<std::string> out;
    while (true) {
        auto nl = text.find('\n');
        // Without a further newline, nl is npos and substr takes all the rest, which is the last
        // entry.
        out.emplace_back(text.substr(0, nl));
        if (nl == std::string_view::npos) return out;
        text.remove_prefix(nl + 1);
    }
}

// Weighs red, green and blue of the window background into one brightness. The weights add up to
// 1, so black gives 0 and counts as dark, while white gives 1 and does not.
bool style_is_dark() {
    const ImVec4& bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    return 0.299f * bg.x + 0.587f * bg.y + 0.114f * bg.z < 0.5f;
}

// A stored language wins over the locale, and any stored value other than "en" means German. The
// locale decides only when nothing is stored or there are no settings at all.
bool interface_english(const ui::Settings* settings, const std::optional<std::string>& locale) {
    std::optional<std::string> language = settings ? settings->get(kLanguageKey) : std::nullopt;
    return language ? *language == "en" : ui::english_for_locale(locale);
}

std::string window_title(const editor::EditorState& state) {
    return state.file_name + (state.dirty ? " •" : "") + " – Quorizel";
}

std::unique_ptr<EditorApp> EditorApp::make(const CreationContext& context) {
    // The model's texts go through the editor's lookup.
    editor::set_translator(&translate);
    ImGui::GetStyle().ItemSpacing = {6, 4};

    const ui::Settings* settings = context.settings;
    // Without settings every key reads as not stored, which leads to the dark theme, an automatic
    // update check and the tour.
    auto value = [&](const char* key) { return settings ? settings->get(key) : std::nullopt; };
    if (value(kThemeKey) == "light") ImGui::StyleColorsLight();
    else ImGui::StyleColorsDark();
    auto recent = value(kRecentKey);
    set_english(interface_english(settings, context.platform.locale()));
    // Only the stored word "off" turns the check off; a missing key leaves it on.
    const bool automatic_check = value(kAutoUpdateKey) != "off";
    const bool seen = value(kSeenTutorialKey).has_value();

    auto app = std::make_unique<EditorApp>();
    app->state = editor::EditorState::make(examples::build_welcome_example());
    app->state.file_name = "Willkommen.qzd";
    app->canvas = CanvasState::make();
    if (recent) app->recent_files = split_recent_files(*recent);
    // Stays empty without a GPU, and export_movie then refuses the kinds that render pixels.
    if (context.gpu) app->render_state = RenderState{};
    if (automatic_check)
        app->update_receiver =
            app->update_checks.spawn(context.update_check ? context.update_check : endpoint_check(std::string(kUpdateEndpoint)));
    app->tutorial_seen = seen;
    if (!seen) app->tour_step = 0;
    app->dark_mode = style_is_dark();
    app->panel_sizes = read_panel_sizes(settings);
    // Entry 0 is the program itself, so a file named at the start is entry 1.
    if (context.args.size() > 1) open_path(*app->pending, context.args[1], PendingKind::Open, true);
    return app;
}

// The engine is made on first use, and later calls return the same one.
audio::AudioEngine& EditorApp::audio_engine() {
    if (!audio) audio.emplace();
    return *audio;
}

void EditorApp::save(ui::Settings& settings) const {
    settings.set(kRecentKey, join_lines(recent_files));
    settings.set(kLanguageKey, english() ? "en" : "de");
    // Written only once true, so a tour not yet seen leaves no key and starts again next time.
    if (tutorial_seen) settings.set(kSeenTutorialKey, "1");
    settings.set(kThemeKey, dark_mode ? "dark" : "light");
    write_panel_sizes(panel_sizes, settings);
}

// Runs the replacement at once when there are no unsaved changes. Otherwise it is kept and the
// question opens; update drops it if the question goes away while no save is under way.
void replace_document_guarded(EditorApp& app, Replacement replacement) {
    if (!app.state.dirty) {
        replacement(app);
        return;
    }
    app.held_replacement = HeldReplacement{std::move(replacement)};
    app.state.confirm_close = true;
}

void EditorApp::update(ui::FrameContext& ctx) {
    ui::FrameInput& input = ctx.input;
    const bool buttons_held = (input.buttons_down & kPointerButtons) != 0;
    // Undo and redo wait while something is being dragged.
    state.pointer_held = buttons_held || canvas.drag.has_value() || timeline_drag;

    // 1. dark mode, as the settings store it
    dark_mode = style_is_dark();
    // The in-app file browser (without the system's dialog) speaks the interface language.
    if (ctx.ui.dialogs.texts.cancel != tr("Abbrechen"))
        ctx.ui.dialogs.texts = {tr("OK"), tr("Abbrechen"), tr("Name"), tr("Übergeordneter Ordner"),
                                tr("Die Datei gibt es schon – OK ersetzt sie.")};
    // An open that waited for a question no longer shown (another document replaced the state): dropped.
    if (held_replacement && !held_replacement->saving && !state.confirm_close) held_replacement.reset();
    // 2. files
    apply_dropped_and_pending_files(*this, ctx);
    // 3.
    state.validate_context();
    // A test movie asked for while the last frame was drawn.
    if (std::exchange(test_movie_requested, false)) start_test_movie(*this);
    // 4. a close request: with unsaved changes it is cancelled and the question opens
    if (input.has_close_request() && !close_may_proceed(*this)) {
        for (ui::InputEvent& e : input.events)
            if (e.get<ui::CloseEvent>()) e.consumed = true;
    }
    // 5.
    read_keyboard_shortcuts(*this, ctx);
    // 6.
    bool playing_repaint = false;
    advance_stage_playback(*this, input.dt, playing_repaint);
    // Playback has to go on without any input, so it asks for the next frame itself.
    if (playing_repaint) ctx.request_repaint();
    // 7.
    lay_out_panels(*this, ctx);
    // 8., 9.
    slots.script_window(*this, ctx);
    if (export_options) slots.export_window(*this, ctx);
    // 10.
    help_window(ctx, *this);
    if (tutorial_window(ctx, *this)) tutorial_seen = true;
    // 11. the update check's answer
    if (update_receiver) {
        if (std::optional<UpdateResult> result = update_receiver->try_receive()) {
            // One check gives one answer: with the receiver gone, later frames skip this block.
            update_receiver.reset();
            if (auto text = update_message(*result, manual_update_check, kDownloadPage)) state.update_text = std::move(*text);
        } else {
            // No answer yet: look again in half a second, even if the user does nothing.
            ctx.request_repaint(0.5);
        }
    }
    // 12.
    if (test_movie && !slots.show_test_movie(*this, ctx)) test_movie.reset();
    // 13.
    dialog_windows(*this, ctx);
    // 14. a drag in progress becomes one step when it ends
    state.undo_checkpoint(buttons_held);
    // 15.
    std::string title = window_title(state);
    // The platform is called only when the text differs from the one last sent, not in every
    // frame.
    if (title != window_title_sent) {
        ctx.platform.set_title(title);
        window_title_sent = std::move(title);
    }
}

}  // namespace qz::editor_app
