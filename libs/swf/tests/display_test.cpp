// Placements, filters and buttons read back from writer-made bytes, and their malformed forms.

#include <qz/swf/tags.h>

#include "malformed.h"
#include "swf_writer.h"

#include <gtest/gtest.h>

namespace qz::swf {
namespace {

using namespace testing;

// One filter of each of the eight kinds. The tests compare records field by field after a round
// trip, so a filter may set only fields that its kind stores; anything else would be lost in the
// bytes and come back as the default.
std::vector<Filter> every_filter() {
    std::vector<Filter> filters;
    Filter shadow;
    shadow.kind = FilterKind::DropShadow;
    shadow.color = {0, 0, 0, 128};
    // Blur, angle and distance are 16.16 fixed point, so 4 << 16 is 4.0 and 51472 / 65536 is about
    // 0.7854. Strength is 8.8, so 0x0100 is 1.0.
    shadow.blur_x = 4 << 16;
    shadow.blur_y = 6 << 16;
    shadow.angle = 51472; // π/4
    shadow.distance = 4 << 16;
    shadow.strength = 0x0100;
    shadow.inner = true;
    shadow.composite_source = true;
    shadow.passes = 3;
    filters.push_back(shadow);

    Filter blur;
    blur.kind = FilterKind::Blur;
    blur.blur_x = blur.blur_y = 10 << 16;
    // The largest value of the five-bit pass count.
    blur.passes = 31;
    filters.push_back(blur);

    Filter glow;
    glow.kind = FilterKind::Glow;
    glow.color = {255, 255, 0, 255};
    // The smallest steps on either side of zero, 1/65536 each, which shows that the low bits and
    // the sign survive. The strength below is -0.5.
    glow.blur_x = 1;
    glow.blur_y = -1;
    glow.strength = -0x0080;
    glow.knockout = true;
    glow.passes = 1;
    filters.push_back(glow);

    // Keeps the angle, distance, strength and flags of the shadow and adds a second colour.
    Filter bevel = shadow;
    bevel.kind = FilterKind::Bevel;
    bevel.highlight_color = {255, 255, 255, 200};
    bevel.on_top = true;
    // Bevels have only four bits for the passes, since on_top takes the fifth, so 15 is the
    // maximum here. The gradient filters copied from this one share that limit.
    bevel.passes = 15;
    filters.push_back(bevel);

    Filter gradient_glow = bevel;
    gradient_glow.kind = FilterKind::GradientGlow;
    gradient_glow.color = gradient_glow.highlight_color = {}; // gradient filters have no plain colours
    gradient_glow.gradient = {{0, {1, 2, 3, 4}}, {255, {5, 6, 7, 8}}};
    filters.push_back(gradient_glow);

    Filter convolution;
    convolution.kind = FilterKind::Convolution;
    // The matrix must hold matrix_x * matrix_y values, here 3 * 2 = 6. Divisor and bias are exact
    // in binary, so comparing them with == is sound.
    convolution.matrix_x = 3;
    convolution.matrix_y = 2;
    convolution.divisor = 9.5f;
    convolution.bias = -1.25f;
    convolution.matrix = {1, 2, 3, 4, 5, 6};
    convolution.color = {10, 20, 30, 40};
    convolution.clamp = true;
    convolution.preserve_alpha = true;
    filters.push_back(convolution);

    Filter color_matrix;
    color_matrix.kind = FilterKind::ColorMatrix;
    // Twenty values, four rows of five. Quarter steps from 0 to 4.75 are exact as floats and
    // differ from each other, so a swapped entry shows.
    for (int i = 0; i < 20; ++i)
        color_matrix.matrix.push_back(float(i) / 4);
    filters.push_back(color_matrix);

    Filter gradient_bevel = gradient_glow;
    gradient_bevel.kind = FilterKind::GradientBevel;
    // The ratio 128 comes after 255 on purpose: entries must come back in stored order, not
    // sorted.
    gradient_bevel.gradient.push_back({128, {9, 9, 9, 9}});
    filters.push_back(gradient_bevel);
    return filters;
}

// Each placement is written, parsed and compared as a whole, so a field that is lost, misplaced or
// invented fails its case. The cases hold copies, which lets later ones be built by changing an
// earlier object.
TEST(PlaceObject, RoundTripsEveryVersionAndAction) {
    std::vector<std::pair<const char*, PlaceObject>> cases;

    PlaceObject v1;
    v1.character_id = 3;
    v1.depth = 1;
    // The version 1 tag has a matrix field in any case, so the expected record must have one too.
    v1.matrix = Matrix{};
    cases.push_back({"version 1 without colour transform", v1});
    v1.matrix = Matrix{65536, -65536, 100, -100, -20, 20};
    // The fourth and eighth values are the alpha terms. They stay at 256 (a factor of 1.0) and 0,
    // the neutral values, because the version 1 form has no room for others.
    v1.color_transform = ColorTransform{128, 256, 512, 256, -255, 0, 255, 0}; // no alpha terms
    cases.push_back({"version 1 with colour transform", v1});

    PlaceObject place;
    place.version = 2;
    place.depth = 65535;
    place.character_id = 7;
    cases.push_back({"new character", place});

    // Character and move flag together decide the action: a character alone places something new,
    // both replace what is at the depth, and the move flag alone changes it.
    PlaceObject replace = place;
    replace.move = true;
    // Large values force wide bit fields: 1 << 25 needs 27 bits including its sign.
    replace.matrix = Matrix{1 << 20, 1 << 20, 0, 0, 1 << 25, -(1 << 25)};
    cases.push_back({"replace", replace});

    PlaceObject change;
    change.version = 2;
    change.depth = 4;
    change.move = true;
    change.color_transform = ColorTransform{256, 256, 256, 128, 0, 0, 0, -255};
    change.ratio = 32768;
    change.name = "ball";
    change.clip_depth = 9;
    cases.push_back({"change only, every field", change});

    PlaceObject clip_actions = place;
    clip_actions.has_clip_actions = true;
    cases.push_back({"clip actions are not read", clip_actions});

    // Built on the change-only case, so it has every version 2 field as well as the new ones. A
    // filter that reads too few or too many bytes would shift the blend mode behind the list and
    // fail here.
    PlaceObject v3 = change;
    v3.version = 3;
    v3.character_id = 2;
    v3.class_name = "game.Ball";
    v3.filters = every_filter();
    v3.blend_mode = 13;
    cases.push_back({"version 3: filters before the blend mode", v3});

    PlaceObject v3_blend_only;
    v3_blend_only.version = 3;
    v3_blend_only.depth = 2;
    v3_blend_only.move = true;
    v3_blend_only.blend_mode = 3;
    cases.push_back({"version 3: blend mode alone", v3_blend_only});

    PlaceObject v4 = v3;
    v4.version = 4;
    // Replaces the eight inherited filters with a list of none, while the class name before it and
    // the blend mode after it stay.
    v4.filters = std::vector<Filter>{};
    cases.push_back({"version 4, empty filter list", v4});

    for (const auto& [name, p] : cases) {
        SCOPED_TRACE(name);
        auto back = reparse(p);
        // The record must be checked before it is dereferenced below. A failure here leaves the
        // whole test, so later cases don't run.
        ASSERT_TRUE(back.record) << back.record.error().to_string();
        EXPECT_EQ(std::get<PlaceObject>(*back.record), p);
    }
}

TEST(PlaceObject, ClassNameOfAnImageWithItsCharacter) {
    // PlaceObject3 names a class when it has a class name, or an image flag together with a
    // character; an image flag alone names nothing.
    auto body = [](uint8_t flags2, bool with_character) {
        BitWriter w;
        // 0x02 says that a character follows, 0x01 marks a change to what is already at the depth.
        w.u8(with_character ? 0x02 : 0x01);
        w.u8(flags2);
        w.u16(5);
        // The string is written just where the parser should expect one. An image with a character
        // gives 02 10 05 00, "Pic" with its NUL, then 0B 00. An image alone gives only 01 10 05
        // 00, so a parser looking for a name there would run out of data.
        if ((flags2 & 0x08) || ((flags2 & 0x10) && with_character)) w.cstring("Pic");
        if (with_character) w.u16(11);
        return w.take();
    };
    struct Case {
        const char* name;
        uint8_t flags2;
        bool character;
        bool class_name;
    };
    const Case cases[] = {
        {"image with character", 0x10, true, true},
        {"image alone", 0x10, false, false},
        {"class name alone", 0x08, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = parse_body(tag::PlaceObject3, body(c.flags2, c.character));
        ASSERT_TRUE(r) << r.error().to_string();
        const auto& p = std::get<PlaceObject>(*r);
        EXPECT_EQ(p.class_name.has_value(), c.class_name);
        if (c.class_name) {
            EXPECT_EQ(*p.class_name, "Pic");
        }
        EXPECT_EQ(p.character_id.has_value(), c.character);
        EXPECT_EQ(p.depth, 5);
    }
}

// The flags are added after encoding, so they announce fields that the bytes don't contain. Two
// unrelated bytes are appended as the tail. Parsing has to succeed and leave the blend mode as
// written.
TEST(PlaceObject, TailAfterTheBlendModeIsNotRead) {
    PlaceObject p;
    p.version = 4;
    p.depth = 1;
    p.move = true;
    p.blend_mode = 5;
    auto body = encode(p).body;
    body[1] |= 0x04 | 0x20; // bitmap caching and visibility flags, without their bytes
    body.insert(body.end(), {0xDE, 0xAD});
    auto r = parse_body(tag::PlaceObject4, body);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(std::get<PlaceObject>(*r).blend_mode, 5);
}

TEST(PlaceObject, MalformedPlacementsFail) {
    // Builds a version 3 body up to the filter list. The argument starts with the filter count,
    // then the kind of the first filter.
    auto filters_body = [](std::vector<uint8_t> filter_bytes) {
        std::vector<uint8_t> b = {0x00, 0x01, 1, 0}; // filter list only, depth 1
        b.insert(b.end(), filter_bytes.begin(), filter_bytes.end());
        return b;
    };
    // Counts are checked against the bytes left before the items are read, which is why the
    // expected errors name the count and not an early end of data. The convolution case claims 200
    // * 200 = 40000 matrix values with only a few bytes behind it.
    const MalformedTag cases[] = {
        {"name without NUL", tag::PlaceObject2, {0x20, 1, 0, 'a', 'b'}, "Zeichenkette ohne Ende"},
        {"depth cut", tag::PlaceObject2, {0x00, 1}, "Daten enden vorzeitig"},
        {"unknown filter", tag::PlaceObject3, filters_body({1, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         "unbekannter Filter 8"},
        {"255 filters in a short tag", tag::PlaceObject3, filters_body({255, 1, 0, 0}),
         "Anzahl 255 passt nicht"},
        {"convolution matrix without data", tag::PlaceObject3,
         filters_body({1, 5, 200, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "Anzahl 40000 passt nicht"},
        {"gradient glow colours without data", tag::PlaceObject3,
         filters_body({1, 4, 250, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         "Anzahl 250 passt nicht"},
    };
    expect_failures(cases);
}

// Version 2 removes by depth alone, so its character id stays at the default to compare equal.
// Depth 300 doesn't fit in one byte and so checks both bytes of the field.
TEST(RemoveObject, BothVersions) {
    RemoveObject v1;
    v1.character_id = 4;
    v1.depth = 2;
    RemoveObject v2;
    v2.version = 2;
    v2.depth = 300;
    for (const auto& o : {v1, v2}) {
        auto back = reparse(o);
        ASSERT_TRUE(back.record) << back.record.error().to_string();
        EXPECT_EQ(std::get<RemoveObject>(*back.record), o);
    }
}

// The states are a bit mask: 1 up, 2 over, 4 down, 8 hit area. They must not be 0, because a zero
// byte in that place ends the record list. Colour transform, filters and blend mode keep their
// defaults, since version 1 buttons can't store them.
ButtonRecord button_record(uint8_t states, uint16_t character, uint16_t depth) {
    ButtonRecord b;
    b.states = states;
    b.character_id = character;
    b.depth = depth;
    b.matrix = {65536, 65536, 0, 0, 200, -200};
    return b;
}

TEST(DefineButton, VersionOneHasOneActionBlockEvenWithOnlyEnd) {
    DefineButton b;
    b.id = 9;
    b.records = {button_record(1 | 2, 3, 1), button_record(8, 4, 3)};
    auto back = reparse(b); // no actions given: the writer puts just End
    ASSERT_TRUE(back.record) << back.record.error().to_string();
    const auto& r = std::get<DefineButton>(*back.record);
    EXPECT_EQ(r.version, 1);
    EXPECT_EQ(r.id, 9);
    EXPECT_EQ(r.records, b.records);
    // The End byte belongs to the block, so the result is one block holding a single 0. A version
    // 2 button without actions gives an empty list instead.
    ASSERT_EQ(r.actions.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(r.actions[0].actions.begin(), r.actions[0].actions.end()),
              std::vector<uint8_t>{0});
}

TEST(DefineButton, VersionTwoRecordsAndConditionActions) {
    // This record carries all the optional parts and stands between two others, so a wrong length
    // for any part would also spoil the record after it.
    ButtonRecord fancy = button_record(4, 5, 2);
    fancy.color_transform = {256, 256, 256, 128, 10, -10, 0, 0};
    fancy.filters = every_filter();
    fancy.blend_mode = 8;
    ButtonRecord blend_only = button_record(2, 6, 2);
    blend_only.blend_mode = 3;
    // The two action lists differ in length, two and three bytes, so a mistake at the boundary
    // between them can't go unnoticed.
    const std::vector<uint8_t> first = {0x07, 0x00}, second = {0x06, 0x04, 0x00};

    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> actions;
    };
    for (const auto& c :
         {Case{"ActionOffset 0: no condition actions", {}}, Case{"one condition action", {first}},
          Case{"two condition actions", {first, second}}}) {
        SCOPED_TRACE(c.name);
        DefineButton b;
        b.version = 2;
        b.id = 10;
        b.track_as_menu = true;
        b.records = {button_record(1, 3, 1), fancy, blend_only};
        // Each block gets its own condition value, 8 and then 9, which makes a swapped order
        // visible.
        for (size_t i = 0; i < c.actions.size(); ++i)
            b.actions.push_back({uint16_t(0x0008 + i), c.actions[i]});
        auto back = reparse(b);
        ASSERT_TRUE(back.record) << back.record.error().to_string();
        const auto& r = std::get<DefineButton>(*back.record);
        EXPECT_EQ(r.version, 2);
        EXPECT_TRUE(r.track_as_menu);
        EXPECT_EQ(r.records, b.records);
        ASSERT_EQ(r.actions.size(), c.actions.size());
        for (size_t i = 0; i < c.actions.size(); ++i) {
            EXPECT_EQ(r.actions[i].conditions, 0x0008 + i);
            EXPECT_EQ(std::vector<uint8_t>(r.actions[i].actions.begin(), r.actions[i].actions.end()),
                      c.actions[i]);
        }
    }
}

TEST(DefineButton, MalformedButtons) {
    DefineButton b;
    b.version = 2;
    b.id = 1;
    b.records = {button_record(1, 3, 1)};
    const std::vector<uint8_t> end_only = {0};
    b.actions = {{0, end_only}};
    auto good = encode(b).body;
    // The body starts with a 16-bit id and a flags byte, so the offset field is bytes 3 and 4, low
    // byte first.
    auto with_offset = [&](uint16_t offset) {
        auto v = good;
        v[3] = uint8_t(offset), v[4] = uint8_t(offset >> 8);
        return v;
    };
    // The offset counts from its own field at byte 3, so an offset equal to the body size points
    // three bytes past the end. The second case has one record whose matrix is the last byte,
    // leaving nothing where the next record or the end flag must be.
    const MalformedTag cases[] = {
        {"ActionOffset past the tag", tag::DefineButton2, with_offset(uint16_t(good.size())),
         "ActionOffset außerhalb des Tags"},
        {"records without their end",
         tag::DefineButton,
         {1, 0, 0x01, 3, 0, 1, 0, 0x00},
         "Daten enden vorzeitig"},
    };
    expect_failures(cases);

    // An offset that falls short of the records' end flag (by two bytes, as one generator writes it, or
    // into the offset field itself) reads the records to their flag and the actions right after it.
    const uint16_t right = uint16_t(good[3] | good[4] << 8);
    // Records start at byte 5. Offset 5 points to byte 8, inside the first record, and offset 1 to
    // byte 4, the upper half of the offset field.
    for (uint16_t offset : {uint16_t(right - 2), uint16_t(5), uint16_t(1)}) {
        SCOPED_TRACE(offset);
        const auto body = with_offset(offset);
        auto r = parse_body(tag::DefineButton2, body);
        ASSERT_TRUE(r) << r.error().to_string();
        const auto& back = std::get<DefineButton>(*r);
        EXPECT_EQ(back.records, b.records);
        ASSERT_EQ(back.actions.size(), 1u);
        EXPECT_EQ(std::vector<uint8_t>(back.actions[0].actions.begin(), back.actions[0].actions.end()), end_only);
    }

    // Condition-action bodies are not read: a size that runs past the tag just ends the list.
    auto loose = good;
    // Byte 3 plus the offset is where the first condition action begins, with its 16-bit size. FF
    // 7F sets that size to 32767, far more than the tag holds.
    size_t actions_at = 3 + (good[3] | good[4] << 8);
    loose[actions_at] = 0xFF;
    loose[actions_at + 1] = 0x7F;
    auto r = parse_body(tag::DefineButton2, loose);
    ASSERT_TRUE(r) << r.error().to_string();
    // The action with the oversized length is still listed; it is just the last one.
    EXPECT_EQ(std::get<DefineButton>(*r).actions.size(), 1u);
}

} // namespace
} // namespace qz::swf
