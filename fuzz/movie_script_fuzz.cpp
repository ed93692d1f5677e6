// Arbitrary script text as the first frame's script of a small movie (a clip with a linkage name, an input
// field, a sound), then a few ticks with pointer, key and text input. Nothing may crash or leak.

#include <qz/runtime/runtime.h>

#include <cstdint>
#include <string>

using namespace qz;
using namespace qz::runtime;

namespace {

Document movie(std::string script) {
    Document d = Document::make(200, 200, 24);
    Symbol s;
    s.id = 2;
    s.name = "Kugel";
    s.linkage = "Ball";
    s.timeline.layers.push_back(Layer::make(3));
    s.timeline.layers[0].keyframes[0].duration = 3;
    s.timeline.layers[0].keyframes[0].script = "trace(current_frame());";
    d.symbols.push_back(std::move(s));
    Element clip;
    clip.id = 4;
    clip.name = "ball";
    clip.kind = Instance{2, 0, LoopMode::Loop};
    Element field;
    field.id = 5;
    field.name = "feld";
    TextBox t;
    t.input = true;
    t.text = "ab";
    field.kind = t;
    d.root.layers[0].keyframes[0].elements = {clip, field};
    d.root.layers[0].keyframes[0].duration = 2;
    d.root.layers[0].keyframes[0].script = std::move(script);
    Asset a;
    a.id = 6;
    a.name = "klick.wav";
    a.kind = AssetKind::Sound{"wav", make_bytes({0})};
    d.assets.push_back(std::move(a));
    d.next_id = 7;
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    std::string script(reinterpret_cast<const char*>(data), size);
    Runtime rt = create_runtime(movie(script));
    rt.engine->set_max_operations(50'000);  // keeps endless loops cheap; the movie limit is larger
    World& w = *rt.world;
    for (int i = 0; i < 4; ++i) {
        w.input.mouse_x = double(i * 40);
        w.input.mouse_y = double(i * 30);
        w.input.mouse_pressed = i % 2 == 0;
        w.input.mouse_released = i % 2 == 1;
        w.input.mouse_down = i % 2 == 0;
        w.set_key(i % 2 ? "enter" : "a", i % 2 == 0);
        w.input.typed_text = "x";
        w.render_list();
        tick(rt);
        w.log_lines.clear();
        w.sound_commands.clear();
    }
    return 0;
}
