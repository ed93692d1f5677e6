// Feeds paths decoded from the input bytes through every geometry operation; none may crash, hang or
// allocate without bound. The path coordinates are raw doubles, so NaN, infinities and 1e300 all occur.

#include "qz/core/boolean.h"
#include "qz/core/bounds.h"
#include "qz/core/geom.h"
#include "qz/core/shape.h"
#include "qz/core/stroke.h"
#include "qz/core/tween.h"

#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace {

// Turns the input bytes into numbers and paths, with zeros standing in once the bytes run out, so
// an input of any length, even an empty one, still fills each argument. The entry point draws two
// paths, three numbers and a mode byte, in that order, and combines them into one shape. The
// operations then run on the same values and their results are dropped.
struct Reader {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    double number() {
        // Mostly small coordinates, sometimes raw bit patterns.
        std::uint8_t tag = byte();
        // About four in five tags land here, giving values from -512 to just under 512 in steps of
        // 1/64: a signed 10 and a fraction byte of 32 make 40.5.
        if (tag < 200) return double(std::int8_t(byte())) * 4 + byte() / 64.0;
        double d = 0;
        std::uint8_t b[8];
        for (auto& x : b) x = byte();
        std::memcpy(&d, b, 8);
        return d;
    }
    qz::Path path() {
        qz::Path out;
        int count = byte() % 17;
        for (int i = 0; i < count; ++i) {
            qz::PathCmd c;
            // Verbs are drawn independently, so a path may start without a move or close twice.
            c.verb = qz::PathCmd::Verb(byte() % 5);
            for (int k = 0; k < c.arity(); ++k) c.v[std::size_t(k)] = number();
            out.push_back(c);
        }
        return out;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    qz::Path a = r.path(), b = r.path();
    double x = r.number(), y = r.number(), tol = r.number();
    std::uint8_t mode = r.byte();

    // The remainder keeps the width below 20 so strokes stay cheap, but an infinite or NaN x still
    // yields NaN. The mode byte serves several choices: 200 gives cap 2, join 0, a second scale of
    // 0.5 and fill rule 1.
    qz::Shape s{a, qz::Paint::solid({1, 2, 3, 255}),
                qz::StrokeStyle{qz::Paint::solid({}), std::fmod(std::abs(x), 20), qz::LineCap(mode % 3),
                                qz::LineJoin((mode / 3) % 3), {}, {1, mode & 64 ? 0.5 : 1}},
                qz::FillRule(mode >> 7)};
    (void)qz::flatten_path(a, 0.25);
    (void)qz::flatten_polylines(a, 0.25);
    (void)qz::resample_subpaths(a);
    (void)qz::shape_bounds(s);
    (void)qz::shape_hit_test(s, x, y, std::fmod(std::abs(tol), 10));
    (void)qz::distance_to_path(a, {x, y});
    (void)qz::stroke_outline(a, *s.stroke);
    (void)qz::boolean_op(a, b, qz::BoolOp(mode % 4), qz::FillRule(mode >> 7));
    (void)qz::erase_shape(s, b);
    (void)qz::morph_path(a, b, 0.5);
    (void)qz::rounded_rect_path({x, y, tol, x}, y);
    (void)qz::ellipse_path({x, y, tol, x});
    return 0;
}
