// The display list to layers: keyframes where a depth's entry changes, element ids kept per placement,
// colours and blends of placements, masks, sound lanes, the actions layer, and the bounds on frames.

#include "swf_movie.h"

#include <numeric>
#include <random>

namespace qz::import::test {
namespace {

// Square 1 is defined first: element 2, layer 3, symbol 4; square 2: element 5, layer 6, symbol 7.
MovieWriter two_squares() {
    // The next free id after both is 8. In the tests with a single depth its layer takes 8 and the
    // first placement 9, which is where the expected element ids come from. A further definition
    // in here would shift them all.
    MovieWriter m;
    m.add(square(1)).add(square(2, {0, 0, 255, 255}));
    return m;
}

swf::RemoveObject remove_at(std::uint16_t depth) {
    // Version 2 of the tag names no character; the depth alone says what goes.
    return swf::RemoveObject{2, std::nullopt, depth};
}

const Layer& only_layer(const ImportResult& r) {
    // An expectation rather than an assertion, since the function returns a value: with several
    // layers the test reports and goes on with the first, and with none `at` throws. The reference
    // points into `r`.
    EXPECT_EQ(r.document.root.layers.size(), 1u);
    return r.document.root.layers.at(0);
}

TEST(SwfTimeline, KeyframesStartWhereADepthChanges) {
    struct Case {
        const char* name;
        MovieWriter movie;
        Spans spans;
        std::vector<std::uint64_t> ids; // element id per keyframe, 0 for none
    };
    std::vector<Case> cases;
    {
        MovieWriter m = two_squares();
        m.add(place(1, 1)).show_frame().show_frame().show_frame();
        cases.push_back({"placed once, three frames", m, {{0, 3}}, {9}});
    }
    {
        MovieWriter m = two_squares();
        // The move comes after the second ShowFrame and so belongs to frame 2. It changes the
        // entry at the depth without making a new one, and the element keeps id 9 across both
        // keyframes.
        m.add(place(1, 1)).show_frame().show_frame().add(move_to(1, translate(100, 0))).show_frame();
        cases.push_back({"moved: one element across two keyframes", m, {{0, 2}, {2, 1}}, {9, 9}});
    }
    {
        MovieWriter m = two_squares();
        // Character and position are the same as before, yet the keyframes must not be merged:
        // identity follows the placement, so the second one gets the new id 10.
        m.add(place(1, 1)).show_frame().add(remove_at(1)).add(place(1, 1)).show_frame();
        cases.push_back({"removed and placed again: a new placement", m, {{0, 1}, {1, 1}}, {9, 10}});
    }
    {
        MovieWriter m = two_squares();
        swf::PlaceObject replace = place(1, 2);
        // A move that names a character swaps the symbol and keeps the placement, hence the same
        // element id. Without a matrix the old position stays.
        replace.move = true;
        replace.matrix.reset();
        m.add(place(1, 1)).show_frame().add(replace).show_frame();
        cases.push_back({"replaced: same element, other symbol", m, {{0, 1}, {1, 1}}, {9, 9}});
    }
    {
        MovieWriter m = two_squares();
        // The layer covers the timeline from its start, so the three frames before the placement
        // become one empty keyframe.
        m.show_frame().show_frame().show_frame().add(place(1, 1)).show_frame().show_frame();
        cases.push_back({"first filled at frame 3 of 5", m, {{0, 3}, {3, 2}}, {0, 9}});
    }
    {
        MovieWriter m = two_squares();
        m.add(place(1, 1)).show_frame().show_frame().add(remove_at(1)).show_frame().show_frame();
        cases.push_back({"removed at frame 2 of 4", m, {{0, 2}, {2, 2}}, {9, 0}});
    }
    {
        MovieWriter m = two_squares();
        // Within a frame only the state at ShowFrame counts. The shape moves away and back before
        // the first, and the move in the second frame leads to where it already stands, so one
        // keyframe covers both frames.
        m.add(place(1, 1)).add(move_to(1, translate(20, 0))).add(move_to(1, swf::Matrix{})).show_frame();
        m.add(move_to(1, swf::Matrix{})).show_frame();
        cases.push_back({"changes that end where they began", m, {{0, 2}}, {9}});
    }
    {
        MovieWriter m = two_squares();
        // The placements are not lost when the tags end without a ShowFrame: what is pending makes
        // the one frame.
        m.add(place(1, 1));
        cases.push_back({"no ShowFrame at all", m, {{0, 1}}, {9}});
    }
    {
        MovieWriter m = two_squares();
        m.add(place(1, 1)).show_frame().add(move_to(1, translate(20, 0)));
        cases.push_back(
            {"a change after the last ShowFrame makes one more frame", m, {{0, 1}, {1, 1}}, {9, 9}});
    }
    {
        MovieWriter m = two_squares();
        // The undefined character occupies the depth, so the layer is "Tiefe 1" and not the
        // default one, but it has no element and uses up no id: the square placed next still gets
        // 9.
        m.add(place(1, 33)).show_frame().add(place(1, 1)).show_frame();
        cases.push_back({"an undefined character leaves an empty keyframe", m, {{0, 1}, {1, 1}}, {0, 9}});
    }
    {
        MovieWriter m = two_squares();
        // Neither tag finds an entry to change, so no layer is made for the depth. The default
        // layer has a single frame although two ShowFrames were read.
        m.add(move_to(1, translate(20, 0))).show_frame().add(remove_at(1)).show_frame();
        cases.push_back({"changes at an empty depth change nothing: the one empty layer", m, {{0, 1}}, {0}});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportResult r = import_movie(c.movie);
        const Layer& layer = only_layer(r);
        // The one case whose list is just a 0 is the one without any entry. The others with an
        // empty keyframe also hold an element and so keep the name of their depth.
        if (c.ids == std::vector<std::uint64_t>{0}) {
            EXPECT_EQ(layer.name, "Ebene 1"); // no depth ever held an entry
        } else {
            EXPECT_EQ(layer.name, "Tiefe 1");
        }
        EXPECT_EQ(spans(layer), c.spans);
        EXPECT_EQ(element_ids(layer), c.ids);
    }
}

TEST(SwfTimeline, PlacementsCarryTheirFields) {
    // Two scales, two skews and the offset: scales and skews are 16.16 fixed point, so 1 << 15 is
    // 0.5, and 40 and -60 twips are 2 and -3 pixels. The expected matrix lists the same numbers as
    // 2, 1, 0, 0.5, 2, -3.
    swf::PlaceObject p = place(1, 2, {2 << 16, 1 << 15, 1 << 16, 0, 40, -60});
    // Blend modes and filters exist only from version 3 of the tag on.
    p.version = 3;
    p.name = "Held";
    p.ratio = 7;
    p.blend_mode = 3;
    // Four multipliers in 256ths, then four offsets. Alpha leaves the transform and becomes the
    // element's own 192 / 256 = 0.75; red keeps 128 / 256 = 0.5 and green its offset of 10,
    // unscaled.
    p.color_transform = swf::ColorTransform{128, 256, 256, 192, 0, 10, 0, 0};
    swf::Filter blur;
    blur.kind = swf::FilterKind::Blur;
    blur.blur_x = blur.blur_y = 2 << 16;
    p.filters = std::vector<swf::Filter>{blur};
    ImportResult r = import_movie(two_squares().add(p).show_frame());
    const Element& e = only_layer(r).keyframes.at(0).elements.at(0);
    EXPECT_EQ(e.name, "Held");
    // Symbol 7 is the second square.
    EXPECT_EQ(e.get<Instance>()->symbol, 7u);
    EXPECT_EQ(e.transform, transform_from_matrix({2, 1, 0, 0.5, 2, -3}));
    EXPECT_EQ(e.alpha, 0.75f);
    EXPECT_EQ(e.color, (ColorTransform{{0.5f, 1, 1}, {0, 10, 0}}));
    EXPECT_EQ(e.blend, BlendMode::Multiply);
    EXPECT_EQ(e.filters, (std::vector<Filter>{Filter::Blur{2}}));
    EXPECT_TRUE(r.warnings.empty());
}

TEST(SwfTimeline, ColourTransformsAndBlendsOfPlacements) {
    const std::string blend_warning =
        "Mischmodi Subtrahieren/Umkehren/Alpha/Löschen werden als Normal importiert";
    struct Case {
        const char* name;
        // Alpha is multiplier / 256 plus offset / 255, held between 0 and 1: 256 and 255 give 2
        // and become 1, while -256 and 0 give -1 and become 0.
        std::optional<swf::ColorTransform> ct;
        // Modes 10 and 12 have no counterpart and fall back to Normal with a warning. Mode 2 and
        // the undefined 200 become Normal too, but in silence.
        std::optional<std::uint8_t> blend;
        float alpha;
        // Empty when the colour channels are left unchanged: a transform that touches alpha alone
        // must not leave a colour transform behind.
        std::optional<ColorTransform> colour;
        BlendMode mode;
        std::vector<std::string> warnings;
    } cases[] = {
        {"alpha halved",
         swf::ColorTransform{256, 256, 256, 128, 0, 0, 0, 0},
         {},
         0.5f,
         {},
         BlendMode::Normal,
         {}},
        {"alpha clamped from 2",
         swf::ColorTransform{256, 256, 256, 256, 0, 0, 0, 255},
         {},
         1.0f,
         {},
         BlendMode::Normal,
         {}},
        {"alpha clamped from below 0",
         swf::ColorTransform{256, 256, 256, -256, 0, 0, 0, 0},
         {},
         0.0f,
         {},
         BlendMode::Normal,
         {}},
        {"offsets keep a colour transform",
         swf::ColorTransform{256, 256, 256, 256, 0, 0, -5, 0},
         {},
         1.0f,
         ColorTransform{{1, 1, 1}, {0, 0, -5}},
         BlendMode::Normal,
         {}},
        {"invert", {}, 10, 1.0f, {}, BlendMode::Normal, {blend_warning}},
        {"erase", {}, 12, 1.0f, {}, BlendMode::Normal, {blend_warning}},
        {"layer", {}, 2, 1.0f, {}, BlendMode::Normal, {}},
        {"hardlight", {}, 14, 1.0f, {}, BlendMode::HardLight, {}},
        {"beyond the table", {}, 200, 1.0f, {}, BlendMode::Normal, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        swf::PlaceObject p = place(1, 1);
        p.version = 3;
        p.color_transform = c.ct;
        p.blend_mode = c.blend;
        ImportResult r = import_movie(two_squares().add(p).show_frame());
        const Element& e = only_layer(r).keyframes.at(0).elements.at(0);
        EXPECT_EQ(e.alpha, c.alpha);
        EXPECT_EQ(e.color, c.colour);
        EXPECT_EQ(e.blend, c.mode);
        EXPECT_EQ(r.warnings, c.warnings);
    }
}

TEST(SwfTimeline, ClipDepthsBecomeMasks) {
    MovieWriter m = two_squares();
    swf::PlaceObject clip = place(1, 1);
    // The mask at depth 1 covers the depths above its own up to and including 3, so 2 and 3 are
    // masked and 4 is not.
    clip.clip_depth = 3;
    m.add(clip).add(place(2, 2)).add(place(3, 2)).add(place(4, 2)).show_frame();
    ImportResult r = import_movie(m);
    const auto& layers = r.document.root.layers;
    // Layers are listed from the top down. The mask leaves its place at the bottom and goes
    // directly above the highest layer it masks.
    EXPECT_EQ(layer_names(r.document.root),
              (std::vector<std::string>{"Tiefe 4", "Maske 1", "Tiefe 3", "Tiefe 2"}));
    std::vector<LayerKind> kinds;
    for (const Layer& l : layers)
        kinds.push_back(l.kind);
    EXPECT_EQ(kinds, (std::vector<LayerKind>{LayerKind::Normal, LayerKind::Mask, LayerKind::Masked,
                                             LayerKind::Masked}));
    // Ids follow the depths from the highest down, whatever the order afterwards.
    EXPECT_EQ(layers[0].id, 8u);
    // Each depth takes a layer id and then one element id: depth 4 has 8 and 9, depth 3 has 10 and
    // 11, depth 2 has 12 and 13, and so depth 1 has 14, although its mask ends up second in the
    // list.
    EXPECT_EQ(layers[1].id, 14u);

    // A clip depth below its own depth masks nothing: the layer is a mask where it stands.
    MovieWriter low = two_squares();
    swf::PlaceObject odd = place(5, 1);
    odd.clip_depth = 2;
    low.add(place(6, 2)).add(odd).add(place(4, 2)).show_frame();
    ImportResult lr = import_movie(low);
    EXPECT_EQ(layer_names(lr.document.root), (std::vector<std::string>{"Tiefe 6", "Maske 5", "Tiefe 4"}));
    EXPECT_EQ(lr.document.root.layers[1].kind, LayerKind::Mask);
    EXPECT_EQ(lr.document.root.layers[2].kind, LayerKind::Normal);
}

// Every depth a mask of the next one up: each later mask moves above the one before and masks it, so the
// layers end in ascending depth, the lowest a mask and all others masked.
TEST(SwfTimeline, SixtyFiveThousandMasksInARow) {
    MovieWriter m = two_squares();
    for (std::uint32_t d = 1; d <= 65535; ++d) {
        swf::PlaceObject p = place(std::uint16_t(d), 1);
        p.matrix.reset();
        // The highest depth gets no clip depth: one more than 65535 does not fit into 16 bits.
        if (d < 65535) p.clip_depth = std::uint16_t(d + 1);
        m.add(p);
    }
    // With three depths the layers start as 3, 2, 1. Mask 2 goes above 3, giving 2, 3, 1; then
    // mask 1 goes above 2, giving 1, 2, 3. Each step moves a layer across the list, so a build
    // that really shifts all layers in between each time would grow with the square of the count.
    ImportResult r = import_movie(m.show_frame());
    const auto& layers = r.document.root.layers;
    ASSERT_EQ(layers.size(), 65535u);
    EXPECT_EQ(layers.front().name, "Maske 1");
    EXPECT_EQ(layers.front().kind, LayerKind::Mask);
    // Its name remains from its time as a mask; its kind was overwritten when mask 1 took it in,
    // as the loop below checks.
    EXPECT_EQ(layers[1].name, "Maske 2");
    EXPECT_EQ(layers.back().name, "Tiefe 65535");
    // An assertion, so that a wrong order ends the test at the first layer instead of printing
    // tens of thousands of failures.
    for (std::size_t i = 1; i < layers.size(); ++i)
        ASSERT_EQ(layers[i].kind, LayerKind::Masked) << i;
}

// The mask rule applied the plain way: every pair takes the mask out, marks its range and puts it back.
std::vector<std::pair<std::string, LayerKind>>
plain_masks(std::vector<std::uint16_t> depths,
            const std::vector<std::pair<std::uint16_t, std::uint16_t>>& pairs) {
    struct L {
        std::uint16_t depth;
        std::string name;
        LayerKind kind = LayerKind::Normal;
    };
    std::vector<L> layers;
    // Sorting through reverse iterators puts the highest depth first, the order in which layers
    // are listed.
    std::sort(depths.rbegin(), depths.rend());
    for (std::uint16_t d : depths)
        layers.push_back({d, "Tiefe " + std::to_string(d)});
    // The order of the pairs matters, since each works on the list the one before left. The depth
    // of every pair has to be among `depths`, or the search finds nothing to take out. For depths
    // 1 to 4 and the pair (1, 3): 4, 3, 2, 1 loses the 1, marks 3 and 2, and becomes 4, 1, 3, 2.
    for (auto [d, clip] : pairs) {
        auto at = std::find_if(layers.begin(), layers.end(), [&](const L& l) { return l.depth == d; });
        std::size_t old = std::size_t(at - layers.begin());
        // Copied before the erase, which moves the later layers up and leaves `at` pointing at
        // something else.
        L mask = *at;
        layers.erase(at);
        mask.kind = LayerKind::Mask;
        mask.name = "Maske " + std::to_string(d);
        std::optional<std::size_t> first;
        for (std::size_t i = 0; i < layers.size(); ++i)
            if (layers[i].depth > d && layers[i].depth <= clip) {
                // Also overwrites the kind of a layer that was made a mask by an earlier pair; its
                // name stays "Maske".
                layers[i].kind = LayerKind::Masked;
                if (!first) first = i;
            }
        // Goes in front of the topmost layer just marked. A pair that marks nothing, such as one
        // whose clip depth is not above its own depth, puts the mask back where it was; for the
        // lowest layer that is the end of the list.
        layers.insert(layers.begin() + std::ptrdiff_t(first.value_or(std::min(old, layers.size()))), mask);
    }
    std::vector<std::pair<std::string, LayerKind>> out;
    for (const L& l : layers)
        out.emplace_back(l.name, l.kind);
    return out;
}

TEST(SwfTimeline, MasksFollowThePlainRuleInRandomFiles) {
    // A fixed seed makes a failure repeatable with the same standard library. `std::shuffle` may
    // use the numbers differently in another one, so the files can differ there.
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        MovieWriter m = two_squares();
        std::vector<std::uint16_t> depths;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs;
        int frames = 1 + int(rng() % 3);
        for (int f = 0; f < frames; ++f) {
            // Distinct depths within a frame, so that every placement starts a keyframe.
            std::vector<std::uint16_t> order(12);
            std::iota(order.begin(), order.end(), std::uint16_t(1));
            std::shuffle(order.begin(), order.end(), rng);
            // At most five placements per frame, taken from the shuffled depths 1 to 12.
            for (int k = int(rng() % 6); k > 0; --k) {
                std::uint16_t depth = order[std::size_t(k)];
                swf::PlaceObject p = place(depth, 1);
                if (rng() % 2) {
                    // From 0 to 13, so clip depths below, at and above the mask's own depth occur,
                    // as well as one past the highest depth.
                    p.clip_depth = std::uint16_t(rng() % 14);
                    // The same depth with the same clip depth counts once, in however many frames
                    // it comes. With different clip depths both pairs stay and are applied in
                    // turn.
                    if (std::find(pairs.begin(), pairs.end(), std::pair{depth, *p.clip_depth}) == pairs.end())
                        pairs.emplace_back(depth, *p.clip_depth);
                }
                // A depth makes one layer for the whole timeline, so it is noted once. It also
                // stays a mask if only one of its placements had a clip depth.
                if (std::find(depths.begin(), depths.end(), depth) == depths.end()) depths.push_back(depth);
                m.add(p);
            }
            m.show_frame();
        }
        // Without a placement the importer makes the default layer, which `plain_masks` knows
        // nothing about.
        if (depths.empty()) continue;
        // Pairs are noted by depth from the highest down, then by frame.
        std::stable_sort(pairs.begin(), pairs.end(), [](auto& a, auto& b) { return a.first > b.first; });
        ImportResult r = import_movie(m);
        std::vector<std::pair<std::string, LayerKind>> got;
        for (const Layer& l : r.document.root.layers)
            got.emplace_back(l.name, l.kind);
        EXPECT_EQ(got, plain_masks(depths, pairs));
    }
}

// Big timelines are built on several threads, and the shapes' paths made there in batches beside the walk:
// the document must be the one a single thread makes, ids, masks and shared element ids included.
TEST(SwfTimeline, EveryPoolBuildsTheSameDocument) {
    std::mt19937 rng(5);
    // Even spread from -range to range: for 400 the remainder runs from 0 to 800. It is cast to a
    // signed type before the subtraction, which would wrap round otherwise.
    auto delta = [&](int range) { return std::int32_t(rng() % std::uint32_t(2 * range + 1)) - range; };
    MovieWriter m;
    // The 90,000 come from 36 records a shape: the style change and 30 edges added below, and the
    // square's own. Fewer shapes or edges could leave the batches beside the walk untested.
    constexpr std::uint16_t kShapes = 2500; // 90,000 records: a batch beside the walk, then the last one
    for (std::uint16_t id = 1; id <= kShapes; ++id) {
        // Two fills and a line over edges that close and do not, so the joins make several contours.
        swf::DefineShape s = square(id, {std::uint8_t(id * 5), 0, 0, 255});
        s.styles.fills.push_back(s.styles.fills.front());
        s.styles.lines.push_back(swf::LineStyle{});
        swf::StyleChange change;
        change.fill0 = 2;
        change.line = 1;
        s.records.push_back(change);
        for (int e = 0; e < 30; ++e) {
            if (e % 3)
                s.records.push_back(swf::StraightEdge{delta(400), delta(400)});
            else
                s.records.push_back(swf::CurvedEdge{delta(400), delta(400), delta(400), delta(400)});
        }
        m.add(s);
    }
    constexpr std::uint16_t kDepths = 24;
    for (int frame = 0; frame < 400; ++frame) {
        for (std::uint16_t depth = 1; depth <= kDepths; ++depth) {
            // The usual tag is a random move. Half of the draws, 8 to 15, leave it so; the cases
            // below turn the others into something else.
            swf::PlaceObject p = move_to(depth, translate(delta(2000), delta(2000)));
            switch (rng() % 16) {
            case 0: // a new placement, now and then of a character that was never defined
                // Ids run up to 2504, four past the last shape, so some placements name no
                // character.
                p = place(depth, std::uint16_t(1 + rng() % (kShapes + 4)), translate(delta(2000), 0));
                break;
            case 1:
                m.add(remove_at(depth));
                // Goes on with the next depth, past the `add` at the end of the loop: a move after
                // the removal would find the depth empty.
                continue;
            case 2:
                p.color_transform = swf::ColorTransform{256, 256, 256, std::int16_t(rng() % 256), 0, 0, 0, 0};
                break;
            case 3:
                p.character_id = std::uint16_t(1 + rng() % kShapes); // replaced
                break;
            case 4:
                p.name = "Name " + std::to_string(rng() % 3);
                break;
            case 5:
                // One to four above the mask's own depth, so masks overlap and some reach past the
                // highest depth in use.
                p.clip_depth = std::uint16_t(depth + 1 + rng() % 4);
                break;
            case 6:
                // The range includes modes that give a warning, so the comparison of the warnings
                // below has something to compare.
                p.blend_mode = std::uint8_t(rng() % 15);
                break;
            case 7:
                p.matrix.reset(); // moved to where it stands: no change
                break;
            default:
                break;
            }
            m.add(p);
        }
        m.show_frame();
    }
    // One file serves both runs. The random numbers are drawn once, so a difference can only come
    // from the pools.
    const Bytes file = m.fws();
    // The pools hold 0 and 3 workers; with the calling thread that makes one and four threads.
    WorkerPool alone(0), four(3);
    auto on_one = import_swf(file, alone);
    auto on_four = import_swf(file, four);
    ASSERT_TRUE(on_one) << on_one.error().to_string();
    ASSERT_TRUE(on_four) << on_four.error().to_string();
    // Compares the complete documents, so ids have to be handed out in the same order however the
    // work was divided.
    EXPECT_EQ(on_four->document, on_one->document);
    EXPECT_EQ(on_four->warnings, on_one->warnings);
    std::size_t keyframes = 0;
    for (const Layer& l : on_one->document.root.layers)
        keyframes += l.keyframes.size();
    EXPECT_GT(keyframes, 4096u); // more than enough changes for the threaded build
    std::size_t paths = 0;
    for (const Symbol& symbol : on_four->document.symbols)
        for (const Element& e : symbol.timeline.layers.at(0).keyframes.at(0).elements)
            paths += !e.get<Shape>()->path.empty();
    EXPECT_EQ(paths, 3u * kShapes); // two fills and a line each, none left behind by a batch
}

TEST(SwfTimeline, SoundsGoIntoLanes) {
    // Drives the timeline directly, without a file. The converter therefore needs by hand what the
    // walk would have given it: the next free id and the table from sound ids to asset ids.
    SwfConverter c;
    c.document.next_id = 2;
    c.sound_assets = {{1, 50}, {2, 51}, {3, 52}};
    SwfTimeline t;
    swf::StartSound a{1, {}};
    swf::StartSound b{2, {}};
    // A loop count of 0 means played once, so the keyframe expects 1. The flag below turns the
    // event sound into one with SoundSync::Start.
    b.info.loop_count = 0;
    b.info.sync_no_multiple = true;
    swf::StartSound stop{3, {}};
    stop.info.sync_stop = true;
    stop.info.loop_count = 3;
    stop.info.envelope = std::vector<swf::EnvelopePoint>{{0, 1, 1}};
    // A sound belongs to the frame that the next `show_frame` ends. Both sounds start in frame 0,
    // and as a keyframe holds one sound the second needs a lane of its own.
    t.start_sound(c, a);
    t.start_sound(c, b);
    // Sound 9 is not in the table: it gives a warning and takes up no lane.
    t.start_sound(c, swf::StartSound{9, {}});
    for (int i = 0; i < 5; ++i)
        t.show_frame(c);
    // Starts in frame 5, where the first lane is free again, so no third lane is opened. The first
    // lane's opening keyframe ends there, and the second lane's runs on through all six frames.
    t.start_sound(c, stop);
    t.show_frame(c);
    std::vector<Layer> layers = t.build_layers(c);
    EXPECT_EQ(c.warnings, (Warnings{"Sound-Hüllkurven und Ein-/Ausstiegspunkte werden ignoriert",
                                    "StartSound verweist auf einen nicht importierten Sound"}));
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].name, "Sound");
    EXPECT_EQ(layers[1].name, "Sound 2");
    EXPECT_EQ(layers[0].id, 3u); // the last lane takes its id first
    EXPECT_EQ(layers[1].id, 2u);
    EXPECT_EQ(spans(layers[0]), (Spans{{0, 5}, {5, 1}}));
    EXPECT_EQ(spans(layers[1]), (Spans{{0, 6}}));
    EXPECT_EQ(layers[0].keyframes[0].sound, (FrameSound{50, SoundSync::Event, 1, 1.0f}));
    EXPECT_EQ(layers[0].keyframes[1].sound, (FrameSound{52, SoundSync::Stop, 3, 1.0f}));
    EXPECT_EQ(layers[1].keyframes[0].sound, (FrameSound{51, SoundSync::Start, 1, 1.0f}));
}

TEST(SwfTimeline, ScriptsAndLabelsOnTheActionsLayer) {
    const auto stop_bytes = ActionWriter().op(swf::action::Stop).end().take();
    const auto play_bytes = ActionWriter().op(swf::action::Play).end().take();
    const swf::DoAction stop{stop_bytes}, play{play_bytes};
    MovieWriter m = two_squares();
    // Labels and scripts belong to the frame that the next ShowFrame ends. Two scripts in one
    // frame are joined by a line break, in the order of their tags.
    m.add(place(1, 1)).add(swf::FrameLabel{"start", false}).add(stop).add(play).show_frame();
    // Two labels in one frame: the later one wins. The third frame gets nothing here and is left
    // free for the late tags.
    m.add(swf::FrameLabel{"a", false}).add(swf::FrameLabel{"b", false}).show_frame().show_frame();
    // After the last ShowFrame: filed at the last frame, which has no label yet.
    m.add(stop).add(swf::FrameLabel{"ende", false}).end();
    ImportResult r = import_movie(m);
    const auto& layers = r.document.root.layers;
    EXPECT_EQ(layer_names(r.document.root), (std::vector<std::string>{"Aktionen", "Tiefe 1"}));
    const Layer& actions = layers[0];
    // The layer is on top of the list but takes its id last, after layer 8 and element 9 of the
    // depth.
    EXPECT_EQ(actions.id, 10u);
    EXPECT_EQ(spans(actions), (Spans{{0, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(actions.keyframes[0].label, "start");
    EXPECT_EQ(actions.keyframes[0].script, "stop();\nplay();");
    EXPECT_EQ(actions.keyframes[1].label, "b");
    EXPECT_EQ(actions.keyframes[1].script, "");
    EXPECT_EQ(actions.keyframes[2].label, "ende");
    EXPECT_EQ(actions.keyframes[2].script, "stop();");
    EXPECT_EQ(spans(layers[1]), (Spans{{0, 3}}));
    // The late script and label add no fourth frame, unlike a late change at a depth, which makes
    // one more in KeyframesStartWhereADepthChanges.
    EXPECT_EQ(r.document.root.frame_count(), 3u);

    // A late script joins the last frame's own; a late label gives way to the frame's.
    MovieWriter late = two_squares();
    late.add(place(1, 1)).add(swf::FrameLabel{"eins", false}).add(play).show_frame();
    // Within a frame a second label replaces the first, as "b" did above; after the last ShowFrame
    // the label already there stays.
    late.add(stop).add(swf::FrameLabel{"zwei", false});
    ImportResult lr = import_movie(late);
    const Layer& la = lr.document.root.layers.at(0);
    EXPECT_EQ(spans(la), (Spans{{0, 1}}));
    EXPECT_EQ(la.keyframes[0].label, "eins");
    EXPECT_EQ(la.keyframes[0].script, "play();\nstop();");
}

// The cost follows the tags: many frames and depths with few changes stay small and quick.
TEST(SwfTimeline, FramesAreBoundedAndCostFollowsTheTags) {
    MovieWriter m = two_squares();
    for (std::uint16_t d = 1; d <= 1000; ++d)
        m.add(place(d, 1 + d % 2));
    for (int f = 0; f < 70000; ++f)
        m.show_frame();
    // Depth 5 shows square 2, since 1 + 5 % 2 is 2, so this would be a change. It comes after the
    // cut at 65535 frames and must leave no keyframe behind.
    m.add(place(5, 1)).show_frame();
    ImportResult r = import_movie(m);
    ASSERT_EQ(r.document.root.layers.size(), 1000u);
    for (const Layer& l : r.document.root.layers)
        ASSERT_EQ(spans(l), (Spans{{0, 65535}}));
    EXPECT_EQ(r.document.root.frame_count(), 65535u);
    // One warning, although thousands of frames were dropped.
    EXPECT_EQ(r.warnings, warnings({"Zeitleiste nach 65535 Bildern abgeschnitten"}));
}

} // namespace
} // namespace qz::import::test
