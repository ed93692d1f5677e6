// The timeline of the editor program on a private X server: a document with every kind of span (empty,
// filled, tweened, shape-changing, a broken tween), script, sound and label marks, a waveform, open and
// closed folders, a frame selection and the playhead, shot once and kept as "quorizel-timeline.png" in the
// test's folder; the shot shows each span colour, the waveform and the playhead.

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/settings_file.h"

#include <qz/import/image.h>
#include <qz/core/project_file.h>
#include <qz/core/files.h>
#include <qz/ui/settings.h>
#include <qz/ui/testing/script_output.h>
#include <qz/ui/testing/xvfb.h>
#include <qz/ui/window.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace qz;
using qz::ui::testing::read_png;
using qz::ui::testing::XvfbDisplay;
namespace fs = std::filesystem;

namespace {

// One second of a 16-bit mono sine at 22050 Hz as a WAV file.
Bytes sine_wav() {
    // As many frames as the rate makes the sound exactly one second long.
    constexpr std::uint32_t rate = 22050, frames = rate;
    Bytes b;
    // WAV numbers are little-endian, so the bytes are written low end first, independent of the
    // host's order.
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i))); };
    auto u16 = [&](std::uint16_t v) { b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8)); };
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    // The RIFF size counts all that follows it: 4 bytes for "WAVE", 24 for the format chunk, 8 for
    // the data header and the samples, 36 + 44100 = 44136 here. The format is PCM with one
    // channel, 2 bytes per sample frame and 16 bits.
    tag("RIFF"), u32(36 + frames * 2), tag("WAVE"), tag("fmt "), u32(16), u16(1), u16(1), u32(rate), u32(rate * 2),
        u16(2), u16(16), tag("data"), u32(frames * 2);
    // The amplitude falls in a straight line from 12000 to 0, and 0.05 radians per sample is about
    // 175 Hz.
    for (std::uint32_t i = 0; i < frames; ++i)
        u16(std::uint16_t(std::int16_t(12000 * std::sin(double(i) * 0.05) * (1 - double(i) / frames))));
    return b;
}

// Makes a filled zigzag with exactly `commands` path commands, at least 2: a move, the lines and a
// close. With 4 the lines go to (40, 10) and (80, 0). The same id with another count gives the
// changed outline that the shape tween needs.
Element shape(std::uint64_t id, int commands) {
    Element e;
    e.id = id;
    Shape s;
    s.path.push_back(PathCmd::move_to(0, 0));
    for (int i = 1; i < commands - 1; ++i) s.path.push_back(PathCmd::line_to(40.0 * i, 10.0 * (i % 2)));
    s.path.push_back(PathCmd::close());
    s.fill = Paint::solid({40, 120, 220, 255});
    e.kind = std::move(s);
    return e;
}

// Covers the frames from start up to, but not including, start + duration. Without `tween` the
// span holds still.
Keyframe kf(std::uint32_t start, std::uint32_t duration, std::vector<Element> elements = {}, bool tween = false) {
    Keyframe k;
    k.start = start;
    k.duration = duration;
    k.elements = std::move(elements);
    if (tween) k.tween = TweenSpec{};
    return k;
}

Layer layer(std::uint64_t id, std::string name, std::vector<Keyframe> ks, LayerKind kind = LayerKind::Normal,
            std::optional<std::uint64_t> parent = {}) {
    Layer l = Layer::make(id);
    l.name = std::move(name);
    l.keyframes = std::move(ks);
    l.kind = kind;
    l.parent = parent;
    return l;
}

// The layers refer to each other and to the sound by id: parents 10 and 14, guide 16, sound 900.
// Changing an id means changing its references too.
Document timeline_document() {
    Document d = Document::make(550, 400, 24);
    // At 24 fps the one-second sound fills 24 of these 30 frames, so the waveform fits in its
    // span.
    Keyframe sound = kf(0, 30);
    sound.sound = FrameSound{900, SoundSync::Event, 1, 1};
    sound.label = "start";
    sound.script = "stop()";
    Keyframe stop = kf(30, 8);
    stop.sound = FrameSound{900, SoundSync::Stop, 1, 1};
    // "Form" tweens from 4 to 5 path commands, a shape tween, while "Bewegung" keeps 5 on both
    // sides, a classic one. Its last span is also tweened but has no keyframe after it, which
    // makes the broken tween.
    d.root.layers = {
        layer(10, "Ordner", {kf(0, 1)}, LayerKind::Folder),
        layer(11, "Form", {kf(0, 8, {shape(100, 4)}, true), kf(8, 6, {shape(100, 5)}), kf(14, 5)}, LayerKind::Normal, 10),
        layer(12, "Bewegung", {kf(0, 8, {shape(101, 5)}, true), kf(8, 6, {shape(101, 5)}), kf(14, 6, {shape(101, 5)}, true)},
              LayerKind::Normal, 10),
        layer(13, "Ton", {sound, stop}),
        layer(16, "Pfad", {kf(0, 20)}, LayerKind::Guide),
        layer(17, "Maske", {kf(0, 12, {shape(102, 4)})}, LayerKind::Mask),
        layer(18, "Maskiert", {kf(0, 60, {shape(103, 4)})}, LayerKind::Masked),
        layer(14, "Zu", {kf(0, 1)}, LayerKind::Folder),
        layer(15, "Versteckt", {kf(0, 9)}, LayerKind::Normal, 14),
    };
    // By position in the list above: 7 is the folder "Zu", whose child is thereby hidden, and 2 is
    // "Bewegung", which takes "Pfad" as its guide. A layer inserted earlier shifts both.
    d.root.layers[7].collapsed = true;
    d.root.layers[2].guide = 16;
    d.assets.push_back(Asset{900, "ton.wav", AssetSound{"wav", make_bytes(sine_wav())}});
    // Lies above every id used here, the highest being 900.
    d.next_id = 1000;
    return d;
}

// Counts the pixels whose red, green and blue each lie within the tolerance; alpha is ignored. The
// bytes are promoted to int before subtracting, so a negative difference is not wrapped.
int count(const import::DecodedImage& image, std::uint8_t r, std::uint8_t g, std::uint8_t b, int tolerance = 3) {
    int n = 0;
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4)
        n += std::abs(image.rgba[i] - r) <= tolerance && std::abs(image.rgba[i + 1] - g) <= tolerance &&
             std::abs(image.rgba[i + 2] - b) <= tolerance;
    return n;
}

// Prepares settings, project and input script as files, lets the editor run through them as a
// process of its own, and judges the screenshot by how many pixels have each expected colour.
// Without an X server to start it is skipped.
TEST(TimelineScreenshot, EverySpanKindMarksWaveformFoldersSelectionAndPlayhead) {
    auto display = XvfbDisplay::start(1600, 1000);
    if (!display) GTEST_SKIP() << display.error().to_string();
    // A writable array, as mkdtemp replaces the X's in place.
    char t[] = "/tmp/qz-timeline-XXXXXX";
    const fs::path dir = mkdtemp(t);

    ui::Settings settings;
    settings.set(editor_app::kLanguageKey, "de");
    settings.set(editor_app::kSeenTutorialKey, "1");
    settings.set("timeline", "330");
    // Saved below "data", which the child gets as its XDG_DATA_HOME, so the file must be there
    // before the launch.
    ASSERT_TRUE(settings.save(dir / "data" / "quorizel" / editor_app::kSettingsFileName));
    auto bytes = save_project(timeline_document());
    ASSERT_TRUE(bytes);
    // The stream is a temporary that closes at the end of the statement, so the project is
    // complete on disk when the editor opens it.
    std::ofstream(dir / "zeitleiste.qzd", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));

    // A click on the middle of the frame grid selects a cell there and puts the playhead on it.
    std::ofstream(dir / "script.txt") << "wait 20\nclick tl_frames\nwait 5\nmove 5 5\nwait 5\nscreenshot "
                                      << (dir / "shot.png").string() << "\nwait 2\nclose\n";
    // The dummy audio driver spares the run a sound device, and stderr goes to a file that the
    // failure messages below quote.
    auto child = display->launch(QZ_EDITOR_EXE, {(dir / "zeitleiste.qzd").string()}, dir / "stderr.txt",
                                 {{"QZ_UI_TEST_SCRIPT", (dir / "script.txt").string()},
                                  {"XDG_DATA_HOME", (dir / "data").string()}, {"LANG", "C"},
                                  {"SDL_AUDIODRIVER", "dummy"}, {"QZ_LOG_STYLE", "never"}});
    ASSERT_TRUE(child) << child.error().to_string();
    // Reads the file anew on each call, so a message shows what the child has written by then; an
    // unreadable file gives an empty text.
    auto stderr_text = [&] {
        auto b = qz::read_regular_file(dir / "stderr.txt");
        return b ? std::string(b->begin(), b->end()) : std::string();
    };
    // The script ends with "close", so the program is expected to exit by itself within the limit.
    ASSERT_TRUE(XvfbDisplay::wait_until([&] { return child->poll().has_value(); }, 240)) << stderr_text();
    EXPECT_EQ(child->poll(), 0) << stderr_text();
    // Catches a script step whose item was not found, such as a renamed frame grid, which would
    // otherwise leave the selection out of the shot.
    EXPECT_EQ(stderr_text().find("test script: no item"), std::string::npos) << stderr_text();

    const import::DecodedImage shot = read_png(dir / "shot.png");
    ASSERT_GT(shot.width, 0) << stderr_text();
    // Copied out before the temporary folder is deleted, replacing the picture of an earlier run.
    fs::copy_file(dir / "shot.png", fs::current_path() / "quorizel-timeline.png", fs::copy_options::overwrite_existing);
    // The counts are lower bounds, so small layout changes pass while a missing colour fails.
    EXPECT_GT(count(shot, 106, 79, 154), 200) << "a classic tween";
    EXPECT_GT(count(shot, 63, 138, 90), 200) << "a shape tween";
    EXPECT_GT(count(shot, 150, 150, 150), 200) << "filled spans";
    EXPECT_GT(count(shot, 70, 70, 70), 100) << "empty spans";
    // The wide tolerance of 40 accepts playhead pixels blended with what lies under them.
    EXPECT_GT(count(shot, 240, 65, 65, 40), 50) << "the playhead";
    EXPECT_GT(count(shot, 47, 79, 127), 1000) << "the current layer's name";
    EXPECT_GT(count(shot, 220, 80, 80, 10), 10) << "the broken tween's line";
    std::error_code ec;
    // With the error code, a failed removal does not throw and so does not fail the test.
    fs::remove_all(dir, ec);
}

}  // namespace
