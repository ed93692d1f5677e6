// The golf game played headless with save data in a temporary folder: scripted shots to the end of their
// flight, the record in the text and the save data, a stored record read by a new run, stored records that
// are no numbers, and the next shot.

#include "example_movie.h"

#include <qz/examples/examples.h>
#include <qz/runtime/save_data.h>

#include <cmath>
#include <map>
#include <fmt/format.h>

namespace qz::examples::test {
namespace {

constexpr const char* kSaveName = "wurst-golf-test";
constexpr const char* kAimText = "Maus = zielen · Maustaste halten = Kraft · loslassen = ZACK!";
constexpr std::uint64_t kZack = 49, kBoing = 50, kPlopp = 51;

bool at_end(Movie& m) { return m.text("info").ends_with("Klick für die nächste Wurst") && m.visible("info"); }

// Aims up and to the right of the sausage, holds the button for `hold` ticks, releases it and plays on
// until the shot has ended. Returns the number of ticks after the release, 0 when it never ended.
int shoot(Movie& m, int hold, int limit = 4000) {
    m.pointer(500, 200);
    m.button(true);
    m.tick(hold);
    m.button(false);
    for (int i = 1; i <= limit; ++i) {
        m.tick();
        if (at_end(m)) return i;
    }
    return 0;
}

// The distance the game shows, read back from "12.3 m".
double shown_metres(Movie& m) { return std::stod(m.text("anzeige")); }

// A float as the script prints it: shortest form, with ".0" when whole.
std::string script_float(double v) {
    std::string s = fmt::format("{}", v);
    return s.find_first_of(".e") == std::string::npos ? s + ".0" : s;
}

std::string record_text(double metres) { return "Rekord: " + script_float(std::floor(metres * 10) / 10) + " m"; }

std::optional<std::string> stored_record() {
    auto map = runtime::load_save(kSaveName);
    auto it = map.find("rekord");
    if (it == map.end()) return std::nullopt;
    return it->second;
}

struct GolfPlay : ::testing::Test {
    TempSaves saves;
};

TEST_F(GolfPlay, AimsAtTheStartAndShowsTheSigns) {
    Movie m(build_golf_example(), kSaveName);
    m.tick();
    EXPECT_EQ(m.text("info"), kAimText);
    EXPECT_TRUE(m.visible("info"));
    EXPECT_EQ(m.text("anzeige"), "0.0 m");
    EXPECT_EQ(m.text("rekord"), "Rekord: 0.0 m");
    // Six signs every 10 m (20 pixels a metre) from the middle of the sausage on the tee; the one at 0 m is hidden.
    std::map<double, std::pair<std::string, bool>> signs;  // x → text, shown
    for (const auto& [id, o] : m.world().instances) {
        if (o.symbol != 24u) continue;
        auto text = m.world().find(id, "t");
        ASSERT_TRUE(text);
        signs[m.world().get_prop(id, "x").value_or(0)] = {m.world().get(*text)->text.value_or(""), o.visible.value_or(true)};
        EXPECT_EQ(m.world().get_prop(id, "y"), 400);
    }
    const std::map<double, std::pair<std::string, bool>> want = {
        {230, {"0 m", false}},  {430, {"10 m", true}}, {630, {"20 m", true}},
        {830, {"30 m", true}}, {1030, {"40 m", true}}, {1230, {"50 m", true}},
    };
    EXPECT_EQ(signs, want);
    EXPECT_TRUE(m.log.empty()) << m.log.front();
}

TEST_F(GolfPlay, ShotsSetTheRecordOnlyWhenTheyGoFarther) {
    Movie m(build_golf_example(), kSaveName);
    m.tick();
    m.take_played();

    ASSERT_GT(shoot(m, 40), 0);
    const double first = shown_metres(m);
    EXPECT_GT(first, 10);
    EXPECT_EQ(m.text("info"), fmt::format("NEUER REKORD: {} m!  Klick für die nächste Wurst", int(first)));
    EXPECT_EQ(m.text("rekord"), record_text(first));
    auto played = m.take_played();
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.front(), kZack);
    for (std::uint64_t id : played) EXPECT_TRUE(id == kZack || id == kBoing || id == kPlopp) << id;
    // The record is written at the end of the tick that set it.
    auto stored = stored_record();
    ASSERT_TRUE(stored);
    EXPECT_EQ(record_text(std::stod(*stored)), m.text("rekord"));

    // A click starts the next shot, which at almost no power stays short of the record.
    m.pointer(500, 200);
    m.button(true);
    m.tick();
    m.button(false);
    m.tick();
    EXPECT_EQ(m.text("info"), kAimText);
    EXPECT_EQ(m.text("anzeige"), "0.0 m");
    ASSERT_GT(shoot(m, 1), 0);
    const double second = shown_metres(m);
    EXPECT_LT(second, first);
    EXPECT_EQ(m.text("info"), fmt::format("{} m – Klick für die nächste Wurst", int(second)));
    EXPECT_EQ(m.text("rekord"), record_text(first));
    EXPECT_EQ(stored_record(), stored);
    EXPECT_TRUE(m.log.empty()) << m.log.front();

    // A new run starts from the stored record.
    Movie again(build_golf_example(), kSaveName);
    again.tick();
    EXPECT_EQ(again.text("rekord"), record_text(first));
}

TEST_F(GolfPlay, SpaceWorksLikeTheButton) {
    Movie m(build_golf_example(), kSaveName);
    m.pointer(500, 200);
    m.world().set_key("space", true);
    m.tick(30);
    m.world().set_key("space", false);
    int ticks = 0;
    while (!at_end(m) && ++ticks < 4000) m.tick();
    EXPECT_TRUE(at_end(m));
    m.world().set_key("space", true);
    m.tick();
    EXPECT_EQ(m.text("info"), kAimText);
    EXPECT_TRUE(m.log.empty()) << m.log.front();
}

TEST_F(GolfPlay, ReleaseAsThePowerSwingsBackToZeroStillHits) {
    Movie m(build_golf_example(), kSaveName);
    m.tick();
    m.take_played();
    // The power rises by 0.022 a tick from the press on, stops at 1 on the 46th tick and is back at 0 on the
    // 92nd, which is the release tick here: the club starts its swing from the rest position.
    EXPECT_GT(shoot(m, 91), 0);
    auto played = m.take_played();
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.front(), kZack);
    EXPECT_TRUE(m.log.empty()) << m.log.front();
}

TEST_F(GolfPlay, StoredRecordsThatAreNoFloats) {
    // Save data is shared by every movie with the same save name, so the record may be anything.
    const struct {
        const char* json;
        const char* shown;
        bool beaten;  // by a shot of some 70 m
    } cases[] = {
        {"\"weit\"", "Rekord: 0.0 m", true}, {"[1,2]", "Rekord: 0.0 m", true},
        {"true", "Rekord: 0.0 m", true},      {"null", "Rekord: 0.0 m", true},
        {"12", "Rekord: 12.0 m", true},       {"12.5", "Rekord: 12.5 m", true},
        {"1000", "Rekord: 1000.0 m", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        runtime::write_save(kSaveName, {{"rekord", c.json}});
        Movie m(build_golf_example(), kSaveName);
        m.tick();
        EXPECT_EQ(m.text("rekord"), c.shown);
        ASSERT_GT(shoot(m, 40), 0);
        const double metres = shown_metres(m);
        if (c.beaten) {
            EXPECT_EQ(m.text("info"), fmt::format("NEUER REKORD: {} m!  Klick für die nächste Wurst", int(metres)));
            EXPECT_EQ(m.text("rekord"), record_text(metres));
            EXPECT_NE(stored_record(), c.json);
        } else {
            EXPECT_EQ(m.text("info"), fmt::format("{} m – Klick für die nächste Wurst", int(metres)));
            EXPECT_EQ(m.text("rekord"), c.shown);
            EXPECT_EQ(stored_record(), c.json);
        }
        EXPECT_TRUE(m.log.empty()) << m.log.front();
    }
}

}  // namespace
}  // namespace qz::examples::test
