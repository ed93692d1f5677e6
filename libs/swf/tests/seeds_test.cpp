// The seed files of the fuzz target: writer-made movies that hold every record the parser reads,
// in the three packings. The test checks that each reads cleanly; with QZ_SWF_SEED_DIR set it
// also writes them there (fuzz/corpus/swf_parse_fuzz holds the committed copies).

#include "swf_walk.h"
#include "swf_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace qz::swf {
namespace {

using namespace testing;

// Payload for the tags whose contents are carried as raw bytes. At namespace scope it outlives the
// records that refer to it.
const std::vector<uint8_t> some_bytes = {0xFF, 0xD8, 0xFF, 0xD9};

// Builds the movie from the top down: characters are defined first, then placed by id. The ids tie
// the parts together, as with shape 1 in sprite 41 and sprite 41 on the main timeline, so a
// changed id must be followed through the later tags.
MovieWriter every_record() {
    MovieWriter m;
    m.version = 8;
    m.add(SetBackgroundColor{{10, 20, 30, 255}});

    DefineShape shape;
    shape.id = 1;
    shape.bounds = {0, 200, 0, 200};
    FillStyle red;
    red.color = {255, 0, 0, 255};
    FillStyle grad;
    grad.type = FillType::FocalGradient;
    grad.gradient.records = {{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 128}}};
    FillStyle bmp;
    bmp.type = FillType::RepeatingBitmap;
    bmp.bitmap_id = 2;
    LineStyle line;
    line.width = 20;
    line.join = 2;
    line.miter_limit = 0x300;
    shape.styles.fills = {red, grad, bmp};
    shape.styles.lines = {line};
    StyleChange start;
    start.move_to = Point{10, 10};
    start.fill1 = 1;
    start.line = 1;
    StyleChange restyle;
    // Copies the style lists, so they must be filled before this line. fill0 = 3 below counts from
    // 1 and selects the bitmap fill of the new list.
    restyle.new_styles = shape.styles;
    restyle.fill0 = 3;
    shape.records = {start, StraightEdge{100, 0}, CurvedEdge{50, 50, -50, 50}, restyle,
                     StraightEdge{0, -100}};
    // The same shape goes in once per version, with the version as its id, which gives ids 1 to 4.
    for (uint8_t v = 1; v <= 4; ++v) {
        shape.version = v;
        shape.id = v;
        m.add(shape);
    }

    DefineMorphShape morph;
    morph.id = 5;
    morph.start_styles.fills = {red};
    morph.end_styles.fills = {red};
    // Start and end styles are stored in pairs, so both sides need the same number of entries. The
    // records below match too, with a move and one edge on each side.
    morph.start_styles.lines = morph.end_styles.lines = {line};
    morph.start_records = {start, StraightEdge{10, 10}};
    morph.end_records = {start, StraightEdge{20, 20}};
    m.add(morph);
    morph.version = 2;
    morph.id = 6;
    m.add(morph);

    m.add(JpegTables{some_bytes});
    // Gives ids 11 to 14. The cast is needed because the sum is an int, which braces do not
    // narrow.
    for (uint8_t v = 1; v <= 4; ++v)
        m.add(DefineBitsJpeg{uint16_t(10 + v), v, some_bytes, some_bytes});
    m.add(DefineBitsLossless{15, 1, 3, 2, 2, 1, some_bytes});
    m.add(DefineBitsLossless{16, 2, 5, 2, 2, 0, some_bytes});

    DefineFont font;
    font.id = 20;
    Glyph glyph = {start, StraightEdge{100, 0}, StraightEdge{0, 100}};
    font.glyphs = {glyph, glyph};
    m.add(font);
    font.version = 2;
    font.id = 21;
    font.name = "Sans";
    m.add(font);
    font.version = 3;
    font.id = 22;
    font.flags = 0x08;
    m.add(font);
    m.add(DefineFont4{});

    DefineText text;
    text.id = 23;
    // Two bits hold the glyph indices 0 and 1, and eight signed bits hold advances up to 127,
    // enough for 120. Larger values below need wider fields here.
    text.glyph_bits = 2;
    text.advance_bits = 8;
    TextRecord rec;
    rec.font_id = 22;
    rec.height = 240;
    rec.color = Rgba{0, 0, 0, 255};
    rec.glyphs = {{0, 100}, {1, 120}};
    text.records = {rec};
    m.add(text);
    text.version = 2;
    text.id = 24;
    m.add(text);

    DefineEditText edit;
    edit.id = 25;
    edit.has_text = edit.has_font_class = edit.has_layout = edit.html = true;
    edit.font_class = "Sans";
    edit.font_height = 240;
    edit.variable_name = "v";
    edit.initial_text = "<b>hi</b>";
    m.add(edit);

    m.add(DefineSound{30, {2, 22050, true, false}, 1152, some_bytes});
    ExportAssets exports;
    exports.names = {{1, "Shape"}, {30, "Beep"}};
    m.add(exports);

    // A sprite with every control tag, a nested sprite among them.
    MovieWriter inner;
    // Sets the optional parts, default matrix and colour transform included, so that the reader
    // meets their fields and not just cleared flags.
    PlaceObject place;
    place.version = 3;
    place.depth = 1;
    place.character_id = 1;
    place.matrix = Matrix{};
    place.color_transform = ColorTransform{};
    place.name = "a";
    Filter glow;
    glow.kind = FilterKind::Glow;
    place.filters = std::vector<Filter>{glow};
    place.blend_mode = 3;
    StartSound start_sound;
    start_sound.sound_id = 30;
    start_sound.info.loop_count = 2;
    start_sound.info.envelope = std::vector<EnvelopePoint>{{0, 1, 1}};
    SoundStreamHead head;
    head.stream = {1, 11025, true, false};
    head.sample_count = 100;
    MovieWriter nested;
    nested.show_frame().end();
    DefineSprite nested_sprite{40, 1, nested.tags(), 0};
    // The stream head precedes its block, and the object placed at depth 1 is removed by depth in
    // the second frame.
    inner.add(place)
        .add(FrameLabel{"start", false})
        .add(head)
        .add(SoundStreamBlock{some_bytes})
        .add(start_sound)
        .add(DoAction{ActionWriter().op(action::Stop).end().take()})
        .tag(tag::DoInitAction, some_bytes)
        .add(nested_sprite)
        .show_frame()
        .add(RemoveObject{2, std::nullopt, 1})
        .show_frame()
        .end();
    const auto inner_tags = inner.tags();
    // The frame count of 2 matches the two show_frame calls above.
    m.add(DefineSprite{41, 2, inner_tags, 0});

    DefineButton button;
    button.id = 50;
    ButtonRecord up;
    up.states = 1 | 8;
    up.character_id = 1;
    up.depth = 1;
    button.records = {up};
    const auto play = ActionWriter().op(action::Play).end().take();
    button.actions = {{0, play}};
    m.add(button);
    button.version = 2;
    button.id = 51;
    button.records[0].blend_mode = 4;
    // Version 2 takes several action blocks, each with its own condition. These two run one action
    // each and account for the 2 in the action count of the test.
    button.actions = {{8, play}, {16, play}};
    m.add(button);

    SymbolClass classes;
    classes.names = {{0, "Main"}, {41, "Clip"}};
    m.add(classes);
    m.tag(tag::DoAbc, some_bytes).tag(tag::DefineVideoStream, some_bytes).tag(tag::Metadata, some_bytes);

    PlaceObject root_place;
    root_place.depth = 1;
    root_place.character_id = 41;
    root_place.matrix = Matrix{};
    m.add(root_place);
    PlaceObject v2 = root_place;
    v2.version = 2;
    v2.depth = 2;
    v2.ratio = 100;
    v2.clip_depth = 5;
    m.add(v2);
    m.add(DoAction{ActionWriter().goto_frame(2).goto_label("x").op(action::Play).end().take()});
    return m.show_frame().end();
}

// The names matter to the test, which picks its expectations by the prefix "every_record" and by
// "truncated_tail.swf".
std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds() {
    auto all = every_record();
    MovieWriter small;
    small.add(SetBackgroundColor{{1, 2, 3, 255}}).show_frame();
    // Copied before the end tag is added to the other movie, so the broken tag below comes right
    // after the frame.
    MovieWriter cut = small;
    small.end();
    // The header 0x033F holds code 12 and length 63, which announces a 32-bit length, but two of
    // its four bytes are there.
    cut.raw(std::vector<uint8_t>{0x3F, 0x03, 0xFF, 0xFF}); // a last tag that runs past the end
    return {{"every_record.fws.swf", all.fws()},
            {"every_record.cws.swf", all.cws()},
            {"every_record.zws.swf", all.zws()},
            {"small_no_end_marker.zws.swf", small.zws(false)},
            {"truncated_tail.swf", cut.fws()}};
}

TEST(FuzzSeeds, ReadCleanly) {
    const char* dir = std::getenv("QZ_SWF_SEED_DIR");
    for (const auto& [name, file] : seeds()) {
        SCOPED_TRACE(name);
        size_t tags = 0;
        auto unpacked = unpack(file);
        // The fatal checks come before the write, so a file that cannot be unpacked or walked is
        // not written.
        ASSERT_TRUE(unpacked) << unpacked.error().to_string();
        auto counts = walk_body(
            unpacked->body(), unpacked->version, [&](const Tag&, const TagRecord&) { ++tags; },
            [](const Action&) {});
        ASSERT_TRUE(counts) << counts.error().to_string();
        EXPECT_EQ(counts->truncated, name == "truncated_tail.swf");
        if (name.starts_with("every_record")) {
            EXPECT_GT(counts->sprite_tags, 10u);
            // The end marker of an action list is not counted: the sprite has Stop followed by an
            // end and adds 1.
            EXPECT_EQ(counts->actions, 1u + 1 + 2 + 3); // in the sprite, the two buttons, the main timeline
        }
        if (dir) {
            std::ofstream out(std::string(dir) + "/" + name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
            // Also catches a directory that does not exist, since the stream does not create it
            // and stays failed after the open.
            ASSERT_TRUE(out);
        }
    }
}

} // namespace
} // namespace qz::swf
