// Imported movies as the rest of the system sees them: played by the runtime, rendered, saved and loaded
// back unchanged, and the files that other tools wrote. Also writes the fuzz target's seeds when
// QZ_IMPORT_SEED_DIR is set (fuzz/corpus/import_swf_fuzz holds the committed copies).

#include "media_files.h"
#include "swf_movie.h"

#include <qz/audio/decode.h>
#include <qz/core/display.h>
#include <qz/core/project_file.h>
#include <qz/render/scene_renderer.h>
#include <qz/render/target.h>
#include <qz/runtime/runtime.h>
#include <qz/script/engine.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace qz::import::test {
namespace {

// A function that returns a value can't use ASSERT, so a missing file is reported by EXPECT and
// the caller goes on with an empty vector.
std::vector<std::uint8_t> read_fixture(const std::string& name) {
    std::ifstream in(std::string(QZ_SWF_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A green square in the middle of the stage on the first frame, stop() on the second.
MovieWriter square_then_stop() {
    // Shared by the playback and rendering tests and the seeds, so a change to this movie moves
    // the expectations of all of them.
    const auto stop = ActionWriter().op(swf::action::Stop).end().take();
    MovieWriter m;
    m.add(swf::SetBackgroundColor{{0, 0, 80, 255}});
    // SWF lengths are twips, 20 to a pixel: the square is 2000 / 20 = 100 pixels wide and its
    // offset is (225, 150).
    m.add(square(1, {0, 200, 0, 255}, 2000)).add(place(1, 1, translate(4500, 3000))).show_frame();
    // The action stands before the second show_frame and so belongs to the second frame. The third
    // frame gives the playhead somewhere to go if stop() has no effect.
    m.add(swf::DoAction{stop}).show_frame().show_frame().end();
    return m;
}

TEST(EndToEnd, AnImportedMoviePlaysAndStopsOnItsSecondFrame) {
    ImportResult r = import_movie(square_then_stop());
    runtime::Runtime rt = runtime::create_runtime(r.document);
    // Looks the root instance up anew on each call, so each check reads the state after the latest
    // tick.
    auto frame = [&] { return rt.world->get(rt.world->root)->frame; };
    EXPECT_EQ(frame(), 0u);
    runtime::tick(rt);
    EXPECT_EQ(frame(), 1u);
    // The number of ticks matters with three frames: a playhead that kept looping would go 2, 0,
    // 1, 2, 0 and end on 0, and one that halted at the end would show 2. Only a working stop()
    // leaves it on 1.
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
    // The lambda below dereferences the result, so a failed render has to end the test here.
    ASSERT_TRUE(rgba) << rgba.error().to_string();
    auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        // Pixels lie row by row without gaps, four bytes each, so (x, y) starts at (y * w + x) *
        // 4.
        const std::uint8_t* p = rgba->data() + (std::size_t(y) * w + x) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    // The centre lies inside the square; (10, 10) lies outside it and must show the colour set by
    // SetBackgroundColor.
    EXPECT_EQ(pixel(w / 2, h / 2), (Rgba{0, 200, 0, 255}));
    EXPECT_EQ(pixel(10, 10), (Rgba{0, 0, 80, 255}));
}

// Renders the first frame of the root timeline at the stage size, as the player shows it.
std::vector<std::uint8_t> first_frame(const Document& d) {
    std::vector<RenderItem> items = display_list(d, d.root, 0, true);
    render::RenderCache cache;
    render::RenderScene scene;
    render::SceneRenderer::render_frame(scene, d, items, Affine::identity(), cache, true);
    auto rgba =
        render::render_offscreen(scene, std::uint32_t(d.width), std::uint32_t(d.height), {0, 0, 0, 0});
    // ASSERT isn't possible in a function with a return value, so a failed render is reported here
    // and returned as an empty vector. Callers must check the size before they index into it.
    EXPECT_TRUE(rgba) << rgba.error().to_string();
    return rgba ? std::move(*rgba) : std::vector<std::uint8_t>{};
}

TEST(EndToEnd, AShapeBeforeItsBitmapShowsTheBitmapsPixels) {
    // As a widely used encoder writes it: the shape's clipped bitmap fill names bitmap 1 before it is
    // defined, and the bitmap is defined anew on the next frame.
    swf::DefineShape shape = square(2, {}, 2000);
    // Turns the solid fill of the square into a bitmap fill; the outline stays the same, so the
    // square still covers 100 × 100 pixels.
    shape.styles.fills[0].type = swf::FillType::ClippedBitmap;
    shape.styles.fills[0].bitmap_id = 1;
    // The scale is 16.16 fixed point and maps bitmap pixels to twips: 1000 twips are 50 stage
    // pixels for each bitmap pixel.
    shape.styles.fills[0].matrix = {1000 << 16, 1000 << 16, 0, 0, 0, 0}; // 2 × 2 pixels over 100 × 100
    // Each pixel is four bytes with alpha first. All four pixels are alike, so the colour sampled
    // below doesn't depend on filtering or on the exact spot.
    const Bytes red = zlib_compress(Bytes{255, 220, 0, 0, 255, 220, 0, 0, 255, 220, 0, 0, 255, 220, 0, 0});
    const Bytes blue = zlib_compress(Bytes{255, 0, 0, 220, 255, 0, 0, 220, 255, 0, 0, 220, 255, 0, 0, 220});
    MovieWriter m;
    m.add(swf::SetBackgroundColor{{0, 0, 80, 255}})
        .add(shape)
        .add(swf::DefineBitsLossless{1, 2, 5, 2, 2, 0, red});
    m.add(place(1, 2, translate(4500, 3000))).show_frame();
    // The same id with other pixels after the first frame: if the later definition replaced the
    // earlier one, the first frame would come out blue.
    m.add(swf::DefineBitsLossless{1, 2, 5, 2, 2, 0, blue}).show_frame().end();
    ImportResult r = import_movie(m);
    // Neither naming a bitmap before its definition nor defining it twice may count as a problem
    // with the file.
    EXPECT_TRUE(r.warnings.empty());
    const Document& d = r.document;
    const std::vector<std::uint8_t> rgba = first_frame(d);
    // Guards the pointer arithmetic below and also stops the test when first_frame returned
    // nothing.
    ASSERT_EQ(rgba.size(), std::size_t(d.width) * std::size_t(d.height) * 4);
    // Row 200, column 275 is the middle of the square, which spans 225 to 325 across and 150 to
    // 250 down.
    const std::uint8_t* middle = rgba.data() + (std::size_t(d.width) * 200 + 275) * 4;
    EXPECT_EQ((Rgba{middle[0], middle[1], middle[2], middle[3]}), (Rgba{220, 0, 0, 255}));
}

TEST(EndToEnd, FilesOfOtherToolsImportWithTheirWarnings) {
    // Warnings and asset names are compared as whole lists, so order and repeats count: a bitmap
    // defined three times must appear as three assets of the same name.
    struct Case {
        const char* file;
        std::vector<std::string> warnings;
        std::size_t symbols;
        std::vector<std::string> assets;
    } cases[] = {
        {"ffmpeg_flv_mp3.swf", {"Video wird nicht importiert"}, 0, {"Stream 1.mp3"}},
        // The shape names its bitmap before the bitmap is defined; the bitmap is defined anew every frame.
        {"ffmpeg_mjpeg.swf", {}, 4, {"Bitmap 0", "Bitmap 0", "Bitmap 0"}},
        // A PNG and a JPEG; an MP3 and a PCM sound; the font draws nothing by itself.
        {"haxe_assets.swf",
         {"ABC-Bytecode (DoABC) kann nicht automatisch konvertiert werden – Grafik und Animation werden "
          "trotzdem "
          "importiert"},
         2,
         {"Sound 4.wav", "Sound 3.mp3", "Bitmap 2", "Bitmap 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The name is passed along with the bytes; r is checked before use because the import can
        // fail as a whole, apart from the warnings of one that succeeded.
        auto r = import_file(c.file, read_fixture(c.file));
        ASSERT_TRUE(r) << r.error().to_string();
        EXPECT_EQ(r->warnings, c.warnings);
        EXPECT_EQ(r->document.symbols.size(), c.symbols);
        EXPECT_GE(r->document.root.frame_count(), 1u);
        std::vector<std::string> names;
        for (const Asset& a : r->document.assets) {
            names.push_back(a.name);
            if (a.sound()) {
                // Decoding shows that the stored bytes form a complete sound file that the audio
                // library can read, which the name alone would not.
                auto sound = audio::decode_sound_file(*a.data());
                EXPECT_TRUE(sound) << a.name << ": " << sound.error().to_string();
            }
        }
        EXPECT_EQ(names, c.assets);
    }
}

using Seeds = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// One movie per kind of media tag: JPEG bitmaps, lossless bitmaps, event sounds, stream sounds, fonts with
// static texts, and text fields; each placed or started where it can be.
Seeds media_seeds() {
    Seeds out;
    const Bytes rgb = solid(8, 4, {200, 30, 60});
    const Bytes plain = jpeg(8, 4, rgb);
    const Bytes apart = jpeg(8, 4, rgb, {.tables_apart = true});
    // Finds where the image starts behind the separate tables: the first two bytes of a JPEG are
    // its start marker, and the search begins at offset 2 to skip the marker that opens the
    // tables. Everything before the second marker goes to JpegTables, the rest to the image tag.
    const std::size_t split = std::size_t(
        std::search(apart.begin() + 2, apart.end(), plain.begin(), plain.begin() + 2) - apart.begin());
    const Bytes tables(apart.begin(), apart.begin() + std::ptrdiff_t(split)),
        image(apart.begin() + std::ptrdiff_t(split), apart.end());
    const Bytes png_file = png(2, 2, solid(2, 2, {1, 2, 3, 128}), PNG_FORMAT_RGBA);
    // Five alpha values for a picture of 8 × 4 = 32 pixels, so the alpha data runs out early.
    const Bytes alpha = zlib_compress(Bytes{0, 64, 128, 192, 255});
    MovieWriter jpegs;
    // Bitmap 1 is a version 1 tag whose image has no tables of its own, so it needs the JpegTables
    // tag placed before it. The others carry complete files: a JPEG and a PNG as version 2, and
    // JPEGs with separate alpha as versions 3 and 4.
    jpegs.add(swf::JpegTables{tables}).add(swf::DefineBitsJpeg{1, 1, image, {}});
    jpegs.add(swf::DefineBitsJpeg{2, 2, plain, {}}).add(swf::DefineBitsJpeg{3, 2, png_file, {}});
    jpegs.add(swf::DefineBitsJpeg{4, 3, plain, alpha}).add(swf::DefineBitsJpeg{5, 4, plain, alpha});
    // The id serves as depth too, since each depth holds one object; the steps of 200 twips set
    // them 10 pixels apart.
    for (std::uint16_t id = 1; id <= 5; ++id)
        jpegs.add(place(id, id, translate(id * 200, 0)));
    out.emplace_back("bitmaps_jpeg.swf", jpegs.show_frame().end().fws());

    const Bytes argb =
        zlib_compress(Bytes{0x80, 0x40, 0x20, 0x10, 0xFF, 1, 2, 3, 0, 9, 9, 9, 0x10, 0xFF, 8, 0});
    // Rows are padded to a multiple of four bytes: three pixels of two bytes make 6, padded to 8,
    // so two rows take 16.
    const Bytes rgb15 =
        zlib_compress(Bytes{0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0, 0, 0x42, 0x10, 0, 0, 0x7F, 0xFF, 0, 0});
    // Two colours of four bytes come first, then two rows of three one-byte indices, each padded
    // to 4: 8 + 8 = 16 bytes. The tag gives the table size as one less than the number of colours,
    // hence the 1 below.
    const Bytes mapped = zlib_compress(Bytes{10, 20, 30, 128, 40, 50, 60, 255, 0, 1, 2, 0, 1, 0, 7, 0});
    // Goes with a bitmap of 0 × 0 pixels: a valid zlib stream that holds no bytes.
    const Bytes nothing = zlib_compress(Bytes{});
    MovieWriter lossless;
    lossless.add(swf::DefineBitsLossless{1, 2, 5, 2, 2, 0, argb})
        .add(swf::DefineBitsLossless{2, 1, 4, 3, 2, 0, rgb15});
    lossless.add(swf::DefineBitsLossless{3, 2, 3, 3, 2, 1, mapped})
        .add(swf::DefineBitsLossless{4, 1, 5, 0, 0, 0, nothing});
    swf::DefineShape filled = square(5);
    // The fill repeats bitmap 3 from above, at 20 twips and so one stage pixel for each bitmap
    // pixel.
    filled.styles.fills[0].type = swf::FillType::RepeatingBitmap;
    filled.styles.fills[0].bitmap_id = 3;
    filled.styles.fills[0].matrix = {20 << 16, 20 << 16, 0, 0, 0, 0};
    lossless.add(filled);
    for (std::uint16_t id = 1; id <= 5; ++id)
        lossless.add(place(id, id, translate(id * 200, 0)));
    out.emplace_back("bitmaps_lossless.swf", lossless.show_frame().end().fws());

    const Bytes pcm(200, 0x40),
        adpcm = {0x80, 0x12, 0x34, 0x15, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45};
    // In an event sound the MP3 frames follow a 16-bit seek value, here 0. Stream blocks have a
    // longer header, so the bare frames are kept apart for use in both.
    Bytes mp3 = {0, 0};
    const Bytes frames = mp3_frames(22050, 1, 2205);
    mp3.insert(mp3.end(), frames.begin(), frames.end());
    MovieWriter sounds;
    // The sample count fits the data: 200 bytes of 16-bit stereo at 4 bytes a sample make 50.
    sounds.add(swf::DefineSound{1, {3, 22050, true, true}, 50, pcm})
        .add(swf::DefineSound{2, {1, 11025, true, false}, 30, adpcm});
    sounds.add(swf::DefineSound{3, {2, 22050, true, false}, 2205, mp3})
        .add(swf::DefineSound{4, {6, 22050, true, false}, 10, pcm});
    // Sound 2 is started with a loop count, the other three with default settings.
    swf::StartSound looped{2, {}};
    looped.info.loop_count = 3;
    sounds.add(swf::StartSound{1, {}})
        .add(looped)
        .show_frame()
        .add(swf::StartSound{3, {}})
        .add(swf::StartSound{4, {}});
    out.emplace_back("sounds_event.swf", sounds.show_frame().end().fws());

    MovieWriter streams;
    streams.add(swf::SoundStreamHead{2, {2, 22050, true, false}, 1102, 0});
    // Cuts the MP3 data every 300 bytes without regard to its frames, so an MP3 frame may begin in
    // one block and end in the next. Each block gets a movie frame of its own.
    for (std::size_t at = 0; at < frames.size(); at += 300) {
        // A block starts with its sample count and a seek value, 16 bits each, low byte first:
        // 0x4E, 0x04 is 0x044E = 1102, the count given in the stream head.
        Bytes block = {0x4E, 0x04, 0, 0};
        // The last piece is usually shorter than 300 bytes, so its end is limited to the size of
        // the data.
        block.insert(block.end(), frames.begin() + std::ptrdiff_t(at),
                     frames.begin() + std::ptrdiff_t(std::min(at + 300, frames.size())));
        streams.add(swf::SoundStreamBlock{block}).show_frame();
    }
    // A second stream, this one inside a sprite, so that a sprite timeline with its own sound is
    // covered beside the main one.
    MovieWriter adpcm_stream;
    adpcm_stream.add(swf::SoundStreamHead{1, {1, 5512, true, true}, 100, 0})
        .add(swf::SoundStreamBlock{adpcm})
        .show_frame()
        .end();
    const Bytes sprite_tags = adpcm_stream.tags();
    streams.add(swf::DefineSprite{1, 1, sprite_tags, 0}).add(place(1, 1)).show_frame();
    out.emplace_back("sounds_stream.swf", streams.end().fws());

    swf::StyleChange start;
    start.move_to = swf::Point{0, 0};
    start.fill1 = 1;
    // Edges are offsets from the current point. From (0, 0) the line leads to (500, 0), the curve
    // by way of (500, 500) to (0, 500), and the last line back to the start, so the outline is
    // closed.
    const swf::Glyph glyph = {start, swf::StraightEdge{500, 0}, swf::CurvedEdge{0, 500, -500, 0},
                              swf::StraightEdge{0, -500}};
    MovieWriter texts;
    // The number serves as id and version at once, so font 3 is the version 3 font that the text
    // records name. Each font has just two glyphs.
    for (std::uint8_t version = 1; version <= 3; ++version)
        texts.add(swf::DefineFont{version, version, 0, 0, "Sans", {glyph, glyph}});
    texts.add(swf::DefineFont4{});
    swf::DefineText text;
    text.id = 4;
    text.bounds = {0, 2000, 0, 500};
    text.matrix = {65536, 65536, 0, 0, 100, 300};
    // The widths must hold the largest values below: two bits reach glyph index 3, and eleven
    // signed bits reach 1023, enough for an advance of 300.
    text.glyph_bits = 2;
    text.advance_bits = 11;
    swf::TextRecord first;
    first.font_id = 3;
    first.color = swf::Rgba{200, 0, 0, 255};
    first.height = 400;
    // Index 3 lies beyond the two glyphs of font 3, so the importer has to cope with a glyph that
    // isn't there.
    first.glyphs = {{0, 300}, {1, 300}, {3, 300}};
    swf::TextRecord second;
    // Sets no font, colour or height; in a static text such a record carries on with those of the
    // record before it.
    second.y_offset = 500;
    second.glyphs = {{0, 300}};
    swf::TextRecord missing;
    // No font has the id 9, so this record names a font the movie doesn't define.
    missing.font_id = 9;
    missing.height = 200;
    missing.glyphs = {{0, 100}};
    text.records = {first, second, missing};
    texts.add(text);
    // The same records go out again under another id as a version 2 text, so both versions of the
    // tag are covered.
    text.id = 5;
    text.version = 2;
    texts.add(text).add(place(1, 4)).add(place(2, 5, translate(0, 1000))).show_frame();
    out.emplace_back("fonts_texts.swf", texts.end().fws());

    swf::DefineEditText field;
    field.id = 1;
    field.bounds = {100, 2100, 0, 400};
    // The flags say which optional parts the tag carries, so they have to agree with the values
    // set below.
    field.has_text = field.word_wrap = field.has_text_color = field.has_font = field.has_layout = field.html =
        true;
    // This movie defines no fonts at all, so the field refers to an id that can't be found.
    field.font_id = 2;
    field.font_height = 300;
    field.color = {0, 0, 200, 255};
    field.align = 2;
    // The byte E4 alone is not valid UTF-8. It is ä in Latin-1, as text in movies before version 6
    // may hold, which is why the version is set to 5 below.
    field.initial_text = "<p>Hallo \xE4</p>";
    swf::DefineEditText plain_field;
    plain_field.id = 2;
    // The field is 40 twips or 2 pixels wide and wraps words, so even a single letter hardly fits
    // on a line.
    plain_field.bounds = {0, 40, 0, 300};
    plain_field.has_text = plain_field.word_wrap = true;
    plain_field.initial_text = "schmal";
    MovieWriter fields;
    fields.version = 5;
    fields.add(field).add(plain_field).add(place(1, 1)).add(place(2, 2, translate(0, 600))).show_frame();
    out.emplace_back("text_fields.swf", fields.end().fws());
    return out;
}

// Movies that reach every converter, for the round trip below and as the fuzz target's seeds.
Seeds seeds() {
    Seeds out;
    out.emplace_back("square_then_stop.swf", square_then_stop().fws());

    MovieWriter m;
    m.version = 5;
    swf::DefineShape shape = square(1);
    swf::FillStyle gradient;
    gradient.type = swf::FillType::RadialGradient;
    gradient.gradient.records = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 128}}};
    swf::LineStyle line;
    line.width = 40;
    // Becomes fill 2, as style numbers in shape records start at 1 and square brings one fill of
    // its own. The style change below refers to it by that number.
    shape.styles.fills.push_back(gradient);
    shape.styles.lines = {line};
    swf::StyleChange second;
    second.fill0 = 2;
    second.line = 1;
    // Put in the middle of the outline, so the edges before and after it have different styles and
    // the fill has to be assembled from parts.
    shape.records.insert(shape.records.begin() + 3, second);
    // The curve ends 80 units to the right of where the outline ended, so the last edges leave a
    // contour that isn't closed.
    shape.records.push_back(swf::CurvedEdge{40, 40, 40, -40});
    m.add(shape);
    swf::DefineMorphShape morph;
    morph.id = 2;
    morph.start_styles.fills = {shape.styles.fills[0]};
    morph.end_styles.fills = {shape.styles.fills[0]};
    // Both shapes have the same kinds of records in the same order, so that each start edge has an
    // end edge to turn into; here they double in length.
    morph.start_records = {shape.records[0], swf::StraightEdge{100, 0}, swf::StraightEdge{0, 100}};
    morph.end_records = {shape.records[0], swf::StraightEdge{200, 0}, swf::StraightEdge{0, 200}};
    m.add(morph);

    MovieWriter inner;
    // Two show_frame calls, matching the frame count of 2 given to the sprite below.
    inner.add(place(1, 1)).show_frame().add(move_to(1, translate(40, 0))).show_frame().end();
    const std::vector<std::uint8_t> sprite_tags = inner.tags();
    m.add(swf::DefineSprite{3, 2, sprite_tags, 0});

    swf::DefineButton button;
    button.version = 2;
    button.id = 4;
    // The states are bits: 1 up, 2 over, 4 down, 8 hit area. Character 1 thus shows in all states
    // but down, where the second record puts character 2.
    swf::ButtonRecord record{1 | 2 | 8, 1, 1, {}, {}, {}, 4};
    swf::Filter glow;
    glow.kind = swf::FilterKind::Glow;
    record.filters = {glow};
    button.records = {record, swf::ButtonRecord{4, 2, 2, {}, {}, {}, {}}};
    m.add(button);
    m.add(swf::ExportAssets{{{3, "lib.Clip\xE4"}}});

    swf::PlaceObject clip = place(1, 1);
    // Masks the depths above its own up to 3, so the objects at 2 and 3 are clipped while those at
    // 4 and 5 are not.
    clip.clip_depth = 3;
    // In 16.16 fixed point 1 << 16 is a scale of 1 and 1 << 15 a skew of 0.5.
    swf::PlaceObject named = place(2, 3, {1 << 16, 1 << 16, 1 << 15, -(1 << 15), 100, 200});
    // Blend modes and filters exist only from version 3 of the tag on, so the fields below depend
    // on it.
    named.version = 3;
    named.name = "clip\xE4";
    named.blend_mode = 13;
    // Factors are in 1/256: red is halved and then raised by 10, green and blue stay, and alpha
    // becomes 200/256.
    named.color_transform = swf::ColorTransform{128, 256, 256, 200, 10, 0, 0, 0};
    swf::Filter shadow;
    shadow.distance = 4 << 16;
    named.filters = std::vector<swf::Filter>{shadow};
    swf::PlaceObject morphed = place(3, 2);
    // The ratio runs from 0 to 65535, so 30000 shows the morph a little before its middle.
    morphed.ratio = 30000;
    // The label holds a quote and a backslash, which have to be escaped when they end up in a
    // script; the round trip below compiles the scripts of the root timeline.
    const auto actions =
        ActionWriter().goto_label("te\"il\\").goto_frame(1).op(swf::action::Play).op(0x1C).end().take();
    // The tag states the width of a term in five bits, at most 31, and 31 signed bits reach from
    // -(1 << 30) to (1 << 30) - 1.
    const std::int32_t big = (1 << 30) - 1, small = -(1 << 30); // the widest matrix terms a file can hold
    m.add(clip)
        .add(named)
        .add(morphed)
        .add(place(4, 4))
        .add(place(5, 1, {big, small, big, small, big, small}));
    m.add(swf::FrameLabel{"anfang\xE4", false});
    m.add(swf::DoAction{actions}).show_frame();
    m.add(move_to(2, translate(300, 0))).add(swf::RemoveObject{2, std::nullopt, 4}).show_frame().show_frame();
    // Arbitrary bytes in place of bytecode: what counts is that the tag is present.
    m.tag(swf::tag::DoAbc, std::vector<std::uint8_t>{1, 2, 3});
    out.emplace_back("every_converter.swf", m.end().fws());
    // The same movie in compressed form, so the route through decompression is covered too.
    out.emplace_back("every_converter.cws.swf", m.cws());
    for (auto& media : media_seeds())
        out.push_back(std::move(media));
    return out;
}

TEST(EndToEnd, ImportedDocumentsSaveAndLoadBackEqual) {
    const char* dir = std::getenv("QZ_IMPORT_SEED_DIR");
    auto files = seeds();
    // The fixtures join the generated movies, so they take the same round trip and are written out
    // as seeds as well.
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
        // Compares the whole document, so a field that saving or loading loses fails here as soon
        // as one of the movies sets it.
        EXPECT_EQ(*loaded, r->document);
        // Goes through the scripts of the root timeline only; those inside symbols are not
        // compiled here.
        for (const Layer& l : r->document.root.layers)
            for (const Keyframe& k : l.keyframes)
                if (!k.script.empty()) {
                    script::Engine engine;
                    EXPECT_TRUE(engine.compile(k.script)) << k.script;
                }
        // Reached only after the import, save and load of this file succeeded; a failed ASSERT
        // above ends the test, and no later seeds are written.
        if (dir) {
            std::ofstream out(std::string(dir) + "/" + name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
            // The stream keeps its failure state, so this one check covers both opening and
            // writing the file.
            ASSERT_TRUE(out);
        }
    }
}

} // namespace
} // namespace qz::import::test
