#pragma once
// `EditorApp`: the editor's application object, made once before the first frame and driven by the window
// loop through `update` (once per frame) and `save` (every 30 seconds and at exit, into the settings). It
// holds the editing state of the open document, the stage view, the running test movie, the audio engine,
// the update check, the recent files, the queue of files waiting to be opened, and the plug-in points that
// the panels and windows of the other parts of the editor fill.
//
// `update` runs the frame's steps in a fixed order: dark mode, dropped and pending files, the context
// repair, a requested test movie, the close request, the keys, the stage playback, the panels, the script,
// export, help and tour windows, the update result, the test-movie window, the dialog windows, the undo
// checkpoint and last the window title.

#include "qz/editor_app/export_options.h"
#include "qz/editor_app/panel_layout.h"
#include "qz/editor_app/pending_files.h"
#include "qz/editor_app/canvas_state.h"
#include "qz/editor_app/test_movie.h"
#include "qz/editor_app/timeline.h"
#include "qz/editor_app/update_check.h"

#include <qz/audio/audio_engine.h>
#include <qz/editor/editor_state.h>
#include <qz/ui/settings.h>
#include <qz/ui/window.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qz::editor_app {

struct EditorApp;

// Present when the window has an OpenGL context, so that scene textures can be drawn (stage, test movie,
// export); absent in the headless harness, where those parts take their paths without a GPU.
struct RenderState {};

// The plug-in points of the other parts of the editor: the bodies of the panels and the windows that the
// frame draws at its places. Each is a placeholder until its part fills it in `placeholder_slots`.
struct Slots {
    using Draw = std::function<void(EditorApp&, ui::FrameContext&)>;
    Draw main_menu_bar;
    Draw timeline_body;
    Draw tools_scroll;
    Draw properties_scroll;
    Draw library_list;
    Draw stage_canvas;  // the central area's stage
    Draw zoom_control;
    Draw script_window;
    Draw export_window;  // drawn while `EditorApp::export_options` holds options
    // Draws the running test movie's window; false once that window was closed.
    std::function<bool(EditorApp&, ui::FrameContext&)> show_test_movie;
    // The dialog windows that the frame draws in their order around the shell's own three (message, error,
    // unsaved changes): each draws itself while its request field is filled.
    Draw convert_dialog;
    Draw new_document_dialog;
    Draw updates_dialog;
    Draw about_dialog;
};
Slots placeholder_slots();

// What the window loop hands to `EditorApp::make`.
struct CreationContext {
    ui::Platform& platform;
    const ui::Settings* settings = nullptr;  // none: no settings store (defaults, and no `save`)
    std::vector<std::string> args;           // the process arguments, program name first
    bool gpu = false;                        // the window has an OpenGL context
    // The automatic update check; the built-in endpoint's check when empty.
    UpdateChecks::CheckFn update_check;
};

// A document change that waits behind the unsaved-changes window: it runs once the user saved or chose not
// to save, and is dropped on "Abbrechen" or a save that failed or was cancelled.
using Replacement = std::function<void(EditorApp&)>;
struct HeldReplacement {
    Replacement run;
    bool saving = false;  // "Speichern" was chosen and the save (maybe its dialog) is under way
};

struct EditorApp {
    editor::EditorState state;
    CanvasState canvas;
    std::optional<TestMovieSession> test_movie;
    bool test_movie_requested = false;  // started at the next frame's start (menus, the dialog forms)
    std::optional<audio::AudioEngine> audio;  // made on first need, shared by playback, timeline and library
    UpdateChecks update_checks;
    std::optional<UpdateReceiver> update_receiver;
    std::string window_title_sent;
    std::vector<std::string> recent_files;  // newest first, at most 8
    std::vector<std::uint64_t> playback_sound_ids;
    std::optional<RenderState> render_state;
    std::shared_ptr<PendingQueue> pending = std::make_shared<PendingQueue>();
    // Entries taken from the queue that wait behind a held replacement, in queue order.
    std::vector<PendingFile> waiting_files;
    std::optional<HeldReplacement> held_replacement;
    bool close_confirmed = false;
    bool dark_mode = true;
    bool manual_update_check = false;
    bool tutorial_seen = false;
    bool help_open = false;
    std::optional<std::uint32_t> tour_step;
    std::optional<ExportOptions> export_options;
    bool timeline_drag = false;  // the timeline has a drag in its frame grid (set by the timeline)
    TimelineSounds timeline_sounds;  // what the timeline plays and decodes; empty: the audio engine
    PanelSizes panel_sizes;  // of the resizable panels, kept in the settings
    Slots slots = placeholder_slots();

    // The record for the first frame: style, settings, language, the welcome example, the update check,
    // and the command line's file queued for opening.
    static std::unique_ptr<EditorApp> make(const CreationContext& context);
    EditorApp() = default;
    EditorApp(const EditorApp&) = delete;
    EditorApp& operator=(const EditorApp&) = delete;

    // One frame of the editor.
    void update(ui::FrameContext& ctx);
    // The settings it writes: recent files, language, tutorial seen (only once seen), theme, panel sizes.
    void save(ui::Settings& settings) const;

    // The audio engine, made now when there is none.
    audio::AudioEngine& audio_engine();
    // Ends the update checks at exit (their cancel flags, at most a second of waiting in all); false when
    // one was still running after it.
    bool shutdown() { return update_checks.shutdown(); }
};

// Settings keys.
inline constexpr const char* kThemeKey = "quorizel_theme";
inline constexpr const char* kRecentKey = "quorizel_recent";
inline constexpr const char* kLanguageKey = "quorizel_lang";
inline constexpr const char* kAutoUpdateKey = "quorizel_autoupdate";
inline constexpr const char* kSeenTutorialKey = "quorizel_seen_tutorial";

// The interface language of the stored settings (true: English): "en" is English and any other stored value
// German; with none stored, or no settings, the locale's language.
bool interface_english(const ui::Settings* settings, const std::optional<std::string>& locale);

// The pieces between "\n" characters, empty ones included ("" gives one empty entry).
std::vector<std::string> split_recent_files(std::string_view text);
// Whether the toolkit's current colours are a dark style (its window background is dark).
bool style_is_dark();

// The title for a file name: "{}{} – Quorizel" with " •" while there are unsaved changes.
std::string window_title(const editor::EditorState& state);

// Replaces the document now, or, when the open one has unsaved changes, holds the replacement and opens the
// unsaved-changes window (files queued later wait behind it). Used by opening and importing files and by
// the examples.
void replace_document_guarded(EditorApp& app, Replacement replacement);

}  // namespace qz::editor_app
