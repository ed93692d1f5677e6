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
// Save files larger than this load as an empty map, and are not written.
inline constexpr std::size_t kMaxSaveFileBytes = std::size_t{16} << 20;
// Deepest nesting of arrays and objects that `data_to_value` reads.
inline constexpr int kMaxDataDepth = 128;

// ASCII letters, digits and "-" kept, every other character (Unicode scalar value) turned into one "_",
// cut to `kMaxSaveNameBytes`; an empty result becomes "film".
std::string sanitize_save_name(std::string_view name);

// <data folder>/Quorizel/saves/<sanitised name>.json; none without a usable data folder.
std::optional<std::filesystem::path> save_path(std::string_view name);

// What reading a save file found. `unreadable`: a file is there but gave no map (malformed, larger than
// `kMaxSaveFileBytes`, or not readable); it must not be replaced unseen (see `set_aside_save`).
struct SaveFile {
    SaveMap data;
    bool unreadable = false;
};
SaveFile read_save(std::string_view name);
// The stored map, or an empty one when there is no file or it is not an object of string members.
SaveMap load_save(std::string_view name);
// Parses the content of a save file (the part of `load_save` after reading).
SaveMap parse_save(std::string_view text);

// Moves the save file aside to "<name>.json.bak", replacing an older one, and logs a warning that names it.
// False, with a warning, when the file could not be moved and is still in place.
bool set_aside_save(std::string_view name);

// The compact JSON text of a save map.
std::string save_text(const SaveMap& map);
// What one entry adds to that text before escaping (both texts, their quotes, the colon and a comma), and
// the sum over a map.
std::size_t save_entry_bytes(std::string_view key, std::string_view text);
std::size_t save_map_bytes(const SaveMap& map);

// Writes the map through a temporary file in the same folder that then replaces the old file (the folder
// synced after the rename), so that a failed write leaves the previous save intact. A text larger than
// `kMaxSaveFileBytes`, which would load as empty, is not written. Failures are logged to
// `qz_runtime::storage`.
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
