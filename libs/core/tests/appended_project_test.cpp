// The project appended to a program: the trailer's reader, cutting an old project off, appending a new
// one, and the movie's name.

#include <qz/core/appended_project.h>
#include <qz/core/project_file.h>

#include <gtest/gtest.h>

#include <cctype>

using namespace qz;

namespace {

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Builds the 16 bytes that end a published file: an 8-byte length, then the magic. Passing another
// magic yields a trailer that the reader must refuse.
Bytes trailer(std::uint64_t length, std::string_view magic = kAppendedProjectMagic) {
    Bytes t;
    // The lowest byte goes first, whatever the host's byte order: a length of 10 gives 0A followed
    // by seven zero bytes.
    for (int i = 0; i < 8; ++i) t.push_back(std::uint8_t(length >> (8 * i)));
    t.insert(t.end(), magic.begin(), magic.end());
    return t;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The reader needs just the last 16 bytes and the file's size, so the sizes here are plain numbers
// and no file is built.
TEST(AppendedProject, TheRangeAcceptsOnlyAMagicWithALengthThatFits) {
    struct Case {
        std::uint64_t length;
        std::uint64_t file_size;
        std::string_view magic;
        // Offset and length of the project, or nullopt when the trailer is refused. For length 10
        // in a file of 100, the offset is 100 − 16 − 10 = 74.
        std::optional<std::pair<std::uint64_t, std::uint64_t>> range;
    } cases[] = {
        {10, 100, kAppendedProjectMagic, std::pair<std::uint64_t, std::uint64_t>{74, 10}},
        {0, 16, kAppendedProjectMagic, std::pair<std::uint64_t, std::uint64_t>{0, 0}},
        {84, 100, kAppendedProjectMagic, std::pair<std::uint64_t, std::uint64_t>{0, 84}},  // the project starts at byte 0
        {85, 100, kAppendedProjectMagic, std::nullopt},
        {~0ull, 100, kAppendedProjectMagic, std::nullopt},
        {~0ull - 15, 100, kAppendedProjectMagic, std::nullopt},  // would wrap around when added to 16
        {10, 100, "qzdproj1", std::nullopt},
        {0, 15, kAppendedProjectMagic, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(appended_project_range(trailer(c.length, c.magic), c.file_size), c.range) << c.length;
}

// Each player gets the same new project appended, and kept tells how much of the old file must
// survive in front of it. The cut has its own rule, apart from the reader's: a 16-byte file that
// is just a trailer stays whole, though the reader accepts length 0 in a file of 16.
TEST(AppendedProject, AnOldProjectIsCutOnlyAsTheRuleAllows) {
    const Bytes program = bytes_of("#!player program bytes");
    const Bytes project = bytes_of("PK new project");
    struct Case {
        const char* name;
        Bytes player;
        std::size_t kept;  // bytes of the player before the new project
    } cases[] = {
        {"a player without a project", program, program.size()},
        {"a player carrying a project", concat({program, bytes_of("old"), trailer(3)}), program.size()},
        {"an empty old project", concat({program, trailer(0)}), program.size()},
        {"a stored length reaching back to the first byte", concat({program, trailer(program.size())}), 0},
        {"a stored length beyond the file", concat({program, trailer(program.size() + 1)}), program.size() + 16},
        {"a stored length near 2^64 that wraps past the file", concat({program, trailer(~0ull - 16)}),
         program.size() + 16},
        // len − 16 − n wraps back into the file: the rule cuts all but 15 bytes of the trailer off.
        {"a stored length of 2^64 − 1", concat({program, trailer(~0ull)}), program.size() + 1},
        {"exactly 16 bytes ending in the magic", trailer(0), 16},
        {"fewer than 16 bytes", bytes_of("QZDPROJ1"), 8},
        {"the magic in lower case", concat({program, bytes_of("old"), trailer(3)}), program.size() + 3 + 16},
        {"an empty player", {}, 0},
    };
    // Lower-case magic for its case.
    Bytes& lower = cases[9].player;
    // Only the last 8 bytes change, so the stored length stays valid and the magic alone prevents
    // the cut. The index 9 above is tied to the order of the table: a row inserted before it would
    // alter the wrong player.
    for (std::size_t i = lower.size() - 8; i < lower.size(); ++i) lower[i] = std::uint8_t(std::tolower(lower[i]));

    for (const Case& c : cases) {
        Bytes out = append_project(c.player, project);
        // The size must hold before the comparisons below, which index into the output by kept.
        ASSERT_EQ(out.size(), c.kept + project.size() + 16) << c.name;
        EXPECT_TRUE(std::equal(c.player.begin(), c.player.begin() + std::ptrdiff_t(c.kept), out.begin())) << c.name;
        // The start-up's reader finds exactly the new project.
        auto range = appended_project_range(std::span(out).last(16), out.size());
        // Stops here on nullopt, since the next lines dereference the range.
        ASSERT_TRUE(range) << c.name;
        // With the 22-byte program and the 14-byte project the output has 52 bytes, and the range
        // starts at 52 − 16 − 14 = 22.
        EXPECT_EQ(range->first, c.kept) << c.name;
        EXPECT_EQ(Bytes(out.begin() + std::ptrdiff_t(range->first), out.end() - 16), project) << c.name;
    }
}

TEST(AppendedProject, RepublishingKeepsOneTrailer) {
    Bytes first = append_project(bytes_of("program"), bytes_of("one"));
    Bytes second = append_project(first, bytes_of("project two"));
    // The first output has 7 + 3 + 16 = 26 bytes. Publishing again cuts it back to the 7 of the
    // program, so the result equals a first publication and doesn't grow with each round.
    EXPECT_EQ(second, append_project(bytes_of("program"), bytes_of("project two")));
}

TEST(MovieStem, LosesEveryTrailingQzdInExactCase) {
    std::pair<const char*, const char*> cases[] = {
        {"Spiel.qzd", "Spiel"}, {"a.qzd.qzd", "a"},   {"Film", "Film"},   {"a.QZD", "a.QZD"},
        {".qzd", ""},           {"x.qzd.swf", "x.qzd.swf"}, {"a.swf", "a.swf"}, {"intro.swf.qzd", "intro.swf"},
    };
    // The suffix is removed repeatedly but only at the very end, so a name may become empty, while
    // x.qzd.swf stays as it is.
    for (auto [in, out] : cases) EXPECT_EQ(movie_stem(in), out) << in;
}

}  // namespace
