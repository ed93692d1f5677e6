#pragma once
// Per-movie save data on disk: one compact JSON object per save name, whose members hold the JSON texts
// of stored script values, in <data folder>/Quorizel/saves/. The data folder is `APPDATA`, else
// `XDG_DATA_HOME`, else `HOME`/.local/share; a variable that is empty or not an absolute path counts as
// unset, so that save files never land in the working folder.

#include "qz/core/result.h"
#include "qz/runtime/world.h"
#include "qz/script/value.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qz::script {
class Engine;
}

namespace qz::runtime {

// Longest sanitised save name in bytes (before ".json").
inline constexpr std::size_t kMaxSaveNameBytes = 200;
// Save files larger than this load as an empty map.
inline constexpr std::size_t kMaxSaveFileBytes = std::size_t{16} << 20;
// Deepest nesting of arrays and objects that `data_to_value` reads.
inline constexpr int kMaxDataDepth = 128;

// ASCII letters, digits and "-" kept, every other character (Unicode scalar value) turned into one "_",
// cut to `kMaxSaveNameBytes`; an empty result becomes "film".
std::string sanitize_save_name(std::string_view name);

// <data folder>/Quorizel/saves/<sanitised name>.json; none without a usable data folder.
std::optional<std::filesystem::path> save_path(std::string_view name);

// The stored map, or an empty one when there is no file or it is not an object of string members.
SaveMap load_save(std::string_view name);
// Parses the content of a save file (the part of `load_save` after reading).
SaveMap parse_save(std::string_view text);

// The compact JSON text of a save map.
std::string save_text(const SaveMap& map);

// Writes the map through a temporary file in the same folder that then replaces the old file, so that a
// failed write leaves the previous save intact. Failures are logged to `qz_runtime::storage`.
void write_save(std::string_view name, const SaveMap& map);

// One JSON value as a script value: null unit, bools, whole numbers integers, other numbers floats,
// strings texts, arrays, objects maps. Deeper than `kMaxDataDepth` levels, trailing text or invalid UTF-8
// is an error.
qz::Result<qz::script::Value> data_to_value(std::string_view text);

// The JSON text of a script value, as stored by `save_data`. `engine` names timestamps and custom values
// (an `Obj` gives "qz_runtime::Obj"); without it they are written as "?". Fails only for nesting deeper
// than `kMaxDataDepth`.
qz::Result<std::string> value_to_data(const qz::script::Value& value, const qz::script::Engine* engine);

}  // namespace qz::runtime
