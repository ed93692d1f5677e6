// The editor's settings: where the file lies (portable or per user), the five keys read at start, the
// four written back, the toolkit's memory beside them, and the language from the locale.

#include "editor_fixture.h"

#include "qz/editor_app/settings_file.h"

#include <qz/ui/platform.h>

#include <imgui.h>

namespace qz::editor_app::test {
namespace {

// Sets environment variables for the length of a test, restoring them after.
class Environment {
public:
    // Stores the old value at the first change of a name only. A second call would otherwise save
    // the test's own value and restore that. A null value removes the variable, while "" sets it
    // to empty, and the tests below need both.
    void set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    // Runs on an early return from a failed assertion too, so the changed variables don't leak
    // into later tests.
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    // An entry without a value means the variable was unset before, and it is unset again at the
    // end.
    std::map<std::string, std::optional<std::string>> saved_;
};

using Settings = EditorFixture;

TEST_F(Settings, TheFileLiesBesideTheProgramInPortableModeElseInTheUsersDataFolder) {
    Environment env;
    fs::path program = dir.path / "programm";
    fs::create_directories(program);
    // A null variable is unset, and no expected path means there is no place for the file.
    // XDG_DATA_HOME counts only if it is an absolute path: empty and "relativ/daten" both fall
    // back to .local/share under HOME. A relative HOME is refused in the same way, which leaves
    // nothing.
    const struct {
        const char* xdg;
        const char* home;
        std::optional<fs::path> expected;
    } cases[] = {
        {"/daten", "/home/ich", fs::path("/daten/quorizel/quorizel-settings.json")},
        {"", "/home/ich", fs::path("/home/ich/.local/share/quorizel/quorizel-settings.json")},
        {"relativ/daten", "/home/ich", fs::path("/home/ich/.local/share/quorizel/quorizel-settings.json")},
        {nullptr, "relativ", std::nullopt},
        {nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        env.set("XDG_DATA_HOME", c.xdg);
        env.set("HOME", c.home);
        EXPECT_EQ(settings_path(program), c.expected) << (c.xdg ? c.xdg : "(unset)");
        EXPECT_FALSE(portable_mode(program));
    }
    // The marker may be a file or a folder; its contents are never read.
    dir.write("programm/portable.txt", std::string_view("\xff\xfe beliebig"));
    // The last row left both variables unset, so this path comes from the program's folder alone.
    EXPECT_EQ(settings_path(program), program / "quorizel-settings.json");
    // The file has to go first, because a folder of the same name can't be made beside it.
    fs::remove(program / "portable.txt");
    fs::create_directories(program / "portable.txt");
    EXPECT_TRUE(portable_mode(program));
    // An unknown program folder is given as an empty path and doesn't count as portable.
    EXPECT_FALSE(portable_mode(""));
}

TEST_F(Settings, TheKeysReadAtStart) {
    // One start of the program: the stored keys, the platform's locale if it has one, and what the
    // new app must then hold.
    struct Case {
        const char* name;
        std::map<std::string, std::string> values;
        std::optional<std::string> locale;
        std::function<void(EditorApp&)> check;
    };
    // Values are compared exactly, so "Light", "EN" and "Off" don't count as "light", "en" and
    // "off". A stored language beats the locale: "EN" gives German even under en_US. Without a
    // stored one, a locale beginning with "de" in any case gives German, as does having no locale,
    // and "d" is too short to match. The recent files are split at each line break, so
    // "/a.qzd\n\n/b.qzd" gives three entries and an empty text gives one.
    const Case cases[] = {
        {"defaults", {}, std::nullopt, [](EditorApp& a) {
             EXPECT_FALSE(english());
             EXPECT_TRUE(a.dark_mode);
             EXPECT_TRUE(a.recent_files.empty());
             EXPECT_TRUE(a.update_receiver);
             // The tour holds a step number or nothing. A first start is at step 0, which differs
             // from having no tour, as in the row where the tutorial was seen.
             EXPECT_EQ(a.tour_step, 0u);
         }},
        {"light theme", {{kThemeKey, "light"}}, std::nullopt, [](EditorApp& a) { EXPECT_FALSE(a.dark_mode); }},
        {"any other theme is dark", {{kThemeKey, "Light"}}, std::nullopt, [](EditorApp& a) { EXPECT_TRUE(a.dark_mode); }},
        {"en", {{kLanguageKey, "en"}}, "de_DE", [](EditorApp&) { EXPECT_TRUE(english()); }},
        {"EN is not en", {{kLanguageKey, "EN"}}, "en_US", [](EditorApp&) { EXPECT_FALSE(english()); }},
        {"English locale", {}, "en_GB.UTF-8", [](EditorApp&) { EXPECT_TRUE(english()); }},
        {"German locale in capitals", {}, "DE_ch", [](EditorApp&) { EXPECT_FALSE(english()); }},
        {"one letter is not German", {}, "d", [](EditorApp&) { EXPECT_TRUE(english()); }},
        {"no automatic check", {{kAutoUpdateKey, "off"}}, std::nullopt,
         [](EditorApp& a) { EXPECT_FALSE(a.update_receiver); }},
        {"Off is not off", {{kAutoUpdateKey, "Off"}}, std::nullopt, [](EditorApp& a) { EXPECT_TRUE(a.update_receiver); }},
        {"tutorial seen with any value", {{kSeenTutorialKey, ""}}, std::nullopt, [](EditorApp& a) {
             EXPECT_TRUE(a.tutorial_seen);
             EXPECT_FALSE(a.tour_step);
         }},
        {"recent files, empty pieces kept", {{kRecentKey, "/a.qzd\n\n/b.qzd"}}, std::nullopt,
         [](EditorApp& a) { EXPECT_EQ(a.recent_files, (std::vector<std::string>{"/a.qzd", "", "/b.qzd"})); }},
        {"an empty recent text is one empty entry", {{kRecentKey, ""}}, std::nullopt,
         [](EditorApp& a) { EXPECT_EQ(a.recent_files, std::vector<std::string>{""}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written with its namespace because plain Settings is the fixture's name in this file.
        ui::Settings stored;
        for (const auto& [k, v] : c.values) stored.set(k, v);
        h.platform.locale_name = c.locale;
        // Each row gets a new app, since the keys are read when it is made. The locale must be set
        // before this.
        make_app({"quorizel"}, &stored);
        c.check(*app);  // before a frame takes the (at once failing) check's answer
    }
}

TEST_F(Settings, TheLanguageOfTheEnvironmentsLocale) {
    Environment env;
    // LC_ALL goes before LC_MESSAGES, and that before LANG. Empty values, "C" and "POSIX" are
    // passed over: with "C", nothing and "en_US.UTF-8" the answer comes from LANG and is English.
    // If all three are passed over the result is German. In the last row fr_FR wins over de_DE,
    // and a language other than German means English.
    const struct {
        const char *all, *messages, *lang;
        bool english;
    } cases[] = {
        {nullptr, nullptr, nullptr, false}, {"C", "POSIX", "", false},        {"C", nullptr, "en_US.UTF-8", true},
        {"", "de_AT", "en_US", false},      {"fr_FR", "de_DE", nullptr, true},
    };
    for (const auto& c : cases) {
        env.set("LC_ALL", c.all);
        env.set("LC_MESSAGES", c.messages);
        env.set("LANG", c.lang);
        EXPECT_EQ(ui::english_for_locale(ui::locale_from_environment()), c.english)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST_F(Settings, WrittenAndReadBackWithTheToolkitsMemory) {
    // The folder "ordner" doesn't exist yet; writing has to create it.
    fs::path file = dir.path / "ordner" / kSettingsFileName;
    {
        SettingsFile settings(file);
        ASSERT_TRUE(settings.settings());
        make_app({"quorizel"}, settings.settings());
        app->recent_files = {"/x/Film.qzd", ""};
        app->tutorial_seen = true;
        app->help_open = true;
        set_english(true);
        // Set after the app is made and before the frames, so that a frame can carry the light
        // style over into dark_mode.
        ImGui::StyleColorsLight();
        // The help window must have been drawn before the write, or ImGui would have no size to
        // store for it.
        h.frames(2);
        EXPECT_FALSE(app->dark_mode);  // follows the visuals every frame
        settings.write(*app, 0);
    }
    const std::string text = read_text(file);
    EXPECT_NE(text.find("###help"), std::string::npos) << text;  // the help window's size rides along

    SettingsFile settings(file);
    const ui::Settings* stored = settings.settings();
    ASSERT_TRUE(stored);
    // The entries are joined by line breaks, so the empty second one leaves just a break at the
    // end. Reading splits there and gets both back.
    EXPECT_EQ(stored->get(kRecentKey), "/x/Film.qzd\n");
    EXPECT_EQ(stored->get(kLanguageKey), "en");
    EXPECT_EQ(stored->get(kSeenTutorialKey), "1");
    EXPECT_EQ(stored->get(kThemeKey), "light");
    EXPECT_FALSE(stored->get(kAutoUpdateKey));  // read, never written
    // Put back to German so that the English found below can come only from the file.
    set_english(false);
    make_app({"quorizel"}, stored);
    EXPECT_EQ(app->recent_files, (std::vector<std::string>{"/x/Film.qzd", ""}));
    EXPECT_TRUE(english());
    EXPECT_TRUE(app->tutorial_seen);
    h.frame();
    // Since dark_mode follows ImGui's style in each frame, still being light after one shows that
    // the stored theme was applied to the style as well.
    EXPECT_FALSE(app->dark_mode);
}

TEST_F(Settings, TheTutorialKeyIsNeverRemovedAndOtherKeysStay) {
    ui::Settings stored;
    stored.set(kSeenTutorialKey, "ja");
    stored.set(kAutoUpdateKey, "off");
    stored.set("fremd", "bleibt");
    make_app({"quorizel"}, &stored);
    // Even an app that thinks the tutorial unseen must leave the stored key alone, or the tour
    // would come back at the next start.
    app->tutorial_seen = false;
    app->save(stored);
    // The old value stays as it was; it isn't rewritten as "1" either.
    EXPECT_EQ(stored.get(kSeenTutorialKey), "ja");
    EXPECT_EQ(stored.get(kAutoUpdateKey), "off");
    EXPECT_EQ(stored.get("fremd"), "bleibt");
    EXPECT_EQ(stored.get(kLanguageKey), "de");
    EXPECT_EQ(stored.get(kThemeKey), "dark");
}

TEST_F(Settings, AFileThatCannotBeUsedGivesTheDefaults) {
    // Three kinds of damage: text that isn't JSON, a number where a string belongs, and a byte
    // that isn't valid UTF-8 inside a string.
    for (std::string_view bytes : {std::string_view("kein json"), std::string_view("{\"values\": {\"quorizel_lang\": 5}}"),
                                   std::string_view("{\"values\": {\"quorizel_lang\": \"en\xff\"}}")}) {
        fs::path file = dir.write("kaputt.json", bytes);
        SettingsFile settings(file);
        ASSERT_TRUE(settings.settings());
        // The settings object is still there but empty, so the app starts with its defaults and
        // can write later.
        EXPECT_TRUE(settings.settings()->values().empty()) << bytes;
    }
    // Without a place for them: no settings, nothing written.
    SettingsFile none(std::nullopt);
    EXPECT_FALSE(none.settings());
    // Must simply return: with no path there is neither a settings object nor a file to write to.
    none.write(*app, 0);
}

TEST_F(Settings, WritesFallDueEveryThirtySeconds) {
    SettingsFile settings(dir.path / kSettingsFileName);
    // The first question starts the clock, so the first write is due 30 seconds after 100, at 130.
    EXPECT_EQ(settings.due_in(100), 30);
    EXPECT_EQ(settings.due_in(110), 20);
    // One second late gives 0 and not -1, so the result can be used as a waiting time.
    EXPECT_EQ(settings.due_in(131), 0);
    settings.write(*app, 131);
    // The next 30 seconds count from the write at 131 and not from the due time of 130: 161 - 140
    // = 21.
    EXPECT_EQ(settings.due_in(140), 21);
    EXPECT_TRUE(fs::exists(dir.path / kSettingsFileName));
}

}  // namespace
}  // namespace qz::editor_app::test
