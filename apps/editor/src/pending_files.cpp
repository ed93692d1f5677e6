// Reading and queuing files, reading XFL folders, and applying the queue: projects and foreign movies,
// images and sounds.
//
// Sections: the queue · XFL folders · open_path · applying entries.

#include "qz/editor_app/pending_files.h"

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/translation.h"

#include <qz/core/project_file.h>
#include <qz/core/text.h>
#include <qz/import/import.h>
#include <qz/core/files.h>
#include <qz/ui/window.h>

#include <sys/stat.h>

#include <algorithm>

namespace qz::editor_app {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------------------
// The queue

void PendingQueue::push(PendingFile file) {
    // The same mutex guards push and take_all, so files can be queued from one thread while
    // another empties the queue.
    std::lock_guard lock(mutex_);
    files_.push_back(std::move(file));
}

std::vector<PendingFile> PendingQueue::take_all() {
    std::lock_guard lock(mutex_);
    // Leaves an empty vector behind and releases the lock on return. The caller applies the
    // entries without holding it, so applying one may push to the queue again.
    return std::exchange(files_, {});
}

// ---------------------------------------------------------------------------------------------------------
// XFL folders

namespace {

// One instance is passed by reference through the whole recursion, so the file and byte limits
// hold for the entire tree and not per folder.
struct PackState {
    const PackLimits& limits;
    std::uint32_t files = 0;
    std::uint64_t bytes = 0;
};

// Adds the files below folder to the map and recurses into subfolders. Only a broken limit is an
// error; entries that cannot be examined, opened or read are skipped and do not count.
Result<void> walk(const fs::path& root, const fs::path& folder, import::XflFiles& files, PackState& pack, int depth) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return {};  // a folder that cannot be listed adds nothing
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path& path = it->path();
        // lstat: a link is never taken for the folder it names.
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // The starting folder has depth 0. With a limit of 2, two levels of subfolders are
            // read, and a folder found in the second level fails the walk, even if it is empty.
            if (depth >= pack.limits.depth)
                return fail(trf("Der Ordner ist zu tief verschachtelt (mehr als {} Ebenen)", pack.limits.depth));
            if (auto r = walk(root, path, files, pack, depth + 1); !r) return r;
            continue;
        }
        // Regular files and links; a link to a folder, FIFO or device is refused by the regular-file open.
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
        auto file = qz::RegularFile::open(path);
        if (!file) continue;
        // Checked before reading and counted after, so exactly limits.files files pass and the
        // next one that opens fails.
        if (pack.files >= pack.limits.files)
            return fail(trf("Der Ordner enthält zu viele Dateien (mehr als {})", pack.limits.files));
        // Compares with the room left instead of adding, so a huge size cannot wrap around. With a
        // limit of 100 and 90 bytes taken, a file of 10 fits and one of 11 fails before its
        // content is read.
        if (file->size() > pack.limits.bytes - pack.bytes)
            return fail(trf("Der Ordner ist zu groß (mehr als {} MiB)", pack.limits.bytes >> 20));
        auto data = file->read_at(0, file->size());
        if (!data) continue;
        // The key is the path relative to root, in UTF-8 with forward slashes. If two paths end up
        // with the same key, the one read later replaces the other.
        std::string name = utf8_lossy(path.lexically_relative(root).generic_string());
        std::replace(name.begin(), name.end(), '\\', '/');
        pack.bytes += data->size();
        files.insert_or_assign(std::move(name), make_bytes(std::move(*data)));
        ++pack.files;
    }
    return {};
}

}  // namespace

// root only shapes the names, and folder is where the walk starts. The totals begin at zero on
// each call, and after a failure files keeps what was read up to then.
Result<void> walk_dir(const fs::path& root, const fs::path& folder, import::XflFiles& files, const PackLimits& limits) {
    PackState pack{limits};
    return walk(root, folder, files, pack, 0);
}

Result<import::XflFiles> read_xfl_folder(const fs::path& folder, const PackLimits& limits) {
    import::XflFiles files;
    // The folder is its own root, so the names start below it. On failure the partly filled map is
    // discarded.
    if (auto r = walk_dir(folder, folder, files, limits); !r) return qz::unexpected(std::move(r.error()));
    return files;
}

// ---------------------------------------------------------------------------------------------------------
// open_path

namespace {

// The extension after the last dot; a name whose only dot is its first character has none.
std::string_view extension_of(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

}  // namespace

// Reads the path now and queues the result; nothing is applied or shown here. A failure travels in
// the entry as text, and apply_pending_file displays it when the entry's turn comes.
void open_path(PendingQueue& queue, const fs::path& path, PendingKind kind, bool say_why) {
    std::string name = qz::file_name_of(path).value_or("");
    PendingFile entry{name, {}, path, kind, std::nullopt};
    if (ascii_lower(extension_of(name)) == "xfl") {
        // An .xfl file stands for the folder it lies in, so that whole folder is read. A bare
        // "film.xfl" has no parent path and uses the current directory.
        fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
        auto files = read_xfl_folder(folder);
        if (files) entry.xfl_folder = std::move(*files);
        else entry.failure = files.error().message;
    } else {
        auto bytes = qz::read_regular_file(path);
        // Without say_why, or when open_failure has no reason to give, an unreadable file is
        // dropped without an entry.
        if (bytes) entry.bytes = std::move(*bytes);
        else if (auto why = say_why ? qz::open_failure(path) : std::nullopt) entry.failure = std::move(*why);
        else return;
    }
    queue.push(std::move(entry));
}

// ---------------------------------------------------------------------------------------------------------
// Applying entries

PendingKind kind_for_name(std::string_view name) {
    // Lower case first, so "PHOTO.PNG" is an image too. Names that match neither list are opened
    // as a project or movie.
    std::string lower = ascii_lower(name);
    if (lower.size() < 3) return PendingKind::Open;
    auto ends = [&](std::string_view e) { return std::string_view(lower).ends_with(e); };
    for (const char* e : {"png", "jpg", "jpeg", "gif", "webp", "bmp"})
        if (ends(e)) return PendingKind::Image;
    for (const char* e : {"mp3", "wav", "ogg", "flac"})
        if (ends(e)) return PendingKind::Sound;
    return PendingKind::Open;
}

void remember_recent_file(std::vector<std::string>& recent, const std::string& path) {
    constexpr std::size_t kMaxRecentFiles = 8;
    // Removing the path before inserting it moves a known file to the front instead of listing it
    // twice. The list runs from newest to oldest, and the ninth entry falls off.
    std::erase(recent, path);
    recent.insert(recent.begin(), path);
    if (recent.size() > kMaxRecentFiles) recent.resize(kMaxRecentFiles);
}

namespace {

void apply_sound(EditorApp& app, PendingFile file) {
    // The state asks for the sound's length through this callback, which passes the question on to
    // the app's audio engine.
    app.state.add_sound_file(std::move(file.name), std::move(file.bytes), [&app](const Document& d, std::uint64_t id) {
        return app.audio_engine().sound_duration(d, id);
    });
}

void apply_image(EditorApp& app, PendingFile file) {
    app.state.add_image_file(std::move(file.name), file.bytes, import::import_image);
}

// Loads the whole document before touching the open one, so a failed load only sets the error
// text. The replacement itself goes through replace_document_guarded and may have to wait.
void apply_open(EditorApp& app, PendingFile file) {
    // The reader is chosen from name and content, whereas the imported flag below goes by the name
    // alone. The first decides how the bytes are read, the second how the result is named and
    // saved.
    const bool project =
        import::movie_reader(import::MovieRule::Editor, file.name, file.bytes) == import::MovieReader::Project;
    std::vector<std::string> warnings;
    // The lambda joins the three ways of loading into one result. Only the importers deliver
    // warnings; a project leaves the list empty.
    Result<Document> loaded = [&]() -> Result<Document> {
        if (project) return load_project(file.bytes);
        auto imported = file.xfl_folder ? import::import_xfl_folder(*file.xfl_folder)
                                        : import::import_file(file.name, file.bytes);
        if (!imported) return qz::unexpected(std::move(imported.error()));
        warnings = std::move(imported->warnings);
        return std::move(imported->document);
    }();
    // The raw input is not needed after loading. It is released here because file moves into a
    // replacement that may wait for an answer; its name and path are still used there.
    file.bytes = {};
    file.xfl_folder.reset();
    if (!loaded) {
        app.state.error_text = trf("{} konnte nicht geöffnet werden:", file.name) + "\n" + loaded.error().to_string();
        return;
    }
    const bool imported = !import::has_project_name(file.name);
    // An import gets a project name: "intro.gif" becomes "intro.qzd", and a name without a dot has
    // the ending appended.
    std::string file_name = file.name;
    if (imported) {
        auto dot = file_name.rfind('.');
        if (dot != std::string::npos) file_name.resize(dot);
        file_name += ".qzd";
    }
    // Shared, so that the replacement can wait in a copyable function.
    struct Opened {
        Document document;
        std::string file_name;
        bool imported = false;
        PendingFile file;
        std::vector<std::string> warnings;
    };
    auto opened = std::make_shared<Opened>(Opened{std::move(*loaded), std::move(file_name), imported, std::move(file),
                                                  std::move(warnings)});
    replace_document_guarded(app, [opened](EditorApp& a) {
        // The function moves the contents out of the shared block, so it can do its work only
        // once, however many copies of it exist.
        Opened& o = *opened;
        a.test_movie.reset();
        a.state.open_document(std::move(o.document), std::move(o.file_name));
        if (!o.imported) {
            // Only a file with a project name becomes the save path and a recent file. An import
            // leaves this branch out, so its source file is not recorded as the place to save to.
            a.state.saved_path = o.file.path;
            remember_recent_file(a.recent_files, utf8_lossy(o.file.path.native()));
            return;
        }
        // An import exists only in memory as a project, so it counts as unsaved from the start.
        a.state.dirty = true;
        editor::MessageDialog message{trf("Import von {}", o.file.name), std::move(o.warnings)};
        if (message.lines.empty()) message.lines.emplace_back(tr("Alles wurde übernommen."));
        a.state.message = std::move(message);
    });
}

}  // namespace

void apply_pending_file(EditorApp& app, PendingFile file) {
    // Tested before the kind, because a failed entry carries no content for the appliers to read.
    if (file.failure) {
        app.state.error_text = trf("{} konnte nicht geöffnet werden:", file.name) + "\n" + *file.failure;
        return;
    }
    switch (file.kind) {
    case PendingKind::Sound: return apply_sound(app, std::move(file));
    case PendingKind::Image: return apply_image(app, std::move(file));
    case PendingKind::Open: return apply_open(app, std::move(file));
    }
}

// Run with a frame's input: first queues the dropped files, then applies everything due. Drops
// take the same path as files queued elsewhere, so all of them stop behind a replacement that is
// waiting.
void apply_dropped_and_pending_files(EditorApp& app, ui::FrameContext& ctx) {
    for (ui::InputEvent& event : ctx.input.events) {
        const ui::DropEvent* drop = event.get<ui::DropEvent>();
        if (!drop || event.consumed) continue;
        // Marked before reading, so a drop that turns out to be unreadable is still used up.
        event.consumed = true;
        const fs::path path(drop->path);
        std::string name = qz::file_name_of(path).value_or("");
        // An .xfl needs its whole folder, which open_path reads; other files are read here.
        if (std::string_view(ascii_lower(name)).ends_with(".xfl")) {
            open_path(*app.pending, path, PendingKind::Open);
            continue;
        }
        auto bytes = qz::read_regular_file(path);
        if (!bytes) continue;
        // Determined on its own line because the next one moves name away.
        PendingKind kind = kind_for_name(name);
        app.pending->push({std::move(name), std::move(*bytes), path, kind, std::nullopt});
    }

    // Files held back in an earlier frame come first, ahead of what has been queued since, which
    // keeps the order of arrival. The exchange also empties waiting_files for the loop to refill.
    std::vector<PendingFile> entries = std::exchange(app.waiting_files, {});
    for (PendingFile& f : app.pending->take_all()) entries.push_back(std::move(f));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Tested before each entry, since applying the previous one may have started the wait. If
        // A, B and C are due and A has to ask, B and C go back to waiting_files and are tried
        // again on the next call.
        if (app.held_replacement) {
            // Behind an open that waits for the user's answer.
            std::move(entries.begin() + std::ptrdiff_t(i), entries.end(), std::back_inserter(app.waiting_files));
            break;
        }
        apply_pending_file(app, std::move(entries[i]));
    }
}

}  // namespace qz::editor_app
