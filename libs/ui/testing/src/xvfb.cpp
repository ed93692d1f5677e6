// Xvfb per test: start, screen read-back from the XWD frame buffer file, and the X tools.

#include "qz/ui/testing/xvfb.h"

#include <qz/render/target.h>
#include <qz/core/files.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace qz::ui::testing {

// Runs a private X server as a child process and observes it from outside. start() launches the
// server, learns the display number from its standard output and keeps the name, which later tools
// and programs receive through DISPLAY. Screens are not fetched over the X protocol but read from
// the frame buffer file in the temporary folder, and read_xwd turns that into the RGBA rows that
// the pixel queries work on. The destructor stops the server before it removes the folder.
void sleep_seconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

std::uint32_t Screen::at(int x, int y) const {
    // Outside the screen the result is 0, the same as black, so a box reaching over the edge
    // counts those pixels too when black is wanted.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const std::uint8_t* p = &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

int Screen::count(std::uint32_t rgb, int x0, int y0, int x1, int y1, int tolerance) const {
    auto near = [&](std::uint32_t v) {
        // Each channel is compared by itself: with tolerance 2, 0x122030 matches 0x102030, but
        // 0x132030 does not.
        for (int shift : {16, 8, 0})
            if (std::abs(int((v >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > tolerance) return false;
        return true;
    };
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += near(at(x, y));
    return n;
}

Result<Screen> read_xwd(const std::vector<std::uint8_t>& b) {
    // Header fields are big-endian 32-bit words addressed by index, so u32(4) reads bytes 16 to
    // 19.
    auto u32 = [&](std::size_t field) {
        std::size_t o = field * 4;
        return std::uint32_t(b[o]) << 24 | std::uint32_t(b[o + 1]) << 16 | std::uint32_t(b[o + 2]) << 8 | b[o + 3];
    };
    // 100 bytes are 25 words, enough for the highest field read below, number 19.
    if (b.size() < 100) return fail("XWD: zu kurz");
    std::uint32_t header = u32(0), width = u32(4), height = u32(5), byte_order = u32(7), bpp = u32(11),
                  stride = u32(12), red = u32(14), green = u32(15), blue = u32(16), ncolors = u32(19);
    if (bpp != 32 || width == 0 || height == 0 || width > 16384 || height > 16384) return fail("XWD: kein 32-Bit-Bild");
    // The pixels follow the header and a colour map of 12 bytes per entry: a header of 160 bytes
    // and 256 colours put them at 3232. The sum is 64 bits wide so that large header values cannot
    // wrap around.
    std::uint64_t start = std::uint64_t(header) + std::uint64_t(ncolors) * 12;
    if (start + std::uint64_t(stride) * height > b.size()) return fail("XWD: abgeschnitten");
    // Counts the zero bits below the mask: 0xFF0000 gives 16. An empty mask gives 0 instead of
    // looping forever.
    auto shift_of = [](std::uint32_t mask) {
        int s = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++s;
        return s;
    };
    int rs = shift_of(red), gs = shift_of(green), bs = shift_of(blue);
    Screen s{int(width), int(height), std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = &b[start + std::uint64_t(y) * stride + x * 4];
            // Byte order 0 means least significant byte first: the bytes 30 20 10 00 (hex) become
            // 0x00102030, and a red mask of 0xFF0000 then yields 0x10.
            std::uint32_t v = byte_order == 0 ? (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0])
                                              : (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]);
            std::uint8_t* o = &s.rgba[(std::size_t(y) * width + x) * 4];
            o[0] = std::uint8_t((v & red) >> rs);
            o[1] = std::uint8_t((v & green) >> gs);
            o[2] = std::uint8_t((v & blue) >> bs);
            o[3] = 255;
        }
    return s;
}

Result<XvfbDisplay> XvfbDisplay::start(int width, int height) {
    auto program = find_program("Xvfb");
    if (!program) return fail("Xvfb fehlt");
    char tmpl[] = "/tmp/qz-xvfb-XXXXXX";
    if (!mkdtemp(tmpl)) return fail("kein temporärer Ordner");
    // From here on the display object owns the folder, so each failing return below also removes
    // it.
    XvfbDisplay d;
    d.folder_ = tmpl;
    SpawnOptions o;
    o.program = *program;
    // With -displayfd 1 the server picks a free display and writes its number to standard output,
    // which is why that is captured. -noreset keeps the server from resetting whenever its last
    // client leaves, as the short-lived tools do.
    o.args = {"-displayfd", "1", "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
              "-fbdir", d.folder_.native(), "-nolisten", "tcp", "-noreset"};
    o.capture_stdout = true;
    o.stderr_file = d.folder_ / "xvfb.log";
    auto child = ChildProcess::spawn(o);
    if (!child) return fail("Xvfb startet nicht", child.error().to_string());
    d.server_.emplace(std::move(*child));
    // Xvfb writes the display number once it accepts clients.
    bool ready = wait_until([&] {
        if (d.server_->poll()) return true;
        return d.server_->output().find('\n') != std::string::npos;
    }, 20);
    std::string out = d.server_->output();
    // The wait also ends when poll() reports on the child, so the newline is checked again:
    // without it there is no complete display number.
    if (!ready || out.find('\n') == std::string::npos) return fail("Xvfb meldet keine Anzeige");
    // The output "99" and a newline become ":99".
    d.display_ = ":" + out.substr(0, out.find('\n'));
    return d;
}

// A moved-from display holds neither server nor folder, so its destructor does nothing.
XvfbDisplay::~XvfbDisplay() {
    if (server_) server_->terminate();
    if (!folder_.empty()) {
        std::error_code ec;
        // The overload with an error code does not throw on a failed removal, which a destructor
        // must not do.
        std::filesystem::remove_all(folder_, ec);
    }
}

Result<Screen> XvfbDisplay::screen() const {
    auto bytes = read_regular_file(folder_ / "Xvfb_screen0");
    if (!bytes) return fail("kein Bildschirm");
    return read_xwd(*bytes);
}

std::filesystem::path XvfbDisplay::save_screen(const std::string& name) const {
    std::filesystem::path out = std::filesystem::current_path() / (name + ".png");
    auto s = screen();
    // An empty path tells the caller that no picture was written.
    if (!s) return {};
    auto png = render::encode_png(s->rgba, std::uint32_t(s->width), std::uint32_t(s->height));
    if (!png) return {};
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    return out;
}

Result<std::string> XvfbDisplay::run_tool(const std::string& tool, const std::vector<std::string>& args) const {
    auto program = find_program(tool);
    if (!program) return fail(tool + " fehlt");
    SpawnOptions o;
    o.program = *program;
    o.args = args;
    o.capture_stdout = true;
    o.quiet_stderr = true;
    o.env = {{"DISPLAY", display_}};
    auto child = ChildProcess::spawn(o);
    if (!child) return fail(child.error().to_string());
    int status = child->wait();
    if (status != 0) return fail(tool + " endete mit " + std::to_string(status));
    return child->output();
}

std::optional<std::string> XvfbDisplay::wait_for_window(const std::string& pattern, double seconds) const {
    std::optional<std::string> id;
    wait_until([&] {
        auto out = run_tool("xdotool", {"search", "--onlyvisible", "--name", pattern});
        // A failing tool counts as "not there yet" and is tried again until the time is up.
        if (!out || out->empty()) return false;
        // xdotool prints one id per line; the first is taken.
        id = out->substr(0, out->find('\n'));
        return true;
    }, seconds);
    return id;
}

std::optional<std::string> XvfbDisplay::window_name(const std::string& id) const {
    auto out = run_tool("xdotool", {"getwindowname", id});
    if (!out) return std::nullopt;
    std::string s = *out;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

std::optional<WindowGeometry> XvfbDisplay::window_geometry(const std::string& id) const {
    auto out = run_tool("xwininfo", {"-id", id});
    if (!out) return std::nullopt;
    auto field = [&](const std::string& label) -> std::optional<int> {
        auto at = out->find(label);
        if (at == std::string::npos) return std::nullopt;
        // atoi skips the blanks after the label and stops at the first non-digit, so "Width: 640"
        // gives 640.
        return std::atoi(out->c_str() + at + label.size());
    };
    auto x = field("Absolute upper-left X:"), y = field("Absolute upper-left Y:"), w = field("Width:"),
         h = field("Height:");
    if (!x || !y || !w || !h) return std::nullopt;
    return WindowGeometry{*x, *y, *w, *h};
}

bool XvfbDisplay::click(int x, int y, int button) const {
    // With --sync xdotool waits for the pointer to have moved before it clicks.
    return run_tool("xdotool", {"mousemove", "--sync", std::to_string(x), std::to_string(y), "click",
                                std::to_string(button)})
        .has_value();
}

bool XvfbDisplay::key(const std::string& keysym) const { return run_tool("xdotool", {"key", keysym}).has_value(); }

Result<ChildProcess> XvfbDisplay::launch(const std::filesystem::path& program, const std::vector<std::string>& args,
                                         const std::filesystem::path& stderr_file,
                                         std::vector<std::pair<std::string, std::string>> env) const {
    SpawnOptions o;
    o.program = program;
    o.args = args;
    o.stderr_file = stderr_file;
    o.env = std::move(env);
    o.env.emplace_back("DISPLAY", display_);
    // An SDL video driver inherited from the test's own environment could keep the program from
    // opening its window on this display.
    o.unset_env = {"SDL_VIDEODRIVER"};
    return ChildProcess::spawn(o);
}

}  // namespace qz::ui::testing
