// Both example documents against their description: library, layers top to bottom, ids, names, linkages,
// spans, tweens, paints, texts and instances, plus the conventions every element and layer follows.

#include <qz/core/shape.h>
#include <qz/examples/examples.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace qz::examples {
namespace {

// Repeats the conversion so that expected colours do not pass through the builders' helper. Each
// cast keeps the low eight bits: 0xFFD166 shifted by 8 is 0xFFD1, which becomes 0xD1, so the
// result is 255, 209, 102.
constexpr Rgba rgb(std::uint32_t hex) { return {std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex), 255}; }

Paint solid(std::uint32_t hex) { return Paint::solid(rgb(hex)); }
// Spells out both stops, so a comparison also fails when a builder's gradient has extra stops or
// other offsets.
Paint linear(Point a, Point b, std::uint32_t from, std::uint32_t to) {
    return Paint(Paint::Linear{a, b, {{0.0f, rgb(from)}, {1.0f, rgb(to)}}});
}

// The map points into `doc` and must not outlive it. When several elements share an id, the one
// visited last stays; the flying ball does so with id 20 in three keyframes, which is why its test
// reads the keyframes directly.
std::map<std::uint64_t, const Element*> elements_by_id(const Document& doc) {
    std::map<std::uint64_t, const Element*> out;
    doc.for_each_element([&](const Element& e) { out[e.id] = &e; });
    return out;
}

// Keeps the stacking order, so comparing two lists checks number, identity and order at once.
std::vector<std::uint64_t> ids_of(const std::vector<Element>& elements) {
    std::vector<std::uint64_t> ids;
    for (const Element& e : elements) ids.push_back(e.id);
    return ids;
}

// Expected values for a library symbol with exactly one layer; `layer` is that layer's id. A row
// describes only the first keyframe, which is enough for symbols of one frame.
struct SymbolRow {
    std::uint64_t id;
    const char* name;
    const char* linkage;
    std::uint64_t layer;
    const char* layer_name;
    std::vector<std::uint64_t> elements;  // of the first keyframe, bottom to top
};

// Compares by position, so the library order counts as well. A failed ASSERT leaves only this
// helper, and the calling test goes on with its next check.
void expect_symbols(const Document& doc, const std::vector<SymbolRow>& rows) {
    ASSERT_EQ(doc.symbols.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Symbol& s = doc.symbols[i];
        const SymbolRow& r = rows[i];
        // Adds the row's name to failure messages, which would otherwise show the same source line
        // for whichever row failed.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(s.id, r.id);
        EXPECT_EQ(s.name, r.name);
        EXPECT_EQ(s.linkage, r.linkage);
        EXPECT_EQ(s.kind, SymbolKind::MovieClip);
        ASSERT_EQ(s.timeline.layers.size(), 1u);
        EXPECT_EQ(s.timeline.layers[0].id, r.layer);
        EXPECT_EQ(s.timeline.layers[0].name, r.layer_name);
        // `at(0)` throws when the layer has no keyframe, and the test framework reports that as a
        // failure instead of reading past the end.
        EXPECT_EQ(ids_of(s.timeline.layers[0].keyframes.at(0).elements), r.elements);
    }
}

struct LayerRow {
    const char* name;
    std::uint64_t id;
    std::vector<std::uint64_t> elements;
};

// Rows run from the topmost layer down. Each main layer must have exactly one keyframe covering
// frame 0, since both movies keep their main timeline one frame long and leave motion to scripts
// and symbols.
void expect_main_layers(const Document& doc, const std::vector<LayerRow>& rows) {
    ASSERT_EQ(doc.root.layers.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Layer& l = doc.root.layers[i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(l.name, rows[i].name);
        EXPECT_EQ(l.id, rows[i].id);
        ASSERT_EQ(l.keyframes.size(), 1u);
        EXPECT_EQ(l.keyframes[0].start, 0u);
        EXPECT_EQ(l.keyframes[0].duration, 1u);
        EXPECT_EQ(ids_of(l.keyframes[0].elements), rows[i].elements);
    }
}

// An empty optional is an expectation too: without `fill` the shape must be unfilled, without
// `stroke` it must have no outline.
struct ShapeRow {
    std::uint64_t id;
    std::optional<Paint> fill;
    std::optional<std::pair<std::uint32_t, double>> stroke;  // colour, width
};

void expect_shapes(const Document& doc, const std::vector<ShapeRow>& rows) {
    auto all = elements_by_id(doc);
    for (const ShapeRow& r : rows) {
        SCOPED_TRACE(r.id);
        // Checked before the lookups below, because `operator[]` would insert a null pointer for
        // an unknown id and the next line would follow it.
        ASSERT_TRUE(all.count(r.id));
        const Shape* s = all[r.id]->get<Shape>();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->fill, r.fill);
        // Once both sides agree on having a stroke, the expected one alone decides whether the
        // details are compared. With no stroke expected there is nothing further to read.
        ASSERT_EQ(s->stroke.has_value(), r.stroke.has_value());
        if (r.stroke) {
            // Comparing the whole paint also rejects a gradient stroke that merely starts with the
            // right colour.
            EXPECT_EQ(s->stroke->paint, solid(r.stroke->first));
            EXPECT_EQ(s->stroke->width, r.stroke->second);
        }
    }
}

struct PathRow {
    std::uint64_t id;
    Path path;
};

// Paths are compared exactly, command by command. That works where test and builder pass the same
// literals to the same functions; circles involve rounded trigonometry and go through
// `expect_circle` instead. The id must belong to a shape, as the pointer is not tested.
void expect_paths(const Document& doc, const std::vector<PathRow>& rows) {
    auto all = elements_by_id(doc);
    for (const PathRow& r : rows) {
        ASSERT_TRUE(all.count(r.id)) << r.id;
        EXPECT_EQ(all[r.id]->get<Shape>()->path, r.path) << r.id;
    }
}

// A closed circle of four cubic quarter arcs from (cx + r, cy) through increasing angles.
void expect_circle(const Document& doc, std::uint64_t id, double cx, double cy, double r) {
    SCOPED_TRACE(id);
    const Path& p = elements_by_id(doc).at(id)->get<Shape>()->path;
    // One move, four arcs and the close make six commands; the fixed indices below depend on this.
    ASSERT_EQ(p.size(), 6u);
    EXPECT_EQ(p[0], PathCmd::move_to(cx + r, cy));
    EXPECT_EQ(p[5].verb, PathCmd::Verb::Z);
    // Length of the control arms, which grows with the radius: for r = 30 it is about 16.56.
    const double arm = 0.551915024494 * r;
    for (int q = 0; q < 4; ++q) {
        const double a0 = q * M_PI / 2, a1 = (q + 1) * M_PI / 2;
        const PathCmd& c = p[q + 1];
        ASSERT_EQ(c.verb, PathCmd::Verb::C);
        // Each arm leaves its end point along the tangent, in the direction of travel.
        const double want[6] = {cx + r * std::cos(a0) - arm * std::sin(a0), cy + r * std::sin(a0) + arm * std::cos(a0),
                                cx + r * std::cos(a1) + arm * std::sin(a1), cy + r * std::sin(a1) - arm * std::cos(a1),
                                cx + r * std::cos(a1),                      cy + r * std::sin(a1)};
        // A tolerance is needed because the cosine of a rounded 90 degrees is tiny but not zero.
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(c.v[k], want[k], 1e-9) << "arc " << q << " value " << k;
    }
}

// `bold` is part of the row because the examples differ: the welcome movie switches it off, the
// golf game keeps it.
struct TextRow {
    std::uint64_t id;
    const char* text;
    double size;
    std::uint32_t color;
    TextAlign align;
    double x, y;
    const char* name;
    bool bold;
};

// Text, size, colour, alignment and weight come from the text box, while position and name belong
// to the element around it.
void expect_texts(const Document& doc, const std::vector<TextRow>& rows) {
    auto all = elements_by_id(doc);
    for (const TextRow& r : rows) {
        SCOPED_TRACE(r.id);
        ASSERT_TRUE(all.count(r.id));
        const Element& e = *all[r.id];
        const TextBox* t = e.get<TextBox>();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->text, r.text);
        EXPECT_EQ(t->size, r.size);
        EXPECT_EQ(t->color, rgb(r.color));
        EXPECT_EQ(t->align, r.align);
        EXPECT_EQ(t->bold, r.bold);
        EXPECT_EQ(e.transform.x, r.x);
        EXPECT_EQ(e.transform.y, r.y);
        EXPECT_EQ(e.name, r.name);
    }
}

// `symbol` is the id of the library symbol shown, not its position in the library.
struct InstanceRow {
    std::uint64_t id;
    std::uint64_t symbol;
    const char* name;
    double x, y;
};

// The kind is asserted before the instance is read, so a wrong element ends the check instead of
// following a null pointer. Frame and loop settings are left to `expect_conventions`.
void expect_instances(const Document& doc, const std::vector<InstanceRow>& rows) {
    auto all = elements_by_id(doc);
    for (const InstanceRow& r : rows) {
        SCOPED_TRACE(r.id);
        ASSERT_TRUE(all.count(r.id));
        const Element& e = *all[r.id];
        ASSERT_TRUE(e.is<Instance>());
        EXPECT_EQ(e.get<Instance>()->symbol, r.symbol);
        EXPECT_EQ(e.name, r.name);
        EXPECT_EQ(e.transform.x, r.x);
        EXPECT_EQ(e.transform.y, r.y);
    }
}

// Assets are matched in the order they were added.
void expect_sounds(const Document& doc, const std::vector<std::pair<std::uint64_t, const char*>>& rows) {
    ASSERT_EQ(doc.assets.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Asset& a = doc.assets[i];
        EXPECT_EQ(a.id, rows[i].first);
        EXPECT_EQ(a.name, rows[i].second);
        ASSERT_NE(a.sound(), nullptr);
        EXPECT_EQ(a.sound()->format, "wav");
        ASSERT_TRUE(a.data());
        // The WAV header takes 44 bytes, so a larger size proves that at least some samples follow
        // it.
        EXPECT_GT(a.data()->size(), 44u);
    }
}

// What every element, layer and stroke of both examples has unless the description says otherwise.
void expect_conventions(const Document& doc) {
    EXPECT_EQ(doc.width, 800);
    EXPECT_EQ(doc.height, 480);
    EXPECT_EQ(doc.fps, 30);
    EXPECT_TRUE(doc.scenes.empty());
    // The counter must stand directly above the largest id in use. In the welcome movie that is
    // 27, so `next_id` is 28; a lower value would hand out an id twice.
    EXPECT_EQ(doc.next_id, doc.max_id() + 1);
    std::set<std::uint64_t> ids;
    // Looks at properties only. Element ids are collected further down, layer by layer, because
    // this walk alone cannot tell a permitted repeat from a clash.
    doc.for_each_element([&](const Element& e) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(e.alpha, 1.0f);
        EXPECT_EQ(e.transform.rotation, 0);
        EXPECT_EQ(e.transform.skew_x, 0);
        // The flying ball grows to 1.4, so the scale is not required to be 1, only equal on both
        // axes.
        EXPECT_EQ(e.transform.scale_x, e.transform.scale_y);
        EXPECT_FALSE(e.tint || e.color);
        EXPECT_TRUE(e.filters.empty());
        EXPECT_EQ(e.blend, BlendMode::Normal);
        if (const Shape* s = e.get<Shape>()) {
            EXPECT_EQ(s->fill_rule, FillRule::NonZero);
            if (s->stroke) {
                EXPECT_TRUE(s->stroke->paint.is<PaintSolid>());
                EXPECT_EQ(s->stroke->cap, LineCap::Round);
                EXPECT_EQ(s->stroke->join, LineJoin::Miter);
                EXPECT_TRUE(s->stroke->dash.empty());
                EXPECT_EQ(s->stroke->taper, (std::array<double, 2>{1, 1}));
            }
            // A missing fill or stroke becomes a null pointer, which the next line skips.
            // Gradients are skipped too, so only solid colours are tested for full opacity here.
            for (const Paint* p : {s->fill ? &*s->fill : nullptr, s->stroke ? &s->stroke->paint : nullptr}) {
                if (const PaintSolid* c = p ? p->get<PaintSolid>() : nullptr) {
                    EXPECT_EQ(c->color.a, 255);
                }
            }
        } else if (const TextBox* t = e.get<TextBox>()) {
            EXPECT_TRUE(t->font.empty());
            EXPECT_EQ(t->width, 0);
            EXPECT_TRUE(t->spans.empty());
            EXPECT_FALSE(t->italic || t->input);
        } else if (const Instance* i = e.get<Instance>()) {
            EXPECT_EQ(i->first_frame, 0u);
            EXPECT_EQ(i->loop_mode, LoopMode::Loop);
        } else {
            // The examples consist of shapes, texts and instances; a new kind of element needs its
            // own branch above.
            ADD_FAILURE() << "unexpected element kind";
        }
    });
    for (const Timeline* t : doc.timelines())
        for (const Layer& l : t->layers) {
            SCOPED_TRACE(l.name);
            // `insert` reports false when the id is already present, which turns the shared set
            // into a test for uniqueness.
            EXPECT_TRUE(ids.insert(l.id).second);
            EXPECT_TRUE(l.visible);
            EXPECT_FALSE(l.locked || l.outline || l.collapsed);
            EXPECT_EQ(l.kind, LayerKind::Normal);
            EXPECT_FALSE(l.parent || l.guide);
            // The keyframes of one layer may hold the same element; beyond that every id is new.
            std::set<std::uint64_t> in_layer;
            // Repeats within the layer collapse here: the ball's three keyframes contribute id 20
            // once, and it then enters the shared set as a single id.
            for (const Keyframe& k : l.keyframes) {
                EXPECT_FALSE(k.sound);
                for (const Element& e : k.elements) in_layer.insert(e.id);
            }
            for (std::uint64_t id : in_layer) EXPECT_TRUE(ids.insert(id).second) << "id " << id << " used twice";
        }
    // Symbols and assets draw from the same counter as layers and elements, so they must not
    // collide with those either.
    for (const Symbol& s : doc.symbols) EXPECT_TRUE(ids.insert(s.id).second) << s.name;
    for (const Asset& a : doc.assets) EXPECT_TRUE(ids.insert(a.id).second) << a.name;
}

// Callers may depend on both position and text, so the rows are compared literally. The function
// pointers show that each entry starts its own builder.
TEST(Examples, TableInMenuOrder) {
    auto table = example_table();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].id, "willkommen");
    EXPECT_EQ(table[0].title, "Willkommen (Pfeiltasten & Bälle)");
    EXPECT_EQ(table[0].file_name, "Willkommen.qzd");
    EXPECT_EQ(table[0].build, &build_welcome_example);
    EXPECT_EQ(table[1].id, "wurst");
    EXPECT_EQ(table[1].title, "Wurst-Golf (Spiel)");
    EXPECT_EQ(table[1].file_name, "Wurst-Golf.qzd");
    EXPECT_EQ(table[1].build, &build_golf_example);
}

TEST(Examples, BuildByIdFallsBackToTheWelcomeMovie) {
    const Document welcome = build_welcome_example(), golf = build_golf_example();
    EXPECT_EQ(build_example("wurst"), golf);
    // Only the exact id selects the golf game: another case, a trailing space, the empty string
    // and a plausible but unknown word all lead to the welcome movie.
    for (const char* id : {"willkommen", "", "Wurst", "wurst ", "golf"}) EXPECT_EQ(build_example(id), welcome) << id;
}

// Compares two separate builds as a whole, ids included, so state carried over from one call to
// the next would show up.
TEST(Examples, EveryBuildGivesTheSameDocument) {
    EXPECT_EQ(build_welcome_example(), build_welcome_example());
    EXPECT_EQ(build_golf_example(), build_golf_example());
}

TEST(WelcomeExample, LibraryAndLayers) {
    const Document doc = build_welcome_example();
    expect_conventions(doc);
    EXPECT_EQ(doc.background, rgb(0x12182B));
    // Ids 2 to 27 are in use, each by a symbol, layer, element or asset.
    EXPECT_EQ(doc.next_id, 28u);
    // A symbol normally follows its elements and precedes its layer, as in 2, 3, 4 for the ball.
    // The flight is the exception: its layer (19) and ball (20) existed before symbol 24.
    expect_symbols(doc, {{3, "Ball", "Ball", 4, "Ebene 1", {2}},
                         {10, "Spieler", "Spieler", 11, "Ebene 1", {5, 6, 7, 8, 9}},
                         {24, "Ballflug", "", 19, "Ball", {20}}});
    // The background is lowest but holds ids 21 to 23, because it was created before the flight
    // layer (25) and its instance (26). Ids follow creation, not stacking.
    expect_main_layers(doc, {{"Aktionen", 12, {}},
                             {"Text", 13, {14, 15, 16}},
                             {"Spieler", 17, {18}},
                             {"Ballflug", 25, {26}},
                             {"Hintergrund", 21, {22, 23}}});
    expect_sounds(doc, {{27, "plopp.wav"}});
    // The main timeline stays at one frame; the 121 frames of the flight belong to the symbol's
    // own timeline.
    EXPECT_EQ(doc.root.frame_count(), 1u);
}

TEST(WelcomeExample, ShapesTextsAndInstances) {
    const Document doc = build_welcome_example();
    // Covers all shapes of the movie by id. The braces left empty at the end of a row demand that
    // there be no stroke.
    expect_shapes(doc, {
        {2, Paint(Paint::Radial{{-10, -10}, 34, {{0, rgb(0xFFE08A)}, {1, rgb(0xF06A1A)}}}), {{0x6B2A05, 2}}},
        {5, linear({0, -22}, {0, 22}, 0x7CF09A, 0x1F9D55), {{0x0B3D22, 2.5}}},
        {6, solid(0xFFFFFF), {}},
        {7, solid(0x101010), {}},
        {8, solid(0xFFFFFF), {}},
        {9, solid(0x101010), {}},
        {22, linear({0, 0}, {0, 480}, 0x1B264F, 0x6D3B8C), {}},
        {23, solid(0x2A1C3D), {}},
    });
    // The ball, then white and pupil of the left eye, then those of the right.
    expect_circle(doc, 2, 0, 0, 30);
    expect_circle(doc, 6, -12, -4, 7);
    expect_circle(doc, 7, -10, -3, 3);
    expect_circle(doc, 8, 12, -4, 7);
    expect_circle(doc, 9, 14, -3, 3);
    expect_paths(doc, {{5, rounded_rect_path({-32, -22, 32, 22}, 12)},
                       {22, rect_path({0, 0, 800, 480})},
                       {23, rect_path({0, 400, 800, 480})}});
    expect_texts(doc, {
        {14, "Quorizel", 44, 0xFFD166, TextAlign::Center, 400, 24, "", false},
        {15, "Strg+Enter = Film testen · Pfeiltasten bewegen · Klick erzeugt Bälle", 16, 0xC8D2E8,
         TextAlign::Center, 400, 80, "", false},
        {16, "Bälle: 0", 20, 0xFFFFFF, TextAlign::Left, 16, 440, "punkte", false},
    });
    // The flying ball inside the symbol is left out: id 20 stands for three placements, which a
    // single row could not describe.
    expect_instances(doc, {{18, 10, "spieler", 400, 260}, {26, 24, "flug", 0, 0}});
}

TEST(WelcomeExample, BallFliesThereAndBackWithATurnEachWay) {
    const Document doc = build_welcome_example();
    const Symbol* flight = doc.find_symbol(24);
    ASSERT_NE(flight, nullptr);
    // The last key starts at frame 120 and lasts one frame, so the count is 120 + 1.
    EXPECT_EQ(flight->timeline.frame_count(), 121u);
    const auto& keys = flight->timeline.layers.at(0).keyframes;
    ASSERT_EQ(keys.size(), 3u);
    // Position and scale of the middle key differ from the outer two, which match each other so
    // that the loop closes. Both leading tween numbers change sign for the way back.
    const struct {
        std::uint32_t start, duration;
        double x, scale;
        std::optional<TweenSpec> tween;
    } rows[] = {
        {0, 60, 80, 1.0, TweenSpec{-60, 1, std::nullopt, false}},
        {60, 60, 720, 1.4, TweenSpec{60, -1, std::nullopt, false}},
        {120, 1, 80, 1.0, std::nullopt},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys[i].start, rows[i].start);
        EXPECT_EQ(keys[i].duration, rows[i].duration);
        EXPECT_EQ(keys[i].tween, rows[i].tween);
        ASSERT_EQ(keys[i].elements.size(), 1u);
        const Element& ball = keys[i].elements[0];
        // The same id in all three keys shows that one ball is moved rather than three balls
        // swapped.
        EXPECT_EQ(ball.id, 20u);
        EXPECT_EQ(ball.name, "ball");
        EXPECT_EQ(ball.get<Instance>()->symbol, 3u);
        EXPECT_EQ(ball.transform.x, rows[i].x);
        EXPECT_EQ(ball.transform.y, 360);
        EXPECT_EQ(ball.transform.scale_x, rows[i].scale);
    }
}

TEST(WelcomeExample, ScriptIsTheActionsLayersKeyframeScript) {
    const Document doc = build_welcome_example();
    const std::string& script = doc.root.layers[0].keyframes[0].script;
    EXPECT_EQ(script, welcome_script());
    EXPECT_TRUE(script.starts_with("// Willkommen bei Quorizel!\n// Dieses Script läuft, sobald Bild 1 erreicht wird.\n"));
    EXPECT_TRUE(script.ends_with("        p.alpha = 1.0;\n    }\n});"));
    // The text ends without a line break, so 33 breaks mean 34 lines. Together with the checks on
    // start and end this catches a script that was cut short or gained a final newline.
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 33);
    // Code sits in the actions layer alone; a script on another main layer would fail here.
    for (const Layer& l : doc.root.layers) {
        if (l.name != "Aktionen") {
            EXPECT_TRUE(l.keyframes[0].script.empty()) << l.name;
        }
    }
}

TEST(GolfExample, LibraryAndLayers) {
    const Document doc = build_golf_example();
    expect_conventions(doc);
    EXPECT_EQ(doc.background, rgb(0x8CD3F5));
    EXPECT_EQ(doc.next_id, 52u);
    // In "Welt" the instances 26 and 27 come after the shapes 28 and 29: they were created first
    // but drawn on top. The last symbol is empty and still owns a layer with one empty frame,
    // which the lookup of the first keyframe needs.
    expect_symbols(doc, {{13, "Golfer", "", 14, "Ebene 1", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                         {19, "Schläger", "", 20, "Ebene 1", {15, 16, 17, 18}},
                         {24, "Schild", "Schild", 25, "Ebene 1", {21, 22, 23}},
                         {30, "Welt", "", 31, "Ebene 1", {28, 29, 26, 27}},
                         {32, "Leer (Zeichenfläche)", "", 33, "Ebene 1", {}}});
    // From the second layer on, each layer's id is directly followed by those of its elements, as
    // each layer is created just before it is filled.
    expect_main_layers(doc, {{"Aktionen", 34, {}},
                             {"Anzeige", 35, {36, 37, 38, 39, 40}},
                             {"Welt", 41, {42}},
                             {"Berge", 43, {44}},
                             {"Wolken", 45, {46}},
                             {"Himmel", 47, {48}}});
    expect_sounds(doc, {{49, "zack.wav"}, {50, "boing.wav"}, {51, "plopp.wav"}});
    EXPECT_EQ(doc.root.frame_count(), 1u);
    // Compares the complete script, so the separate test of its opening only has to pin down the
    // wording.
    EXPECT_EQ(doc.root.layers[0].keyframes[0].script, golf_script());
}

TEST(GolfExample, ShapesTextsAndInstances) {
    const Document doc = build_golf_example();
    const Paint trousers = linear({0, -50}, {0, 0}, 0x3D4A8F, 0x252D5C);
    const std::uint32_t ink = 0x2B1D14;
    // Rows 12, 15 and 16 are the lines for mouth, sleeve and club shaft, so they expect a stroke
    // and no fill.
    expect_shapes(doc, {
        {2, solid(0x222222), {}},
        {3, solid(0x222222), {}},
        {4, trousers, {{ink, 1.5}}},
        {5, trousers, {{ink, 1.5}}},
        {6, linear({0, -102}, {0, -46}, 0xFF6FA8, 0xD93A7A), {{ink, 1.5}}},
        {7, solid(0x2B2B2B), {}},
        {8, solid(0xF5C69A), {{ink, 1.5}}},
        {9, solid(0xFFD23F), {{ink, 1.5}}},
        {10, solid(0xFFFFFF), {}},
        {11, solid(0x111111), {}},
        {12, {}, {{ink, 1.5}}},
        {15, {}, {{0xD93A7A, 10}}},
        {16, {}, {{0x9AA3AD, 3}}},
        {17, solid(0xF5C69A), {{ink, 1.2}}},
        {18, linear({0, 87}, {0, 97}, 0xE8ECF0, 0x6C7680), {{ink, 1.2}}},
        {21, solid(0x7A522C), {}},
        {22, solid(0xFFFFFF), {{ink, 1.5}}},
        {28, solid(0x5B3A1E), {}},
        {29, solid(0x5CBF3A), {}},
        {48, linear({0, 0}, {0, 480}, 0x4FA8E8, 0xD8F1FF), {}},
    });
    // Head and hand are the only circles of this movie; shoes and eye are ellipses and are
    // compared as paths below.
    expect_circle(doc, 8, 0, -120, 16);
    expect_circle(doc, 17, 0, 31, 6);
    expect_paths(doc, {
        {2, ellipse_path({-20, -7, 2, 3})},
        {3, ellipse_path({0, -7, 22, 3})},
        {4, rounded_rect_path({-14, -50, -2, -4}, 3)},
        {5, rounded_rect_path({3, -50, 15, -4}, 3)},
        {6, rounded_rect_path({-17, -102, 17, -46}, 10)},
        {7, rect_path({-17, -60, 17, -54})},
        {9, {PathCmd::move_to(-16, -122), PathCmd::quad_to(-15, -140, 0, -140), PathCmd::quad_to(15, -140, 16, -122),
             PathCmd::line_to(30, -120), PathCmd::quad_to(20, -115, -16, -122), PathCmd::close()}},
        {10, ellipse_path({2.5, -121.5, 9.5, -112.5})},
        {11, ellipse_path({5.7, -118.4, 9.3, -113.6})},
        {12, {PathCmd::move_to(2, -109), PathCmd::line_to(8, -108)}},
        {15, {PathCmd::move_to(0, 0), PathCmd::line_to(0, 30)}},
        {16, {PathCmd::move_to(0, 28), PathCmd::line_to(0, 92)}},
        {18, rounded_rect_path({-5, 87, 15, 97}, 4)},
        {21, rect_path({-2, -46, 2, 0})},
        {22, rounded_rect_path({-26, -66, 26, -42}, 5)},
        {28, rect_path({-200, 400, 1000, 740})},
        {29, rect_path({-200, 400, 1000, 416})},
        {48, rect_path({0, 0, 800, 480})},
    });
    // The sign's text "t" lives in a library symbol, yet is found by id like the texts on the
    // stage. The empty "info" text still has to exist with its size, colour and place.
    expect_texts(doc, {
        {23, "10 m", 14, 0x2B1D14, TextAlign::Center, 0, -64, "t", true},
        {36, "WURST-GOLF", 22, 0x1D2B3A, TextAlign::Left, 20, 14, "", true},
        {37, "0 m", 40, 0xFFFFFF, TextAlign::Center, 400, 12, "anzeige", true},
        {38, "Rekord: 0 m", 18, 0x1D2B3A, TextAlign::Right, 780, 18, "rekord", true},
        {39, "", 18, 0x1D2B3A, TextAlign::Center, 400, 66, "info", true},
    });
    // Symbol 32, the empty one, appears three times under different names. The names are what
    // separates these drawing surfaces from one another.
    expect_instances(doc, {{26, 13, "golfer", 150, 400},
                           {27, 19, "schlaeger", 150, 305},
                           {40, 32, "hud", 0, 0},
                           {42, 30, "welt", 0, 0},
                           {44, 32, "berge", 0, 0},
                           {46, 32, "wolken", 0, 0}});
}

TEST(GolfExample, ScriptOpensWithItsCommentBlock) {
    // The rule is a comment sign, a space and 69 equals signs, 72 characters in all, and it frames
    // the heading above and below.
    const std::string rule = "// " + std::string(69, '=');
    const std::string head = rule + "\n//  WURST-GOLF – schlag die wabbelige Wurst so weit wie möglich!\n" +
                             "//  Zielen: Maus bewegen · Maustaste (oder Leertaste) halten = Kraft\n" +
                             "//  Loslassen = Schlag · Trampoline schleudern die Wurst wieder hoch\n" + rule + "\n";
    EXPECT_TRUE(golf_script().starts_with(head));
}

}  // namespace
}  // namespace qz::examples
