// Timer and tween functions: they queue requests with ids from the script state's shared counter; `time`
// and `ease` answer at once.

#include "api_p.h"

namespace qz::runtime::api {
namespace {

// `tween`'s numbers: a float as is, an integer converted, a shared cell read through, else the fallback.
double num_or(const Value& v0, double fallback) {
    const Value* v = &v0;
    if (v->is_shared()) {
        if (v->shared_borrowed()) return fallback;
        v = &v->shared_inner();
    }
    if (v->is_float()) return v->as_float();
    if (v->is_int()) return double(v->as_int());
    return fallback;
}

}  // namespace

void register_timers(const Api& api) {
    auto W = api.world;
    auto St = api.state;
    const Param O = api.O(), S = Param::String, F = Param::FnPtr, A = Param::Any;

    // after and every share their bodies; only the repeat flag differs.
    for (bool repeating : {false, true}) {
        std::string name = repeating ? "every" : "after";
        auto queue = [W, St, repeating](double seconds, const script::FnPtr& f) {
            std::uint64_t id = St->new_id();
            St->queue(TimerRequest{repeating, seconds, id, W->current_object(), seconds, f});
            return Value(std::int64_t(id));
        };
        api.fn(name, {Param::Float, F}, [queue](Args a) -> Ret { return queue(a[0]->as_float(), a[1]->as_fn_ptr()); });
        api.fn(name, {Param::Int, F}, [queue](Args a) -> Ret { return queue(double(a[0]->as_int()), a[1]->as_fn_ptr()); });
    }
    api.fn("cancel", {Param::Int}, [St](Args a) -> Ret {
        St->queue(CancelRequest{std::uint64_t(a[0]->as_int())});
        return Value();
    });
    api.fn("time", {}, [W](Args) -> Ret { return Value(W->time); });

    auto tween = [St](Args a, std::string ease, std::optional<script::FnPtr> done) {
        std::uint64_t id = St->new_id();
        St->queue(TweenRequest{text(a, 1), std::move(ease), id, id_of(a, 0), num_or(*a[2], 0.0), num_or(*a[3], 1.0),
                               std::move(done)});
        return Value(std::int64_t(id));
    };
    api.fn("tween", {O, S, A, A}, [tween](Args a) -> Ret { return tween(a, "ease_out", std::nullopt); });
    api.fn("tween", {O, S, A, A, S}, [tween](Args a) -> Ret { return tween(a, text(a, 4), std::nullopt); });
    api.fn("tween", {O, S, A, A, S, F}, [tween](Args a) -> Ret { return tween(a, text(a, 4), a[5]->as_fn_ptr()); });
    api.fn("stop_tweens", {O}, [St](Args a) -> Ret {
        St->queue(RemovalRequest{id_of(a, 0), std::nullopt});
        return Value();
    });
    api.fn("ease", {S, Param::Float}, [](Args a) -> Ret { return Value(ease_curve(text(a, 0), a[1]->as_float())); });
}

}  // namespace qz::runtime::api
