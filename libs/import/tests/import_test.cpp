// The front door: project or importer for each program, and which importer a file goes to, by its
// signature first and its name second.

#include "swf_movie.h"

#include <qz/import/import.h>

#include <gtest/gtest.h>

namespace qz::import {
namespace {

// The conversion to string_view measures a literal up to its first NUL byte, so a signature
// written here cannot contain one. The array size of the literal plays no part, and no terminator
// ends up in the vector.
std::vector<std::uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// Each row sends the same name and bytes through both rules, so a change to one rule that leaks
// into the other shows up. The two `film.txt` rows show how narrow the editor's look at the
// content is: a leading `{` makes a project, a space before it an importer.
TEST(MovieReader, EachProgramKeepsItsRule) {
    using enum MovieReader;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        MovieReader player, editor;
    } cases[] = {
        {"film.qzd", bytes("PK\x03\x04"), Project, Project},
        {"FILM.QZD", bytes("PK"), Project, Project},
        {"film.json", bytes("{}"), Project, Project},
        {"film.JSON", bytes(""), Project, Project},
        {"film.txt", bytes("{\"version\""), Project, Project},
        {"film.txt", bytes(" {"), Project, Importer},
        {"film.xfl", bytes("PK"), Project, Importer},  // the player reads a name it does not know as a project
        {"Intro.SWF", bytes("{}"), Importer, Project},  // the editor goes by the first byte
        {"a.fla", bytes("PK"), Importer, Importer},
        {"film.qzd", bytes("FWS"), Importer, Project},  // the player goes by the signature first
        {"anything", bytes("CWS\x0a"), Importer, Importer},
        {"anything", bytes("ZWS"), Importer, Importer},
        {"anything", bytes("ZW"), Project, Importer},
        {"", bytes(""), Project, Importer},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(movie_reader(MovieRule::Player, c.name, c.data), c.player) << c.name;
        EXPECT_EQ(movie_reader(MovieRule::Editor, c.name, c.data), c.editor) << c.name;
    }
    // The ending is compared without regard to case, and it must be the last one: `.qzd` in the
    // middle of `a.qzd.swf` does not count.
    EXPECT_TRUE(has_project_name("a.QzD"));
    EXPECT_FALSE(has_project_name("a.qzd.swf"));
}

TEST(ImportFile, ChoosesTheImporterBySignatureThenName) {
    // A `.swf` name alone picks no importer: the empty `Film.SWF` gets this message, while the
    // empty `a.fla` gets as far as the zip reader.
    const std::string unknown = "Unbekanntes Format: ";
    // the FLA importer's zip reader
    const std::string xfl = "Ungültiges Zip-Archiv: Ende des zentralen Verzeichnisses nicht gefunden";
    // Takes all four signature bytes. With only three of them the name decides: `alt.fla` goes to
    // the zip reader and `alt` is unknown.
    const std::string ole = "Diese .fla liegt im alten Binärformat vor. Bitte im Zip-Format (XFL) speichern oder "
                            "als .swf exportieren und die SWF importieren.";
    const std::string unpack = "SWF konnte nicht entpackt werden";
    // A movie to which nothing was added. It is stored under a `.fla` name and under one without
    // an ending, so only its signature can lead to the SWF importer.
    const std::vector<std::uint8_t> swf = test::MovieWriter().fws();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        std::string message; // empty: imported
    } cases[] = {
        {"Film.SWF", {}, unknown + "Film.SWF (unterstützt: .swf, .fla)"},
        {"x.swf", bytes("FWS"), unpack},
        {"SZENE.XFL", bytes("irgendwas"), xfl},
        {"a.fla", {}, xfl},
        {"x.fl", bytes("irgendwas"), unknown + "x.fl (unterstützt: .swf, .fla)"},
        {".fla", bytes("irgendwas"), xfl},
        {"fla", bytes("irgendwas"), unknown + "fla (unterstützt: .swf, .fla)"},
        {"film.swf", bytes("PK\x03\x04"), xfl},
        {"alt", bytes("\xD0\xCF\x11\xE0"), ole},
        {"alt.fla", bytes("\xD0\xCF\x11"), xfl},
        {"alt", bytes("\xD0\xCF\x11"), unknown + "alt (unterstützt: .swf, .fla)"},
        {"film.fla", swf, ""}, // the signature wins over the name
        {"ordner/film", swf, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = import_file(c.name, c.data);
        if (c.message.empty()) {
            // ASSERT leaves the whole test, not just this row; without it the next line would read
            // a document that a failed import does not have.
            ASSERT_TRUE(r) << r.error().to_string();
            EXPECT_EQ(r->document.width, 550);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, c.message);
        }
    }
}

TEST(ImportFile, NamesThatAreNotUtf8StayReadableInTheMessage) {
    // The escape `\xFF` ends at the dot because a dot is no hex digit. A letter from a to f in its
    // place would be read as part of the escape.
    auto r = import_file("film\xFF.txt", {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Unbekanntes Format: film\uFFFD.txt (unterstützt: .swf, .fla)");
}

} // namespace
} // namespace qz::import
