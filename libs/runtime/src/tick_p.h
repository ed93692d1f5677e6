#pragma once
// The steps of the tick that live beside the records they drive.

#include <qz/runtime/runtime.h>

namespace qz::runtime {

// Step 9: every due timer fires once.
void fire_timers(Runtime& rt);
// Step 10: every tween takes its value for the world's time; completed ones end and call back.
void step_tweens(Runtime& rt);
// Step 11 drops the entries of removed instances; one about to be installed for an instance that does
// not exist is dropped there too.
void clean_up_if_gone(Runtime& rt, std::uint64_t id);

// The script budget of a tick (see `Runtime::operations_left`). `begin_script` tells whether one more
// script may run now and gives the engine its allowance; `end_script` charges what that run used.
bool begin_script(Runtime& rt);
void end_script(Runtime& rt);
// A fresh budget, for a tick or for building the runtime; and one log line per kind of work it skipped.
void start_budget(Runtime& rt);
void report_skipped(Runtime& rt);

// Memory ran out: the movie stops for good (see `Runtime::stopped`), dropping what it had piled up.
void stop_movie(Runtime& rt);

}  // namespace qz::runtime
