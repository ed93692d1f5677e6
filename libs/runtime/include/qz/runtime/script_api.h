#pragma once
// The script engine of one playing movie: limits, print and debug into the world log, the `Obj` type and
// the 185 registrations of the script API. The registered functions reach the movie only through the two
// shared handles they keep: the `World` and the `ScriptState` queues.

#include <qz/runtime/records.h>
#include <qz/runtime/world.h>
#include <qz/script/engine.h>

#include <memory>

namespace qz::runtime {

inline constexpr std::uint32_t kMaxCallDepth = 64;
inline constexpr std::uint32_t kMaxExprDepth = 128;
inline constexpr std::uint32_t kMaxFnExprDepth = 64;
// Size limits of script values (DataTooLarge past them), counted through nested values.
inline constexpr std::uint64_t kMaxStringBytes = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kMaxArrayItems = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kMaxMapItems = std::uint64_t{1} << 20;

std::unique_ptr<script::Engine> build_engine(std::shared_ptr<World> world, std::shared_ptr<ScriptState> state);

// The easing curve `name` at t, t clamped to 0…1 first; unknown names give t.
double ease_curve(std::string_view name, double t);

}  // namespace qz::runtime
