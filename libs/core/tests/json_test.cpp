// The JSON form: reader messages with positions, defaults, both record forms, enum forms, number rules,
// the nesting limit and the writer's layout.

#include "qz/core/json.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>

namespace {

using namespace qz;

// Runs the JSON reader and writer on short texts and compares the results as exact strings, so the
// wording, line and column of a message are all pinned. Texts that must fail go mainly through
// error_of, where "OK" stands for an unexpected success. Texts that must read go through rewrite,
// which parses and writes again, so defaults filled in by the reader show up in the output;
// compact then strips the layout. The later tests look at the parsed values themselves, for
// numbers, nesting depth and whole documents.
template <class T> std::string error_of(std::string_view text) {
    auto r = json::read_json<T>(text);
    return r ? "OK" : r.error().message;
}

template <class T> std::string rewrite(std::string_view text) {
    auto r = json::read_json<T>(text);
    if (!r) return "ERROR: " + r.error().message;
    return json::write_json(*r);
}

// Collapses the pretty layout to one line so expectations stay short.
std::string compact(std::string s) {
    std::string out;
    bool in_string = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // A quote right after a backslash counts as escaped and leaves the state alone. Blanks and
        // line breaks are dropped outside strings, while a text such as "Szene 1" keeps its space.
        if (c == '"' && (i == 0 || s[i - 1] != '\\')) in_string = !in_string;
        if (!in_string && (c == '\n' || c == ' ')) continue;
        out += c;
    }
    return out;
}

struct MessageCase {
    const char* input;
    const char* message;
};

// The texts are read as Rgba, four u8 fields in the order r, g, b, a. Columns count from 1: in
// `{"r": 01}` the 0 is column 7 and the digit that may not follow it is column 8. Where the text
// ends too early, the column is the length of its last line, hence 7 for `[255, 0` and 0 for an
// empty text.
TEST(JsonReader, SyntaxErrorsReportTheirPosition) {
    // The rows also fix when a check happens. Invalid UTF-8 is noticed at the closing quote, a raw
    // tab at the tab itself. A high surrogate followed by the wrong escape fails on the last digit
    // of that second escape, column 14. A fifth array element is "trailing characters", a comma
    // before the bracket a "trailing comma". In the last row the type error comes before the
    // missing brace is noticed.
    const MessageCase cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"[255, 0", "EOF while parsing a list at line 1 column 7"},
        {"{\"r\": 1", "EOF while parsing an object at line 1 column 7"},
        {"{\"r", "EOF while parsing a string at line 1 column 3"},
        {"{\"r\" 1}", "expected `:` at line 1 column 6"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"r\": 1 \"g\": 2}", "expected `,` or `}` at line 1 column 9"},
        {"{\"r\": nul}", "expected ident at line 1 column 10"},
        {"{\"r\": x}", "expected value at line 1 column 7"},
        {"{1: 2}", "key must be a string at line 1 column 2"},
        {"{\"\\q\": 1}", "invalid escape at line 1 column 4"},
        {"{\"r\": 01}", "invalid number at line 1 column 8"},
        {"{\"r\": 1.}", "invalid number at line 1 column 9"},
        {"{\"r\": 1e999}", "number out of range at line 1 column 11"},
        {"{\"\xff\": 1}", "invalid unicode code point at line 1 column 4"},
        {"{\"a\tb\": 1}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
        {"{\"\\udc00\": 1}", "lone leading surrogate in hex escape at line 1 column 8"},
        {"{\"\\ud800\\u0041\": 1}", "lone leading surrogate in hex escape at line 1 column 14"},
        {"{\"\\ud800x\": 1}", "unexpected end of hex escape at line 1 column 9"},
        {"[1, 2, 3, 4,]", "trailing comma at line 1 column 13"},
        {"{\"r\": 1,}", "trailing comma at line 1 column 9"},
        {"[1, 2, 3, 4, 5]", "trailing characters at line 1 column 14"},
        {"{\"r\":1,\"g\":2,\"b\":3,\"a\":4} x", "trailing characters at line 1 column 27"},
        {"{\n  \"r\": 1,\n  \"g\": true", "invalid type: boolean `true`, expected u8 at line 3 column 11"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of<Rgba>(c.input), c.message) << c.input;
}

// "invalid type" means the wrong kind of value, "invalid value" the right kind outside the field's
// range: 256 is an integer too large for u8, while 255.0 is refused although it is a whole number.
// The position is the last character of the value, so 256 in columns 7 to 9 is reported at 9.
TEST(JsonReader, TypeAndValueErrorsNameTheKinds) {
    EXPECT_EQ(error_of<Rgba>("{\"r\": 256, \"g\": 0, \"b\": 0, \"a\": 0}"),
              "invalid value: integer `256`, expected u8 at line 1 column 9");
    EXPECT_EQ(error_of<Rgba>("{\"r\": 255.0}"), "invalid type: floating point `255.0`, expected u8 at line 1 column 11");
    EXPECT_EQ(error_of<Rgba>("{\"r\": -1}"), "invalid value: integer `-1`, expected u8 at line 1 column 8");
    // An integer cannot hold the sign of -0, so it is read as a floating-point negative zero,
    // which an integer field refuses like other floats.
    EXPECT_EQ(error_of<Rgba>("{\"r\": -0}"), "invalid type: floating point `-0.0`, expected u8 at line 1 column 8");
    EXPECT_EQ(error_of<Rgba>("{\"r\": \"x\\\"y\"}"), "invalid type: string \"x\\\"y\", expected u8 at line 1 column 12");
    EXPECT_EQ(error_of<Rgba>("\"red\""), "invalid type: string \"red\", expected struct Rgba at line 1 column 5");
    EXPECT_EQ(error_of<Rgba>("null"), "invalid type: null, expected struct Rgba at line 1 column 4");
    // A short array is reported at its closing bracket and a missing field at the closing brace,
    // but a duplicate already at the end of the second key, column 12, before its value is read.
    EXPECT_EQ(error_of<Rgba>("[1, 2]"), "invalid length 2, expected struct Rgba with 4 elements at line 1 column 6");
    EXPECT_EQ(error_of<Rgba>("{\"r\": 1, \"g\": 1, \"b\": 1}"), "missing field `a` at line 1 column 24");
    EXPECT_EQ(error_of<Rgba>("{\"r\": 1, \"r\": 1}"), "duplicate field `r` at line 1 column 12");
    EXPECT_EQ(error_of<Keyframe>("{\"start\": 1.0, \"duration\": 1}"),
              "invalid type: floating point `1.0`, expected u32 at line 1 column 13");
    EXPECT_EQ(error_of<Keyframe>("{\"start\": 1e3, \"duration\": 1}"),
              "invalid type: floating point `1000.0`, expected u32 at line 1 column 13");
    // 18446744073709551616 is 2^64, one more than the largest 64-bit integer. Such a number falls
    // back to a double, so the error speaks of a wrong type and not of a value out of range.
    EXPECT_EQ(error_of<Keyframe>("{\"start\": 18446744073709551616, \"duration\": 1}"),
              "invalid type: floating point `1.8446744073709552e+19`, expected u32 at line 1 column 30");
    EXPECT_EQ(error_of<TextSpan>("{\"start\": -1, \"end\": 2}"),
              "invalid value: integer `-1`, expected usize at line 1 column 12");
    EXPECT_EQ(error_of<TweenSpec>("{\"spins\": 1.5}"), "invalid type: floating point `1.5`, expected i32 at line 1 column 13");
    EXPECT_EQ(error_of<TweenSpec>("{\"ease\": null}"), "invalid type: null, expected f32 at line 1 column 13");
    // A default covers a field that is left out, not one set to null. A TextBox reads from its
    // first three values alone, yet an explicit null for bold fails; the optional bold of a
    // TextSpan does take null.
    EXPECT_EQ(error_of<TextBox>("{\"text\": \"a\", \"size\": 1, \"color\": [0,0,0,0], \"bold\": null}"),
              "invalid type: null, expected a boolean at line 1 column 57");
    EXPECT_EQ(error_of<Symbol>("{\"id\": 1, \"name\": \"s\", \"kind\": \"Graphic\", \"timeline\": [[]], \"linkage\": null}"),
              "invalid type: null, expected a string at line 1 column 75");
}

// An enum value is its name as a string, or an object with a single entry: the name as key, the
// payload as value. Names are case-sensitive. A variant without payload takes null in the object
// form, and the writer reduces it to the bare name.
TEST(JsonReader, EnumForms) {
    EXPECT_EQ(rewrite<BlendMode>("{\"Add\": null}"), "\"Add\"");
    EXPECT_EQ(error_of<BlendMode>("\"multiply\""),
              "unknown variant `multiply`, expected one of `Normal`, `Multiply`, `Screen`, `Overlay`, `Darken`, "
              "`Lighten`, `Add`, `Difference`, `HardLight`, `SoftLight`, `ColorDodge`, `ColorBurn` at line 1 column 10");
    EXPECT_EQ(error_of<FillRule>("\"x\""), "unknown variant `x`, expected `NonZero` or `EvenOdd` at line 1 column 3");
    EXPECT_EQ(error_of<BlendMode>("{\"Add\": 1}"), "invalid type: integer `1`, expected unit at line 1 column 9");
    // A second entry is refused right after the first value, at column 12, the last letter of
    // null.
    EXPECT_EQ(error_of<BlendMode>("{\"Add\": null, \"x\": 1}"), "expected value at line 1 column 12");
    EXPECT_EQ(error_of<BlendMode>("{}"), "expected value at line 1 column 2");
    EXPECT_EQ(error_of<BlendMode>("1"), "expected value at line 1 column 1");
    // This error is placed at the character after the name: "M" ends in column 13 and the bracket
    // behind it is column 14. Behind the bare "Solid" below nothing follows, so the column stays
    // at its closing quote, 7.
    EXPECT_EQ(error_of<Shape>("{\"path\": [\"M\"]}"), "invalid type: unit variant, expected tuple variant at line 1 column 14");
    EXPECT_EQ(error_of<Shape>("{\"path\": [{\"M\": [1]}]}"),
              "invalid length 1, expected tuple variant PathCmd::M with 2 elements at line 1 column 19");
    EXPECT_EQ(error_of<Shape>("{\"path\": [{\"M\": 1}]}"),
              "invalid type: integer `1`, expected tuple variant PathCmd::M at line 1 column 17");
    EXPECT_EQ(error_of<Shape>("{\"path\": [{\"Z\": 0}]}"), "invalid type: integer `0`, expected unit at line 1 column 17");
    EXPECT_EQ(error_of<Shape>("{\"path\": [\"m\"]}"),
              "unknown variant `m`, expected one of `M`, `L`, `Q`, `C`, `Z` at line 1 column 13");
    EXPECT_EQ(error_of<Paint>("\"Solid\""), "invalid type: unit variant, expected newtype variant at line 1 column 7");
    EXPECT_EQ(error_of<Filter>("[\"Blur\"]"), "expected value at line 1 column 1");
    EXPECT_EQ(error_of<Element>("{\"id\": 1, \"transform\": [0,0,1,1,0], \"kind\": \"Shape\"}"),
              "invalid type: unit variant, expected newtype variant at line 1 column 52");
    EXPECT_EQ(error_of<Asset>("{\"id\": 1, \"name\": \"a\", \"kind\": \"Image\"}"),
              "invalid type: unit variant, expected struct variant at line 1 column 39");
    EXPECT_EQ(error_of<Asset>("{\"id\": 1, \"name\": \"a\", \"kind\": {\"Picture\": []}}"),
              "unknown variant `Picture`, expected `Image` or `Sound` at line 1 column 41");
    // Not compacted, to pin the writer's layout: two spaces per level and one element per line.
    EXPECT_EQ(rewrite<Shape>("{\"path\": [\"Z\", {\"Z\": null}]}"),
              "{\n  \"path\": [\n    \"Z\",\n    \"Z\"\n  ],\n  \"fill\": null,\n  \"stroke\": null,\n  \"fill_rule\": \"NonZero\"\n}");
}

// A record reads from an object in any key order, or from an array in field order, where values
// can be left out at the end alone. Unknown keys are skipped along with their nested values,
// though these must still be valid JSON.
TEST(JsonReader, RecordsReadFromObjectsOrArraysWithDefaults) {
    EXPECT_EQ(compact(rewrite<Rgba>("[255, 0, 0, 128]")), "{\"r\":255,\"g\":0,\"b\":0,\"a\":128}");
    EXPECT_EQ(compact(rewrite<Rgba>("{\"a\": 4, \"name\": {\"deep\": [1, {}]}, \"b\": 3, \"g\": 2, \"r\": 1}")),
              "{\"r\":1,\"g\":2,\"b\":3,\"a\":4}");
    EXPECT_EQ(error_of<Rgba>("{\"r\": 1, \"x\": [1,}"), "expected value at line 1 column 18");
    EXPECT_EQ(compact(rewrite<Shape>("[[], null, null]")), "{\"path\":[],\"fill\":null,\"stroke\":null,\"fill_rule\":\"NonZero\"}");
    // The length in the message is the index of the first field that has neither a value nor a
    // default in array form. Here that is index 2, stroke; fill_rule at index 3 may be left out.
    // The object form is more lenient: there a missing stroke becomes null, as EnumForms shows.
    EXPECT_EQ(error_of<Shape>("[[], null]"), "invalid length 2, expected struct Shape with 4 elements at line 1 column 10");
    EXPECT_EQ(compact(rewrite<StrokeStyle>("{\"paint\": {\"Solid\": [1,2,3,4]}, \"width\": 2}")),
              "{\"paint\":{\"Solid\":{\"r\":1,\"g\":2,\"b\":3,\"a\":4}},\"width\":2.0,\"cap\":\"Round\",\"join\":\"Round\","
              "\"dash\":[],\"taper\":[1.0,1.0]}");
    // A map where a sequence is wanted is reported before its brace is consumed: the brace is
    // column 54, the error says 53. The null in the next case is consumed first, so the column is
    // its last letter, 56.
    EXPECT_EQ(error_of<StrokeStyle>("{\"paint\": {\"Solid\": [1,2,3,4]}, \"width\": 2, \"taper\": {}}"),
              "invalid type: map, expected a tuple of size 2 at line 1 column 53");
    EXPECT_EQ(error_of<StrokeStyle>("{\"paint\": {\"Solid\": [1,2,3,4]}, \"width\": 2, \"dash\": null}"),
              "invalid type: null, expected a sequence at line 1 column 56");
    EXPECT_EQ(compact(rewrite<Transform>("[10, 20, 1, 1, 45]")),
              "{\"x\":10.0,\"y\":20.0,\"scale_x\":1.0,\"scale_y\":1.0,\"rotation\":45.0,\"skew_x\":0.0}");
    EXPECT_EQ(error_of<Transform>("[10, 20, 1, 1]"),
              "invalid length 4, expected struct Transform with 6 elements at line 1 column 14");
    // Too few values for a fixed-size array are a length error at the bracket. Too many stop at
    // the first surplus one, here the fourth 1 in column 19.
    EXPECT_EQ(error_of<ColorTransform>("{\"mul\": [1, 1], \"add\": [0, 0, 0]}"),
              "invalid length 2, expected an array of length 3 at line 1 column 14");
    EXPECT_EQ(error_of<ColorTransform>("{\"mul\": [1, 1, 1, 1], \"add\": [0, 0, 0]}"),
              "trailing characters at line 1 column 19");
    EXPECT_EQ(error_of<ColorTransform>("{\"mul\": {\"r\": 1}}"),
              "invalid type: map, expected an array of length 3 at line 1 column 8");
    EXPECT_EQ(compact(rewrite<Paint>("{\"Bitmap\": [12, [1,0,0,1,0,0]]}")),
              "{\"Bitmap\":{\"asset\":12,\"xf\":[1.0,0.0,0.0,1.0,0.0,0.0],\"repeat\":true}}");
    EXPECT_EQ(error_of<Paint>("{\"Bitmap\": [12]}"),
              "invalid length 1, expected struct variant Paint::Bitmap with 3 elements at line 1 column 15");
    // Column 43 is the closing brace of the inner object: a missing field is reported where its
    // own record ends.
    EXPECT_EQ(error_of<Paint>("{\"Linear\": {\"start\": [0, 0], \"end\": [1, 1]}}"),
              "missing field `stops` at line 1 column 43");
    EXPECT_EQ(error_of<Filter>("{\"Glow\": {\"blur\": 1}}"), "missing field `color` at line 1 column 20");
    EXPECT_EQ(error_of<Filter>("{\"Blur\": []}"),
              "invalid length 0, expected struct variant Filter::Blur with 1 element at line 1 column 11");
    EXPECT_EQ(compact(rewrite<Filter>("{\"DropShadow\": [[0,0,0,255], 4, 4, 6, 0.5]}")),
              "{\"DropShadow\":{\"color\":{\"r\":0,\"g\":0,\"b\":0,\"a\":255},\"dx\":4.0,\"dy\":4.0,\"blur\":6.0,\"strength\":0.5}}");
    // Two values are given, yet the length is 6: fields 2 to 5 take their defaults, and field 6 is
    // the first that cannot be filled. In the same way the empty Document below gives 1, since its
    // first field has a default.
    EXPECT_EQ(error_of<Layer>("[1, \"a\"]"), "invalid length 6, expected struct Layer with 10 elements at line 1 column 8");
    EXPECT_EQ(error_of<Layer>("[]"), "invalid length 0, expected struct Layer with 10 elements at line 1 column 2");
    EXPECT_EQ(error_of<Keyframe>("[0]"), "invalid length 1, expected struct Keyframe with 7 elements at line 1 column 3");
    EXPECT_EQ(error_of<Timeline>("[]"), "invalid length 0, expected struct Timeline with 1 element at line 1 column 2");
    EXPECT_EQ(error_of<FrameSound>("[]"), "invalid length 0, expected struct FrameSound with 4 elements at line 1 column 2");
    EXPECT_EQ(compact(rewrite<TweenSpec>("[50]")), "{\"ease\":50.0,\"spins\":0,\"curve\":null,\"orient\":false}");
    EXPECT_EQ(error_of<TweenSpec>("{\"curve\": [0, 0, 1]}"),
              "invalid length 3, expected an array of length 4 at line 1 column 19");
    EXPECT_EQ(error_of<TweenSpec>("{\"curve\": [0, 0, 1, 1, 1]}"), "trailing characters at line 1 column 24");
    EXPECT_EQ(compact(rewrite<Instance>("{\"symbol\": 7}")), "{\"symbol\":7,\"first_frame\":0,\"loop_mode\":\"Loop\"}");
    EXPECT_EQ(error_of<Symbol>("[1, \"s\", \"Graphic\"]"),
              "invalid length 3, expected struct Symbol with 5 elements at line 1 column 19");
    EXPECT_EQ(compact(rewrite<Asset>("{\"id\": 1, \"name\": \"s\", \"kind\": {\"Sound\": [\"mp3\"]}}")),
              "{\"id\":1,\"name\":\"s\",\"kind\":{\"Sound\":{\"format\":\"mp3\"}}}");
    EXPECT_EQ(compact(rewrite<Asset>("{\"id\": 1, \"name\": \"s\", \"kind\": {\"Sound\": {}}}")),
              "{\"id\":1,\"name\":\"s\",\"kind\":{\"Sound\":{\"format\":\"\"}}}");
    // Image counts two elements although the type has the pixels as a third member. Those are not
    // part of the JSON.
    EXPECT_EQ(error_of<Asset>("{\"id\": 1, \"name\": \"i\", \"kind\": {\"Image\": [3]}}"),
              "invalid length 1, expected struct variant AssetKind::Image with 2 elements at line 1 column 44");
    EXPECT_EQ(error_of<Document>("[]"), "invalid length 1, expected struct Document with 13 elements at line 1 column 2");
}

TEST(JsonReader, ElementsAndTexts) {
    auto e = json::read_json<Element>("{\"id\": 3, \"transform\": [0,0,1,1,0], \"kind\": {\"Bitmap\": [12]}, \"x\": 1}");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, "");
    EXPECT_EQ(e->alpha, 1.0f);
    EXPECT_FALSE(e->tint);
    EXPECT_EQ(e->blend, BlendMode::Normal);
    ASSERT_TRUE(e->get<Bitmap>());
    EXPECT_EQ(e->get<Bitmap>()->asset, 12u);
    // With several required fields absent the message names the first, so id hides the missing
    // transform.
    EXPECT_EQ(error_of<Element>("{\"name\": \"x\"}"), "missing field `id` at line 1 column 13");
    EXPECT_EQ(error_of<Element>("{\"id\": 1}"), "missing field `transform` at line 1 column 9");

    auto t = json::read_json<TextBox>("[\"Grüße\", 12, [0,0,0,255]]");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->align, TextAlign::Left);
    EXPECT_EQ(error_of<TextBox>("[\"a\", 12]"), "invalid length 2, expected struct TextBox with 10 elements at line 1 column 9");
    auto span = json::read_json<TextSpan>("{\"start\": 2, \"end\": 4, \"bold\": null}");
    ASSERT_TRUE(span);
    EXPECT_FALSE(span->bold);
}

TEST(JsonWriter, NumbersAndStrings) {
    // The values lie on both sides of the switch to exponents: 123456789012345.6 and 0.00001 stay
    // plain, 1e16 and 1.5e-10 do not. Whole numbers keep a ".0", which marks them as floating
    // point.
    Transform t;
    t.x = 1e16;
    t.y = 0.00001;
    t.scale_x = 30;
    t.scale_y = -0.0;
    t.rotation = 1.5e-10;
    t.skew_x = 123456789012345.6;
    EXPECT_EQ(compact(json::write_json(t)),
              "{\"x\":1e+16,\"y\":0.00001,\"scale_x\":30.0,\"scale_y\":-0.0,\"rotation\":1.5e-10,"
              "\"skew_x\":123456789012345.6}");
    GradientStop s;
    // A float is written to its own precision: 0.1f gives 0.1, not the 0.10000000149011612 it
    // would be as a double. It also switches to exponents earlier than a double, between 1e12 and
    // 1e13.
    s.offset = 0.1f;
    EXPECT_EQ(compact(json::write_json(s)), "{\"offset\":0.1,\"color\":{\"r\":0,\"g\":0,\"b\":0,\"a\":0}}");
    s.offset = 0.000001f;
    EXPECT_NE(json::write_json(s).find("0.000001,"), std::string::npos);
    s.offset = 1e-10f;
    EXPECT_NE(json::write_json(s).find("1e-10,"), std::string::npos);
    s.offset = 1e13f;
    EXPECT_NE(json::write_json(s).find("1e+13,"), std::string::npos);
    s.offset = 1e12f;
    EXPECT_NE(json::write_json(s).find("1000000000000.0,"), std::string::npos);

    TextBox box;
    // The length 10 counts é as two bytes. Tab, control character, quote and backslash are
    // escaped; the slash, é and the 0x7f byte pass through as they are.
    box.text = std::string("a\tb\x01\"\\/é\x7f", 10);
    EXPECT_NE(json::write_json(box).find("\"text\": \"a\\tb\\u0001\\\"\\\\/é\x7f\""), std::string::npos);
}

// JSON has no spelling for infinity or NaN. The writer puts the field's own default in their
// place, 1 for alpha and 0 for x, not one common value.
TEST(JsonWriter, NonFiniteFloatsBecomeDefaultsSoTheTextReadsBack) {
    Element e;
    e.alpha = std::numeric_limits<float>::infinity();
    e.transform.x = std::nan("");
    e.kind = Shape{};
    std::string text = json::write_json(e);
    auto back = json::read_json<Element>(text);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->alpha, 1.0f);
    EXPECT_EQ(back->transform.x, 0.0);
}

TEST(JsonReader, FloatsRoundTripAndNarrow) {
    for (double v : {0.1, 1.0 / 3, 5e-324, 1.7976931348623157e308, -2.5e-7, 123456789.125}) {
        Transform t;
        t.x = v;
        auto back = json::read_json<Transform>(json::write_json(t));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->x, v);
    }
    // The range is judged as a double: 1e300 fits and turns into infinity when narrowed to float,
    // and 1e-400 quietly becomes 0. The 1e999 of the syntax table exceeds a double and is an
    // error.
    auto tint = json::read_json<Tint>("{\"color\": [0,0,0,0], \"amount\": 1e300}");
    ASSERT_TRUE(tint);
    EXPECT_TRUE(std::isinf(tint->amount));
    auto small = json::read_json<Transform>("[1e-400, 0, 1, 1, 0]");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->x, 0.0);
}

// Every decimal text reads as the correctly rounded double, also those short enough for the quick conversion
// and those just past what it takes (digits around 2^53, many fraction digits, negative zero).
TEST(JsonReader, DecimalsReadAsTheNearestDouble) {
    // The fixed seed repeats the same texts on each run. Among the chosen ones 9007199254740993.0
    // is 2^53 + 1, halfway between two doubles, and must round to the even one, 9007199254740992.
    std::mt19937_64 rng(11);
    std::vector<std::string> texts{"0.0", "-0.0", "9007199254740992.0", "9007199254740993.0", "0.9007199254740993",
                                   "900719925474099.3", "1.0000000000000000000001", "0.0000000000000000000001",
                                   "0.00000000000000000000001", "123.4560", "-7.5"};
    for (int i = 0; i < 4000; ++i) {
        std::string digits = std::to_string(rng() >> (rng() % 64));
        // JSON needs a digit on each side of the point. With the digits 4711, point 1 gives 4.711,
        // and point 4 falls behind the last digit and gives 4711.0.
        const std::size_t point = 1 + rng() % digits.size();
        std::string t = digits.substr(0, point) + "." + (point < digits.size() ? digits.substr(point) : "0");
        texts.push_back(rng() % 2 ? "-" + t : t);
    }
    for (const std::string& t : texts) {
        double expected = 0;
        std::from_chars(t.data(), t.data() + t.size(), expected);
        auto read = json::read_json<Transform>("[" + t + ", 0, 1, 1, 0]");
        ASSERT_TRUE(read) << t;
        // Comparing the bits tells -0.0 from 0.0, which are equal as doubles.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(read->x), std::bit_cast<std::uint64_t>(expected)) << t;
    }
}

TEST(JsonReader, NestingLimitCountsOpenContainers) {
    // The document object is the first level; 126 more arrays inside an unknown key are skipped freely,
    // but nested values read into the model count.
    auto nested = [](int depth) {
        // nested(3) opens the object and two arrays: the path list, and one where a command
        // belongs. That second bracket, column 11, is refused for its kind, long before depth
        // matters.
        std::string s = "{\"path\": ";
        for (int i = 1; i < depth; ++i) s += "[";
        for (int i = 1; i < depth; ++i) s += "]";
        return s + "}";
    };
    EXPECT_EQ(error_of<Shape>(nested(3)), "expected value at line 1 column 11") << "a command cannot be an array";
    std::string deep_skip = "{\"x\": " + std::string(100000, '[') + std::string(100000, ']') + ", \"path\": []}";
    EXPECT_EQ(error_of<Shape>(deep_skip), "OK");

    // 127 open containers read; the 128th fails.
    auto groups = [](int levels) {
        // Element object + kind object + group array per level.
        std::string s, close;
        for (int i = 0; i < levels; ++i) {
            s += "{\"id\": 1, \"transform\": [0,0,1,1,0], \"kind\": {\"Group\": [";
            close = "]}}" + close;
        }
        return s + close;
    };
    EXPECT_EQ(error_of<Element>(groups(42)), "OK");  // 126 levels
    // 43 groups would make 129 levels. The 43rd element is the 127th open container, and the next
    // one it opens breaks the limit.
    std::string too_deep = groups(43);
    EXPECT_NE(error_of<Element>(too_deep).find("recursion limit exceeded"), std::string::npos);
}

// The written text ends in its closing brace, without a line break. White space behind it is
// ignored, but another character is an error although the document before it is complete.
TEST(JsonReader, WhitespaceAroundTheDocument) {
    auto doc = Document::make(550, 400, 24);
    std::string text = write_document_json(doc);
    EXPECT_TRUE(read_document_json(text + " \n\n\t\r"));
    auto bad = read_document_json(text + " x");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message.find("trailing characters"), std::string::npos);
    EXPECT_EQ(text.back(), '}');
}

TEST(JsonReader, DocumentDefaults) {
    auto d = read_document_json(
        "{\"width\": 10, \"height\": 10, \"fps\": 24, \"background\": [0,0,0,255], \"root\": {\"layers\": []},"
        " \"next_id\": 1}");
    ASSERT_TRUE(d) << d.error().message;
    EXPECT_EQ(d->format_version, 0u);
    EXPECT_EQ(d->root_name, "Szene 1");
    auto missing = read_document_json("{\"width\": 10, \"height\": 10, \"fps\": 24, \"background\": [0,0,0,255], "
                                      "\"root\": {\"layers\": []}}");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "missing field `next_id` at line 1 column 89");
    // Nine values reach up to next_id, and the four fields behind it have defaults. With eight
    // values, index 8 is next_id itself, which has none.
    auto nine = read_document_json("[1, 10, 10, 24, [0,0,0,255], [[]], [], [], 5]");
    ASSERT_TRUE(nine) << nine.error().message;
    auto eight = read_document_json("[1, 10, 10, 24, [0,0,0,255], [[]], [], []]");
    ASSERT_FALSE(eight);
    EXPECT_EQ(eight.error().message, "invalid length 8, expected struct Document with 13 elements at line 1 column 42");
}

}  // namespace
