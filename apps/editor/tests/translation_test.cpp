// The translation table (with the help's and the tour's rows), the lookup in both languages, the
// placeholder rule, and the scan of the editor's sources for texts that no row holds.

#include "qz/editor_app/help_sections.h"
#include "qz/editor_app/help_tour.h"
#include "qz/editor_app/translation.h"

#include <qz/core/element_edit.h>
#include <qz/core/model.h>
#include <qz/ui/file_dialog.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace qz::editor_app;
using qz::TranslationMap;
using qz::TranslationPair;
namespace fs = std::filesystem;

namespace {

// Checks that the German-to-English table is consistent, that tr and trf use it correctly, and
// that the literals the editor passes to them have rows. The language is shared state: a test that
// switches to English switches back to German at its end. tr gives back its argument when no row
// matches, so several tests recognise a missing row by getting the German text or its address
// back. For the last check, translated_literals reads C++ sources as plain text, and the literals
// it collects are looked up among the table's German texts.
std::size_t placeholders(std::string_view s) {
    std::size_t n = 0;
    for (auto at = s.find("{}"); at != std::string_view::npos; at = s.find("{}", at + 2)) ++n;
    return n;
}

TEST(TranslationTable, TheShellRowsComeFirstAndEveryRowKeepsItsPlaceholders) {
    auto rows = translation_table();
    ASSERT_GE(rows.size(), kShellRows);
    EXPECT_STREQ(rows[0].german, "Datei");
    EXPECT_STREQ(rows[kShellRows - 1].german, "quit() – im Player würde der Film jetzt beendet.");
    std::size_t with_placeholders = 0;
    std::set<std::string_view> german;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // trf fills by position, so a translation with fewer placeholders would lose an argument
        // and one with more would show a gap.
        EXPECT_EQ(placeholders(rows[i].german), placeholders(rows[i].english)) << rows[i].german;
        // insert gives false in second for a text already in the set. Two rows with one German key
        // would leave open which English text is found.
        EXPECT_TRUE(german.insert(rows[i].german).second) << "twice: " << rows[i].german;
        // Only rows before kShellRows count, so a placeholder in a help or tour row leaves the
        // expected 25 as it is.
        if (i < kShellRows && placeholders(rows[i].german) > 0) ++with_placeholders;
    }
    EXPECT_EQ(with_placeholders, 25u);
}

TEST(TranslationTable, TheMapHoldsEachRowOnce) {
    // The table's own map holds each row once and finds every German text of it.
    TranslationMap full = build_translation_map(translation_table());
    EXPECT_EQ(full.size(), translation_table().size());
    for (const TranslationPair& row : translation_table()) EXPECT_EQ(full.find(row.german), row.english) << row.german;
}

TEST(Translation, GermanGivesTheTextItselfAndNeverBuildsTheMap) {
    set_english(false);
    bool built_before = translation_map_built();  // false: each test runs in a process of its own
    const char* text = "Datei";
    // Both sides are const char*, so this compares addresses: German hands back the argument
    // itself, not a copy. The string_view overload below is compared by content.
    EXPECT_EQ(tr(text), text);
    EXPECT_EQ(tr(std::string_view("Einfügen   Strg+V")), "Einfügen   Strg+V");
    EXPECT_EQ(trf("{} ausgewählt", 3), "3 ausgewählt");
    EXPECT_EQ(translation_map_built(), built_before);
}

TEST(Translation, EnglishLooksUpExactKeys) {
    set_english(true);
    // The whole text is the key, shortcut and three blanks included. So "Einfügen" alone is Insert
    // but with its shortcut Paste, and "Wiederholen" is Repeat or Redo in the same way.
    std::pair<const char*, const char*> cases[] = {
        {"Datei", "File"},
        {"Einfügen", "Insert"},
        {"Einfügen   Strg+V", "Paste   Ctrl+V"},
        {"Wiederholen   Strg+Y", "Redo   Ctrl+Y"},
        {"Wiederholen", "Repeat"},
        {"Beenden", "Quit"},
        {"Name", "Name"},
        {"Tween ✖", "Tween ✖"},
        {"„{}“ wurde geändert. Speichern?", "\"{}\" was modified. Save?"},
        // Not keys: two blanks before the shortcut, three full stops, an English text, an importer's warning.
        {"Neu…  Strg+N", "Neu…  Strg+N"},
        {"Neu...   Strg+N", "Neu...   Strg+N"},
        {"File", "File"},
        {"Unbekanntes Tag 99 übersprungen", "Unbekanntes Tag 99 übersprungen"},
    };
    for (auto [german, english] : cases) EXPECT_STREQ(tr(german), english) << german;
    const char* unknown = "Mein Symbol";
    EXPECT_EQ(tr(unknown), unknown);  // the argument itself, nothing allocated
    set_english(false);
}

TEST(Translation, SwitchingBackAndForthReusesTheMap) {
    set_english(true);
    const char* first = tr("Datei");
    EXPECT_TRUE(translation_map_built());
    set_english(false);
    EXPECT_STREQ(tr("Datei"), "Datei");
    set_english(true);
    EXPECT_EQ(tr("Datei"), first);  // the same row's text: the map was not rebuilt
    set_english(false);
}

TEST(Translation, PlaceholdersAreFilledFromLeftToRight) {
    set_english(true);
    // Only the exact pair {} is a placeholder: {0}, {:.1f} and a lone brace stay, and in {{}} the
    // inner pair is filled, giving {1.5}, so doubled braces are no escape. A path goes in without
    // the quotation marks that streaming an fs::path would add.
    struct Case {
        std::string got, expected;
    } cases[] = {
        {trf("Version {} ist verfügbar (installiert: {}).", "0.3.0", "0.2.0"), "Version 0.3.0 is available (installed: 0.2.0)."},
        {trf("Import von {}", "Datei"), "Import of Datei"},  // the argument is not translated
        {trf("Bild {} / {}", 5), "Frame 5 / "},              // a placeholder without argument is dropped
        {trf("Datei", 7), "File"},                            // surplus arguments are ignored
        {trf("{0} {:.1f} {{}} {", 1.5), "{0} {:.1f} {1.5} {"},
        {trf("{} Elemente", 550.0), "550 elements"},  // numbers in their default forms
        {trf("{} ausgewählt", 29.97), "29.97 selected"},
        {trf("Gespeichert: {}", fs::path("/tmp/a b.qzd")), "Gespeichert: /tmp/a b.qzd"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
    set_english(false);
    EXPECT_EQ(trf("Version {} ist verfügbar (installiert: {}).", "0.3.0", "0.2.0"),
              "Version 0.3.0 ist verfügbar (installiert: 0.2.0).");
}

TEST(Translation, TheCoreRefusalsTheEditorShowsAreRows) {
    set_english(true);
    qz::Document d = qz::Document::make(550, 400, 24);
    // With no free id left, take_ids refuses even one, which yields the core's real message
    // instead of a copy written in the test.
    d.next_id = qz::kNoFreeId;
    auto refused = d.take_ids(1);
    ASSERT_FALSE(refused);
    for (const std::string& german : {refused.error().message, std::string(qz::kGroupsTooDeep)})
        EXPECT_NE(tr(std::string_view(german)), german) << german;
    set_english(false);
}

TEST(Translation, TheHelpSectionsAndTheTourStepsAreRows) {
    set_english(true);
    // The lookup goes through the whole table, so this also fails when a text is mapped to another
    // English than the one stored beside it.
    for (const HelpSection& s : help_table()) {
        EXPECT_STREQ(tr(s.title_de), s.title_en);
        EXPECT_STREQ(tr(s.text_de), s.text_en) << s.title_de;
    }
    for (const TourStep& s : tour_steps()) {
        EXPECT_STREQ(tr(s.title_de), s.title_en);
        EXPECT_STREQ(tr(s.text_de), s.text_en) << s.title_de;
    }
    EXPECT_STREQ(tr("Weiter ▶"), "Next ▶");
    set_english(false);
}

TEST(Translation, TheFileBrowserTextsAreRows) {
    set_english(true);
    qz::ui::FileBrowserTexts texts;
    // Pointers to the members, not copies, because the check compares the address of the result
    // with that of the argument. Comparing the words would not do: a row may read the same in both
    // languages, as "Name" does.
    for (const std::string* t : {&texts.ok, &texts.cancel, &texts.name, &texts.folder_up, &texts.replace})
        EXPECT_NE(tr(std::string_view(*t)).data(), t->data()) << *t;
    set_english(false);
}

// ---- the literal scan ----------------------------------------------------------------------------------

// The literals of the first argument of every call of `tr` or `trf` in a C++ source: adjacent literals
// joined, those of a conditional expression each on their own. Comments and the insides of literals are
// skipped.
std::vector<std::string> translated_literals(const std::string& src) {
    std::vector<std::string> out;
    // The cast is needed because isalnum is undefined for negative values, which the bytes of
    // umlauts have where char is signed.
    auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    auto skip_space_and_comments = [&](std::size_t i) {
        while (i < src.size()) {
            if (std::isspace(static_cast<unsigned char>(src[i]))) ++i;
            else if (src.compare(i, 2, "//") == 0) i = std::min(src.find('\n', i), src.size());
            else if (src.compare(i, 2, "/*") == 0) i = std::min(src.find("*/", i) + 2, src.size());
            else break;
        }
        return i;
    };
    // Reads the literal at `i` (just after its opening quote); returns the position after the closing one.
    auto read_literal = [&](std::size_t i, std::string& text) {
        while (i < src.size() && src[i] != '"') {
            if (src[i] == '\\' && i + 1 < src.size()) {
                char e = src[i + 1];
                // Only \n and \t are decoded; after another backslash the character stands for
                // itself, so \" gives a plain quote.
                text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                i += 2;
            } else {
                text += src[i++];
            }
        }
        return i + 1;
    };
    for (std::size_t i = 0; i < src.size();) {
        if (src.compare(i, 2, "//") == 0 || src.compare(i, 2, "/*") == 0) {
            i = skip_space_and_comments(i);
            continue;
        }
        // Literals outside a call are stepped over whole. A backslash takes the next character
        // with it, so the escaped quotes in "tr(\"im Text\")" do not end the literal early.
        if (src[i] == '"' || src[i] == '\'') {
            char q = src[i++];
            while (i < src.size() && src[i] != q) i += src[i] == '\\' ? 2 : 1;
            ++i;
            continue;
        }
        // The name must end right after tr or trf, which rules out strip; the character before it,
        // tested next, rules out attr. A qualified qz::editor_app::tr counts, as a colon is no
        // part of a name.
        bool call = (src.compare(i, 3, "trf") == 0 && (i + 3 >= src.size() || !ident(src[i + 3]))) ||
                    (src.compare(i, 2, "tr") == 0 && (i + 2 >= src.size() || !ident(src[i + 2])));
        if (!call || (i > 0 && ident(src[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t j = skip_space_and_comments(i + (src.compare(i, 3, "trf") == 0 ? 3 : 2));
        if (j >= src.size() || src[j] != '(') {
            i = j;
            continue;
        }
        // The first argument, up to a comma or the closing parenthesis at its own depth.
        int depth = 0;
        // The literal read so far. What follows decides: another literal is appended, anything
        // else closes it. So "Neu…" "   Strg+N" gives one text, and two literals with a colon
        // between them give two.
        std::optional<std::string> pending;
        for (j = j + 1; j < src.size(); ) {
            j = skip_space_and_comments(j);
            char c = src[j];
            if (c == '"') {
                std::string text;
                j = read_literal(j + 1, text);
                pending = pending.value_or("") + text;
                continue;
            }
            if (pending) {
                out.push_back(*pending);
                pending.reset();
            }
            // The call's own parenthesis is not counted, so a comma ends the argument at depth 0
            // but not inside a nested call or braces.
            if (c == '(' || c == '[' || c == '{') ++depth;
            if (c == ')' || c == ']' || c == '}') {
                if (depth == 0) break;
                --depth;
            }
            if (c == ',' && depth == 0) break;
            ++j;
        }
        // Still set only when the source ends right after a literal; otherwise the loop has
        // already stored it.
        if (pending) out.push_back(*pending);
        // Goes on at the comma or closing parenthesis, so a tr inside a later argument is found as
        // a call of its own.
        i = j;
    }
    return out;
}

TEST(TranslationScan, TheScannerFindsTheLiteralsOfTrAndTrf) {
    std::string src = R"src(
        // tr("im Kommentar")
        auto a = tr("Datei");
        auto b = trf(folder ? "Ordner {}" : "Ebene {}", n);
        auto c = tr("Neu…"
                    "   Strg+N");
        auto d = qz::editor_app::tr(name);  /* tr("auch nicht") */
        auto e = "tr(\"im Text\")";
        strip("x"); attr("y");
    )src";
    EXPECT_EQ(translated_literals(src), (std::vector<std::string>{"Datei", "Ordner {}", "Ebene {}", "Neu…   Strg+N"}));
}

TEST(TranslationScan, EveryTranslatedLiteralOfTheEditorIsARow) {
    std::set<std::string_view> german;
    for (const TranslationPair& row : translation_table()) german.insert(row.german);
    int files = 0;
    for (const char* folder : {"apps/editor/src", "apps/editor/include", "libs/editor/src", "libs/editor/include"}) {
        fs::path root = fs::path(QZ_SOURCE_DIR) / folder;
        if (!fs::exists(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            ++files;
            for (const std::string& literal : translated_literals(text.str()))
                EXPECT_TRUE(german.count(literal)) << entry.path().string() << ": no row for \"" << literal << "\"";
        }
    }
    // With a wrong QZ_SOURCE_DIR the missing folders are passed over, and the scan would succeed
    // without having read a file.
    EXPECT_GT(files, 3);
}

}  // namespace
