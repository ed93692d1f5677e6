// Links and their gate, the locale, files handed to a program, child programs and the dialog's
// arguments.

#include <qz/ui/child_process.h>
#include <qz/ui/cursor.h>
#include <qz/ui/file_dialog.h>
#include <qz/ui/files.h>
#include <qz/ui/platform.h>
#include <qz/ui/url.h>

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

using namespace qz::ui;
namespace fs = std::filesystem;

namespace {

using qz::ui::test::TempDir;

TEST(Urls, OnlyWebAndMailLinksLongerThanSixBytes) {
    struct Case {
        const char* url;
        bool open;
    } cases[] = {
        {"http://", true},        {"https:/", false},        {"https://x.de", true}, {"mailto:a@b.de", true},
        {"mailto:", true},        {"HTTP://x.de", false},    {"file:///etc/passwd", false},
        {"javascript:alert(1)", false}, {"//x.de", false},   {"", false},            {"http:/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_openable_url(c.url), c.open) << c.url;
}

TEST(Urls, TheGateOpensOnlyAfterAUserActionAndOnePerSecond) {
    FakePlatform p;
    UrlGate gate;
    struct Step {
        double time;
        const char* url;
        bool user_action;
        UrlDecision decision;
    } steps[] = {
        {0.0, "https://a.de", false, UrlDecision::NoUserAction},
        {0.1, "ftp://a.de", true, UrlDecision::NotOpenable},
        {0.2, "https://a.de", true, UrlDecision::Opened},
        {0.7, "https://b.de", true, UrlDecision::TooSoon},
        {1.3, "https://c.de", true, UrlDecision::Opened},
    };
    for (const Step& s : steps) {
        p.clock = s.time;
        EXPECT_EQ(open_requested_url(p, gate, s.url, s.user_action, "qz_ui"), s.decision) << s.time;
    }
    EXPECT_EQ(p.urls, (std::vector<std::string>{"https://a.de", "https://c.de"}));
}

TEST(Cursors, RequestNamesAreExactAndFallBackToTheArrow) {
    std::pair<const char*, Cursor> cases[] = {
        {"none", Cursor::Hidden}, {"hidden", Cursor::Hidden}, {"hand", Cursor::Hand},   {"pointer", Cursor::Hand},
        {"text", Cursor::Text},   {"move", Cursor::Move},     {"wait", Cursor::Wait},   {"grab", Cursor::Grab},
        {"cross", Cursor::Crosshair}, {"crosshair", Cursor::Crosshair}, {"Hand", Cursor::Arrow}, {"", Cursor::Arrow},
    };
    for (auto [name, cursor] : cases) EXPECT_EQ(cursor_for_request(name), cursor) << name;
}

TEST(Locale, TheFirstSetVariableThatNamesALocale) {
    struct Case {
        const char *all, *messages, *lang;
        std::optional<std::string> locale;
    } cases[] = {
        {nullptr, nullptr, nullptr, std::nullopt},
        {"", "", "de_DE.UTF-8", "de_DE.UTF-8"},
        {"en_GB", nullptr, "de_DE", "en_GB"},
        {nullptr, "fr_FR", "de_DE", "fr_FR"},
        {"C", nullptr, "de_AT", "de_AT"},
        {"POSIX", "C", nullptr, std::nullopt},
        {"C.UTF-8", nullptr, "de_AT", "de_AT"},
        {nullptr, "POSIX@euro", "C.utf8", std::nullopt},
        {nullptr, nullptr, "Ca_ES", "Ca_ES"},
    };
    for (const Case& c : cases) {
        auto set = [](const char* name, const char* v) { v ? setenv(name, v, 1) : unsetenv(name); };
        set("LC_ALL", c.all);
        set("LC_MESSAGES", c.messages);
        set("LANG", c.lang);
        EXPECT_EQ(locale_from_environment(), c.locale) << (c.lang ? c.lang : "-");
    }
}

TEST(Files, OnlyRegularFilesAreRead) {
    TempDir dir;
    fs::path file = dir.write("movie.qzd", "{}");
    EXPECT_EQ(read_regular_file(file), (qz::Bytes{'{', '}'}));
    fs::path fifo = dir.path / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(read_regular_file(fifo));  // and does not wait for a writer
    EXPECT_FALSE(read_regular_file(dir.path));
    EXPECT_FALSE(read_regular_file("/dev/zero"));
    EXPECT_FALSE(read_regular_file(dir.path / "missing"));

    auto f = RegularFile::open(file);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->read_at(1, 2));  // past the end
    EXPECT_FALSE(f->read_at(~0ull, 2));
    EXPECT_EQ(f->read_at(1, 1), (qz::Bytes{'}'}));
}

TEST(Files, NamesAreTheLastComponentInUtf8) {
    std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/tmp/a/movie.qzd", "movie.qzd"}, {"movie.qzd", "movie.qzd"}, {"/tmp/dir/", "dir"},
        {"/tmp/dir/.", "dir"},             {"/tmp/..", std::nullopt},   {"/", std::nullopt},
        {"", std::nullopt},                {"/tmp/\xff\xfe.qzd", "\xEF\xBF\xBD\xEF\xBF\xBD.qzd"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(file_name_of(path), name) << path;
}

TEST(ChildPrograms, AreFoundOnAbsolutePathEntriesOnly) {
    TempDir dir;
    dir.write("tool", "#!/bin/sh\n", true);
    dir.write("plain", "not executable");
    std::string abs = dir.path.native();
    EXPECT_EQ(find_program("tool", "relative/bin:" + abs), dir.path / "tool");
    EXPECT_FALSE(find_program("plain", abs));
    fs::path before = fs::current_path();
    fs::current_path(dir.path);
    EXPECT_FALSE(find_program("tool", ".:"));  // the working folder does not decide what runs
    fs::current_path(before);
    EXPECT_FALSE(find_program("./tool", abs));
    EXPECT_EQ(find_program((dir.path / "tool").native(), ""), dir.path / "tool");
}

TEST(ChildPrograms, ArgumentsReachTheChildUnchangedAndItIsReaped) {
    TempDir dir;
    fs::path script = dir.write("echo-args", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done\nexit 3\n", true);
    SpawnOptions o;
    o.program = script;
    o.args = {"a b", "$(touch x)", "; rm -rf /", "*"};
    o.capture_stdout = true;
    auto child = ChildProcess::spawn(o);
    ASSERT_TRUE(child) << child.error().to_string();
    EXPECT_EQ(child->wait(), 3);
    EXPECT_EQ(child->output(), "[a b]\n[$(touch x)]\n[; rm -rf /]\n[*]\n");
    EXPECT_FALSE(fs::exists(dir.path / "x"));

    o.program = dir.path / "missing";
    EXPECT_FALSE(ChildProcess::spawn(o));
}

TEST(FileDialog, ZenityArgumentsAndAnswers) {
    EXPECT_EQ(zenity_args(FileDialogRequest::open({{"Filme", {"qzd", "swf", "fla"}}})),
              (std::vector<std::string>{"--file-selection", "--file-filter=Filme | *.qzd *.swf *.fla"}));
    struct Case {
        int status;
        std::string_view out;
        std::optional<fs::path> path;
    } cases[] = {
        {0, "/home/u/a b.qzd\n", fs::path("/home/u/a b.qzd")},
        {0, "relative.qzd\n", std::nullopt},
        {0, "", std::nullopt},
        {1, "", std::nullopt},
        {5, "/x.qzd\n", std::nullopt},
        {-1, "/x.qzd\n", std::nullopt},
        {0, "/a.qzd\n/b.qzd\n", std::nullopt},
        {0, std::string_view("/a.qzd\0/etc/passwd\n", 19), std::nullopt},
        {0, "\xFF\xFE junk", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(zenity_result(c.status, c.out).path, c.path) << c.out;
}

TEST(FileDialog, AMissingZenityCountsAsCancelled) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(ZenityDialog::start(FileDialogRequest::open({{"Filme", {"qzd"}}})));
    setenv("PATH", path.c_str(), 1);
}

}  // namespace

#include "sdl_platform_p.h"

namespace {

TEST(Cursors, TheDrawnShapesAreColourCursorsWithTheirHotSpotInside) {
    for (Cursor c : {Cursor::Grab, Cursor::Grabbing, Cursor::ZoomIn}) {
        int hx = -1, hy = -1;
        SDL_Surface* s = make_cursor_surface(c, hx, hy);
        ASSERT_TRUE(s) << int(c);
        EXPECT_EQ(s->w, 32);
        EXPECT_EQ(s->h, 32);
        EXPECT_TRUE(hx >= 0 && hx < 32 && hy >= 0 && hy < 32);
        int opaque = 0, dark = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
                opaque += p[3] == 255;
                dark += p[3] == 255 && p[0] == 0;
            }
        EXPECT_GT(opaque, 100) << int(c);
        EXPECT_GT(dark, 30) << int(c);  // an outline, so it shows on light and dark ground
        SDL_FreeSurface(s);
    }
    int hx = 0, hy = 0;
    EXPECT_FALSE(make_cursor_surface(Cursor::Arrow, hx, hy));  // the system's
}

}  // namespace
