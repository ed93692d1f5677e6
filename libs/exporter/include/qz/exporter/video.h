#pragma once
// Video export through an ffmpeg child: found beside the editor or on the absolute entries of PATH, given a
// fixed argument list, fed raw RGBA frames through its standard input while a thread drains its standard
// error, and killed when it stops taking input or does not end.

#include "qz/exporter/frames.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::exporter {

inline constexpr const char* kFfmpegNotFound =
    "ffmpeg wurde nicht gefunden. Bitte installieren (https://ffmpeg.org) und in den PATH aufnehmen.";
inline constexpr const char* kFfmpegStalled = "ffmpeg antwortet nicht (60 s ohne Fortschritt)";

// "ffmpeg" in `own_folder` (when not empty), else on the absolute entries of `path_list`; regular
// executable files only.
std::optional<std::filesystem::path> find_ffmpeg(const std::filesystem::path& own_folder, std::string_view path_list);

// The 22 arguments; the rate is the shortest form of max(fps, 1), the output path absolute.
std::vector<std::string> ffmpeg_args(ExportSize size, double fps, const std::filesystem::path& output);

// "ffmpeg: " and the last three lines of standard error (decoded lossily), the last first, joined by " | ".
std::string ffmpeg_failure_text(std::string_view error_output);

struct VideoJob {
    std::filesystem::path program;
    std::filesystem::path output;
    std::chrono::milliseconds stall{60000};  // no progress for this long kills the child
};

// Runs ffmpeg over the frame range. The number of frames written, or, in this order: the rendering's error
// (a failed write into the pipe included), `kFfmpegStalled`, the failure to start, `ffmpeg_failure_text`.
Result<std::uint32_t> export_video(const Document& document, const FrameSettings& settings, const VideoJob& job);

}  // namespace qz::exporter
