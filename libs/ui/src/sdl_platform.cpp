// The SDL implementation of `Platform`.

#include "sdl_platform_p.h"

#include <qz/core/process.h>

#include <qz/core/text.h>
#include <qz/log/log.h>

#include <chrono>

// Last: Xlib defines macros such as None and Bool.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace qz::ui {

// Carries out the window, cursor, clipboard, link and file dialog requests of the UI through SDL,
// Xlib and helper programs. A cursor request is only noted while a frame is built; the end of the
// frame compares it with the cursor shown and creates or reuses an SDL cursor if it changed. At
// most one file dialog exists at a time, from its start until polling yields its result. On
// destruction a dialog still open is cancelled and the cached cursors are freed, while the window
// is left to its owner.
SdlPlatform::~SdlPlatform() {
    if (dialog_) dialog_->cancel();
    for (SDL_Cursor* c : cursors_)
        if (c) SDL_FreeCursor(c);
}

void SdlPlatform::set_title(const std::string& title) {
    SDL_SetWindowTitle(window_, title.c_str());
    // SDL writes the UTF-8 name that window managers show (_NET_WM_NAME) only where Xlib can convert the
    // title in the program's locale, so a title beyond ASCII ("Film.qzd – Quorizel") would leave the old
    // name in place. The name is UTF-8 by definition: it is written as it is.
    SDL_SysWMinfo info;
    // SDL reads this version to learn which layout of the struct the caller has, so it must be set
    // before the query.
    SDL_VERSION(&info.version);
    // The x11 member of the union is meaningful only under X11; with another video driver SDL's
    // own title call has to do.
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
        Display* display = info.info.x11.display;
        // Format 8 means the length counts bytes, without the terminating zero. False lets Xlib
        // create an atom that does not exist yet.
        XChangeProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_NAME", False),
                        XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
        // Xlib buffers requests, so without the flush the new title could wait for later traffic.
        XFlush(display);
    }
}

// SDL_WINDOW_FULLSCREEN_DESKTOP includes the SDL_WINDOW_FULLSCREEN bit, so this test also
// recognises the mode set below.
bool SdlPlatform::fullscreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

void SdlPlatform::set_fullscreen(bool on) {
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// True means that xdg-open was started, not that the link opened. The URL is passed as one
// argument of its own.
bool SdlPlatform::open_url(const std::string& url) {
    auto program = find_program("xdg-open");
    if (!program) return false;
    SpawnOptions o;
    o.program = *program;
    o.args = {url};
    auto child = ChildProcess::spawn(o);
    return child.has_value();  // dropped: reaped once it ends
}

std::string SdlPlatform::clipboard_text() {
    char* t = SDL_GetClipboardText();  // "" on failure; another program may have put any bytes there
    // The text is copied before SDL's buffer is freed on the next line.
    std::string text = utf8_lossy(t ? t : "");
    SDL_free(t);
    return text;
}

void SdlPlatform::set_clipboard_text(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

std::filesystem::path SdlPlatform::own_folder() const { return program_folder(); }

// The folder of the running binary: a link to /opt/app/bin/tool gives /opt/app/bin. If the link
// cannot be read the path is empty, which callers have to expect.
std::filesystem::path program_folder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

bool SdlPlatform::start_file_dialog(const FileDialogRequest& request) {
    // A dialog already open counts as success, but the new request is dropped and the open dialog
    // keeps its own.
    if (dialog_) return true;
    dialog_ = ZenityDialog::start(request);
    return dialog_.has_value();
}

std::optional<DialogResult> SdlPlatform::poll_file_dialog() {
    if (!dialog_) return std::nullopt;
    auto r = dialog_->poll();
    // A result is handed out once: the reset ends file_dialog_running and lets the next dialog
    // start.
    if (r) dialog_.reset();
    return r;
}

// Seconds since an arbitrary start, so only differences between two calls mean something. Changes
// to the wall clock do not affect them.
double SdlPlatform::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

SDL_Cursor* SdlPlatform::cursor_for(Cursor c) {
    // A reference into the cache, so the assignments below store the cursor for later calls and
    // for the destructor. A failed creation leaves null, and the next call for that cursor tries
    // again.
    SDL_Cursor*& slot = cursors_[std::size_t(c)];
    if (slot) return slot;
    switch (c) {
    case Cursor::Arrow: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW); break;
    case Cursor::Hand: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND); break;
    case Cursor::Text: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM); break;
    case Cursor::Move: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEALL); break;
    case Cursor::Wait: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT); break;
    case Cursor::Crosshair: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR); break;
    case Cursor::ResizeHorizontal: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEWE); break;
    case Cursor::ResizeVertical: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENS); break;
    case Cursor::Grab:
    case Cursor::Grabbing:
    case Cursor::ZoomIn: {
        int hx = 0, hy = 0;
        if (SDL_Surface* s = make_cursor_surface(c, hx, hy)) {
            slot = SDL_CreateColorCursor(s, hx, hy);
            // The colour cursor keeps its own copy of the pixels, so the surface can go at once.
            SDL_FreeSurface(s);
        }
        break;
    }
    case Cursor::Hidden: break;
    }
    return slot;
}

void SdlPlatform::end_frame() {
    Cursor c = wanted_;
    // shown_ is empty before the first frame, so the first call applies even the default arrow.
    if (shown_ == c) return;
    shown_ = c;
    if (c == Cursor::Hidden) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    if (SDL_Cursor* cursor = cursor_for(c)) SDL_SetCursor(cursor);
    // Also needed after Hidden, because setting a cursor does not make the pointer visible again.
    SDL_ShowCursor(SDL_ENABLE);
}

SDL_Surface* make_cursor_surface(Cursor cursor, int& hot_x, int& hot_y) {
    // 16 × 16 cells of 2 × 2 pixels; '#' outline, '.' fill.
    static const char* const open_hand[16] = {
        "       ##       ",
        "   ## #..###    ",
        "  #..##..#..#   ",
        "  #..##..#..# # ",
        "   #..#..#..##.#",
        "   #..#..#..#..#",
        " ## #........#.#",
        "#..##..........#",
        "#...#.........# ",
        " #............# ",
        "  #...........# ",
        "  #..........#  ",
        "   #.........#  ",
        "    #.......#   ",
        "    #.......#   ",
        "    #########   ",
    };
    static const char* const closed_hand[16] = {
        "                ",
        "                ",
        "                ",
        "    ## ## ##    ",
        "   #..#..#..##  ",
        "   #..#..#..#.# ",
        "  ##........#.# ",
        " #.#..........# ",
        " #............# ",
        " #............# ",
        "  #...........# ",
        "  #..........#  ",
        "   #.........#  ",
        "    #.......#   ",
        "    #.......#   ",
        "    #########   ",
    };
    static const char* const magnifier[16] = {
        "    #####       ",
        "  ##.....##     ",
        " #.........#    ",
        " #....#....#    ",
        "#.....#.....#   ",
        "#...#####...#   ",
        "#.....#.....#   ",
        " #....#....#    ",
        " #.........#    ",
        "  ##.....###    ",
        "    #####.###   ",
        "          ####  ",
        "           #### ",
        "            ####",
        "             ###",
        "                ",
    };
    const char* const* rows = nullptr;
    switch (cursor) {
    // Hot spots count pixels of the finished picture, not cells. (16, 16) is its middle; the
    // magnifier's (13, 13) falls in row 6, column 6, on the upright of the plus.
    case Cursor::Grab: rows = open_hand, hot_x = 16, hot_y = 16; break;
    case Cursor::Grabbing: rows = closed_hand, hot_x = 16, hot_y = 16; break;
    case Cursor::ZoomIn: rows = magnifier, hot_x = 13, hot_y = 13; break;
    // The hot spot is left untouched here, so callers may use it only with a surface.
    default: return nullptr;
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    auto* px = static_cast<Uint8*>(s->pixels);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            char cell = rows[y / 2][x / 2];
            // Rows are addressed by pitch because SDL may pad them. Pixel x = 9, y = 7 takes row
            // 3, column 4 of the drawing and starts 36 bytes into its line.
            Uint8* p = px + y * s->pitch + x * 4;
            Uint8 v = cell == '#' ? 0 : 255;
            p[0] = p[1] = p[2] = v;
            p[3] = cell == ' ' ? 0 : 255;
        }
    // The caller owns the surface and has to free it.
    return s;
}

}  // namespace qz::ui
