// The timeline panel in the headless harness, in a 1000 × 210 panel: one frame over 100 layers of 200
// spans (elements in every span) against the same over 10 layers, which must cost about the same because
// rows out of view are not drawn (budget 3 ms, at most 1.5× apart); the first drawing of a span whose
// sound is a 3-minute 44.1 kHz stereo MP3, which decodes it for its waveform (budget 300 ms); and a frame
// of 20 visible waveform spans drawn from the cache (budget 3 ms). Best and median of runs.

#include "measure.h"
#include "sound_files.h"

#include <qz/editor_app/editor_app.h>
#include <qz/editor_app/timeline.h>
#include <qz/log/log.h>
#include <qz/ui/testing/harness.h>

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace qz;

namespace {

constexpr ui::Point kPanel{1000, 210};

Element square(std::uint64_t id) {
    Element e;
    e.id = id;
    Shape s;
    s.path = {PathCmd::move_to(0, 0), PathCmd::line_to(10, 0), PathCmd::line_to(10, 10), PathCmd::close()};
    s.fill = Paint::solid({200, 0, 0, 255});
    e.kind = std::move(s);
    return e;
}

Document layers_document(int layers, int spans) {
    Document d = Document::make(550, 400, 24);
    d.root.layers.clear();
    std::uint64_t id = 10;
    for (int l = 0; l < layers; ++l) {
        Layer layer = Layer::make(id++);
        layer.name = "Ebene " + std::to_string(l + 1);
        layer.keyframes.clear();
        for (int s = 0; s < spans; ++s) {
            Keyframe k;
            k.start = std::uint32_t(s * 3);
            k.duration = 3;
            k.elements.push_back(square(id++));
            if (s % 4 == 0) k.tween = TweenSpec{};
            layer.keyframes.push_back(std::move(k));
        }
        d.root.layers.push_back(std::move(layer));
    }
    d.next_id = id;
    return d;
}

struct Panel {
    ui::testing::UiHarness h{{}, {kPanel.x, kPanel.y}};
    editor_app::EditorApp app;

    explicit Panel(Document d) {
        app.state = editor::EditorState::make(std::move(d));
        h.set_frame([this](ui::FrameContext& ctx) {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({kPanel.x, kPanel.y});
            if (ImGui::Begin("##timeline", nullptr, ImGuiWindowFlags_NoDecoration)) editor_app::timeline_body(app, ctx);
            ImGui::End();
        });
        h.frames(3);
    }
    // Milliseconds of one frame: best and median of `runs`.
    std::pair<double, double> frame_ms(int runs) {
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i) ms.push_back(1000 * bench::time_of([&] { h.frame(); }));
        std::sort(ms.begin(), ms.end());
        return {ms.front(), ms[ms.size() / 2]};
    }
};

}  // namespace

int main() {
    qz::log::init(qz::log::Level::warn);
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    // Many layers against few, measured in turns.
    Panel many(layers_document(100, 200)), few(layers_document(10, 200));
    double many_best = 1e9, few_best = 1e9, many_median = 0, few_median = 0;
    for (int round = 0; round < 5; ++round) {
        auto [mb, mm] = many.frame_ms(40);
        auto [fb, fm] = few.frame_ms(40);
        many_best = std::min(many_best, mb);
        few_best = std::min(few_best, fb);
        many_median = std::max(many_median, mm);
        few_median = std::max(few_median, fm);
    }
    fmt::print("timeline frame, 100 layers × 200 spans: best {:.3f} ms, median {:.3f} ms (budget 3 ms)\n", many_best,
               many_median);
    fmt::print("timeline frame, 10 layers × 200 spans:  best {:.3f} ms, median {:.3f} ms; ratio of bests {:.2f} "
               "(at most 1.5)\n",
               few_best, few_median, many_best / few_best);

    // A 3-minute stereo MP3 on a span: its first drawing decodes it.
    constexpr std::uint32_t kRate = 44100, kFrames = 180 * kRate;
    auto mp3 = audio::test::encode(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kFrames, 2, kRate,
                                   [](std::uint32_t f, std::uint32_t c) { return 0.4f * std::sin(0.01f * float(f) + float(c)); });
    if (!mp3) {
        fmt::print("no MP3 encoder in this libsndfile: the waveform figures are left out\n");
        return 0;
    }
    Document d = layers_document(20, 1);
    d.assets.push_back(Asset{5, "musik.mp3", AssetSound{"mp3", make_bytes(std::move(*mp3))}});
    for (Layer& l : d.root.layers) {
        l.keyframes[0].duration = 90;
        l.keyframes[0].sound = FrameSound{5, SoundSync::Stream, 1, 1};
    }
    Panel sound(std::move(d));
    // Its first frames drew the waveform already: each run has a fresh engine (which decodes anew) and an
    // empty cache; the best of three.
    double first = 1e9;
    for (int run = 0; run < 3; ++run) {
        sound.app.audio.reset();
        sound.app.audio_engine();
        sound.app.state.waveform_cache.clear();
        first = std::min(first, 1000 * bench::time_of([&] { sound.h.frame(); }));
    }
    const bool cached = sound.app.state.waveform_cache.count(5) && sound.app.state.waveform_cache.at(5);
    fmt::print("first drawing of a 3-minute MP3 span: {:.1f} ms (budget 300 ms){}\n", first,
               cached ? "" : " — no waveform came out");
    // The parts of it: decoding, and the peaks of the decoded samples.
    {
        audio::AudioEngine engine;
        const double decode = 1000 * bench::time_of([&] { engine.decode_sound(sound.app.state.document, 5); });
        const double peaks = 1000 * bench::time_of([&] { engine.waveform(sound.app.state.document, 5, 2048); });
        fmt::print("  of which decoding {:.1f} ms, peaks {:.1f} ms\n", decode, peaks);
    }
    auto [best, median] = sound.frame_ms(100);
    fmt::print("frame with 20 waveform spans from the cache: best {:.3f} ms, median {:.3f} ms (budget 3 ms)\n", best,
               median);
    return 0;
}
