#pragma once
// Building a playing movie and its one recurring operation, `tick`, which advances it by exactly one
// frame. Hosts write input into the runtime's world between ticks and take requests, sound commands and
// log lines from it afterwards. The `Runtime` record itself lives in records.h.

#include <qz/runtime/records.h>
#include <qz/runtime/script_api.h>

#include <optional>
#include <string>

namespace qz::runtime {

// `Runtime::new`: builds the world and the engine and runs the first frame's scripts. With a save name,
// the stored save data is loaded before those scripts run, so that they can read it.
Runtime create_runtime(Document document, std::optional<std::string> save_name = std::nullopt);

// One movie frame, in the fixed order of its steps (input events, playheads and frame scripts, timers,
// tweens, clean-up, enter-frame handlers, end of frame, save data).
void tick(Runtime& rt);

// The scripts of every instance that entered a frame, in at most 16 passes. Each pass populates the root's
// frame first; with `repopulate`, the first does so even when the world saw no change since the last
// population (fields set from outside it), else only after a change.
void run_frame_scripts(Runtime& rt, bool repopulate = true);
// Installs what the last script or callback queued, in the order of its calls.
void apply_script_requests(Runtime& rt);
// Calls the matching handlers of an object's or the stage's event.
void dispatch_event(Runtime& rt, bool to_object, std::uint64_t id, std::string_view event,
                    std::optional<script::Value> arg);
// Calls one callback with `id` as the current object, logs its failure and applies its requests.
void call_handler(Runtime& rt, std::uint64_t id, const script::FnPtr& callback, const CompiledScript& compiled,
                  const std::optional<ScriptContext>& context, std::optional<script::Value> arg);

}  // namespace qz::runtime
