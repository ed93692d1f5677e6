// Start-up: the start movie, the language, the window size and the reader choice.

#include "player_fixture.h"

#include <qz/core/appended_project.h>
#include <qz/player/start.h>
#include <qz/ui/platform.h>

#include <sys/stat.h>

using namespace qz;
using namespace qz::player;
using namespace qz::player::test;

namespace {

// Builds the end of a standalone player: the length in eight bytes, lowest first, then the magic.
// A length of 1000 becomes 0xE8, 0x03 and six zeros.
Bytes trailer(std::uint64_t length, std::string_view magic = kAppendedProjectMagic) {
    Bytes t;
    for (int i = 0; i < 8; ++i) t.push_back(std::uint8_t(length >> (8 * i)));
    t.insert(t.end(), magic.begin(), magic.end());
    return t;
}

TEST(StartMovie, TheAppendedProjectWinsOverTheArgument) {
    TempDir dir;
    Bytes project = project_bytes(box_movie(120, 80));
    // The filler stands for the program. Counting the project's size back from the trailer must
    // land exactly on byte 1000.
    Bytes exe(1000, 0x7F);
    exe.insert(exe.end(), project.begin(), project.end());
    Bytes t = trailer(project.size());
    exe.insert(exe.end(), t.begin(), t.end());
    fs::path player = dir.write("player", exe);
    fs::path other = dir.write("other.qzd", project_bytes(box_movie(10, 10)));

    auto start = find_start_movie(player, {other.native()});
    ASSERT_TRUE(start);
    EXPECT_EQ(start->name, "Film");
    // Equality shows that neither filler nor trailer bytes end up in the project.
    EXPECT_EQ(start->bytes, project);

    // A file without a trailer falls through to the argument.
    fs::path plain = dir.write("plain", Bytes(2000, 1));
    // Only the first argument is used; the second one names no file and does no harm.
    start = find_start_movie(plain, {other.native(), "ignored"});
    ASSERT_TRUE(start);
    EXPECT_EQ(start->name, "other.qzd");
    EXPECT_FALSE(find_start_movie(plain, {}));
}

TEST(StartMovie, ArgumentsThatAreNotReadableRegularFilesGiveNone) {
    TempDir dir;
    fs::path plain = dir.write("plain", Bytes(20, 1));
    fs::path fifo = dir.path / "fifo";
    // Opening a pipe that has no writer blocks, and /dev/zero never ends, so a reader that did not
    // check the file type first could hang here instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& arg : {dir.path.native(), fifo.native(), std::string("/dev/zero"),
                                   (dir.path / "..").native(), std::string("/")})
        EXPECT_FALSE(find_start_movie(plain, {arg})) << arg;

    // A file that cannot be opened gives its name and the system's reason.
    auto missing = find_start_movie(plain, {(dir.path / "missing.qzd").native()});
    // Unlike the cases above, a file that cannot be opened does give a start movie. It carries the
    // reason in `unreadable`, which load_start_movie() hands on as its error.
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->name, "missing.qzd");
    EXPECT_EQ(missing->unreadable, "No such file or directory");
    EXPECT_EQ(load_start_movie(*missing).error().to_string(), "No such file or directory");
}

TEST(Language, GermanForDeLocalesAndForNone) {
    std::pair<std::optional<std::string>, bool> cases[] = {
        {"de-AT", false}, {"DE-CH", false}, {"de_DE.UTF-8", false}, {"en-US", true}, {"it-IT", true},
        {"d", true},      {"", true},       {std::nullopt, false},
    };
    // Case and separator do not matter, but "d" is too short to count as German. An empty locale
    // gives English, while no locale at all gives German.
    for (const auto& [locale, english] : cases) EXPECT_EQ(english_for_locale(locale), english) << locale.value_or("-");

    ui::FakePlatform p;
    p.locale_name = "en_US.UTF-8";
    // The answer holds for the rest of the process, so this must be its first caller; an earlier
    // call under a German locale would make it fail.
    EXPECT_TRUE(ui_language_english(p));
    p.locale_name = "de_DE";
    EXPECT_TRUE(ui_language_english(p));  // fixed at the first call
}

// Stages with a side above 16384 are scaled down as a whole: 20000 x 10000 shrinks by 0.8192 to
// 16384 x 8192. The height of 100000 x 1 would shrink to 0.16 and is kept at 1. A side below 1, or
// one that is not finite, gives the default of 800 x 600.
TEST(WindowSize, StagesThatXWouldRefuseAreMended) {
    struct Case {
        double w, h;
        WindowSize size;
    } cases[] = {
        {550, 400, {550, 400}},
        {20000, 10000, {16384, 8192}},
        {100000, 1, {16384, 1}},
        {16384, 100, {16384, 100}},
        {0, 400, {800, 600}},
        {-1, 400, {800, 600}},
        {550, std::nan(""), {800, 600}},
        {1e6, 1e6, {16384, 16384}},
        {std::numeric_limits<double>::infinity(), 10, {800, 600}},
        {0.5, 10, {800, 600}},
    };
    for (const Case& c : cases) EXPECT_EQ(window_size_for_stage(c.w, c.h), c.size) << c.w << " x " << c.h;
}

TEST(LoadMovie, TheNameOrTheSignatureChoosesTheReader) {
    Bytes json = project_bytes(box_movie(30, 20));
    Bytes swf = {'F', 'W', 'S', 10, 0, 0, 0, 0};
    Bytes zip_not_project = {'P', 'K', 3, 4, 0, 0};
    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
        const char* error;
    } cases[] = {
        {"movie.qzd", json, true, ""},
        {"movie.xfl", json, true, ""},  // not an importer name: the project reader reads it
        {"Intro.SWF", json, false, ""},  // a zip: the importers take it, as an FLA
        {"movie.fla", json, false, ""},
        {"anything", swf, false, "SWF konnte nicht entpackt werden"},
        {"movie.bin", zip_not_project, false, ""},
        {"empty.qzd", {}, false, "Keine Quorizel-Datei"},
    };
    for (const Case& c : cases) {
        auto r = load_movie_bytes(c.name, c.bytes);
        EXPECT_EQ(r.has_value(), c.ok) << c.name;
        if (!r) {
            // An empty expected text is found in any message, so those rows only require that
            // loading fails.
            EXPECT_NE(r.error().to_string().find(c.error), std::string::npos) << c.name << ": " << r.error().to_string();
        }
    }
}

}  // namespace
