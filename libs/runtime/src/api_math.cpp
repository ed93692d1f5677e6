// Math, random and hit-test functions. The random generator is xorshift64* on the world's state, so a
// movie's sequence repeats on every run until a script seeds it.

#include "api_p.h"

#include <cmath>
#include <limits>

namespace qz::runtime::api {

// Defined in api_input.cpp and not declared in api_p.h, so this signature must be kept equal to
// the definition. It stays outside the unnamed namespace below, where it would declare a different
// function that has no body.
bool in_world_box(const World& w, std::uint64_t id, double x, double y);

namespace {

// Advances the shared state by one step and returns a double in [0, 1). The multiplication
// scrambles only the output and is not stored. Shifting right by 11 keeps the top 53 bits, as many
// as a double holds exactly, and the factor is 2^-53, so the largest result is just below 1.
double next_random(World& w) {
    std::uint64_t s = w.random_state;
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    w.random_state = s;
    return double((s * 0x2545F4914F6CDD1DULL) >> 11) * 1.1102230246251565e-16;
}

// Converting an out-of-range double to an integer is undefined in C++, so the limits are tested
// first. 2^63 itself does not fit and needs `>=`, while -2^63 does fit and needs only `<`. NaN
// becomes 0.
std::int64_t saturate_i64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (v < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(v);
}

// Factors from radians to degrees and back.
constexpr double kDeg = 57.29577951308232;
constexpr double kRad = 0.017453292519943295;

}  // namespace

void register_math(const Api& api) {
    auto W = api.world;
    const Param O = api.O(), I = Param::Int, F = Param::Float, A = Param::Any, B = Param::Bool;

    api.fn("random", {}, [W](Args) -> Ret { return Value(next_random(*W)); });
    api.fn("random", {I, I}, [W](Args a) -> Ret {
        // Drawn before the bounds are looked at, so each call uses up one step of the sequence,
        // even when both bounds are equal.
        double r = next_random(*W);
        std::int64_t x = a[0]->as_int(), y = a[1]->as_int();
        std::int64_t lo = std::min(x, y);
        // The bounds may come in either order and both can be returned. The subtraction is
        // unsigned because the distance between two signed values can overflow. For random(5, -5),
        // lo is -5, diff is 10 and span is 11; r = 0.5 gives floor(5.5) = 5, hence the result 0.
        std::uint64_t diff = x < y ? std::uint64_t(y) - std::uint64_t(x) : std::uint64_t(x) - std::uint64_t(y);
        double span = double(std::int64_t(diff + 1));
        std::int64_t k = saturate_i64(std::floor(span * r));
        // Added as unsigned, where wrapping is defined, then converted back to signed.
        return Value(std::int64_t(std::uint64_t(lo) + std::uint64_t(k)));
    });
    api.fn("seed", {I}, [W](Args a) -> Ret {
        auto n = std::uint64_t(a[0]->as_int());
        // A zero state would stay zero through every shift and xor and yield 0 forever, so seed(0)
        // acts as seed(1).
        W->random_state = n == 0 ? 1 : n;
        return Value();
    });

    auto distance = [](double x1, double y1, double x2, double y2) { return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1)); };
    // Direction from the first point to the second, in degrees from -180 to 180: from (0, 0) to
    // (0, 1) is 90. Two equal points give 0.
    auto angle = [](double x1, double y1, double x2, double y2) { return std::atan2(y2 - y1, x2 - x1) * kDeg; };
    // `t` is not limited to 0..1, so lerp(10, 20, 1.5) gives 25.
    auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    api.fn("distance", {F, F, F, F}, [distance](Args a) -> Ret {
        return Value(distance(a[0]->as_float(), a[1]->as_float(), a[2]->as_float(), a[3]->as_float()));
    });
    // The `Any` forms take arguments that are not all floats and convert them through `num`; they
    // share the lambda, so both forms compute alike.
    api.fn("distance", {A, A, A, A}, [distance](Args a) -> Ret { return Value(distance(num(a, 0), num(a, 1), num(a, 2), num(a, 3))); });
    api.fn("angle", {F, F, F, F}, [angle](Args a) -> Ret {
        return Value(angle(a[0]->as_float(), a[1]->as_float(), a[2]->as_float(), a[3]->as_float()));
    });
    api.fn("angle", {A, A, A, A}, [angle](Args a) -> Ret { return Value(angle(num(a, 0), num(a, 1), num(a, 2), num(a, 3))); });
    api.fn("lerp", {F, F, F}, [lerp](Args a) -> Ret { return Value(lerp(a[0]->as_float(), a[1]->as_float(), a[2]->as_float())); });
    api.fn("lerp", {A, A, A}, [lerp](Args a) -> Ret { return Value(lerp(num(a, 0), num(a, 1), num(a, 2))); });
    // With lo > hi the value is first raised to lo, then limited to hi; NaN stays NaN.
    api.fn("clamp", {F, F, F}, [](Args a) -> Ret {
        double v = a[0]->as_float(), lo = a[1]->as_float(), hi = a[2]->as_float();
        if (v < lo) v = lo;
        if (v > hi) v = hi;
        return Value(v);
    });
    // Stays in integers, since a double would lose digits above 2^53. The order matches the float
    // form: clamp(5, 10, 3) is raised to 10, then limited to 3.
    api.fn("clamp", {I, I, I}, [](Args a) -> Ret {
        std::int64_t v = a[0]->as_int(), lo = a[1]->as_int(), hi = a[2]->as_int();
        if (v < lo) v = lo;
        if (v > hi) v = hi;
        return Value(v);
    });
    // `fmin` and `fmax` ignore a single NaN, so min(NaN, 3) is 3.
    api.fn("min", {F, F}, [](Args a) -> Ret { return Value(std::fmin(a[0]->as_float(), a[1]->as_float())); });
    api.fn("max", {F, F}, [](Args a) -> Ret { return Value(std::fmax(a[0]->as_float(), a[1]->as_float())); });
    api.fn("abs", {F}, [](Args a) -> Ret { return Value(std::fabs(a[0]->as_float())); });
    api.fn("sign", {F}, [](Args a) -> Ret {
        double x = a[0]->as_float();
        return Value(x < 0 ? -1.0 : x > 0 ? 1.0 : 0.0);
    });
    api.fn("sin_deg", {F}, [](Args a) -> Ret { return Value(std::sin(a[0]->as_float() * kRad)); });
    api.fn("cos_deg", {F}, [](Args a) -> Ret { return Value(std::cos(a[0]->as_float() * kRad)); });

    api.fn("hit_test", {O, O}, [W](Args a) -> Ret {
        const WorldObject* oa = W->get(id_of(a, 0));
        const WorldObject* ob = W->get(id_of(a, 1));
        if (!oa || !ob || !oa->rendered || !ob->rendered) return Value(false);
        Box ba = W->world_bounds(id_of(a, 0)), bb = W->world_bounds(id_of(a, 1));
        // Overlap of the two boxes on each axis, held at 0 when they are apart. Without that,
        // boxes apart on both axes would give two negative lengths and a positive product. Boxes
        // that only touch have no area and do not hit.
        double w = std::fmax(std::fmin(ba.x1, bb.x1) - std::fmax(ba.x0, bb.x0), 0.0);
        double h = std::fmax(std::fmin(ba.y1, bb.y1) - std::fmax(ba.y0, bb.y0), 0.0);
        return Value(w * h > 0);
    });
    api.fn("hit_test_shape", {O, O}, [W](Args a) -> Ret { return Value(W->hit_test_shapes(id_of(a, 0), id_of(a, 1))); });
    api.fn("hit_point", {O, F, F}, [W](Args a) -> Ret {
        return Value(in_world_box(*W, id_of(a, 0), a[1]->as_float(), a[2]->as_float()));
    });
    api.fn("hit_point", {O, A, A}, [W](Args a) -> Ret { return Value(in_world_box(*W, id_of(a, 0), num(a, 1), num(a, 2))); });
    api.fn("hit_point", {O, F, F, B}, [W](Args a) -> Ret {
        double x = a[1]->as_float(), y = a[2]->as_float();
        // Only a true flag asks the world's own point test; false gives the same box test as the
        // shorter forms.
        if (a[3]->as_bool()) return Value(W->hit_point(id_of(a, 0), x, y));
        return Value(in_world_box(*W, id_of(a, 0), x, y));
    });
}

}  // namespace qz::runtime::api
