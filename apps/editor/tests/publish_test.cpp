// Publishing: the player beside the editor, the whole flow with a stand-in for the save dialog, the
// published program run under Xvfb, and the embed snippet's escaping and rounding.

#include "editor_test_util.h"
#include "temp_dir.h"

#include "qz/editor_app/publish.h"
#include "qz/editor_app/translation.h"

#include <qz/core/files.h>
#include <qz/core/project_file.h>
#include <qz/ui/testing/xvfb.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <limits>

using namespace qz;
using namespace qz::editor_app;
using qz::test::TempDir;
namespace fs = std::filesystem;

namespace {

// A red box of 50 × 25 at the stage's top left corner, on a blue background.
Document box_movie(double width, double height, Rgba background = {0, 0, 255, 255}) {
    // The helper's square only supplies an Element whose kind is a Shape. Its path and fill are
    // replaced through the reference, so the size of the box comes from the path below and not
    // from the helper's arguments.
    Element box = editor::test::square(50, 0, 0, 50);
    Shape& shape = std::get<Shape>(box.kind);
    shape.path = {PathCmd::move_to(0, 0), PathCmd::line_to(50, 0), PathCmd::line_to(50, 25), PathCmd::line_to(0, 25),
                  PathCmd::close()};
    shape.fill = Paint::solid({255, 0, 0, 255});
    // The braces copy the box into the document, so a change made to the shape after this line
    // would not reach it.
    Document d = editor::test::document_with({editor::test::layer(1, {editor::test::span(0, 1, {box})})});
    d.width = width;
    d.height = height;
    d.background = background;
    return d;
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The end of a published program: the project's length as eight bytes, lowest first, then the
// magic. A length of 300 (0x12C) gives 2C 01 and six zero bytes, whatever the byte order of the
// machine.
Bytes trailer(std::uint64_t length) {
    Bytes b;
    for (int i = 0; i < 8; ++i) b.push_back(std::uint8_t(length >> (8 * i)));
    b.insert(b.end(), kAppendedProjectMagic.begin(), kAppendedProjectMagic.end());
    return b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(PublishPlayer, OnlyARegularFileBesideTheEditor) {
    const std::string not_found =
        "Der Player (qzplayer) wurde nicht neben dem Editor gefunden. Bitte das komplette Quorizel-Paket verwenden.";
    TempDir dir;
    // Makes a folder for one case and returns its path. Each case needs its own, because the file
    // searched for has the same name in all of them.
    auto folder = [&](const char* name) {
        fs::create_directories(dir.path / name);
        return dir.path / name;
    };
    fs::path regular = folder("regular"), linked = folder("linked"), directory = folder("directory"),
             fifo = folder("fifo"), large = folder("large"), missing = folder("missing");
    dir.write("regular/qzplayer", bytes_of("player"));
    fs::create_symlink(regular / "qzplayer", linked / "qzplayer");
    fs::create_directories(directory / "qzplayer");
    // Checked, because without the FIFO this case would look like "nothing" and still pass. No one
    // writes to it, so a reader that opened it in the ordinary blocking way would hang the test
    // here.
    ASSERT_EQ(::mkfifo((fifo / "qzplayer").c_str(), 0600), 0);
    dir.write("large/qzplayer", Bytes{});
    // One byte over the limit is the smallest size that has to be refused. Growing the empty file
    // sets its length without writing that much data.
    fs::resize_file(large / "qzplayer", kMaxPlayerBytes + 1);  // sparse

    struct Case {
        const char* name;
        fs::path folder;
        std::optional<Bytes> read;  // none: "not found"
    } cases[] = {
        {"a regular file", regular, bytes_of("player")},
        {"a link to one", linked, bytes_of("player")},
        {"a folder of that name", directory, std::nullopt},
        {"a FIFO", fifo, std::nullopt},
        {"larger than 1 GiB", large, std::nullopt},
        {"nothing", missing, std::nullopt},
        {"no editor folder", fs::path(), std::nullopt},
    };
    for (const Case& c : cases) {
        auto r = read_player_beside(c.folder);
        // The && keeps a failed result from being dereferenced. In the other branch ASSERT stops
        // the test first, since error() may only be asked of a result that failed.
        if (c.read) {
            EXPECT_TRUE(r && *r == *c.read) << c.name;
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error(), not_found) << c.name;
        }
    }
    set_english(true);
    auto r = read_player_beside(missing);
    // The language is a setting that outlives the call, so it is put back before the checks: a
    // failing ASSERT leaves the test at once and would skip a later reset.
    set_english(false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "The player (qzplayer) was not found next to the editor. Please use the complete Quorizel "
                         "package.");
}

// The flow with a stand-in for the save dialog that answers with `answer`, at once or when told.
struct Flow {
    // One entry for each time the dialog was opened, so an empty list proves that it never was.
    std::vector<std::string> proposed;
    std::vector<PublishOutcome> reports;
    // What the publishing code wants done with the chosen path. It is kept rather than called, so
    // a test decides when the dialog answers and with what. It is empty until a dialog has opened,
    // and calling it then would throw.
    std::function<void(std::optional<fs::path>)> pending;

    ChooseSavePath dialog() {
        // This callback and the one from report() hold a pointer to the Flow, so it must stay in
        // place and outlive them.
        return [this](const std::string& name, std::function<void(std::optional<fs::path>)> then) {
            proposed.push_back(name);
            pending = std::move(then);
        };
    }
    std::function<void(PublishOutcome)> report() {
        return [this](PublishOutcome o) { reports.push_back(std::move(o)); };
    }
};

TEST(PublishStandalone, TheFileRunsAndTheMessagesSaySo) {
    TempDir dir;
    fs::create_directories(dir.path / "editor");
    // The player already carries a project: 11 bytes of "old project" and a trailer that says 11.
    // Publishing has to cut both off, or the new file would hold two projects.
    const Bytes player = concat({bytes_of("player"), bytes_of("old project"), trailer(11)});
    dir.write("editor/qzplayer", player);
    Document d = box_movie(200, 150, {0, 255, 0, 255});

    for (bool english_mode : {false, true}) {
        set_english(english_mode);
        Flow flow;
        publish_standalone(d, "Spiel.qzd", dir.path / "editor", flow.dialog(), flow.report());
        EXPECT_EQ(flow.proposed, std::vector<std::string>{"Spiel"});
        // An ASSERT, because the test calls this function further down.
        ASSERT_TRUE(flow.pending);
        EXPECT_TRUE(flow.reports.empty());  // until the dialog answers

        // Each pass writes to its own path, so the second checks a newly created file and not one
        // that kept the mode of the first.
        fs::path out = dir.path / (english_mode ? "Game" : "Spiel");
        ::mode_t old_mask = ::umask(077);
        // Under a mask of 077 a file created with mode 0755 ends up as 0700. Finding 0755 below
        // therefore shows that the mode does not depend on the user's mask. The mask belongs to
        // the whole process and is restored right after the call.
        flow.pending(out);
        ::umask(old_mask);

        ASSERT_EQ(flow.reports.size(), 1u);
        const PublishOutcome& o = flow.reports[0];
        // The text after << is evaluated only when the check fails, and then there is an error
        // text to dereference.
        EXPECT_FALSE(o.error_text) << *o.error_text;
        if (english_mode) {
            EXPECT_EQ(o.status_line, "Published: " + out.string());
            EXPECT_EQ(o.message_title, "Published");
            EXPECT_EQ(o.message_lines, (std::vector<std::string>{"Standalone file created:\n" + out.string(),
                                                                 "It runs without installation – just pass it on."}));
        } else {
            EXPECT_EQ(o.status_line, "Veröffentlicht: " + out.string());
            EXPECT_EQ(o.message_title, "Veröffentlicht");
            EXPECT_EQ(o.message_lines, (std::vector<std::string>{"Eigenständige Datei erstellt:\n" + out.string(),
                                                                 "Sie läuft ohne Installation – einfach weitergeben."}));
        }
        struct stat st {};
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        // The mask drops the file type but keeps the setuid, setgid and sticky bits, so those have
        // to be clear as well.
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        auto written = qz::read_regular_file(out);
        ASSERT_TRUE(written);
        auto project = save_project(d);
        ASSERT_TRUE(project);
        // Only the bare player is left of the old file, followed by the new project and its own
        // length. Comparing with a second save_project call also requires that saving the same
        // document twice gives the same bytes.
        EXPECT_EQ(*written, concat({bytes_of("player"), *project, trailer(project->size())}));
    }
    // The tests that follow compare German texts.
    set_english(false);
}

TEST(PublishStandalone, FailuresAndCancelling) {
    TempDir dir;
    fs::create_directories(dir.path / "editor");
    dir.write("editor/qzplayer", bytes_of("player"));
    Document d = box_movie(200, 150, {0, 255, 0, 255});

    // Without a player no dialog opens; only the error.
    Flow missing;
    // The player is looked for before the user is asked for a name, so nobody picks a path in
    // vain.
    publish_standalone(d, "a.qzd", dir.path / "nowhere", missing.dialog(), missing.report());
    EXPECT_TRUE(missing.proposed.empty());
    ASSERT_EQ(missing.reports.size(), 1u);
    EXPECT_EQ(missing.reports[0].error_text.value_or(""),
              "Der Player (qzplayer) wurde nicht neben dem Editor gefunden. Bitte das komplette Quorizel-Paket "
              "verwenden.");

    // A cancelled dialog reports nothing.
    Flow cancelled;
    publish_standalone(d, "a.qzd", dir.path / "editor", cancelled.dialog(), cancelled.report());
    cancelled.pending(std::nullopt);
    EXPECT_TRUE(cancelled.reports.empty());

    // A path that cannot be written: the error names it; nothing is left behind.
    Flow unwritable;
    publish_standalone(d, "a.qzd", dir.path / "editor", unwritable.dialog(), unwritable.report());
    // The parent folder does not exist, so opening the file fails with the system's text for
    // ENOENT. Writing must not create that folder either.
    fs::path out = dir.path / "no-such-folder" / "a";
    unwritable.pending(out);
    ASSERT_EQ(unwritable.reports.size(), 1u);
    EXPECT_EQ(unwritable.reports[0].error_text.value_or(""),
              "Veröffentlichen fehlgeschlagen: " + out.string() + " konnte nicht geschrieben werden: No such file or "
              "directory");
    EXPECT_FALSE(fs::exists(dir.path / "no-such-folder"));

    // A chosen name that is no UTF-8 is shown with a replacement character.
    Flow odd;
    publish_standalone(d, "a.qzd", dir.path / "editor", odd.dialog(), odd.report());
    // The byte FF occurs nowhere in valid UTF-8. Only the message replaces it; the file on disk
    // keeps the exact name that was chosen.
    odd.pending(dir.path / "a\xff");
    ASSERT_EQ(odd.reports.size(), 1u);
    EXPECT_EQ(odd.reports[0].status_line, "Veröffentlicht: " + dir.path.string() + "/a\uFFFD");
    EXPECT_TRUE(fs::exists(dir.path / "a\xff"));

    // The project is the document as it was when publishing began, also when the dialog answers later.
    Flow later;
    publish_standalone(d, "a.qzd", dir.path / "editor", later.dialog(), later.report());
    // The copy is taken before the width changes. If the waiting callback only referred to the
    // caller's document, the file would hold a width of 999 and differ from this copy.
    Document before = d;
    d.width = 999;
    later.pending(dir.path / "later");
    auto written = qz::read_regular_file(dir.path / "later");
    auto project = save_project(before);
    ASSERT_TRUE(written && project);
    EXPECT_EQ(*written, concat({bytes_of("player"), *project, trailer(project->size())}));
}

// The published program as a user starts it: its own window, titled "Film", showing the movie.
TEST(PublishStandalone, ThePublishedProgramPlaysItsMovie) {
    auto display = ui::testing::XvfbDisplay::start();
    // Without a display server the test is skipped rather than failed.
    if (!display) GTEST_SKIP() << display.error().to_string();
    // The build puts both programs into one folder, as the package does.
    fs::path editor_folder = fs::path(QZ_EDITOR_EXE).parent_path();
    ASSERT_TRUE(fs::is_regular_file(editor_folder / "qzplayer"));

    auto file = build_standalone(box_movie(240, 160), "Film.qzd", editor_folder);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->default_name, "Film");
    TempDir dir;
    PublishOutcome written = write_standalone(dir.path / file->default_name, file->bytes);
    ASSERT_FALSE(written.error_text) << *written.error_text;

    // SDL's dummy audio driver needs no sound device, so the program can start on a machine that
    // has none.
    auto child = display->launch(dir.path / "Film", {}, dir.path / "stderr.txt", {{"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_TRUE(child) << child.error().to_string();
    // The anchors demand the whole title, so a window that merely contains the word does not
    // count.
    auto id = display->wait_for_window("^Film$", 30);
    ASSERT_TRUE(id);
    auto g = display->window_geometry(*id);
    ASSERT_TRUE(g);
    // The window has the size of the stage, so the offsets used below are stage coordinates.
    EXPECT_EQ(g->width, 240);
    EXPECT_EQ(g->height, 160);
    // Polls, because a window can exist before its first frame is drawn. A screen that could not
    // be read counts as not there yet.
    auto shows = [&](int x, int y, std::uint32_t rgb) {
        return ui::testing::XvfbDisplay::wait_until([&] {
            auto s = display->screen();
            return s && s->at(x, y) == rgb;
        }, 30);
    };
    // (10, 10) lies inside the 50 × 25 box, while (200, 120) lies outside it but still on the 240
    // × 160 stage.
    EXPECT_TRUE(shows(g->x + 10, g->y + 10, 0xFF0000));    // the box
    EXPECT_TRUE(shows(g->x + 200, g->y + 120, 0x0000FF));  // the background
    // Saved before the program is ended, while its window is still on the screen.
    if (HasFailure()) std::cerr << "screen saved as " << display->save_screen("published-film") << "\n";
    child->terminate();
}

TEST(EmbedSnippet, EscapedRoundedAndStemmed) {
    const std::string base = "https://play.quorizel.example";
    struct Case {
        const char* name;
        std::string file_name;
        double width, height;
        // Only the first line of the snippet; the script line is the same in each case and is
        // added in the loop.
        std::string line1;
    } cases[] = {
        {"rounded half away from zero, the title without its ending", "Film.qzd", 550.4, 399.5,
         R"x(<div data-quorizel="Film.qzd" data-width="550" data-height="400" data-title="Film"></div>)x"},
        {"every trailing ending", "a.qzd.qzd", 0.5, -0.5,
         R"x(<div data-quorizel="a.qzd.qzd" data-width="1" data-height="-1" data-title="a"></div>)x"},
        {"a name that would close the attribute",
         R"x(a" onload="alert(1).qzd)x", 10, 10,
         R"x(<div data-quorizel="a&quot; onload=&quot;alert(1).qzd" data-width="10" data-height="10" data-title="a&quot; onload=&quot;alert(1)"></div>)x"},
        {"every special character", "<b>&'x'</b>.qzd", 1, 1,
         R"x(<div data-quorizel="&lt;b&gt;&amp;&#39;x&#39;&lt;/b&gt;.qzd" data-width="1" data-height="1" data-title="&lt;b&gt;&amp;&#39;x&#39;&lt;/b&gt;"></div>)x"},
        {"not a number, infinities and beyond 64 bits", "Ü.qzd", std::nan(""), HUGE_VAL,
         R"x(<div data-quorizel="Ü.qzd" data-width="0" data-height="9223372036854775807" data-title="Ü"></div>)x"},
        {"far below", "x", -1e300, -9223372036854775808.0,
         R"x(<div data-quorizel="x" data-width="-9223372036854775808" data-height="-9223372036854775808" data-title="x"></div>)x"},
    };
    // Sides become whole numbers with halves going away from zero: 550.4 gives 550, 399.5 gives
    // 400 and -0.5 gives -1. Not a number gives 0, and values out of range stop at the 64-bit
    // limits. The title loses each trailing ".qzd", while data-quorizel keeps the full file name.
    for (const Case& c : cases)
        EXPECT_EQ(embed_snippet(c.file_name, c.width, c.height, base),
                  c.line1 + "\n<script src=\"https://play.quorizel.example/embed.js\" defer></script>")
            << c.name;
    // 2^63 is one more than the largest 64-bit integer, and converting it directly is undefined in
    // C++, so the limit has to be applied before the conversion.
    EXPECT_EQ(snippet_side(9223372036854775808.0), std::numeric_limits<std::int64_t>::max());  // 2^63
    // Doubles just below 2^63 are 1024 apart, so this is 2^63 - 1024. It fits and must come
    // through unchanged.
    EXPECT_EQ(snippet_side(9223372036854774784.0), 9223372036854774784);  // the double below it
    // A slash at the end of the base address must not be doubled.
    EXPECT_TRUE(embed_snippet("a", 1, 1, base + "/").ends_with("\"" + base + "/embed.js\" defer></script>"));
}

}  // namespace
