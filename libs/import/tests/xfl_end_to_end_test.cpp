// A whole FLA file as the rest of the system sees it: a few symbols with nested timelines, bitmaps, sounds,
// folders, guides and masks, tweens and frame scripts; imported with a stable list of warnings, played by
// the runtime, drawn, and saved and loaded back unchanged.

#include "xfl_files.h"

#include <qz/core/display.h>
#include <qz/render/scene_renderer.h>
#include <qz/render/target.h>
#include <qz/runtime/runtime.h>
#include <qz/script/engine.h>

namespace qz::import::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// parentLayerIndex counts positions in the layer list: 1 is Ordner, 2 is Bahn and 4 is Maske, so
// inserting a layer shifts these links. The CDATA section is split in the trace call because "]]>"
// cannot stand inside one; the parser joins the halves again. Verloren.xml and Fehlt.png have no
// entry in movie_files, and DOMTLFText, XyzFilter and the "motion object" tween are unsupported;
// these five account for the expected warnings.
const char* kDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<DOMDocument xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns="http://ns.example/xfl/2008/"
    width="320" height="240" frameRate="12" backgroundColor="#102030">
  <folders><DOMFolderItem name="Bilder"/></folders>
  <media>
    <DOMBitmapItem name="Bilder/Himmel.png" href="Bilder/Himmel.png" bitmapDataHRef="M 1 1.dat"/>
    <DOMBitmapItem name="Bilder/Gras" bitmapDataHRef="M 2 1.dat"/>
    <DOMBitmapItem name="Bilder/Fehlt.png" href="Bilder/Fehlt.png"/>
    <DOMSoundItem name="Sounds/Ping.wav" soundDataHRef="M 3 1.dat" format="22kHz 16bit Mono"/>
    <DOMSoundItem name="Musik/Thema" href="Musik/Thema.mp3"/>
  </media>
  <symbols>
    <Include href="Wolke.xml"/>
    <Include href="Ball.xml"/>
    <Include href="Knopf.xml"/>
    <Include href="Verloren.xml"/>
  </symbols>
  <timelines>
    <DOMTimeline name="Spiel">
      <layers>
        <DOMLayer name="Aktionen"><frames>
          <DOMFrame index="0" duration="24" name="start"><Code><script><![CDATA[// Los geht's
trace("Spiel]]]]><![CDATA[>");
var punkte = 0;
]]></script></Code></DOMFrame>
          <DOMFrame index="24" name="schluss" soundName="Sounds/Ping.wav" soundSync="start"><Code><script>
            <![CDATA[stop();]]></script></Code></DOMFrame>
        </frames></DOMLayer>
        <DOMLayer name="Ordner" layerType="folder" open="false"/>
        <DOMLayer name="Bahn" layerType="guide" parentLayerIndex="1"><frames><DOMFrame index="0"><elements>
          <DOMShape><strokes><StrokeStyle index="1"><SolidStroke weight="2"><fill><SolidColor color="#00FF00"/>
          </fill></SolidStroke></StrokeStyle></strokes><edges><Edge strokeStyle="1" edges="!0 0[1000 0 2000 2000"/>
          </edges></DOMShape></elements></DOMFrame></frames></DOMLayer>
        <DOMLayer name="Ball" parentLayerIndex="2"><frames>
          <DOMFrame index="0" duration="12" tweenType="motion" motionTweenRotate="clockwise" motionTweenOrientToPath="true">
            <elements><DOMSymbolInstance libraryItemName="Ball" name="ball"><matrix><Matrix tx="200" ty="150"/></matrix>
              <filters><GlowFilter color="#FFFF00"/><XyzFilter/></filters></DOMSymbolInstance></elements>
            <tweens><CustomEase><Point/><Point x="0.4" y="0"/><Point x="0.6" y="1"/><Point x="1" y="1"/></CustomEase></tweens>
          </DOMFrame>
          <DOMFrame index="12" duration="12"><elements><DOMSymbolInstance libraryItemName="Ball" name="ball">
            <matrix><Matrix a="2" d="2" tx="200" ty="100"/></matrix></DOMSymbolInstance></elements></DOMFrame>
        </frames></DOMLayer>
        <DOMLayer name="Maske" layerType="mask"><frames><DOMFrame index="0"><elements>
          <DOMRectangleObject objectWidth="320" objectHeight="200" topLeftRadius="20"><fill><SolidColor/></fill>
          </DOMRectangleObject></elements></DOMFrame></frames></DOMLayer>
        <DOMLayer name="Himmel" parentLayerIndex="4"><frames><DOMFrame index="0"><elements>
          <DOMBitmapInstance libraryItemName="Bilder/Himmel.png"/>
          <DOMGroup><members><DOMBitmapInstance libraryItemName="Bilder/Gras"><matrix><Matrix ty="200"/></matrix>
            </DOMBitmapInstance><DOMTLFText/></members></DOMGroup>
          <DOMStaticText left="0" width="120"><matrix><Matrix tx="100" ty="210"/></matrix><textRuns><DOMTextRun>
            <characters>Punkte: 0</characters><textAttrs><DOMTextAttrs size="14" fillColor="#FFFFFF" face="Sans"/>
            </textAttrs></DOMTextRun></textRuns></DOMStaticText>
        </elements></DOMFrame></frames></DOMLayer>
        <DOMLayer name="Musik"><frames><DOMFrame index="0" soundName="Musik/Thema" soundLoopMode="loop"/></frames></DOMLayer>
      </layers>
    </DOMTimeline>
    <DOMTimeline name="Abspann"><layers><DOMLayer name="Text"><frames><DOMFrame index="0" tweenType="motion object">
      <elements><DOMSymbolInstance libraryItemName="Knopf"/><DOMSymbolInstance libraryItemName="Wolke"/></elements>
    </DOMFrame></frames></DOMLayer></layers></DOMTimeline>
  </timelines>
</DOMDocument>)";

// Two key frames of six frames each and a script on frame index 11 make twelve frames. Edge
// coordinates are twentieths of a pixel, so the square from -200 to 200 covers the same -10 to 10
// as the oval it is tweened into.
const char* kBall =
    R"(<DOMSymbolItem xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" name="Ball" symbolType="movie clip"
    linkageClassName="spiel.Ball">
  <timeline><DOMTimeline name="Ball"><layers>
    <DOMLayer name="Form"><frames>
      <DOMFrame index="0" duration="6" tweenType="shape" acceleration="-40"><elements>
        <DOMShape><fills><FillStyle index="1"><RadialGradient><matrix><Matrix a="0.02" d="0.02"/></matrix>
          <GradientEntry color="#FFFFFF" ratio="0"/><GradientEntry color="#CC0000" ratio="1"/></RadialGradient></FillStyle>
        </fills><edges><Edge fillStyle1="1" edges="!-200 -200|200 -200|200 200|-200 200|-200 -200"/></edges></DOMShape>
      </elements></DOMFrame>
      <DOMFrame index="6" duration="6"><elements><DOMOvalObject x="-10" y="-10" objectWidth="20" objectHeight="20">
        <fill><SolidColor color="#CC0000"/></fill></DOMOvalObject></elements></DOMFrame>
    </frames></DOMLayer>
    <DOMLayer name="Skript"><frames><DOMFrame index="11"><Code><script><![CDATA[gotoAndPlay(1);]]></script>
    </Code></DOMFrame></frames></DOMLayer>
  </layers></DOMTimeline></timeline>
</DOMSymbolItem>)";

// A button timeline has one frame for each state: up, over, down and hit. The last two are empty
// key frames here.
const char* kKnopf =
    R"(<DOMSymbolItem name="Knopf" symbolType="button"><timeline><DOMTimeline name="Knopf"><layers>
  <DOMLayer name="Fläche"><frames>
    <DOMFrame index="0"><elements><DOMRectangleObject objectWidth="80" objectHeight="30"><fill><SolidColor color="#3366FF"/>
      </fill><stroke><SolidStroke weight="1"/></stroke></DOMRectangleObject></elements></DOMFrame>
    <DOMFrame index="1"><elements><DOMRectangleObject objectWidth="80" objectHeight="30"><fill><SolidColor color="#6699FF"/>
      </fill></DOMRectangleObject></elements></DOMFrame>
    <DOMFrame index="2"/><DOMFrame index="3"/>
  </frames></DOMLayer></layers></DOMTimeline></timeline></DOMSymbolItem>)";

// Shows Ball twice, although its own include comes before Ball's. The first instance is frozen on
// frame 3 and brightened, which becomes a colour transform; the second is tinted and blended with
// screen.
const char* kWolke =
    R"(<DOMSymbolItem name="Wolke" symbolType="graphic"><timeline><DOMTimeline name="Wolke"><layers>
  <DOMLayer name="Bälle"><frames><DOMFrame index="0"><elements>
    <DOMSymbolInstance libraryItemName="Ball" loop="single frame" firstFrame="3"><color><Color brightness="0.5"/></color>
    </DOMSymbolInstance>
    <DOMSymbolInstance libraryItemName="Ball" blendMode="screen"><color><Color tintMultiplier="0.5" tintColor="#0000FF"/>
    </color></DOMSymbolInstance>
  </elements></DOMFrame></frames></DOMLayer></layers></DOMTimeline></timeline></DOMSymbolItem>)";

// The archive as a list of paths and bytes. The names under bin/ must match the bitmapDataHRef and
// soundDataHRef values in kDocument, and those under LIBRARY/ the hrefs there. The directory entry
// META-INF/ and PublishSettings.xml are passed over without a warning.
FileList movie_files() {
    Bytes sky(32 * 24 * 4);
    // Bytes in R, G, B, A order, as the PNG format passed below needs: an opaque sky blue.
    for (std::size_t i = 0; i < sky.size(); i += 4)
        sky[i] = 40, sky[i + 1] = 120, sky[i + 2] = 220, sky[i + 3] = 255;
    Bytes grass(16 * 4 * 4);
    // Here the order is A, R, G, B, so the first 40 is alpha and the colour is (30, 160, 40).
    for (std::size_t i = 0; i < grass.size(); i += 4)
        grass[i] = 40, grass[i + 1] = 30, grass[i + 2] = 160, grass[i + 3] = 40;
    // The sound is raw silence: 2205 samples of 16 bits, a tenth of a second at 22 kHz, with no
    // header. The .mp3 holds no real audio, so its import cannot depend on decoding it.
    return {{"DOMDocument.xml", bytes_of(kDocument)},
            {"LIBRARY/Ball.xml", bytes_of(kBall)},
            {"LIBRARY/Knopf.xml", bytes_of(kKnopf)},
            {"LIBRARY/Wolke.xml", bytes_of(kWolke)},
            {"bin/M 1 1.dat", png(32, 24, sky, PNG_FORMAT_RGBA)},
            {"bin/M 2 1.dat", stored_bitmap(16, 4, grass, false, 100)},
            {"bin/M 3 1.dat", Bytes(2205 * 2, 0)},
            {"LIBRARY/Musik/Thema.mp3", bytes_of("ID3\x03 not much of a song, but its bytes are kept")},
            {"META-INF/", {}},
            {"PublishSettings.xml", bytes_of("<PublishSettings/>")}};
}

TEST(XflEndToEnd, AWholeMovieImportsWithItsWarnings) {
    auto imported = import_files(movie_files());
    ASSERT_TRUE(imported) << imported.error().to_string();
    const Document& d = imported->document;
    // Sorted and without repeats, so the order does not follow the document. A missing bitmap or
    // symbol file costs just that item; the import as a whole still succeeds.
    EXPECT_EQ(imported->warnings, (std::vector<std::string>{
                                      "Bibliothekselement fehlt: Verloren.xml",
                                      "Bild \"Bilder/Fehlt.png\" konnte nicht gelesen werden",
                                      "Element-Typ DOMTLFText wird nicht unterstützt",
                                      "Filter XyzFilter wird nicht importiert",
                                      "Neue Bewegungs-Tweens (motion object) werden statisch importiert; "
                                      "klassische Tweens funktionieren",
                                  }));
    EXPECT_EQ(d.width, 320);
    EXPECT_EQ(d.height, 240);
    EXPECT_EQ(d.fps, 12);
    EXPECT_EQ(d.background, (Rgba{0x10, 0x20, 0x30, 255}));

    // Five media items less Fehlt.png, in the order of the media list.
    ASSERT_EQ(d.assets.size(), 4u);
    EXPECT_EQ(d.assets[0].name, "Bilder/Himmel.png");
    EXPECT_EQ(d.assets[1].name, "Bilder/Gras");
    // A, R, G, B without the premultiplied flag: the colour as it is, opaque.
    EXPECT_EQ(Bytes(d.assets[1].data()->begin(), d.assets[1].data()->begin() + 4), (Bytes{30, 160, 40, 255}));
    // Sounds lose their folder, whereas the bitmaps above keep theirs. Thema has no extension in
    // its item name and takes .mp3 from the file it refers to.
    EXPECT_EQ(d.assets[2].name, "Ping.wav");
    EXPECT_EQ(d.assets[2].sound()->format, "wav");
    // The raw samples are wrapped in a WAV file: a 44-byte header and 2205 * 2 = 4410 bytes of
    // data.
    EXPECT_EQ(d.assets[2].data()->size(), 44 + 4410u);
    EXPECT_EQ(d.assets[3].name, "Thema.mp3");

    // The symbols follow the order of the Include elements, not that of the archive entries, and
    // the lost one leaves no gap.
    ASSERT_EQ(d.symbols.size(), 3u);
    EXPECT_EQ(d.symbols[0].name, "Wolke");
    EXPECT_EQ(d.symbols[1].name, "Ball");
    EXPECT_EQ(d.symbols[1].linkage, "spiel.Ball");
    EXPECT_EQ(d.symbols[2].kind, SymbolKind::Button);
    // Wolke, read first, shows Ball, whose include comes after it.
    const auto& clouds = d.symbols[0].timeline.layers.at(0).keyframes.at(0).elements;
    ASSERT_EQ(clouds.size(), 2u);
    EXPECT_EQ(clouds[0].get<Instance>()->symbol, d.symbols[1].id);
    EXPECT_EQ(clouds[0].get<Instance>()->loop_mode, LoopMode::SingleFrame);
    EXPECT_TRUE(clouds[0].color);
    EXPECT_EQ(clouds[1].blend, BlendMode::Screen);
    // The ball's shape tween pairs its square with the circle that follows.
    const auto& ball = d.symbols[1].timeline.layers.at(0).keyframes;
    ASSERT_EQ(ball.size(), 2u);
    EXPECT_EQ(ball[1].elements.at(0).id, ball[0].elements.at(0).id);
    // The acceleration is carried over as the ease with its sign and scale unchanged.
    EXPECT_EQ(ball[0].tween->ease, -40);
    EXPECT_EQ(d.symbols[1].timeline.frame_count(), 12u);
    // The ActionScript call is rewritten under the runtime's own name with its argument untouched.
    EXPECT_EQ(d.symbols[1].timeline.layers.at(1).keyframes.back().script, "goto_and_play(1);");

    EXPECT_EQ(d.root_name, "Spiel");
    const auto& layers = d.root.layers;
    ASSERT_EQ(layers.size(), 7u);
    EXPECT_EQ(layers[1].kind, LayerKind::Folder);
    // open="false" in the file is the collapsed state here.
    EXPECT_TRUE(layers[1].collapsed);
    EXPECT_EQ(layers[2].parent, layers[1].id);
    // Ball's parentLayerIndex names the guide Bahn. That link becomes its guide, and its parent is
    // the folder the guide itself lies in, so the folder tree holds folders only.
    EXPECT_EQ(layers[3].guide, layers[2].id);
    EXPECT_EQ(layers[3].parent, layers[1].id);
    // For Himmel the same attribute points at a mask layer, which makes it a masked layer.
    EXPECT_EQ(layers[5].kind, LayerKind::Masked);
    // The frames run to index 24, so each layer must end at 25, even Himmel, which gives no
    // duration, and Ball, whose two key frames add up to 24. The folder needs a key frame as well,
    // or back() would have nothing to return.
    for (const Layer& l : layers)
        EXPECT_EQ(l.keyframes.back().start + l.keyframes.back().duration, 25u) << l.name;
    const Keyframe& flight = layers[3].keyframes.at(0);
    ASSERT_TRUE(flight.tween);
    // "clockwise" without a number of turns counts as one.
    EXPECT_EQ(flight.tween->spins, 1);
    EXPECT_TRUE(flight.tween->orient);
    // Only the two inner points of the custom ease are kept. The outer ones are the fixed ends (0,
    // 0) and (1, 1), the first written as a Point without attributes.
    EXPECT_EQ(flight.tween->curve, (std::array<float, 4>{0.4f, 0, 0.6f, 1}));
    // The file has two separate instances of Ball; they get the same id so that the tween can
    // match start and end.
    EXPECT_EQ(layers[3].keyframes.at(1).elements.at(0).id, flight.elements.at(0).id);
    // The script is converted statement by statement: trace goes through, and what could not be
    // converted is kept as comments below a marker line. The "]]>" shows that the split CDATA was
    // joined.
    EXPECT_EQ(
        layers[0].keyframes.at(0).script,
        "trace(\"Spiel]]>\");\n// --- Original-Script (nicht automatisch konvertiert) ---\n// // Los geht's\n"
        "// var punkte = 0;");
    ASSERT_TRUE(layers[0].keyframes.at(1).sound);
    EXPECT_EQ(layers[0].keyframes[1].sound->asset, d.assets[2].id);
    // soundLoopMode="loop" comes out as a loop count of 0.
    EXPECT_EQ(layers[6].keyframes.at(0).sound->loops, 0u);
    // The sky, the grass lifted out of its group, and the text; DOMTLFText is gone.
    EXPECT_EQ(layers[5].keyframes.at(0).elements.size(), 3u);

    // The first timeline becomes the root, so only the second is listed as a scene.
    ASSERT_EQ(d.scenes.size(), 1u);
    EXPECT_EQ(d.scenes[0].name, "Abspann");
    // The scene's id is the last one handed out. If next_id were not past it, an element added
    // later could collide with it.
    EXPECT_EQ(d.scenes[0].id + 1, d.next_id);

    for (const Timeline* t : d.timelines())
        for (const Layer& l : t->layers)
            for (const Keyframe& k : l.keyframes) {
                // A new engine for each script keeps declarations of one from affecting the next.
                // Scripts with unconverted parts must compile too, which works because those parts
                // are comments.
                script::Engine engine;
                EXPECT_TRUE(engine.compile(k.script)) << k.script;
            }
}

// Two independent checks on one import: the runtime plays the movie, and the renderer draws frame
// 0 straight from the document. The drawing does not depend on where the playback stopped.
TEST(XflEndToEnd, TheImportedMoviePlaysAndDraws) {
    auto imported = import_files(movie_files());
    ASSERT_TRUE(imported) << imported.error().to_string();
    const Document& d = imported->document;

    runtime::Runtime rt = runtime::create_runtime(d);
    // Looks the root up again on each call, so it reads the frame after the ticks.
    auto frame = [&] { return rt.world->get(rt.world->root)->frame; };
    // 40 ticks are more than the 25 frames, so a playhead that wrapped around would be near frame
    // 15 and not on 24.
    for (int i = 0; i < 40; ++i)
        runtime::tick(rt);
    EXPECT_EQ(frame(), 24u); // the last frame's stop() holds it

    std::vector<RenderItem> items = display_list(d, d.root, 0, true);
    render::RenderCache cache;
    render::RenderScene scene;
    render::SceneRenderer::render_frame(scene, d, items, Affine::identity(), cache, true);
    // The target starts out transparent, so an opaque background colour in the result must come
    // from the rendered scene.
    auto rgba = render::render_offscreen(scene, 320, 240, {0, 0, 0, 0});
    ASSERT_TRUE(rgba) << rgba.error().to_string();
    auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        // Rows of 320 pixels follow one another without padding, four bytes each: pixel (5, 20)
        // starts at (20 * 320 + 5) * 4 = 25620.
        const std::uint8_t* p = rgba->data() + (std::size_t(y) * 320 + x) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    // The sky bitmap in the top left corner, inside the mask; the mask's rounded corner cuts the corner off.
    EXPECT_EQ(pixel(5, 20), (Rgba{40, 120, 220, 255}));
    // The corner's circle has its centre at (20, 20) and a radius of 20. Pixel (1, 8) lies about
    // 22 away and shows the background, although the 32 by 24 sky bitmap covers that spot.
    EXPECT_EQ(pixel(1, 8), (Rgba{0x10, 0x20, 0x30, 255}));
}

} // namespace
} // namespace qz::import::test
