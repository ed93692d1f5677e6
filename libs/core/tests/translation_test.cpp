// The lookup map over a table and the one placeholder rule.

#include "qz/core/translation.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(TranslationMap, OfEqualGermanTextsTheLastRowWins) {
    // The two rows for "Beenden" are not neighbours, so three rows must shrink to two keys, with
    // the later "Exit" in place of "Quit".
    const TranslationPair rows[] = {{"Beenden", "Quit"}, {"Datei", "File"}, {"Beenden", "Exit"}};
    TranslationMap map = build_translation_map(rows);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_STREQ(map.find("Beenden"), "Exit");
    EXPECT_STREQ(map.find("Datei"), "File");
    // A prefix of a key is no match, and a miss gives a null pointer.
    EXPECT_EQ(map.find("Beende"), nullptr);
    EXPECT_EQ(TranslationMap().find("Datei"), nullptr);  // an empty map
}

TEST(Placeholders, FillFromTheLeft) {
    struct Case {
        const char* pattern;
        std::initializer_list<std::string_view> args;
        const char* text;
    };
    const Case cases[] = {
        {"Szene {}", {"2"}, "Szene 2"},
        {"{} – {}", {"Pfad", "Ball"}, "Pfad – Ball"},
        {"{} und {}", {"a"}, "a und "},
        {"ohne", {"a", "b"}, "ohne"},
        {"{x} {", {"a"}, "{x} {"},
        {"{}{}", {"a", "b"}, "ab"},
    };
    // With too few arguments the remaining {} vanish ("{} und {}" with "a" gives "a und "),
    // surplus arguments are dropped, and braces other than an exact {} stay as text.
    for (const Case& c : cases) EXPECT_EQ(fill_placeholders(c.pattern, c.args), c.text) << c.pattern;
    // Arguments in their display forms.
    EXPECT_EQ(fill_in("{} Bilder kopiert", std::uint64_t(4294967296)), "4294967296 Bilder kopiert");
    EXPECT_EQ(fill_in("{} / {}", 550.0, 29.97), "550 / 29.97");
    EXPECT_EQ(fill_in("Gespeichert: {}", std::filesystem::path("/tmp/a b.qzd")), "Gespeichert: /tmp/a b.qzd");
    EXPECT_EQ(fill_in("ohne"), "ohne");
}

}  // namespace
}  // namespace qz
