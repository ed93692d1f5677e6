// Event dispatch and the call of one script callback (handler, timer or tween completion).

#include "tick_p.h"

#include <fmt/format.h>

namespace qz::runtime {

// Finds the handlers registered for an event, on one object or on the stage, and runs them one by
// one. Matches are gathered first, then `call_handler` sets up the script state, makes the call
// and applies what the script requested before the next handler starts.
void dispatch_event(Runtime& rt, bool to_object, std::uint64_t id, std::string_view event, std::optional<script::Value> arg) {
    // Collected before the first call: handlers installed by a called handler miss this event.
    auto pinned = rt.handlers.pin();
    std::vector<HandlerCall> matches;
    auto add = [&](const HandlerEntry& h) { matches.push_back(HandlerCall::of(h)); };
    if (to_object) rt.handlers.each_of_key(id, event, add);
    else rt.handlers.each_with_key("stage:" + std::string(event), add);
    // An earlier handler may have removed the object, so its existence is checked just before each
    // call. `arg` is copied for each handler.
    for (const HandlerCall& m : matches)
        if (rt.world->get(m.object)) call_handler(rt, m.object, *m.callback, m.compiled, m.context, arg);
}

void call_handler(Runtime& rt, std::uint64_t id, const script::FnPtr& callback, const CompiledScript& compiled,
                  const std::optional<ScriptContext>& context, std::optional<script::Value> arg) {
    // A refused call is counted and dropped, not postponed.
    if (!begin_script(rt)) {
        ++rt.skipped[std::size_t(EntryKind::Handler)];
        return;
    }
    rt.current_context = context;
    rt.world->current_objects.push_back(id);
    rt.current_compiled = compiled;
    std::vector<script::Value> args;
    if (arg && compiled) {
        auto arities = compiled->script_fn_arities(callback.name());
        if (!arities.empty()) {
            // Curried values fill parameters first: 2 parameters with 1 curried leave room for the
            // argument, 1 with 1 don't.
            std::int64_t still = std::int64_t(arities.front()) - std::int64_t(callback.curried().size());
            if (still >= 1) args.push_back(std::move(*arg));
        }
    }
    script::Result<script::Value> r = compiled ? rt.engine->call_fn_ptr(*compiled, callback, std::move(args))
                                               : script::Result<script::Value>(qz::unexpected(script::runtime_error("no script")));
    if (compiled) end_script(rt);
    if (!rt.world->current_objects.empty()) rt.world->current_objects.pop_back();
    // A script error ends here as a warning, so later handlers still run.
    if (!r) rt.world->warn(fmt::format("Fehler im Handler: {}", r.error().to_string()));
    apply_script_requests(rt);
}

}  // namespace qz::runtime
