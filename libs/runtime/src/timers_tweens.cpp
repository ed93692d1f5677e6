// Timers fire in movie time, tweens step instance properties along easing curves; both are installed by
// apply_script_requests and driven by the tick (timers at step 9, tweens at step 10).

#include "tick_p.h"

#include <cmath>
#include <limits>

namespace qz::runtime {
namespace {

double bounce(double t) {
    constexpr double k = 7.5625;
    if (t < 0.36363636363636365) return k * t * t;
    if (t < 0.7272727272727273) {
        double u = t - 0.5454545454545454;
        return k * u * u + 0.75;
    }
    if (t < 0.9090909090909091) {
        double u = t - 0.8181818181818182;
        return k * u * u + 0.9375;
    }
    double u = t - 0.9545454545454546;
    return k * u * u + 0.984375;
}

}  // namespace

double ease_curve(std::string_view name, double t) {
    t = std::fmin(std::fmax(t, 0.0), 1.0);
    if (name == "in" || name == "ease_in") return t * t * t;
    if (name == "out" || name == "ease_out") {
        double u = 1 - t;
        return 1 - u * u * u;
    }
    if (name == "ease" || name == "in_out" || name == "ease_in_out") {
        if (t < 0.5) return 4 * t * t * t;
        double u = 2 - 2 * t;
        return 1 - u * u * u / 2;
    }
    if (name == "sine") return 0.5 - 0.5 * std::cos(3.141592653589793 * t);
    if (name == "back" || name == "back_out") {
        double u = t - 1;
        return 1 + 2.70158 * u * u * u + 1.70158 * u * u;
    }
    if (name == "back_in") return 2.70158 * t * t * t - 1.70158 * t * t;
    if (name == "elastic" || name == "elastic_out") {
        if (t == 0 || t == 1) return t;
        return std::pow(2.0, -10 * t) * std::sin((10 * t - 0.75) * 2.0943951023931953) + 1;
    }
    if (name == "bounce" || name == "bounce_out") return bounce(t);
    if (name == "bounce_in") return 1 - bounce(1 - t);
    return t;
}

namespace {

// A callback taken out of the timer or tween list, called once the list is settled.
struct PendingCall {
    script::FnPtr callback;
    CompiledScript compiled;
    std::optional<ScriptContext> context;
    std::uint64_t object;  // the timer's owner or the tween's target
};

}  // namespace

void fire_timers(Runtime& rt) {
    double now = rt.world->time;
    std::vector<PendingCall> calls;
    for (TimerEntry& t : rt.timers) {
        if (!(t.due <= now + 1e-9)) continue;
        calls.push_back({t.callback, t.compiled, t.context, t.owner});
        t.due = t.interval ? t.due + std::fmax(*t.interval, 0.001) : std::numeric_limits<double>::infinity();
    }
    std::erase_if(rt.timers, [](const TimerEntry& t) { return !std::isfinite(t.due); });
    for (PendingCall& c : calls)
        if (rt.world->get(c.object)) call_handler(rt, c.object, c.callback, c.compiled, c.context, std::nullopt);
}

void step_tweens(Runtime& rt) {
    double now = rt.world->time;
    std::vector<std::uint64_t> done;
    std::vector<PendingCall> calls;
    for (const TweenEntry& t : rt.tweens) {
        double p = (now - t.start) / t.duration;
        if (std::isnan(p)) p = 0;
        p = std::fmin(std::fmax(p, 0.0), 1.0);
        rt.world->set_prop(t.target, t.property, t.from + (t.to - t.from) * ease_curve(t.ease, p));
        if (p >= 1) {
            done.push_back(t.id);
            if (t.on_done) calls.push_back({*t.on_done, t.compiled, t.context, t.target});
        }
    }
    std::erase_if(rt.tweens, [&](const TweenEntry& t) { return std::find(done.begin(), done.end(), t.id) != done.end(); });
    for (PendingCall& c : calls) call_handler(rt, c.object, c.callback, c.compiled, c.context, std::nullopt);
}

}  // namespace qz::runtime
