// Runtime::tick: one movie frame, in a fixed order of steps: time, drags, button states, hover, pointer
// buttons, keyboard and typed text, playheads and frame scripts, timers, tweens, clean-up, enter-frame
// handlers, frame scripts again, end of frame, save data.

#include "tick_p.h"

#include <qz/core/text.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <set>
#include <unordered_set>

namespace qz::runtime {
namespace {

constexpr std::array<std::string_view, 4> kPointerKeys{"click", "release", "mouse_up", "mouse_down"};

// Drops the last whole UTF-8 sequence.
void pop_char(std::string& s) {
    if (s.empty()) return;
    std::size_t i = s.size() - 1;
    while (i > 0 && (std::uint8_t(s[i]) & 0xC0) == 0x80) --i;
    s.resize(i);
}

}  // namespace

static void pointer_step(Runtime& rt) {
    World& w = *rt.world;
    const double px = w.input.mouse_x, py = w.input.mouse_y;
    const bool pressed = w.input.mouse_pressed, released = w.input.mouse_released;
    if (!pressed && !released) return;
    if (pressed) {
        rt.world->focus = rt.world->input_text_at(px, py);
        dispatch_event(rt, false, 0, "mouse_down", std::nullopt);
    }
    if (released) dispatch_event(rt, false, 0, "mouse_up", std::nullopt);
    std::unordered_set<std::uint64_t> targets;
    for (std::string_view k : kPointerKeys)
        rt.handlers.each_with_key(k, [&](const HandlerEntry& h) { targets.insert(h.object); });
    std::optional<std::uint64_t> hit = rt.world->interactive_at(px, py, targets);
    if (pressed) rt.pressed_target = hit;
    for (std::optional<std::uint64_t> o = hit; o;) {
        if (std::ranges::any_of(kPointerKeys, [&](std::string_view k) { return rt.handlers.has_key(*o, k); })) {
            if (pressed) {
                dispatch_event(rt, true, *o, "click", std::nullopt);
                dispatch_event(rt, true, *o, "mouse_down", std::nullopt);
            }
            if (released) dispatch_event(rt, true, *o, "mouse_up", std::nullopt);
        }
        const WorldObject* obj = rt.world->get(*o);
        o = obj ? obj->parent : std::nullopt;
    }
    if (released) {
        std::optional<std::uint64_t> p = std::exchange(rt.pressed_target, std::nullopt);
        if (p && hit) {
            for (std::optional<std::uint64_t> o = hit; o;) {
                if (*o == *p) {
                    dispatch_event(rt, true, *p, "release", std::nullopt);
                    break;
                }
                const WorldObject* obj = rt.world->get(*o);
                o = obj ? obj->parent : std::nullopt;
            }
        }
    }
}

static void keyboard_step(Runtime& rt) {
    std::string typed = rt.world->input.typed_text;
    std::vector<std::string> keys = rt.world->input.key_events;
    std::set<std::string> released = rt.world->input.keys_released;
    if (rt.world->focus && !rt.world->get(*rt.world->focus)) {
        rt.world->focus.reset();
        return;
    }
    if (rt.world->focus) {
        std::uint64_t id = *rt.world->focus;
        WorldObject* o = rt.world->get(id);
        const TextBox* box = o->element ? o->element->get<TextBox>() : nullptr;
        std::string old = o->text ? *o->text : box ? box->text : std::string();
        bool multi_line = box && box->width > 0;
        std::string text = old;
        std::size_t pos = 0;
        while (pos < typed.size()) {
            std::size_t begin = pos;
            char32_t c = decode_utf8(typed, pos);
            if (c < 32 || (c >= 127 && c <= 159)) continue;
            text.append(typed, begin, pos - begin);
        }
        bool submit = false;
        for (const std::string& k : keys) {
            if (k == "enter") {
                if (multi_line) text += '\n';
                else submit = true;
            } else if (k == "escape") {
                rt.world->focus.reset();
            } else if (k == "backspace") {
                pop_char(text);
            }
        }
        if (text != old) {
            o->text = text;
            dispatch_event(rt, true, id, "change", script::Value(text));
        }
        if (submit) dispatch_event(rt, true, id, "submit", script::Value(text));
        return;
    }
    for (const std::string& k : keys) dispatch_event(rt, false, 0, "key_down", script::Value(k));
    for (const std::string& k : released) dispatch_event(rt, false, 0, "key_up", script::Value(k));
}

// Only the instances removed since the last clean-up can have left entries behind: ids are never given
// again, and an entry installed for an instance already gone is noted then (`clean_up_if_gone`).
static void clean_up(Runtime& rt) {
    for (std::uint64_t id : std::exchange(rt.world->removed_ids, {})) {
        rt.handlers.erase_object(id);
        rt.timers.erase_owner(id);
        rt.tweens.erase_target(id);
        // The scope of a removed instance goes with it, so that creating and removing objects does not pile
        // up variables.
        rt.scopes.erase(id);
    }
}

void clean_up_if_gone(Runtime& rt, std::uint64_t id) {
    if (!rt.world->get(id)) rt.world->removed_ids.push_back(id);
}

bool begin_script(Runtime& rt) {
    if (rt.operations_left == 0) return false;
    if (rt.engine) rt.engine->set_max_operations(std::min(rt.max_run_operations, rt.operations_left));
    return true;
}

void end_script(Runtime& rt) {
    rt.operations_left -= std::min(rt.operations_left, rt.engine->last_run_operations());
    rt.engine->set_max_operations(rt.max_run_operations);
}

void start_budget(Runtime& rt) {
    rt.operations_left = rt.max_tick_operations;
    rt.skipped = {};
}

void report_skipped(Runtime& rt) {
    static constexpr std::pair<EntryKind, const char*> kinds[] = {
        {EntryKind::Handler, "Handler"}, {EntryKind::Timer, "Timer"}, {EntryKind::FrameScript, "Bildskripte"}};
    for (auto [kind, what] : kinds)
        if (std::uint64_t n = rt.skipped[std::size_t(kind)])
            rt.world->warn(fmt::format("Rechenzeit des Bildes aufgebraucht, {} übersprungen: {}", what, n));
}

static void tick_steps(Runtime& rt) {
    World& w = *rt.world;
    start_budget(rt);
    w.jumped.clear();
    // 1, 2: count and time.
    ++rt.tick_count;
    w.time += 1.0 / std::fmax(w.document->fps, 1.0);
    const double px = w.input.mouse_x, py = w.input.mouse_y;

    // 3: dragged instances follow the pointer in their parent's space.
    // A script may have started and stopped a drag many times since the last tick: each instance once.
    std::sort(w.dragged.begin(), w.dragged.end());
    w.dragged.erase(std::unique(w.dragged.begin(), w.dragged.end()), w.dragged.end());
    std::erase_if(w.dragged, [&](std::uint64_t id) {
        WorldObject* o = w.get(id);
        if (!o || !o->drag) return true;
        Affine m;
        if (o->parent)
            if (const WorldObject* p = w.get(*o->parent)) m = p->world_matrix;
        double det = m.a * m.d - m.c * m.b;
        double x = (m.d * (px - m.e) - m.c * (py - m.f)) / det;
        double y = (m.a * (py - m.f) - m.b * (px - m.e)) / det;
        o->x = x + o->drag->first;
        o->y = y + o->drag->second;
        return false;
    });

    // 4: button states.
    std::erase_if(w.buttons, [&](std::uint64_t id) { return !w.get(id); });
    if (!w.buttons.empty()) {
        std::optional<std::uint64_t> button = w.button_at(px, py);
        for (std::uint64_t id : w.buttons)
            w.get(id)->button_state = button == id ? (w.input.mouse_down ? 2 : 1) : 0;
    }

    // 5: hover.
    std::vector<std::uint64_t> hover;
    for (std::string_view k : {"mouse_over", "mouse_out"})
        rt.handlers.each_with_key(k, [&](const HandlerEntry& h) { hover.push_back(h.object); });
    std::sort(hover.begin(), hover.end());
    hover.erase(std::unique(hover.begin(), hover.end()), hover.end());
    for (std::uint64_t id : hover) {
        WorldObject* o = rt.world->get(id);
        if (!o) continue;
        Box b = rt.world->world_bounds(id);
        bool under = o->rendered && b.x0 <= px && px < b.x1 && b.y0 <= py && py < b.y1;
        if (under == o->hovered) continue;
        o->hovered = under;
        dispatch_event(rt, true, id, under ? "mouse_over" : "mouse_out", std::nullopt);
    }

    // 6, 7: pointer buttons, keyboard and text.
    pointer_step(rt);
    keyboard_step(rt);

    // 8: playheads and the scripts of entered frames.
    rt.world->advance_and_populate();
    run_frame_scripts(rt, false);

    // 9, 10, 11: timers, tweens, clean-up.
    fire_timers(rt);
    step_tweens(rt);
    clean_up(rt);

    // 12: enter-frame handlers, collected first.
    {
        auto pinned = rt.handlers.pin();
        std::vector<HandlerCall>& enter = rt.enter_round;
        enter.clear();
        rt.handlers.each_with_key("enter_frame", [&](const HandlerEntry& h) { enter.push_back(HandlerCall::of(h)); });
        for (std::size_t i = 0; i < enter.size(); ++i) {
            const HandlerCall& h = enter[i];
            // What a call reads first is most likely not in the cache: the function and its captured values,
            // and the instance's record, fetched a few calls ahead.
            if (i + 8 < enter.size()) __builtin_prefetch(enter[i + 8].callback);
            if (i + 4 < enter.size()) {
                rt.world->instances.prefetch(enter[i + 4].object, 3);
                __builtin_prefetch(enter[i + 4].callback->curried().data());
            }
            if (rt.world->get(h.object)) call_handler(rt, h.object, *h.callback, h.compiled, h.context, std::nullopt);
        }
        enter.clear();
    }

    // 13: frames entered through callbacks; the population of step 8 still stands unless they changed the
    // tree or moved a playhead.
    run_frame_scripts(rt, false);
    report_skipped(rt);

    // 14: end of frame.
    rt.world->end_frame();
    rt.world->input.clear_per_tick();

    // 15: save data.
    rt.write_changed_save();
}

void tick(Runtime& rt) {
    if (rt.stopped) return;
    try {
        tick_steps(rt);
    } catch (const std::bad_alloc&) {
        stop_movie(rt);
    }
}

}  // namespace qz::runtime
