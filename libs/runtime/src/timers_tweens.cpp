// Timers fire in movie time, tweens step instance properties along easing curves; both are installed by
// apply_script_requests and driven by the tick (timers at step 9, tweens at step 10).

#include "tick_p.h"

#include <algorithm>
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

void fire_timers(Runtime& rt) {
    double now = rt.world->time;
    // Copies as they were before re-arming: a one-shot timer whose call the tick's budget skips goes back
    // into the list and fires in a later tick instead of being lost. Once the budget is used up no callback
    // runs for the rest of the tick, so those go back together at the end.
    auto is_due = [&](const TimerEntry& t) { return t.due <= now + 1e-9; };
    std::vector<TimerEntry> fired, back;
    fired.reserve(std::size_t(std::count_if(rt.timers.begin(), rt.timers.end(), is_due)));
    rt.timers.erase_if([&](TimerEntry& t) {
        if (is_due(t)) {
            fired.push_back(t);
            t.due = t.interval ? t.due + std::fmax(*t.interval, 0.001) : std::numeric_limits<double>::infinity();
        }
        return !std::isfinite(t.due);
    });
    for (TimerEntry& t : fired) {
        if (!rt.world->get(t.owner)) continue;
        if (rt.operations_left == 0) {
            ++rt.skipped[std::size_t(EntryKind::Timer)];
            if (!t.interval) back.push_back(std::move(t));
            continue;
        }
        call_handler(rt, t.owner, t.callback, t.compiled, t.context, std::nullopt);
    }
    rt.timers.merge_by_id(std::move(back));
}

void step_tweens(Runtime& rt) {
    double now = rt.world->time;
    // Completed tweens leave the list; those with a callback are kept aside until it has run, and go back
    // (to complete again next tick) when the tick's budget skips it; as with timers, all at the end.
    std::vector<TweenEntry> completed, back;
    rt.tweens.erase_if([&](TweenEntry& t) {
        double p = (now - t.start) / t.duration;
        if (std::isnan(p)) p = 0;
        p = std::fmin(std::fmax(p, 0.0), 1.0);
        rt.world->set_prop(t.target, t.property, t.from + (t.to - t.from) * ease_curve(t.ease, p));
        if (p < 1) return false;
        if (t.on_done) completed.push_back(std::move(t));
        return true;
    });
    for (TweenEntry& t : completed) {
        if (rt.operations_left == 0) {
            ++rt.skipped[std::size_t(EntryKind::Handler)];
            back.push_back(std::move(t));
            continue;
        }
        call_handler(rt, t.target, *t.on_done, t.compiled, t.context, std::nullopt);
    }
    rt.tweens.merge_by_id(std::move(back));
}

}  // namespace qz::runtime
