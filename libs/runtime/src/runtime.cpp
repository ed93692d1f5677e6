// Building a runtime: the world, the script state and the engine, then the first frame's scripts; and
// stopping it when memory runs out.

#include "tick_p.h"

#include <memory>
#include <new>
#include <type_traits>

namespace qz::runtime {

Runtime create_runtime(Document document, std::optional<std::string> save_name) {
    Runtime rt;
    try {
        rt.world = std::make_shared<World>(std::make_shared<const Document>(std::move(document)));
        rt.script_state = std::make_shared<ScriptState>();
        rt.engine = build_engine(rt.world, rt.script_state);
        // The save data is there before the first frame's scripts run, so that they read what was stored.
        if (save_name) rt.set_save_name(std::move(*save_name));
        start_budget(rt);
        run_frame_scripts(rt);
        report_skipped(rt);
    } catch (const std::bad_alloc&) {
        stop_movie(rt);
    }
    return rt;
}

void stop_movie(Runtime& rt) {
    rt.stopped = true;
    // What a runaway movie piles up goes first, so that the log line below finds memory.
    rt.enter_round = {};
    rt.handlers.clear();
    rt.timers.clear();
    rt.tweens.clear();
    if (rt.script_state) *rt.script_state = ScriptState{};
    try {
        // A world that could not even be built is replaced by an empty one, so that hosts always have one.
        if (!rt.world) rt.world = std::make_shared<World>(std::make_shared<const Document>());
        rt.world->current_objects.clear();
        rt.world->pending_frames.clear();
        std::vector<std::uint64_t>().swap(rt.world->removed_ids);
        rt.world->warn("Film angehalten: nicht genug Speicher");
    } catch (const std::bad_alloc&) {
        // Nothing is left to report with; the flag still tells the host.
    }
}

}  // namespace qz::runtime

namespace qz::runtime {

Runtime::~Runtime() {
    handlers.clear();
    timers.clear();
    tweens.clear();
    if (script_state) {
        ScriptState& st = *script_state;
        st.handler_requests.clear();
        st.timer_requests.clear();
        st.tween_requests.clear();
    }
    for (auto& [id, scope] : scopes) scope.clear();
}

static_assert(std::is_nothrow_move_constructible_v<Runtime>);

// The old movie goes in the order of the destructor.
Runtime& Runtime::operator=(Runtime&& other) noexcept {
    if (this != &other) {
        std::destroy_at(this);
        std::construct_at(this, std::move(other));
    }
    return *this;
}

Runtime Runtime::create(Document document, std::optional<std::string> save_name) {
    return create_runtime(std::move(document), std::move(save_name));
}

void Runtime::tick() { qz::runtime::tick(*this); }

void Runtime::apply_script_requests() { qz::runtime::apply_script_requests(*this); }

}  // namespace qz::runtime
