// Building a runtime: the world, the script state and the engine, then the first frame's scripts.

#include <qz/runtime/runtime.h>

namespace qz::runtime {

Runtime create_runtime(Document document, std::optional<std::string> save_name) {
    Runtime rt;
    rt.world = std::make_shared<World>(std::make_shared<const Document>(std::move(document)));
    rt.script_state = std::make_shared<ScriptState>();
    rt.engine = build_engine(rt.world, rt.script_state);
    // The save data is there before the first frame's scripts run, so that they read what was stored.
    if (save_name) rt.set_save_name(std::move(*save_name));
    run_frame_scripts(rt);
    return rt;
}

}  // namespace qz::runtime

namespace qz::runtime {

Runtime Runtime::create(Document document, std::optional<std::string> save_name) {
    return create_runtime(std::move(document), std::move(save_name));
}

void Runtime::tick() { qz::runtime::tick(*this); }

void Runtime::apply_script_requests() { qz::runtime::apply_script_requests(*this); }

}  // namespace qz::runtime
