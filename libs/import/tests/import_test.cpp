// The front door: which importer a file goes to, by its signature first and its name second.

#include "swf_movie.h"

#include <qz/import/import.h>

#include <gtest/gtest.h>

namespace qz::import {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

TEST(ImportFile, ChoosesTheImporterBySignatureThenName) {
    const std::string unknown = "Unbekanntes Format: ";
    // the FLA importer's zip reader
    const std::string xfl = "Ungültiges Zip-Archiv: Ende des zentralen Verzeichnisses nicht gefunden";
    const std::string ole = "Diese .fla liegt im alten Binärformat vor. Bitte im Zip-Format (XFL) speichern oder "
                            "als .swf exportieren und die SWF importieren.";
    const std::string unpack = "SWF konnte nicht entpackt werden";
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
            ASSERT_TRUE(r) << r.error().to_string();
            EXPECT_EQ(r->document.width, 550);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, c.message);
        }
    }
}

TEST(ImportFile, NamesThatAreNotUtf8StayReadableInTheMessage) {
    auto r = import_file("film\xFF.txt", {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Unbekanntes Format: film\uFFFD.txt (unterstützt: .swf, .fla)");
}

} // namespace
} // namespace qz::import
