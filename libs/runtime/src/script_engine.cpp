// build_engine: the engine of one playing movie with its limits, its output into the world log, the `Obj`
// type and every family of the script API.

#include "api_p.h"

namespace qz::runtime {

std::unique_ptr<script::Engine> build_engine(std::shared_ptr<World> world, std::shared_ptr<ScriptState> state) {
    auto engine = std::make_unique<script::Engine>();
    engine->set_max_operations(kMaxOperations);
    engine->set_max_call_depth(kMaxCallDepth);
    engine->set_max_expr_depths(kMaxExprDepth, kMaxFnExprDepth);
    engine->set_max_sizes(kMaxStringBytes, kMaxArrayItems, kMaxMapItems);
    engine->on_print([w = world](std::string_view text) { w->log(text); });
    engine->on_debug([w = world](std::string_view text, std::optional<std::string_view>, script::Position) { w->log(text); });

    api::Api a{*engine, std::move(world), std::move(state), 0};
    a.fn("trace", {script::Param::Any}, [w = a.world, e = engine.get()](api::Args x) -> api::Ret {
        w->warn(e->to_display(x[0]->deref()));
        return script::Value();
    });
    a.obj_type = register_obj_type(*engine);
    api::register_objects(a);  // begins with to_string, to_debug and == of `Obj`
    api::register_drawing(a);
    api::register_timeline(a);
    api::register_properties(a);
    api::register_events(a);
    api::register_timers(a);
    api::register_sound(a);
    api::register_input(a);
    api::register_math(a);
    return engine;
}

}  // namespace qz::runtime
