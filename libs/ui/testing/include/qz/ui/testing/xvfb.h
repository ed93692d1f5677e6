#pragma once
// Test support for both programs: a private X server per test (Xvfb on a display it picks itself, its
// screen kept as an XWD file in a temporary folder), read back as RGBA, and the X tools (xdotool,
// xwininfo) run against it. Parallel tests never share a screen.

#include <qz/core/result.h>
#include <qz/core/process.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qz::ui::testing {

struct Screen {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // rows top first

    // The pixel as 0xRRGGBB.
    std::uint32_t at(int x, int y) const;
    // Pixels of this colour (0xRRGGBB, each channel within `tolerance`) in the box [x0, x1) × [y0, y1).
    int count(std::uint32_t rgb, int x0, int y0, int x1, int y1, int tolerance = 0) const;
};

// The screen image of an XWD file as Xvfb writes it (32 bits per pixel, true colour).
Result<Screen> read_xwd(const std::vector<std::uint8_t>& bytes);

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class XvfbDisplay {
public:
    // Starts Xvfb with a screen of the size (depth 24) and waits until it accepts clients.
    static Result<XvfbDisplay> start(int width = 1024, int height = 768);
    XvfbDisplay(XvfbDisplay&& o) noexcept
        : server_(std::exchange(o.server_, std::nullopt)), display_(std::move(o.display_)),
          folder_(std::exchange(o.folder_, {})) {}
    XvfbDisplay& operator=(XvfbDisplay&&) = delete;
    ~XvfbDisplay();

    const std::string& display() const { return display_; }  // ":N"
    const std::filesystem::path& folder() const { return folder_; }  // removed with the display

    Result<Screen> screen() const;
    // Writes the screen as PNG into the test's output folder (for a failing test); returns the path.
    std::filesystem::path save_screen(const std::string& name) const;

    // Runs an X tool on this display and returns its standard output (fails on a non-zero exit).
    Result<std::string> run_tool(const std::string& tool, const std::vector<std::string>& args) const;
    // The first window whose name matches the pattern (xdotool's regular expression), waiting up to
    // `seconds`; its id.
    std::optional<std::string> wait_for_window(const std::string& pattern, double seconds) const;
    std::optional<std::string> window_name(const std::string& id) const;
    std::optional<WindowGeometry> window_geometry(const std::string& id) const;
    // Moves the pointer over the window (keys go to the window under it without a window manager) and
    // clicks or types there.
    bool click(int x, int y, int button = 1) const;
    bool key(const std::string& keysym) const;
    // Waits until `done` holds, polling every 50 ms, up to `seconds`.
    template <class F> static bool wait_until(F&& done, double seconds);

    // Starts a program with DISPLAY set to this display; its standard error appended to `stderr_file`.
    Result<ChildProcess> launch(const std::filesystem::path& program, const std::vector<std::string>& args,
                                const std::filesystem::path& stderr_file,
                                std::vector<std::pair<std::string, std::string>> env = {}) const;

private:
    XvfbDisplay() = default;
    std::optional<ChildProcess> server_;
    std::string display_;
    std::filesystem::path folder_;
};

void sleep_seconds(double s);

template <class F> bool XvfbDisplay::wait_until(F&& done, double seconds) {
    for (double t = 0; t < seconds; t += 0.05) {
        if (done()) return true;
        sleep_seconds(0.05);
    }
    return done();
}

}  // namespace qz::ui::testing
