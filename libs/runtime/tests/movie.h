#pragma once
// Small documents built in code and a runtime driver for the tests: layers with keyframes, scripts and
// labels, symbols with linkage names, buttons, input texts, sounds, and helpers that stand in for the
// render list by writing the render records of an instance.

#include <qz/runtime/runtime.h>
#include <qz/runtime/save_data.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace qz::runtime::test {

struct DocBuilder {
    Document doc = Document::make(550, 400, 24);
    std::uint64_t id = 100;

    // References returned by `symbol` stay valid while a test adds further symbols.
    DocBuilder() {
        doc.root.layers.clear();
        doc.symbols.reserve(64);
    }

    std::uint64_t next() { return ++id; }

    // A layer on `tl` (appended at the bottom) with one keyframe per (start, duration).
    Layer& layer(Timeline& tl, std::string name, std::vector<std::pair<std::uint32_t, std::uint32_t>> spans) {
        Layer l = Layer::make(next());
        l.name = std::move(name);
        l.keyframes.clear();
        for (auto [s, d] : spans) {
            Keyframe k;
            k.start = s;
            k.duration = d;
            l.keyframes.push_back(std::move(k));
        }
        tl.layers.push_back(std::move(l));
        return tl.layers.back();
    }
    Symbol& symbol(std::string name, SymbolKind kind = SymbolKind::MovieClip, std::string linkage = {}) {
        Symbol s;
        s.id = next();
        s.name = std::move(name);
        s.kind = kind;
        s.linkage = std::move(linkage);
        doc.symbols.push_back(std::move(s));
        return doc.symbols.back();
    }
    Element instance(std::uint64_t symbol, std::string name, double x = 0, double y = 0) {
        Element e;
        e.id = next();
        e.name = std::move(name);
        e.transform.x = x;
        e.transform.y = y;
        e.kind = Instance{symbol, 0, LoopMode::Loop};
        return e;
    }
    Element input_text(std::string name, std::string text, double width = 0) {
        Element e;
        e.id = next();
        e.name = std::move(name);
        TextBox t;
        t.text = std::move(text);
        t.size = 12;
        t.input = true;
        t.width = width;
        e.kind = t;
        return e;
    }
    Element text(std::string name, std::string text) {
        Element e = input_text(std::move(name), std::move(text));
        e.get<TextBox>()->input = false;
        return e;
    }
    std::uint64_t sound(std::string name) {
        Asset a;
        a.id = next();
        a.name = std::move(name);
        a.kind = AssetKind::Sound{"wav", make_bytes({1, 2, 3})};
        doc.assets.push_back(std::move(a));
        return doc.assets.back().id;
    }
    // A one-layer main timeline of `frames` frames whose first keyframe holds `script` and `elements`.
    Keyframe& main(std::string script, std::vector<Element> elements = {}, std::uint32_t frames = 1) {
        Layer& l = layer(doc.root, "Ebene 1", {{0, frames}});
        l.keyframes[0].script = std::move(script);
        l.keyframes[0].elements = std::move(elements);
        return l.keyframes[0];
    }
};

// Marks an instance as drawn at the stage box (x0, y0)–(x1, y1), as a render pass would.
inline void draw_at(World& w, std::uint64_t id, Box box, std::uint64_t order = 1) {
    WorldObject* o = w.get(id);
    ASSERT_NE(o, nullptr);
    o->rendered = true;
    o->local_bounds = {0, 0, box.width(), box.height()};
    o->world_matrix = Affine::translate(box.x0, box.y0);
    o->render_order = order;
}

inline std::uint64_t find(World& w, std::string_view path) { return w.find(w.root, path).value_or(0); }

inline void press(World& w, double x, double y) {
    w.input.mouse_x = x;
    w.input.mouse_y = y;
    w.input.mouse_down = w.input.mouse_pressed = true;
}
inline void release(World& w) {
    w.input.mouse_down = false;
    w.input.mouse_released = true;
}

inline std::vector<std::string> take_log(World& w) { return std::exchange(w.log_lines, {}); }

// Points the save folder at a fresh temporary directory for the length of a test.
struct TempSaves {
    std::filesystem::path dir;
    TempSaves() {
        dir = std::filesystem::temp_directory_path() / ("qz_saves_" + std::to_string(::getpid()) + "_" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ::unsetenv("APPDATA");
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    }
    ~TempSaves() { std::filesystem::remove_all(dir); }
    std::filesystem::path file(std::string_view name) const { return dir / "Quorizel" / "saves" / (sanitize_save_name(name) + ".json"); }
};

}  // namespace qz::runtime::test

namespace qz::runtime::test {

// Runs `text` as a script of the root, outside any keyframe, and applies what it queued.
inline script::Result<script::Value> eval(Runtime& rt, std::string_view text) {
    auto ast = rt.engine->compile(text);
    if (!ast) return qz::unexpected(script::runtime_error(ast.error().to_string(), "Syntax"));
    rt.current_compiled = *ast;
    script::Scope scope;
    auto r = rt.engine->run(**ast, scope);
    apply_script_requests(rt);
    return r;
}

}  // namespace qz::runtime::test
