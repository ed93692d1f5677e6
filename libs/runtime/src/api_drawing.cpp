// Drawing functions: a pen-and-path vocabulary that writes into the `ScriptGraphics` of an instance.
// Numbers come through `to_num`, colours through `color_from_value`; an `Obj` that names nothing is ignored.

#include "api_p.h"

#include <qz/core/shape.h>

#include <algorithm>
#include <cmath>

namespace qz::runtime::api {
namespace {

void finish(ScriptGraphics& g) {
    if (auto s = g.take_path_shape()) g.shapes.push_back(std::move(*s));
}

std::uint8_t alpha_byte(double a) { return std::uint8_t(std::fmin(std::fmax(a, 0.0), 1.0) * 255.0); }

StrokeStyle line_of(double width, Rgba color) {
    StrokeStyle s;
    s.paint = Paint::solid(color);
    s.width = width;
    s.cap = LineCap::Round;
    s.join = LineJoin::Miter;
    s.taper = {1.0, 1.0};
    return s;
}

// The graphics of one instance, as the drawing functions change them.
struct Pen {
    World& world;
    std::uint64_t id;
    ScriptGraphics& g;

    // Whether `n` more path commands fit, counting them when they do. A full drawing ignores further
    // commands and says so once, until `clear` empties it.
    bool room(std::size_t n) {
        if (n <= kMaxGraphicsCommands - std::min(g.commands, kMaxGraphicsCommands)) {
            g.commands += n;
            return true;
        }
        if (!g.full_reported) {
            g.full_reported = true;
            world.warn(fmt::format("Fehler: Zeichnung von {} ist voll ({} Befehle), weiteres Zeichnen wird bis "
                                   "clear() ignoriert",
                                   obj_text(id), kMaxGraphicsCommands));
        }
        return false;
    }
    // Appends to the path being built, after a move to (0, 0) when it is empty.
    void extend(PathCmd cmd) {
        bool start = g.path.empty() && cmd.verb != PathCmd::Verb::M;
        if (!room(start ? 2 : 1)) return;
        if (start) g.path.push_back(PathCmd::move_to(0, 0));
        g.path.push_back(cmd);
    }
    // Finishes the path being built, then adds `primitive` as a shape of its own with the current styles.
    void add_primitive(Path primitive) {
        finish(g);
        if (!room(primitive.size())) return;
        g.path = std::move(primitive);
        finish(g);
    }
};

// The path with a closing command, so that its outline is closed for strokes as well as for fills.
Path closed(Path p) {
    if (!p.empty() && p.back().verb != PathCmd::Verb::Z) p.push_back(PathCmd::close());
    return p;
}

}  // namespace

void register_drawing(const Api& api) {
    auto W = api.world;
    // Runs `f` on the pen of the instance, when it exists.
    auto with = [W](Args a, auto&& f) -> Ret {
        std::uint64_t id = id_of(a, 0);
        if (WorldObject* o = W->get(id)) {
            Pen pen{*W, id, o->graphics};
            f(pen);
        }
        return Value();
    };
    const Param O = api.O(), A = Param::Any;

    api.fn("clear", {O}, [with](Args a) {
        return with(a, [](Pen& p) { p.g = ScriptGraphics{}; });
    });
    api.fn("line_style", {O, A, A}, [with](Args a) {
        double w = num(a, 1);
        return with(a, [&](Pen& p) {
            finish(p.g);
            p.g.line = line_of(w, color_from_value(*a[2]));
        });
    });
    api.fn("line_style", {O, A, A, A}, [with](Args a) {
        double w = num(a, 1), al = num(a, 3);
        return with(a, [&](Pen& p) {
            finish(p.g);
            Rgba c = color_from_value(*a[2]);
            c.a = alpha_byte(al);
            p.g.line = line_of(w, c);
        });
    });
    api.fn("no_line", {O}, [with](Args a) {
        return with(a, [](Pen& p) {
            finish(p.g);
            p.g.line.reset();
        });
    });
    api.fn("fill_style", {O, A}, [with](Args a) {
        return with(a, [&](Pen& p) {
            finish(p.g);
            p.g.fill = Paint::solid(color_from_value(*a[1]));
        });
    });
    api.fn("fill_style", {O, A, A}, [with](Args a) {
        double al = num(a, 2);
        return with(a, [&](Pen& p) {
            finish(p.g);
            Rgba c = color_from_value(*a[1]);
            c.a = alpha_byte(al);
            p.g.fill = Paint::solid(c);
        });
    });
    api.fn("end_fill", {O}, [with](Args a) {
        return with(a, [](Pen& p) {
            finish(p.g);
            p.g.fill.reset();
        });
    });
    api.fn("move_to", {O, A, A}, [with](Args a) {
        double x = num(a, 1), y = num(a, 2);
        return with(a, [&](Pen& p) { p.extend(PathCmd::move_to(x, y)); });
    });
    api.fn("line_to", {O, A, A}, [with](Args a) {
        double x = num(a, 1), y = num(a, 2);
        return with(a, [&](Pen& p) { p.extend(PathCmd::line_to(x, y)); });
    });
    api.fn("curve_to", {O, A, A, A, A}, [with](Args a) {
        double cx = num(a, 1), cy = num(a, 2), x = num(a, 3), y = num(a, 4);
        return with(a, [&](Pen& p) { p.extend(PathCmd::quad_to(cx, cy, x, y)); });
    });
    api.fn("close_path", {O}, [with](Args a) {
        return with(a, [](Pen& p) {
            if (p.room(1)) p.g.path.push_back(PathCmd::close());
        });
    });
    api.fn("draw_rect", {O, A, A, A, A}, [with](Args a) {
        double x = num(a, 1), y = num(a, 2), w = num(a, 3), h = num(a, 4);
        return with(a, [&](Pen& p) { p.add_primitive(rect_path({x, y, x + w, y + h})); });
    });
    api.fn("draw_round_rect", {O, A, A, A, A, A}, [with](Args a) {
        double x = num(a, 1), y = num(a, 2), w = num(a, 3), h = num(a, 4), r = num(a, 5);
        return with(a, [&](Pen& p) {
            Box b{std::fmin(x, x + w), std::fmin(y, y + h), std::fmax(x, x + w), std::fmax(y, y + h)};
            p.add_primitive(closed(rounded_rect_path(b, r)));
        });
    });
    api.fn("draw_circle", {O, A, A, A}, [with](Args a) {
        double cx = num(a, 1), cy = num(a, 2), r = std::fabs(num(a, 3));
        return with(a, [&](Pen& p) { p.add_primitive(closed(ellipse_path({cx - r, cy - r, cx + r, cy + r}))); });
    });
    api.fn("draw_ellipse", {O, A, A, A, A}, [with](Args a) {
        double x = num(a, 1), y = num(a, 2), w = num(a, 3), h = num(a, 4);
        return with(a, [&](Pen& p) {
            double cx = x + w / 2, cy = y + h / 2, rx = std::fabs(w) / 2, ry = std::fabs(h) / 2;
            p.add_primitive(closed(ellipse_path({cx - rx, cy - ry, cx + rx, cy + ry})));
        });
    });
}

}  // namespace qz::runtime::api
