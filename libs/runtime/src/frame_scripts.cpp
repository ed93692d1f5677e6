// Keyframe scripts: compiled once per keyframe, run per instance in that instance's own scope, and the
// application of the requests that scripts and callbacks queue in the script state.

#include "tick_p.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <unordered_set>
#include <variant>

namespace qz::runtime {
namespace {

bool blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

// Logs the first time the movie runs into the cap of a kind of entry.
void report_cap(Runtime& rt, EntryKind kind) {
    bool& reported = rt.cap_reported[std::size_t(kind)];
    if (reported) return;
    reported = true;
    const char* what = kind == EntryKind::Handler ? "Handler" : kind == EntryKind::Timer ? "Timer" : "Tweens";
    std::size_t cap = kind == EntryKind::Handler ? kMaxHandlers : kind == EntryKind::Timer ? kMaxTimers : kMaxTweens;
    rt.world->warn(fmt::format("Fehler: Zu viele {} (höchstens {}), weitere werden ignoriert", what, cap));
}

}  // namespace

void apply_script_requests(Runtime& rt) {
    if (!rt.current_compiled) return;
    ScriptState& st = *rt.script_state;
    if (st.handlers_dropped) report_cap(rt, EntryKind::Handler);
    if (st.timers_dropped) report_cap(rt, EntryKind::Timer);
    if (st.tweens_dropped) report_cap(rt, EntryKind::Tween);
    st.handlers_dropped = st.timers_dropped = st.tweens_dropped = false;
    if (st.empty()) return;
    const double now = rt.world->time;

    auto apply = [&]<class R>(R* req) {
        R& r = *req;
        if constexpr (std::is_same_v<R, HandlerRequest>) {
            if (rt.handlers.size() >= kMaxHandlers) return report_cap(rt, EntryKind::Handler);
            clean_up_if_gone(rt, r.object);
            rt.handlers.push_back(
                {std::move(r.callback), rt.current_context, std::move(r.key), rt.current_compiled, r.object});
        } else if constexpr (std::is_same_v<R, TimerRequest>) {
            if (rt.timers.size() >= kMaxTimers) return report_cap(rt, EntryKind::Timer);
            std::optional<double> interval;
            if (r.repeating) interval = r.interval;
            double delay = r.delay < 0 ? 0 : r.delay;  // NaN stays NaN: such a timer never fires
            clean_up_if_gone(rt, r.owner);
            rt.timers.push_back({interval, std::move(r.callback), rt.current_context, rt.current_compiled, r.id, r.owner, now + delay});
        } else if constexpr (std::is_same_v<R, CancelRequest>) {
            rt.timers.erase_id(r.id);
            rt.tweens.erase_id(r.id);
        } else if constexpr (std::is_same_v<R, RemovalRequest>) {
            if (!r.what) {
                rt.tweens.erase_target(r.object);
            } else if (r.what->size() >= 6 && r.what->starts_with("__off:")) {
                rt.handlers.erase_key(r.object, std::string_view(*r.what).substr(6));
            } else {
                rt.tweens.erase_property(r.object, *r.what);
            }
        } else {
            TweenEntry e;
            e.from = rt.world->get_prop(r.target, r.property).value_or(0.0);
            rt.tweens.erase_property(r.target, r.property);
            if (rt.tweens.size() >= kMaxTweens) return report_cap(rt, EntryKind::Tween);
            e.duration = r.duration > 0.000001 ? r.duration : 0.000001;
            if (std::isnan(r.duration)) e.duration = r.duration;
            e.start = now;
            e.property = std::move(r.property);
            e.ease = std::move(r.ease);
            e.id = r.id;
            e.target = r.target;
            e.to = r.to;
            e.on_done = std::move(r.on_done);
            e.compiled = rt.current_compiled;
            e.context = rt.current_context;
            clean_up_if_gone(rt, e.target);
            rt.tweens.push_back(std::move(e));
        }
    };

    // The requests of one run are applied in the order the script made them. A run that queued one kind
    // only, the common case, needs no merge.
    auto each = [&](auto&& f) {
        for (auto& r : st.handler_requests) f(r.seq, &r);
        for (auto& r : st.timer_requests) f(r.seq, &r);
        for (auto& r : st.cancel_requests) f(r.seq, &r);
        for (auto& r : st.removal_requests) f(r.seq, &r);
        for (auto& r : st.tween_requests) f(r.seq, &r);
    };
    const int kinds = !st.handler_requests.empty() + !st.timer_requests.empty() + !st.cancel_requests.empty() +
                      !st.removal_requests.empty() + !st.tween_requests.empty();
    if (kinds == 1) {
        each([&](std::uint64_t, auto* r) { apply(r); });
    } else {
        using Request = std::variant<HandlerRequest*, TimerRequest*, CancelRequest*, RemovalRequest*, TweenRequest*>;
        std::vector<std::pair<std::uint64_t, Request>> order;
        each([&](std::uint64_t seq, auto* r) { order.emplace_back(seq, r); });
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        for (auto& [seq, req] : order) std::visit(apply, req);
    }
    st.handler_requests.clear();
    st.timer_requests.clear();
    st.cancel_requests.clear();
    st.removal_requests.clear();
    st.tween_requests.clear();
}

void run_frame_scripts(Runtime& rt, bool repopulate) {
    for (int pass = 0; pass < 16; ++pass) {
        if (pass == 0 && repopulate) rt.world->populate_frame(rt.world->root);
        else rt.world->populate_root_if_changed();
        std::vector<std::uint64_t> pending = std::exchange(rt.world->pending_frames, {});
        if (pending.empty()) return;
        const std::size_t removed_before = rt.world->removed_ids.size();
        // An instance that entered frames more than once in this pass runs its scripts once; a set to find
        // the second entries is needed only when there are any. Instances made in order enter in order.
        bool repeats = false;
        if (std::is_sorted(pending.begin(), pending.end())) {
            repeats = std::adjacent_find(pending.begin(), pending.end()) != pending.end();
        } else {
            std::vector<std::uint64_t> sorted = pending;
            std::sort(sorted.begin(), sorted.end());
            repeats = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
        }
        std::unordered_set<std::uint64_t> handled;
        for (std::size_t at = 0; at < pending.size(); ++at) {
            const std::uint64_t id = pending[at];
            // The records of a big world are most likely not in the cache: fetched a few runs ahead, with
            // the symbol and the script overrides that the run reads next to the playhead.
            if (at + 4 < pending.size()) rt.world->instances.prefetch(pending[at + 4], 3);
            if (repeats && !handled.insert(id).second) continue;
            rt.world->update_frame_sounds(id);
            const WorldObject* o = rt.world->get(id);
            if (!o) continue;
            ScriptContext ctx;
            if (o->kind == InstanceKind::Root) {
                if (o->timeline.kind == TimelineRef::Kind::Scene) {
                    ctx.source_kind = SourceKind::Scene;
                    ctx.source_id = o->timeline.id;
                }
            } else if (o->symbol && o->kind != InstanceKind::Other) {
                ctx.source_kind = SourceKind::Symbol;
                ctx.source_id = *o->symbol;
            } else {
                continue;
            }
            const Timeline* tl = rt.world->timeline_of(id);
            if (!tl) continue;
            ctx.instance = id;
            const std::uint32_t f = o->frame;
            // Layers bottom to top, the order in which they are drawn.
            for (auto layer = tl->layers.rbegin(); layer != tl->layers.rend(); ++layer) {
                const Keyframe* kf = nullptr;
                for (const Keyframe& k : layer->keyframes)
                    if (k.start == f) {
                        kf = &k;
                        break;
                    }
                if (!kf || blank(kf->script)) continue;
                ScriptKey key{ctx.source_kind, ctx.source_kind == SourceKind::Root ? 0 : ctx.source_id, layer->id, kf->start};
                auto cached = rt.script_cache.find(key);
                if (cached == rt.script_cache.end()) {
                    auto compiled = rt.engine->compile(kf->script);
                    if (!compiled) {
                        rt.world->warn(fmt::format("Syntaxfehler ({} / Bild {}): {}", layer->name, std::uint64_t(kf->start) + 1,
                                                 compiled.error().to_string()));
                        rt.script_cache.emplace(key, nullptr);
                        continue;
                    }
                    cached = rt.script_cache.emplace(key, *compiled).first;
                }
                if (!cached->second) continue;
                if (!rt.world->get(id)) continue;
                if (!begin_script(rt)) {
                    ++rt.skipped[std::size_t(EntryKind::FrameScript)];
                    continue;
                }
                ctx.layer = layer->id;
                ctx.keyframe_start = kf->start;
                rt.handlers.erase_context(ctx);
                rt.timers.erase_context(ctx);
                rt.current_context = ctx;
                rt.world->current_objects.push_back(id);
                rt.current_compiled = cached->second;
                auto r = rt.engine->run(*rt.current_compiled, rt.scopes[id]);
                end_script(rt);
                if (!rt.world->current_objects.empty()) rt.world->current_objects.pop_back();
                if (!r)
                    rt.world->warn(fmt::format("Fehler ({} / Bild {}): {}", layer->name, std::uint64_t(kf->start) + 1,
                                             r.error().to_string()));
                apply_script_requests(rt);
            }
        }
        // Populating again only redoes this pass's work unless its scripts entered frames or removed
        // instances (which makes room under the instance cap); then no frame is pending either.
        if (rt.world->pending_frames.empty() && rt.world->removed_ids.size() == removed_before) return;
    }
}

}  // namespace qz::runtime
