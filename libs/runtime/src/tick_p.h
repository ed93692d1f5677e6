#pragma once
// The steps of the tick that live beside the records they drive.

#include <qz/runtime/runtime.h>

namespace qz::runtime {

// Step 9: every due timer fires once.
void fire_timers(Runtime& rt);
// Step 10: every tween takes its value for the world's time; completed ones end and call back.
void step_tweens(Runtime& rt);

}  // namespace qz::runtime
