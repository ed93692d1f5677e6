// The tag walk: which tags count on which timeline, sprites and buttons as symbols, the background, and
// the warnings the walk gives itself.

#include "swf_movie.h"

namespace qz::import::test {
namespace {

// Body for tags whose contents do not matter to these tests, where what counts is whether the walk
// warns, stays silent or ignores the tag.
const std::vector<std::uint8_t> kSomeBytes = {1, 2, 3, 4};

TEST(SwfTags, BackgroundAloneGivesTheDefaultLayer) {
    MovieWriter m;
    // Neither a placement nor a ShowFrame: the background tag adds no layer of its own, so the
    // root falls back to the one default layer.
    m.add(swf::SetBackgroundColor{{255, 0, 0, 255}}).add(swf::SetBackgroundColor{{255, 0, 0, 255}}).end();
    ImportResult r = import_movie(m);
    EXPECT_EQ(r.document.background, (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(layer_names(r.document.root), (std::vector<std::string>{"Ebene 1"}));
}

TEST(SwfTags, SpritesBecomeMovieClipsAfterTheirContents) {
    MovieWriter inner;
    // The arguments of `place` are the depth and then the character id, so this puts square 1 at
    // depth 1 and keeps it there for two frames.
    inner.add(place(1, 1)).show_frame().show_frame().end();
    const std::vector<std::uint8_t> tags = inner.tags();
    MovieWriter m;
    m.add(square(1)).add(swf::DefineSprite{7, 2, tags, 0}).add(place(1, 7)).show_frame();
    ImportResult r = import_movie(m);
    const Symbol* sprite = symbol_named(r.document, "Sprite 7");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->kind, SymbolKind::MovieClip);
    EXPECT_EQ(layer_names(sprite->timeline), (std::vector<std::string>{"Tiefe 1"}));
    const Layer& layer = sprite->timeline.layers[0];
    // A span is a first frame and a length. Nothing changes at the second ShowFrame, so both
    // frames share one keyframe.
    EXPECT_EQ(spans(layer), (Spans{{0, 2}}));
    // The shape takes 2–4, the sprite's layer 5 and element 6, the sprite 7.
    EXPECT_EQ(layer.id, 5u);
    EXPECT_EQ(element_ids(layer), (std::vector<std::uint64_t>{6}));
    EXPECT_EQ(sprite->id, 7u);
    // Instances refer to a symbol by its document id, not by the SWF character id. Both are 7 here
    // by coincidence: the square took 2 to 4, the layer 5 and the element 6.
    EXPECT_EQ(r.document.root.layers.at(0).keyframes.at(0).elements.at(0).get<Instance>()->symbol, 7u);
}

TEST(SwfTags, DefinitionsInsideSpritesDefineNothing) {
    MovieWriter inner;
    // Three tags that would count on the main timeline: a shape, a background and, below,
    // bytecode. Inside the sprite they must add no symbol, leave the background white and give no
    // warning.
    inner.add(square(3)).add(swf::SetBackgroundColor{{0, 255, 0, 255}}).add(place(1, 3)).show_frame();
    inner.tag(swf::tag::DoAbc, kSomeBytes).end();
    const std::vector<std::uint8_t> tags = inner.tags();
    MovieWriter m;
    // Character 3 is placed on the main timeline as well, to show that the definition inside the
    // sprite does not leak out either.
    m.add(swf::DefineSprite{7, 1, tags, 0}).add(place(1, 3)).show_frame();
    ImportResult r = import_movie(m);
    ASSERT_EQ(r.document.symbols.size(), 1u);
    EXPECT_EQ(r.document.background, (Rgba{255, 255, 255, 255}));
    EXPECT_TRUE(r.warnings.empty());
    // `element_ids` gives 0 for a keyframe without an element: the placement still makes a layer,
    // but there is nothing to show on it.
    EXPECT_EQ(element_ids(r.document.symbols[0].timeline.layers.at(0)), (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(element_ids(r.document.root.layers.at(0)), (std::vector<std::uint64_t>{0}));
}

TEST(SwfTags, ASpriteShowsOnlyCharactersDefinedBeforeIt) {
    MovieWriter inner;
    inner.add(place(1, 9)).show_frame().end();
    const std::vector<std::uint8_t> tags = inner.tags();
    MovieWriter m;
    // Sprite 7 comes before square 9, so its own timeline finds no character 9, while the main
    // timeline, which places 9 after the definition, does.
    m.add(swf::DefineSprite{7, 1, tags, 0}).add(square(9)).add(place(1, 7)).add(place(2, 9)).show_frame();
    ImportResult r = import_movie(m);
    const Symbol* sprite = symbol_named(r.document, "Sprite 7");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(element_ids(sprite->timeline.layers.at(0)), (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(r.document.root.layers.size(), 2u); // the main timeline shows both
}

TEST(SwfTags, ARedefinedCharacterShowsTheLaterSymbolEverywhere) {
    MovieWriter inner;
    inner.show_frame().end();
    const std::vector<std::uint8_t> tags = inner.tags();
    MovieWriter m;
    m.add(swf::DefineSprite{7, 1, tags, 0}).add(place(1, 7)).show_frame();
    // The first placement was made while the first definition was the current one, yet it must
    // show the second symbol too. Character ids on the main timeline are therefore matched with
    // the table as it stands at the end, unlike those in a sprite.
    m.add(swf::DefineSprite{7, 1, tags, 0}).add(place(2, 7)).show_frame();
    ImportResult r = import_movie(m);
    // The replaced sprite stays in the document as a symbol, though no instance refers to it any
    // more.
    ASSERT_EQ(r.document.symbols.size(), 2u);
    std::uint64_t second = r.document.symbols[1].id;
    for (const Layer& l : r.document.root.layers)
        for (const Keyframe& k : l.keyframes)
            for (const Element& e : k.elements)
                EXPECT_EQ(e.get<Instance>()->symbol, second) << l.name;
}

TEST(SwfTags, ButtonsWarnAboutTheirActions) {
    const std::string warning =
        "Button-Aktionen (on(...)) werden nicht konvertiert – bitte in Rhai mit on_click nachbauen";
    const std::vector<std::uint8_t> end_only = ActionWriter().end().take();
    swf::DefineButton old;
    // The three buttons are copies that differ in version and action list. Version 1 warns
    // although no actions are set here; version 2 warns once it has a condition action, even one
    // whose code is nothing but the end action.
    old.version = 1;
    old.id = 8;
    old.records = {swf::ButtonRecord{1, 1, 1, {}, {}, {}, {}}};
    swf::DefineButton quiet = old;
    quiet.version = 2;
    swf::DefineButton acting = quiet;
    acting.actions = {{8, end_only}};
    struct Case {
        const char* name;
        swf::DefineButton button;
        bool warns;
    } cases[] = {{"DefineButton, only the end action", old, true},
                 {"DefineButton2 without actions", quiet, false},
                 {"DefineButton2 with a condition action", acting, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The button is defined but not placed: the symbol and the warning come from the
        // definition alone.
        ImportResult r = import_movie(MovieWriter().add(square(1)).add(c.button));
        const Symbol* b = symbol_named(r.document, "Button 8");
        ASSERT_TRUE(b);
        EXPECT_EQ(b->kind, SymbolKind::Button);
        EXPECT_EQ(r.warnings, c.warns ? std::vector<std::string>{warning} : std::vector<std::string>{});
    }
}

TEST(SwfTags, WarningsOfTheWalkComeOnceEach) {
    MovieWriter m;
    m.version = 8;
    for (int i = 0; i < 3; ++i)
        m.tag(swf::tag::DoAbc, kSomeBytes).tag(swf::tag::DoInitAction, kSomeBytes);
    // Two streams with different contents, to show that the warning is given once per kind of tag
    // and not once per stream.
    m.tag(swf::tag::DefineVideoStream, std::vector<std::uint8_t>(10, 0))
        .tag(swf::tag::DefineVideoStream, std::vector<std::uint8_t>(10, 1));
    // Scene data, metadata and the tag with code 200 pass in silence: no warning, no scene and no
    // extra layer.
    m.tag(swf::tag::DefineSceneAndFrameLabelData, std::vector<std::uint8_t>{2, 0, 's', 0, 1, 't', 0, 0});
    m.tag(swf::tag::Metadata, kSomeBytes).tag(200, kSomeBytes);
    m.add(square(1)).add(place(1, 1)).show_frame();
    ImportResult r = import_movie(m);
    EXPECT_EQ(
        r.warnings,
        warnings(
            {"ABC-Bytecode (DoABC) kann nicht automatisch konvertiert werden – Grafik und Animation werden "
             "trotzdem importiert",
             "DoInitAction wird nicht konvertiert", "Video wird nicht importiert"}));
    // The one symbol is the square; the video streams leave none behind.
    EXPECT_EQ(r.document.symbols.size(), 1u);
    EXPECT_TRUE(r.document.scenes.empty());
    EXPECT_EQ(layer_names(r.document.root), (std::vector<std::string>{"Tiefe 1"}));
}

} // namespace
} // namespace qz::import::test
