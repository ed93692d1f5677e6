// Imported movies as the rest of the system sees them: played by the runtime, rendered, saved and loaded
// back unchanged, and the files that other tools wrote. Also writes the fuzz target's seeds when
// QZ_IMPORT_SEED_DIR is set (fuzz/corpus/import_swf_fuzz holds the committed copies).

#include "swf_movie.h"

#include <qz/core/display.h>
#include <qz/core/project_file.h>
#include <qz/render/scene_renderer.h>
#include <qz/render/target.h>
#include <qz/runtime/runtime.h>
#include <qz/script/engine.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace qz::import::test {
namespace {

std::vector<std::uint8_t> read_fixture(const std::string& name) {
    std::ifstream in(std::string(QZ_SWF_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A green square in the middle of the stage on the first frame, stop() on the second.
MovieWriter square_then_stop() {
    const auto stop = ActionWriter().op(swf::action::Stop).end().take();
    MovieWriter m;
    m.add(swf::SetBackgroundColor{{0, 0, 80, 255}});
    m.add(square(1, {0, 200, 0, 255}, 2000)).add(place(1, 1, translate(4500, 3000))).show_frame();
    m.add(swf::DoAction{stop}).show_frame().show_frame().end();
    return m;
}

TEST(EndToEnd, AnImportedMoviePlaysAndStopsOnItsSecondFrame) {
    ImportResult r = import_movie(square_then_stop());
    runtime::Runtime rt = runtime::create_runtime(r.document);
    auto frame = [&] { return rt.world->get(rt.world->root)->frame; };
    EXPECT_EQ(frame(), 0u);
    runtime::tick(rt);
    EXPECT_EQ(frame(), 1u);
    for (int i = 0; i < 5; ++i)
        runtime::tick(rt);
    EXPECT_EQ(frame(), 1u);
}

TEST(EndToEnd, TheFirstFrameRendersTheShape) {
    ImportResult r = import_movie(square_then_stop());
    const Document& d = r.document;
    std::vector<RenderItem> items = display_list(d, d.root, 0, true);
    render::RenderCache cache;
    render::RenderScene scene;
    render::SceneRenderer::render_frame(scene, d, items, Affine::identity(), cache, true);
    const auto w = std::uint32_t(d.width), h = std::uint32_t(d.height);
    auto rgba = render::render_offscreen(scene, w, h, {0, 0, 0, 0});
    ASSERT_TRUE(rgba) << rgba.error().to_string();
    auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = rgba->data() + (std::size_t(y) * w + x) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(w / 2, h / 2), (Rgba{0, 200, 0, 255}));
    EXPECT_EQ(pixel(10, 10), (Rgba{0, 0, 80, 255}));
}

TEST(EndToEnd, FilesOfOtherToolsImportWithTheirWarnings) {
    struct Case {
        const char* file;
        std::vector<std::string> warnings;
        std::size_t symbols;
    } cases[] = {
        {"ffmpeg_flv_mp3.swf", {"Video wird nicht importiert"}, 0},
        // The shape names its bitmap before the bitmap is defined.
        {"ffmpeg_mjpeg.swf", {"Bitmap-Füllung ohne Bild: als Grau importiert"}, 1},
        {"haxe_assets.swf",
         {"ABC-Bytecode (DoABC) kann nicht automatisch konvertiert werden – Grafik und Animation werden "
          "trotzdem "
          "importiert"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto r = import_file(c.file, read_fixture(c.file));
        ASSERT_TRUE(r) << r.error().to_string();
        EXPECT_EQ(r->warnings, c.warnings);
        EXPECT_EQ(r->document.symbols.size(), c.symbols);
        EXPECT_GE(r->document.root.frame_count(), 1u);
    }
}

// Movies that reach every converter, for the round trip below and as the fuzz target's seeds.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
    out.emplace_back("square_then_stop.swf", square_then_stop().fws());

    MovieWriter m;
    m.version = 5;
    swf::DefineShape shape = square(1);
    swf::FillStyle gradient;
    gradient.type = swf::FillType::RadialGradient;
    gradient.gradient.records = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 128}}};
    swf::LineStyle line;
    line.width = 40;
    shape.styles.fills.push_back(gradient);
    shape.styles.lines = {line};
    swf::StyleChange second;
    second.fill0 = 2;
    second.line = 1;
    shape.records.insert(shape.records.begin() + 3, second);
    shape.records.push_back(swf::CurvedEdge{40, 40, 40, -40});
    m.add(shape);
    swf::DefineMorphShape morph;
    morph.id = 2;
    morph.start_styles.fills = {shape.styles.fills[0]};
    morph.end_styles.fills = {shape.styles.fills[0]};
    morph.start_records = {shape.records[0], swf::StraightEdge{100, 0}, swf::StraightEdge{0, 100}};
    morph.end_records = {shape.records[0], swf::StraightEdge{200, 0}, swf::StraightEdge{0, 200}};
    m.add(morph);

    MovieWriter inner;
    inner.add(place(1, 1)).show_frame().add(move_to(1, translate(40, 0))).show_frame().end();
    const std::vector<std::uint8_t> sprite_tags = inner.tags();
    m.add(swf::DefineSprite{3, 2, sprite_tags, 0});

    swf::DefineButton button;
    button.version = 2;
    button.id = 4;
    swf::ButtonRecord record{1 | 2 | 8, 1, 1, {}, {}, {}, 4};
    swf::Filter glow;
    glow.kind = swf::FilterKind::Glow;
    record.filters = {glow};
    button.records = {record, swf::ButtonRecord{4, 2, 2, {}, {}, {}, {}}};
    m.add(button);
    m.add(swf::ExportAssets{{{3, "lib.Clip\xE4"}}});

    swf::PlaceObject clip = place(1, 1);
    clip.clip_depth = 3;
    swf::PlaceObject named = place(2, 3, {1 << 16, 1 << 16, 1 << 15, -(1 << 15), 100, 200});
    named.version = 3;
    named.name = "clip\xE4";
    named.blend_mode = 13;
    named.color_transform = swf::ColorTransform{128, 256, 256, 200, 10, 0, 0, 0};
    swf::Filter shadow;
    shadow.distance = 4 << 16;
    named.filters = std::vector<swf::Filter>{shadow};
    swf::PlaceObject morphed = place(3, 2);
    morphed.ratio = 30000;
    const auto actions =
        ActionWriter().goto_label("te\"il\\").goto_frame(1).op(swf::action::Play).op(0x1C).end().take();
    const std::int32_t big = (1 << 30) - 1, small = -(1 << 30); // the widest matrix terms a file can hold
    m.add(clip)
        .add(named)
        .add(morphed)
        .add(place(4, 4))
        .add(place(5, 1, {big, small, big, small, big, small}));
    m.add(swf::FrameLabel{"anfang\xE4", false});
    m.add(swf::DoAction{actions}).show_frame();
    m.add(move_to(2, translate(300, 0))).add(swf::RemoveObject{2, std::nullopt, 4}).show_frame().show_frame();
    m.tag(swf::tag::DoAbc, std::vector<std::uint8_t>{1, 2, 3});
    out.emplace_back("every_converter.swf", m.end().fws());
    out.emplace_back("every_converter.cws.swf", m.cws());
    return out;
}

TEST(EndToEnd, ImportedDocumentsSaveAndLoadBackEqual) {
    const char* dir = std::getenv("QZ_IMPORT_SEED_DIR");
    auto files = seeds();
    for (const char* fixture : {"ffmpeg_flv_mp3.swf", "ffmpeg_mjpeg.swf", "haxe_assets.swf"})
        files.emplace_back(fixture, read_fixture(fixture));
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        auto r = import_file(name, file);
        ASSERT_TRUE(r) << r.error().to_string();
        auto saved = save_project(r->document);
        ASSERT_TRUE(saved) << saved.error().to_string();
        auto loaded = load_project(*saved);
        ASSERT_TRUE(loaded) << loaded.error().to_string();
        EXPECT_EQ(*loaded, r->document);
        for (const Layer& l : r->document.root.layers)
            for (const Keyframe& k : l.keyframes)
                if (!k.script.empty()) {
                    script::Engine engine;
                    EXPECT_TRUE(engine.compile(k.script)) << k.script;
                }
        if (dir) {
            std::ofstream out(std::string(dir) + "/" + name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
            ASSERT_TRUE(out);
        }
    }
}

} // namespace
} // namespace qz::import::test
