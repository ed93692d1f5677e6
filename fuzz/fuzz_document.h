#pragma once
// A small document built from fuzz input bytes, shared by the fuzz targets that drive the editor: every
// layer kind and flag, cyclic parent and guide links, nested groups, self-containing symbols, instances of
// missing symbols, frames near 2^32, an image and a sound asset, and now and then no more than a few free
// ids; and the check that no number that is not finite reached its elements.

#include "qz/core/model.h"
#include "qz/editor/edit_rules.h"

#include <cmath>
#include <cstdint>

namespace qz::fuzz {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool empty() const { return pos_ >= size_; }
    bool flag(int one_in) { return u8() % one_in == 0; }
    // Small frames mostly, now and then one near 2^32.
    std::uint32_t frame() {
        std::uint8_t b = u8();
        return b >= 250 ? UINT32_MAX - (b - 250) * 3 : b % 16;
    }
    double coord() { return double(int(u8()) - 128) * 0.75; }
    // A coordinate for the commands that must refuse what is not finite.
    double any_number() {
        switch (u8() % 16) {
        case 0: return std::nan("");
        case 1: return INFINITY;
        case 2: return -1e300;
        default: return coord();
        }
    }
    // Ids of the document's small pool, so that links and selections often meet something.
    std::uint64_t id() { return 1 + u8() % 40; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

inline Path box_path(double x0, double y0, double x1, double y1) {
    return {PathCmd::move_to(x0, y0), PathCmd::line_to(x1, y0), PathCmd::line_to(x1, y1), PathCmd::line_to(x0, y1),
            PathCmd::close()};
}

inline Element make_element(Input& in, std::uint64_t& next, int depth) {
    Element e;
    e.id = in.flag(6) ? in.id() : next++;  // now and then an id already in use
    e.transform.x = in.coord();
    e.transform.y = in.coord();
    e.transform.rotation = in.u8() % 8 * 45.0;
    if (in.flag(5)) e.transform.scale_x = in.flag(2) ? 0 : -1;
    e.alpha = float(in.u8() % 5) / 4;
    switch (in.u8() % 6) {
    case 0:
    case 1: {
        Shape s;
        const double a = in.coord() / 4, b = in.coord() / 4;
        s.path = box_path(a, b, a + 1 + in.u8() % 40, b + 1 + in.u8() % 40);
        if (in.flag(2)) s.fill = Paint::solid({200, 10, 10, 255});
        if (in.flag(2)) s.stroke = StrokeStyle{Paint::solid({0, 0, 0, 255}), double(in.u8() % 5), {}, {}, {}, {1, 1}};
        e.kind = std::move(s);
        break;
    }
    case 2: e.kind = Instance{std::uint64_t(10 + in.u8() % 5), in.frame(), LoopMode(in.u8() % 3)}; break;
    case 3: {
        Group g;
        const int n = depth < 3 ? in.u8() % 3 : 0;
        for (int i = 0; i < n; ++i) g.elements.push_back(make_element(in, next, depth + 1));
        e.kind = std::move(g);
        break;
    }
    case 4: e.kind = Bitmap{std::uint64_t(50 + in.u8() % 3)}; break;
    default: {
        TextBox t;
        t.text = "Ab";
        t.size = 12;
        e.kind = std::move(t);
        break;
    }
    }
    return e;
}

inline Layer make_layer(Input& in, std::uint64_t& next) {
    Layer l;
    l.id = in.flag(8) ? in.id() : next++;
    l.name = "L";
    l.kind = LayerKind(in.u8() % 5);
    l.visible = !in.flag(4);
    l.locked = in.flag(4);
    l.outline = in.flag(6);
    l.collapsed = in.flag(6);
    if (in.flag(3)) l.parent = in.id();
    if (in.flag(4)) l.guide = in.id();
    std::uint32_t start = 0;
    const int n = in.u8() % 4;
    for (int i = 0; i < n; ++i) {
        Keyframe k;
        k.start = in.flag(8) ? in.frame() : start;  // mostly in normal form
        k.duration = 1 + in.u8() % 6;
        if (in.flag(8)) k.duration = UINT32_MAX - k.start;
        start = k.start + k.duration;
        if (in.flag(2)) k.tween = TweenSpec{};
        if (in.flag(5)) k.sound = FrameSound{51, SoundSync(in.u8() % 4), 1, 1};
        const int m = in.u8() % 4;
        for (int j = 0; j < m; ++j) k.elements.push_back(make_element(in, next, 0));
        l.keyframes.push_back(std::move(k));
        if (start < k.start) break;
    }
    return l;
}

inline Timeline make_timeline(Input& in, std::uint64_t& next, int max_layers) {
    Timeline t;
    const int n = in.u8() % (max_layers + 1);
    for (int i = 0; i < n; ++i) t.layers.push_back(make_layer(in, next));
    return t;
}

inline Document make_document(Input& in) {
    std::uint64_t next = 100;
    Document d = Document::make(200, 150, 24);
    d.root = make_timeline(in, next, 4);
    for (std::uint64_t id = 10; id < 10 + in.u8() % 4; ++id) {
        Symbol s;
        s.id = id;
        s.name = "S";
        s.kind = SymbolKind(in.u8() % 3);
        s.timeline = make_timeline(in, next, 3);
        d.symbols.push_back(std::move(s));
    }
    for (int i = 0; i < in.u8() % 3; ++i) {
        Scene s{next++, "Szene", {}};
        s.timeline = make_timeline(in, next, 2);
        d.scenes.push_back(std::move(s));
    }
    d.assets = {Asset{50, "bild", AssetImage{2, 2, make_bytes(Bytes(16, 255))}},
                Asset{51, "ton", AssetSound{"wav", make_bytes({1, 2, 3})}}};
    // Mostly room to spare; else at most three ids left, so that commands run out of them.
    d.next_id = in.flag(4) ? kNoFreeId - in.u8() % 4 : next + 10;
    return d;
}

// Whether every element of the document holds finite numbers only.
inline bool all_finite(const Document& d) {
    bool ok = true;
    d.for_each_element([&](const Element& e) { ok = ok && editor::is_finite(e); });
    return ok;
}

}  // namespace qz::fuzz
