// Arbitrary script text as the second frame's script of a small looping two-frame movie (a clip with a
// linkage name, an input field, a sound), played for up to 50 ticks with pointer, key and text input and
// drawn after each, as a host plays it. Nothing may crash, leak or grow past what the runtime's caps allow
// (run with -rss_limit_mb=2048).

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
    // The script sits on the second frame so that it first runs in a tick, under the lowered limits below.
    Keyframe& first = d.root.layers[0].keyframes[0];
    first.elements = {clip, field};
    Keyframe second = first;
    second.start = 1;
    second.script = std::move(script);
    d.root.layers[0].keyframes.push_back(std::move(second));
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
    if (rt.stopped) return 0;
    // Keep endless loops and large values cheap: the movie's limits are larger, but the rules are the same.
    rt.max_run_operations = 20'000;
    rt.max_tick_operations = 200'000;
    rt.engine->set_max_sizes(64 << 10, 4096, 4096);
    World& w = *rt.world;
    for (int i = 0; i < 50 && !rt.stopped; ++i) {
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
