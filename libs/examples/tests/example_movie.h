#pragma once
// Plays an example headless as a host would: input written before each tick, the render list built after
// it (hit tests need it), and the sounds and log lines the tick left taken away.

#include "movie.h"  // the runtime tests' helpers

#include <qz/runtime/runtime.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qz::examples::test {

struct Movie {
    runtime::Runtime rt;
    std::vector<runtime::SoundCommand> sounds;  // commands queued since the last `take_played`, in order
    std::vector<std::string> log;               // every log line, start-up included

    explicit Movie(Document doc, std::optional<std::string> save_name = std::nullopt)
        : rt(runtime::create_runtime(std::move(doc), std::move(save_name))) {
        take();
    }

    runtime::World& world() { return *rt.world; }

    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            runtime::tick(rt);
            world().render_list();
            take();
        }
    }

    std::uint64_t find(std::string_view name) {
        auto id = world().find(world().root, name);
        EXPECT_TRUE(id) << name;
        return id.value_or(0);
    }
    const runtime::WorldObject& object(std::string_view name) { return *world().get(find(name)); }
    double prop(std::string_view name, std::string_view property) {
        return world().get_prop(find(name), property).value_or(-1e300);
    }
    // The shown text of a text instance: the script's text, else the element's.
    std::string text(std::string_view name) {
        const runtime::WorldObject& o = object(name);
        if (o.text) return *o.text;
        const TextBox* box = o.element ? o.element->get<TextBox>() : nullptr;
        return box ? box->text : std::string();
    }
    bool visible(std::string_view name) { return object(name).visible.value_or(true); }

    // The asset ids of the sounds started since the last call.
    std::vector<std::uint64_t> take_played() {
        std::vector<std::uint64_t> ids;
        for (const auto& c : sounds)
            if (auto* p = std::get_if<audio::SoundCommand::Play>(&c.value)) ids.push_back(p->asset);
        sounds.clear();
        return ids;
    }

    void pointer(double x, double y) {
        world().input.mouse_x = x;
        world().input.mouse_y = y;
    }
    void button(bool down) {
        auto& in = world().input;
        if (down && !in.mouse_down) in.mouse_pressed = true;
        if (!down && in.mouse_down) in.mouse_released = true;
        in.mouse_down = down;
    }

private:
    void take() {
        auto& w = world();
        sounds.insert(sounds.end(), w.sound_commands.begin(), w.sound_commands.end());
        w.sound_commands.clear();
        log.insert(log.end(), w.log_lines.begin(), w.log_lines.end());
        w.log_lines.clear();
    }
};

// The save folder of a test run: the runtime tests' temporary folder behind XDG_DATA_HOME.
using runtime::test::TempSaves;

}  // namespace qz::examples::test
