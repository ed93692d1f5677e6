#pragma once
// Replacing a file so that it is never seen half written: the bytes go to a new file beside the target,
// which is flushed to disk and then renamed over it. A crash or a full disk leaves the old file whole.

#include "qz/core/result.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace qz {

// Writes `bytes` to `path` atomically: temp file beside the target (created exclusively), write, fsync,
// rename, fsync of the folder. The new file's permissions are `mode` when given, else the replaced file's,
// else 0644. A symbolic link at `path` is followed, so the file it names is replaced and the link stays.
// On failure the old file is unchanged, the temp file is gone and the error names the path and the cause.
Result<void> write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                               std::optional<mode_t> mode = std::nullopt);
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view text,
                               std::optional<mode_t> mode = std::nullopt);

}  // namespace qz
