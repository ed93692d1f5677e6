// The ffmpeg driver.

#include "qz/exporter/video.h"

#include <qz/core/process.h>
#include <qz/core/text.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qz::exporter {

// Turns a frame range into a video by running ffmpeg as a child process and streaming raw RGBA
// frames into its standard input. A copy of ffmpeg in an absolute own folder wins over the search
// path. The calling thread renders and passes frames through a one-frame slot to a writer thread.
// At the end the order matters: the slot is emptied, the writer joined, the input closed, and only
// then is the exit awaited.
std::optional<std::filesystem::path> find_ffmpeg(const std::filesystem::path& own_folder, std::string_view path_list) {
    if (!own_folder.empty() && own_folder.is_absolute()) {
        if (auto beside = find_program((own_folder / "ffmpeg").string(), "")) return beside;
    }
    return find_program("ffmpeg", path_list);
}

std::vector<std::string> ffmpeg_args(ExportSize size, double fps, const std::filesystem::path& output) {
    std::error_code ec;
    // An absolute path starts with a slash, so ffmpeg cannot take an output name such as "-a.mp4"
    // for an option.
    std::filesystem::path out = std::filesystem::absolute(output, ec);
    if (ec) out = output;
    // Raw video has no header, so the pixel format, size and rate must stand before "-i", where
    // ffmpeg applies them to the input. The pad filter rounds each side up to an even number, as
    // 4:2:0 H.264 needs: 41 × 30 becomes 42 × 30.
    return {"-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s",
            std::to_string(size.width) + "x" + std::to_string(size.height), "-r", shortest_number(std::fmax(fps, 1.0)),
            "-i", "-", "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "18",
            "-movflags", "+faststart", out.string()};
}

// Keeps the last three lines, newest first: "a\nb\nc\nd\n" gives "ffmpeg: d | c | b". A final
// newline adds no empty line, because the loop ends once nothing follows it.
std::string ffmpeg_failure_text(std::string_view error_output) {
    std::string text = utf8_lossy(error_output);
    std::vector<std::string_view> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    std::string out = "ffmpeg: ";
    for (std::size_t k = 0; k < 3 && k < lines.size(); ++k) {
        if (k) out += " | ";
        out += lines[lines.size() - 1 - k];
    }
    return out;
}

Result<std::uint32_t> export_video(const Document& document, const FrameSettings& settings, const VideoJob& job) {
    ExportSize size = export_size(document, settings.scale);
    SpawnOptions o;
    o.program = job.program;
    o.args = ffmpeg_args(size, document.fps, job.output);
    o.pipe_stdin = true;
    o.stdout_file = "/dev/null";
    o.capture_stderr = true;
    auto child = ChildProcess::spawn(o);
    if (!child) return unexpected(std::move(child).error());

    // A writer thread feeds the pipe while the next frame renders: one frame waits at most, so the export
    // runs at the pace of the slower side instead of their sum.
    struct Feed {
        // Guards every field below. One condition variable serves both directions, the slot being
        // filled and the slot being emptied.
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<std::vector<std::uint8_t>> frame;  // waiting for the writer
        bool closing = false;
        bool stalled = false;
        std::optional<Error> error;
    } feed;
    std::thread writer([&] {
        while (true) {
            std::vector<std::uint8_t> bytes;
            {
                std::unique_lock lock(feed.mutex);
                feed.changed.wait(lock, [&] { return feed.frame || feed.closing; });
                // A waiting frame is taken even when closing is set, so the writer leaves here
                // only with an empty slot.
                if (!feed.frame) return;
                bytes = std::move(*feed.frame);
                // Emptying the slot before the write lets the renderer refill it while the pipe is
                // busy; the lock is not held during the write.
                feed.frame.reset();
                feed.changed.notify_all();
            }
            auto w = child->write_input(bytes, job.stall);
            std::lock_guard lock(feed.mutex);
            if (!w) feed.error = w.error();
            else if (*w == ChildProcess::WriteStatus::Stalled) feed.stalled = true, feed.error = Error(kFfmpegStalled);
            if (feed.error) {
                feed.changed.notify_all();
                return;
            }
        }
    });
    auto frames = render_frame_range(document, settings, [&](std::span<const std::uint8_t> bytes) -> Result<void> {
        std::unique_lock lock(feed.mutex);
        // After an error the writer is gone and the slot may stay full, so waiting for an empty
        // slot alone would never end.
        feed.changed.wait(lock, [&] { return !feed.frame || feed.error; });
        if (feed.error) return unexpected(*feed.error);
        feed.frame.emplace(bytes.begin(), bytes.end());
        feed.changed.notify_all();
        return {};
    });
    {
        std::unique_lock lock(feed.mutex);
        // The last frame is written whole before the input closes.
        feed.changed.wait(lock, [&] { return !feed.frame || feed.error; });
        // Set after a failed render too, since the writer would otherwise sleep on and the join
        // would not return.
        feed.closing = true;
        feed.changed.notify_all();
    }
    writer.join();
    bool stalled = feed.stalled;
    // A failure in writing the last frame has no later sink call to report it, so it is picked up
    // here. An earlier error is kept.
    if (frames && feed.error) frames = unexpected(*feed.error);
    // The end of input tells ffmpeg to finish the file, so it must come before the wait for its
    // exit.
    child->close_input();
    std::optional<int> status;
    if (!stalled) status = child->wait_for(job.stall);
    // No status means either a stalled write or no exit within the stall time. The child is killed
    // in both cases, and an error already held in frames is returned first.
    if (!status) {
        child->kill();
        if (!frames) return frames;
        return fail(kFfmpegStalled);
    }
    if (!frames) return frames;
    if (*status == 0) return *frames;
    return fail(ffmpeg_failure_text(child->error_output()));
}

}  // namespace qz::exporter
