// Files on their way in: dropped and queued projects, foreign movies, images and sounds with their
// messages; what cannot be read; the recent files; XFL folders read file by file, with their caps, and
// opened.

#include "editor_fixture.h"
#include "editor_test_util.h"

#include <qz/core/json.h>
#include <qz/examples/sounds.h>
#include <qz/import/import.h>
#include <qz/render/target.h>

#include <swf_writer.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>

namespace qz::editor_app::test {
namespace {

// Each byte is 90, alpha included. The cast comes first so that the product is computed in size_t:
// 40 × 20 × 4 gives 3200 bytes. If encoding fails, the result is empty and the test that uses it
// fails at its import.
Bytes png_of(std::uint32_t w, std::uint32_t h) {
    auto png = render::encode_png(std::vector<std::uint8_t>(std::size_t(w) * h * 4, 90), w, h);
    return png ? std::move(*png) : Bytes{};
}

// A movie of one empty frame; a stage of 0 × 0 makes the importer warn.
Bytes swf_movie(bool bad_stage = false) {
    swf::testing::MovieWriter movie;
    if (bad_stage) movie.frame_size = {0, 0, 0, 0};
    movie.show_frame().end();
    return movie.fws();
}

// Short enough that the status line reports it as 0.2 s.
Bytes wav_sound() { return examples::build_example_wav(examples::synth_example_sound()); }

// Each test starts with the tour step cleared and one frame already drawn. Files reach the editor
// in two ways: `drop` goes through the window and applies them within its own frame, while
// `open_path` puts them in the pending queue, where they wait for the next frame or for
// `take_all`.
class Files : public EditorFixture {
protected:
    void SetUp() override {
        // The base must run first, since `app` is used right after it.
        EditorFixture::SetUp();
        app->tour_step.reset();
        frame();
    }
    // Drops the files onto the window in one frame.
    void drop(std::initializer_list<fs::path> paths) {
        // All files are handed over before the single frame runs, so several paths are handled
        // together and in the order given.
        for (const fs::path& p : paths) h.drop(p.string());
        frame();
    }
    // Looks at the first keyframe of the first layer of the timeline being edited, so it follows
    // the editor into a symbol. The pointer leads into the element vector and goes stale once
    // elements are added or removed; an empty keyframe gives null.
    const Element* last_element() const {
        const auto& elements = app->state.current_timeline().layers[0].keyframes[0].elements;
        return elements.empty() ? nullptr : &elements.back();
    }
};

TEST_F(Files, KindsByTheNamesEnding) {
    // Just the last letters count, in either case and without needing a dot: "xpng" and "gif" are
    // images. Whatever matches no image or sound ending, such as "pn", the empty name or
    // "x.tar.gz", falls to Open, where the reader decides.
    const std::pair<const char*, PendingKind> cases[] = {
        {"Photo.PNG", PendingKind::Image}, {"xpng", PendingKind::Image},   {"a.jpeg", PendingKind::Image},
        {"b.webp", PendingKind::Image},    {"c.bmp", PendingKind::Image},  {"gif", PendingKind::Image},
        {"Boing.MP3", PendingKind::Sound}, {"d.flac", PendingKind::Sound}, {"e.ogg", PendingKind::Sound},
        {"movie.swf", PendingKind::Open},  {"x.tar.gz", PendingKind::Open}, {"pn", PendingKind::Open},
        {"", PendingKind::Open},           {"Scene.xfl", PendingKind::Open},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(kind_for_name(name), kind) << name;
}

TEST_F(Files, ADroppedImageIsCentredOnTheStageOrOnTheSymbolsOrigin) {
    fs::path png = dir.write("Photo.PNG", png_of(40, 20));
    // Ids are handed out in sequence, so the next free one is noted before the drop: the asset
    // takes `id` and the bitmap element on the stage takes `id + 1`.
    const std::uint64_t id = state().document.next_id;
    drop({png});
    const Asset* asset = state().document.find_asset(id);
    ASSERT_TRUE(asset && asset->image());
    EXPECT_EQ(asset->name, "Photo.PNG");
    const Element* e = last_element();
    ASSERT_TRUE(e && e->get<Bitmap>());
    EXPECT_EQ(e->get<Bitmap>()->asset, id);
    EXPECT_EQ(e->id, id + 1);
    // The transform places the top left corner, so centring the 40 × 20 image takes half its size,
    // 20 and 10, off the middle of the stage.
    EXPECT_EQ(e->transform.x, state().document.width / 2 - 20);
    EXPECT_EQ(e->transform.y, state().document.height / 2 - 10);
    // The new element replaces the selection, so it can be moved at once.
    EXPECT_EQ(state().selection, std::vector<std::uint64_t>{e->id});

    // Inside a symbol: around its origin.
    Symbol s = editor::test::symbol(5000, {editor::test::layer(5001, {editor::test::span(0, 1)})});
    state().document.symbols.push_back(s);
    // The symbol's ids 5000 and 5001 were set by hand; raising the counter past them keeps the ids
    // of the next drop from meeting them.
    state().document.next_id = 6000;
    state().enter_symbol(5000);
    frame();
    drop({png});
    const auto& inside = state().current_timeline().layers[0].keyframes[0].elements;
    // The keyframe was empty, so this one element is the dropped one, and half its size off the
    // origin gives -20 and -10.
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].transform.x, -20);
    EXPECT_EQ(inside[0].transform.y, -10);
}

TEST_F(Files, ASoundGoesIntoTheLibraryWithItsLength) {
    fs::path wav = dir.write("Boing.WAV", wav_sound());
    const std::uint64_t id = state().document.next_id;
    drop({wav});
    const Asset* asset = state().document.find_asset(id);
    ASSERT_TRUE(asset && asset->sound());
    // The format is the name's ending in lower case: ".WAV" gives "wav".
    EXPECT_EQ(asset->sound()->format, "wav");
    // Unlike an image, a sound puts nothing on the stage: it is selected in the library, and the
    // status line tells how to assign it to a keyframe.
    EXPECT_EQ(state().library_selection, editor::LibraryItem::asset(id));
    EXPECT_EQ(state().status, "Sound „Boing.WAV“ importiert (0.2 s). Auf die Bühne ziehen, um ihn dem aktuellen "
                              "Schlüsselbild zuzuweisen.");
    EXPECT_TRUE(state().dirty);
    EXPECT_TRUE(app->audio);  // made for the length, kept for the run

    // A name without a dot gives an empty format.
    open_path(*app->pending, dir.write("boingwav", wav_sound()), PendingKind::Sound);
    // `open_path` just queues the file; this frame applies it, so the asset at the back of the
    // list is the new one.
    frame();
    EXPECT_EQ(state().document.assets.back().sound()->format, "");
}

TEST_F(Files, WhatCannotBeDecodedGivesItsErrorWindow) {
    // Three of the texts are beginnings, because the reader's own reason follows them; the one for
    // sounds is the whole message.
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"kaputt.mp3", "„kaputt.mp3“ ist kein lesbarer Sound (unterstützt: MP3, OGG, WAV, FLAC)."},
        {"kaputt.png", "Bild konnte nicht gelesen werden: "},
        {"kaputt.qzd", "kaputt.qzd konnte nicht geöffnet werden:\n"},
        {"kaputt.swf", "kaputt.swf konnte nicht geöffnet werden:\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that a message left by the case before can't pass for this
        // one's.
        state().error_text.reset();
        const Document before = state().document;
        // The four files hold the same bytes, which start like a PNG and then turn into plain
        // text. The name therefore picks the reader, and each reader has to reject the content by
        // itself.
        drop({dir.write(c.name, std::string_view("\x89PNG nicht wirklich"))});
        ASSERT_TRUE(state().error_text);
        EXPECT_TRUE(state().error_text->starts_with(c.text)) << *state().error_text;
        // Nothing stays; the ids taken are not given back.
        EXPECT_EQ(state().document.assets, before.assets);
        EXPECT_EQ(state().document.root, before.root);
        EXPECT_GE(state().document.next_id, before.next_id);
        // A failed open leaves the current project in place, with its name.
        EXPECT_EQ(state().file_name, "Willkommen.qzd");
    }
    set_english(true);
    drop({dir.write("kaputt.ogg", std::string_view("x"))});
    EXPECT_EQ(state().error_text, "\"kaputt.ogg\" is not a readable sound (supported: MP3, OGG, WAV, FLAC).");
}

TEST_F(Files, AProjectOpensUnderItsNameAndJoinsTheRecentFiles) {
    fs::path notes = dir.write("notes.json", write_document_json(Document::make(300, 200, 10)));
    drop({notes});
    EXPECT_EQ(state().file_name, "notes.json");
    // A .json project counts as the editor's own file: it keeps its name and its path, starts
    // unchanged and joins the recent files.
    EXPECT_EQ(state().saved_path, notes);
    EXPECT_FALSE(state().dirty);
    EXPECT_FALSE(state().message);
    EXPECT_EQ(app->recent_files, std::vector<std::string>{notes.string()});

    // A file without an ending that holds JSON is read as a project but counts as an import.
    fs::path plain = dir.write("notiz", write_document_json(Document::make(300, 200, 10)));
    drop({plain});
    // The import gets ".qzd" added to its name and has no path to save to, so it starts as
    // changed.
    EXPECT_EQ(state().file_name, "notiz.qzd");
    EXPECT_FALSE(state().saved_path);
    EXPECT_TRUE(state().dirty);
    ASSERT_TRUE(state().message);
    EXPECT_EQ(state().message->lines, std::vector<std::string>{"Alles wurde übernommen."});
    // Still the one entry from notes.json: an import is not remembered.
    EXPECT_EQ(app->recent_files.size(), 1u);
}

TEST_F(Files, AForeignMovieIsImportedWithItsWarnings) {
    const struct {
        const char* name;
        const char* file_name;
        bool bad_stage;
    } cases[] = {{"movie.swf", "movie.qzd", false}, {"archive.tar.gz", "archive.tar.qzd", true}, {"film", "film.qzd", true}};
    // The new name swaps the last ending for .qzd, so "archive.tar.gz" becomes "archive.tar.qzd",
    // and "film", which has none, becomes "film.qzd".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state().dirty = false;  // the open guard is tested elsewhere
        Bytes bytes = swf_movie(c.bad_stage);
        // The same bytes go through the importer directly, so the expected warnings follow its
        // wording and needn't be spelled out here.
        auto expected = import::import_file(c.name, bytes);
        ASSERT_TRUE(expected);
        drop({dir.write(c.name, bytes)});
        EXPECT_EQ(state().file_name, c.file_name);
        EXPECT_TRUE(state().dirty);
        EXPECT_FALSE(state().saved_path);
        ASSERT_TRUE(state().message);
        EXPECT_EQ(state().message->title, std::string("Import von ") + c.name);
        if (expected->warnings.empty())
            EXPECT_EQ(state().message->lines, std::vector<std::string>{"Alles wurde übernommen."});
        else
            EXPECT_EQ(state().message->lines, expected->warnings);
        // Checks the test's own premise: a bad stage must give warnings and a good one none, or
        // one of the two branches above would go unused.
        EXPECT_EQ(c.bad_stage, !expected->warnings.empty());
    }
    EXPECT_TRUE(app->recent_files.empty());
    // The message window shows each line after a bullet.
    h.frames(2);
    EXPECT_TRUE(h.shows("• " + state().message->lines[0]));
    ASSERT_TRUE(h.click("OK"));
    EXPECT_FALSE(state().message);
}

TEST_F(Files, OpeningEndsTheTestMovieAndClosesEveryWindow) {
    // Both a running test movie and an open error window are set up first, so that the checks
    // below show the opening itself clearing them.
    app->test_movie = TestMovieSession::make(state().document, "x");
    state().error_text = "alt";
    open_path(*app->pending, dir.write("neu.qzd", project_bytes(Document::make(100, 100, 5))), PendingKind::Open);
    frame();
    EXPECT_FALSE(app->test_movie);
    EXPECT_FALSE(state().error_text);
    EXPECT_EQ(state().file_name, "neu.qzd");
}

TEST_F(Files, FilesDroppedTogetherApplyInOrderAndTwiceQueuedTwice) {
    fs::path a = dir.write("a.qzd", project_bytes(Document::make(100, 100, 5)));
    fs::path b = dir.write("b.qzd", project_bytes(Document::make(200, 100, 5)));
    drop({a, b});
    // Both projects were opened in the one frame; the later one stays, and the recent list has the
    // newest in front.
    EXPECT_EQ(state().file_name, "b.qzd");
    EXPECT_EQ(app->recent_files, (std::vector<std::string>{b.string(), a.string()}));

    fs::path png = dir.write("p.png", png_of(2, 2));
    open_path(*app->pending, png, PendingKind::Image);
    open_path(*app->pending, png, PendingKind::Image);
    frame();
    // The project b.qzd came without assets, so the two are the same picture imported twice: the
    // queue doesn't merge equal paths.
    EXPECT_EQ(state().document.assets.size(), 2u);
}

TEST_F(Files, RecentFilesMoveToTheFrontAndKeepEight) {
    std::vector<std::string> recent;
    // Nine names go in, f0 to f8, each to the front; the cap of eight pushes out the oldest, f0.
    for (int i = 0; i < 9; ++i) remember_recent_file(recent, "f" + std::to_string(i));
    EXPECT_EQ(recent, (std::vector<std::string>{"f8", "f7", "f6", "f5", "f4", "f3", "f2", "f1"}));
    // A name already in the list moves instead of being added again: f3 leaves its place between
    // f4 and f2, and the length stays at eight.
    remember_recent_file(recent, "f3");
    EXPECT_EQ(recent, (std::vector<std::string>{"f3", "f8", "f7", "f6", "f5", "f4", "f2", "f1"}));
}

TEST_F(Files, OnlyRegularFilesOfAtMost2GiBAreRead) {
    // Opening a FIFO for reading blocks until something opens its other end, and nothing here
    // does. The file type has to be checked without waiting on it.
    fs::path fifo = dir.path / "fifo.qzd";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::path big = dir.path / "big.qzd";
    std::ofstream(big).put('{');
    // One byte past the limit. Resizing leaves a hole in the file, so it takes up next to no disk
    // space.
    fs::resize_file(big, qz::kMaxInputFile + 1);  // sparse
    auto start = std::chrono::steady_clock::now();
    // A pipe, a file that is too large, a folder, a missing file and a device without an end: each
    // has to be turned down before its content is read.
    for (const fs::path& p : {fifo, big, dir.path, dir.path / "fehlt.png", fs::path("/dev/zero")}) {
        SCOPED_TRACE(p.string());
        open_path(*app->pending, p, PendingKind::Open);
        // The frame run by `drop` would also apply whatever `open_path` had queued just before, so
        // the missing error below covers both ways in.
        drop({p});
        EXPECT_TRUE(app->pending->take_all().empty());
        EXPECT_FALSE(state().error_text);
    }
    // Reading /dev/zero to its end would not finish, and neither would waiting on the pipe; the
    // bound also catches a reader that goes through gigabytes first.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(state().file_name, "Willkommen.qzd");
}

TEST_F(Files, AskedToSayWhyAFileThatCannotBeOpenedGivesTheSystemsReason) {
    // The last argument asks for a report. Without it, the same missing file is passed over in
    // silence, as the test above shows.
    open_path(*app->pending, dir.path / "fehlt.png", PendingKind::Image, true);
    frame();
    EXPECT_EQ(state().error_text, "fehlt.png konnte nicht geöffnet werden:\nNo such file or directory");
}

// ---- XFL folders ------------------------------------------------------------------------------------

// The files by path, as sorted text.
std::vector<std::pair<std::string, std::string>> entries(const import::XflFiles& files) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [path, bytes] : files) out.emplace_back(path, std::string(bytes->begin(), bytes->end()));
    // Sorted, because neither the order of a folder listing nor that of the map should decide
    // whether two results are equal.
    std::sort(out.begin(), out.end());
    return out;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

TEST_F(Files, AnXflFolderIsReadFileByFile) {
    fs::path doc = dir.path / "Szene";
    dir.write("Szene/DOMDocument.xml", std::string_view("<DOMDocument/>"));
    dir.write("Szene/Scene.XFL", std::string_view("PROXY"));
    dir.write("Szene/LIBRARY/Kreis.xml", std::string_view("<DOMSymbolItem/>"));
    dir.write("Szene/LIBRARY/tief/leer.bin", std::string_view(""));
    std::string big(300000, 'b');
    dir.write("Szene/bin/M 1.dat", big);
    // A link to a file is read; a link to a folder, a FIFO and a socket are not.
    dir.write("draussen/geheim.txt", std::string_view("nicht packen"));
    // If the link were followed, geheim.txt from outside the folder would show up among the
    // entries.
    fs::create_symlink(dir.path / "draussen", doc / "LIBRARY" / "link");
    // A link to a file is read through, so kopie.xml must come out with the text of
    // DOMDocument.xml.
    fs::create_symlink(doc / "DOMDocument.xml", doc / "kopie.xml");
    ASSERT_EQ(::mkfifo((doc / "fifo").c_str(), 0600), 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sock_path = (doc / "sock").string();
    // `addr{}` zeroed the array, so copying at most its size less one keeps the closing zero byte.
    // The array is short, which limits how long the path of the test folder may be.
    std::strncpy(addr.sun_path, sock_path.c_str(), sizeof addr.sun_path - 1);
    // Binding is what creates the socket's entry in the folder, so it has to come before the
    // folder is read.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    open_path(*app->pending, doc / "Scene.XFL", PendingKind::Open);
    ::close(sock);
    // Taken straight from the queue with no frame in between, so the entry can be looked at before
    // the editor applies it.
    std::vector<PendingFile> queued = app->pending->take_all();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].name, "Scene.XFL");
    // The path stays that of the marker file, while the content of the folder around it travels in
    // `xfl_folder`.
    EXPECT_EQ(queued[0].path, doc / "Scene.XFL");
    EXPECT_FALSE(queued[0].failure);
    ASSERT_TRUE(queued[0].xfl_folder);
    // Paths are relative to the marker's folder and use "/". The empty file is kept, and capitals
    // sort before small letters, which puts "Scene.XFL" ahead of "bin/M 1.dat".
    EXPECT_EQ(entries(*queued[0].xfl_folder), (Entries{
                                                  {"DOMDocument.xml", "<DOMDocument/>"},
                                                  {"LIBRARY/Kreis.xml", "<DOMSymbolItem/>"},
                                                  {"LIBRARY/tief/leer.bin", ""},
                                                  {"Scene.XFL", "PROXY"},
                                                  {"bin/M 1.dat", big},
                                                  {"kopie.xml", "<DOMDocument/>"},
                                              }));

    // Only the marker: one entry.
    dir.write("Allein/a.xfl", std::string_view("x"));
    open_path(*app->pending, dir.path / "Allein" / "a.xfl", PendingKind::Open);
    EXPECT_EQ(entries(app->pending->take_all().at(0).xfl_folder.value()), (Entries{{"a.xfl", "x"}}));
}

TEST_F(Files, ReadingAFolderStopsAtItsCaps) {
    dir.write("X/a/b/c.txt", std::string_view("123"));
    dir.write("X/d.txt", std::string_view("45678"));
    dir.write("X/e.txt", std::string_view("9"));
    const struct {
        // The limits are depth, number of files and total bytes. The folder has two levels, three
        // files and 3 + 5 + 1 = 9 bytes, so each case falls one short in a single limit. The last
        // message counts in whole MiB, which turns 8 bytes into 0.
        PackLimits limits;
        const char* reason;
    } cases[] = {
        {{1, 100, 100}, "Der Ordner ist zu tief verschachtelt (mehr als 1 Ebenen)"},
        {{5, 2, 100}, "Der Ordner enthält zu viele Dateien (mehr als 2)"},
        {{5, 100, 8}, "Der Ordner ist zu groß (mehr als 0 MiB)"},
    };
    for (const auto& c : cases) {
        auto files = read_xfl_folder(dir.path / "X", c.limits);
        ASSERT_FALSE(files);
        EXPECT_EQ(files.error().message, c.reason);
    }
    // Exactly the folder's own figures: reaching a cap is allowed, and just going past it fails.
    auto exact = read_xfl_folder(dir.path / "X", {2, 3, 9});
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->size(), 3u);
}

TEST_F(Files, AFolderPastACapFailsToOpenWithTheReason) {
    fs::path deep = dir.path / "Tief";
    // One level more than the 32 that apply when the editor opens a folder.
    for (int i = 0; i < 33; ++i) deep /= "d";
    fs::create_directories(deep);
    fs::path marker = dir.write("Tief/Film.xfl", std::string_view("x"));
    drop({marker});
    EXPECT_EQ(state().error_text, "Film.xfl konnte nicht geöffnet werden:\nDer Ordner ist zu tief verschachtelt (mehr als 32 Ebenen)");
    EXPECT_EQ(state().file_name, "Willkommen.qzd");

    // A dropped marker within the caps is read and applied in the same frame.
    state().error_text.reset();
    // Removes the deep branch and leaves the marker alone in its folder, so no cap is reached any
    // more.
    fs::remove_all(dir.path / "Tief" / "d");
    drop({marker});
    // The folder has no document yet, so either an error or an opened movie is accepted; both show
    // that the drop was handled within its frame.
    EXPECT_TRUE(state().error_text || state().file_name == "Film.qzd");

    // With its document the folder opens as an imported movie.
    state().error_text.reset();
    dir.write("Tief/DOMDocument.xml", std::string_view(R"(<DOMDocument width="320" height="200"/>)"));
    drop({marker});
    EXPECT_FALSE(state().error_text) << *state().error_text;
    // The movie is named after the marker file and not after its folder "Tief".
    EXPECT_EQ(state().file_name, "Film.qzd");
    EXPECT_EQ(state().document.width, 320);
    EXPECT_EQ(state().document.height, 200);
}

}  // namespace
}  // namespace qz::editor_app::test
