// The export: what the click does before the file dialog, and what the dialog's continuation writes.
//
// Sections: outcomes and texts · `export_movie`, kind by kind.

#include "qz/editor_app/export.h"

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/form_windows.h"
#include "qz/editor_app/translation.h"

#include <qz/core/atomic_file.h>
#include <qz/core/display.h>
#include <qz/core/files.h>
#include <qz/core/project_file.h>
#include <qz/core/text.h>
#include <qz/exporter/frames.h>
#include <qz/exporter/html5.h>
#include <qz/exporter/names.h>
#include <qz/exporter/video.h>
#include <qz/exporter/writers.h>
#include <qz/render/svg.h>
#include <qz/render/target.h>
#include <qz/ui/file_dialog.h>
#include <qz/ui/platform.h>
#include <qz/ui/window.h>

#include <cstdlib>
#include <memory>

namespace qz::editor_app {
namespace {

// ---- outcomes and texts -----------------------------------------------------------------------------------

// The library's texts are German; known ones have rows of their own.
Error translated(Error e) {
    // The view handed to tr points into the message being replaced, so a new string is built
    // before the assignment.
    e.message = std::string(tr(std::string_view(e.message)));
    return e;
}

// Carries the error of a failed result over into an outcome, whatever its value type. Call it only
// after the result has tested false, since it reads the error unchecked.
template <class T> ExportOutcome failed(Result<T>&& r) { return unexpected(translated(std::move(r).error())); }

// A path's native text need not be valid UTF-8. This form is for messages only; the writers get
// the path itself.
std::string shown(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

ExportOutcome saved(const std::filesystem::path& path) { return std::string(tr("Gespeichert:")) + " " + shown(path); }

ExportOutcome frames_to(std::uint32_t n, const std::filesystem::path& path) {
    return fmt::format("{} {} {}", n, tr("Bilder →"), shown(path));
}

using Continuation = std::function<ExportOutcome(const std::filesystem::path&)>;

// Shows the dialog; the continuation's outcome (or the cancel) reaches the window in the frame the answer arrives.
Result<void> ask(EditorApp& app, ui::FrameContext& ctx, ui::FileDialogRequest request, Continuation then) {
    // The callback runs in a later frame and holds the app by reference, so the app must outlive
    // the dialog. Whatever else the continuation needs has to be captured by value.
    bool shown_now = ctx.ui.dialogs.show(ctx.platform, request, [&app, then = std::move(then)](std::optional<std::filesystem::path> path) {
        // A cancel is an outcome without text. Its message is empty, so it replaces an older
        // message in an open export window but leaves the status line alone.
        if (!path) return deliver_export_outcome(app, std::optional<std::string>());
        deliver_export_outcome(app, then(*path));
    });
    // The caller learns of this at once through the returned error, not through
    // deliver_export_outcome.
    if (!shown_now) return fail(tr("Es ist schon ein Dateidialog offen"));
    return {};
}

// The filter's extension is written without the dot that the suggested name has.
ui::FileDialogRequest save_request(const std::string& name, const char* filter, const char* extension) {
    return ui::FileDialogRequest::save(name, {{filter, {extension}}});
}

}  // namespace

// The window may have been closed while the file dialog was open; the outcome then goes to the
// status line.
void deliver_export_outcome(EditorApp& app, const ExportOutcome& outcome) {
    std::string message = export_message(outcome);
    if (app.export_options) app.export_options->message = std::move(message);
    else if (!message.empty()) app.state.status = std::move(message);
}

// Does everything that can fail early first, then opens the dialog and leaves the writing to a
// continuation. An error returned here arose before the dialog or in opening it. Success means
// only that the dialog was opened; the result of the writing comes later through
// deliver_export_outcome.
Result<void> export_movie(EditorApp& app, ui::FrameContext& ctx, const ExportOptions& options) {
    const editor::EditorState& s = app.state;
    // A copy of the document as it was at the click, so edits made while the dialog is open do not
    // reach the export. The continuations share it through the pointer.
    auto doc = std::make_shared<const Document>(s.document);
    std::string stem = exporter::export_stem(s.file_name);
    ExportKind kind = options.kind;
    bool frames_kind = kind == ExportKind::PngSequence || kind == ExportKind::AnimatedGif || kind == ExportKind::Mp4Video ||
                       kind == ExportKind::SpriteSheet;
    // Checked before the dialog, so nobody picks a file name for an export that cannot run. SVG
    // and the HTML5 package skip these checks.
    if (kind == ExportKind::PngImage || frames_kind) {
        if (!app.render_state) return fail(tr("Kein GPU-Renderer verfügbar (OpenGL)"));
        exporter::ExportSize size = exporter::export_size(*doc, options.scale);
        if (!exporter::size_fits(size))
            return fail(trf("Exportgröße {} × {} px ist zu groß – höchstens 8192 px je Seite", size.width, size.height));
    }
    exporter::FrameSettings settings;
    settings.scale = options.scale;
    settings.first_frame = options.first_frame;
    settings.last_frame = options.last_frame;
    // The form hides the checkbox for GIF and MP4 but keeps its value. Ticked for a PNG sequence
    // and then switched to MP4, options.transparent is still true and becomes false here.
    settings.transparent = options.transparent && kind != ExportKind::AnimatedGif && kind != ExportKind::Mp4Video;
    settings.run_scripts = options.run_scripts;

    switch (kind) {
    case ExportKind::PngImage: {
        // Rendered before the dialog: the image shows the frame that was current at the click.
        std::vector<RenderItem> items = display_list(*doc, s.current_timeline(), s.current_frame, false);
        exporter::FrameRenderer renderer;
        exporter::ExportSize size = exporter::export_size(*doc, options.scale);
        auto pixels = renderer.render(*doc, items, options.scale, size, options.transparent);
        if (!pixels) return unexpected(translated(std::move(pixels).error()));
        auto png = render::encode_png(*pixels, size.width, size.height);
        if (!png) return unexpected(std::move(png).error());
        // std::function needs a callable that can be copied; through the shared pointer such
        // copies do not duplicate the image bytes.
        auto bytes = std::make_shared<const Bytes>(std::move(*png));
        return ask(app, ctx, save_request(stem + ".png", "PNG", "png"), [bytes](const std::filesystem::path& path) -> ExportOutcome {
            if (auto r = write_file_atomic(path, *bytes); !r) return failed(std::move(r));
            return saved(path);
        });
    }
    case ExportKind::SvgImage: {
        // Taken at the click, as for the PNG image, so moving to another frame while the dialog is
        // open changes nothing.
        std::vector<RenderItem> items = display_list(*doc, s.current_timeline(), s.current_frame, false);
        // The last argument is true when the scene itself is being edited and false inside a
        // nested symbol.
        auto svg = std::make_shared<const std::string>(render::write_svg_frame(*doc, items, s.edit_path.empty()));
        return ask(app, ctx, save_request(stem + ".svg", "SVG", "svg"), [svg](const std::filesystem::path& path) -> ExportOutcome {
            if (auto r = write_file_atomic(path, *svg); !r) return failed(std::move(r));
            return saved(path);
        });
    }
    case ExportKind::PngSequence: {
        // A sequence is many files, so the user picks a folder and the stem is passed along for
        // their names.
        ui::FileDialogRequest request = ui::FileDialogRequest::choose_folder(tr("Ordner für die PNG-Sequenz wählen"));
        return ask(app, ctx, request, [doc, settings, stem](const std::filesystem::path& folder) -> ExportOutcome {
            // The frames are rendered only now, after the folder is chosen, from the captured
            // document and settings.
            auto n = exporter::export_png_sequence(*doc, settings, folder, stem);
            if (!n) return failed(std::move(n));
            return fmt::format("{} {} {}", *n, tr("Bilder gespeichert in"), shown(folder));
        });
    }
    case ExportKind::AnimatedGif:
        return ask(app, ctx, save_request(stem + ".gif", "GIF", "gif"),
                   [doc, settings](const std::filesystem::path& path) -> ExportOutcome {
                       auto n = exporter::export_gif(*doc, settings, path);
                       if (!n) return failed(std::move(n));
                       return frames_to(*n, path);
                   });
    case ExportKind::SpriteSheet:
        // The suffix keeps the suggested name apart from that of the single image:
        // "film-sheet.png" beside "film.png".
        return ask(app, ctx, save_request(stem + "-sheet.png", "PNG", "png"),
                   [doc, settings](const std::filesystem::path& path) -> ExportOutcome {
                       auto sheet = exporter::export_sprite_sheet(*doc, settings, path);
                       if (!sheet) return failed(std::move(sheet));
                       return fmt::format("{} {} {} ({}×{})", sheet->frames, tr("Bilder →"), shown(path),
                                          sheet->layout.width, sheet->layout.height);
                   });
    case ExportKind::Mp4Video: {
        // getenv returns null when the variable is not set, and a null pointer must not be turned
        // into a string, hence the empty text below.
        const char* path_list = std::getenv("PATH");
        // Looked up before the dialog, so a missing ffmpeg is reported at the click. The path
        // found is then copied into the continuation.
        auto program = exporter::find_ffmpeg(ctx.platform.own_folder(), path_list ? path_list : "");
        if (!program)
            return fail(tr("ffmpeg wurde nicht gefunden. Bitte installieren (https://ffmpeg.org) und in den PATH aufnehmen."));
        return ask(app, ctx, save_request(stem + ".mp4", "MP4", "mp4"),
                   [doc, settings, program = *program](const std::filesystem::path& path) -> ExportOutcome {
                       auto n = exporter::export_video(*doc, settings, {program, path});
                       if (!n) return failed(std::move(n));
                       return frames_to(*n, path);
                   });
    }
    case ExportKind::Html5Package: {
        auto folder = exporter::find_web_player(ctx.platform.own_folder());
        if (!folder)
            return fail(tr("Der Web-Player (Ordner web-player) wurde nicht neben dem Editor gefunden. Bitte das komplette "
                           "Quorizel-Paket verwenden."));
        // The project is serialised at the click, so the continuation needs only these bytes and
        // not the document.
        auto project = save_project(*doc);
        if (!project) return unexpected(std::move(project).error());
        auto bytes = std::make_shared<const Bytes>(std::move(*project));
        return ask(app, ctx, save_request(stem + "-html5.zip", "ZIP", "zip"),
                   [bytes, folder = *folder, stem](const std::filesystem::path& path) -> ExportOutcome {
                       // The whole package is built in memory first; if that fails, the chosen
                       // file has not been touched.
                       auto zip = exporter::build_html5_package(folder, *bytes, stem);
                       if (!zip) return failed(std::move(zip));
                       if (auto r = write_file_atomic(path, *zip); !r) return failed(std::move(r));
                       return saved(path);
                   });
    }
    }
    // Each case above returns, so this is reached only by a value that none of them names.
    return {};
}

}  // namespace qz::editor_app
