// The test script of test builds: commands turned into SDL events, screenshots and item lists.

#ifdef QZ_TEST_HOOKS

#include "test_script_p.h"

#include <qz/core/files.h>

#include <qz/render/target.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qz::ui {

namespace {

// Replays a script of UI commands as SDL events, spread over frames so that the program sees them
// like real input. The script is read and checked as a whole before anything runs. Before a frame,
// leftover events of the current step go first, then waiting frames are counted down, and only
// then are new commands taken. Items are looked up in the log of the previous frame. A screenshot
// is only requested before the frame and written after it, so both frame calls must be made in
// turn.
void say(const std::string& text) { std::fprintf(stderr, "test script: %s\n", text.c_str()); }

// Carriage returns are cut only at the end, which makes scripts with CRLF line ends work.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

SDL_Event mouse_button(bool down, Point p, Uint8 button, Uint8 clicks) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = clicks;
    // SDL's mouse events carry whole window coordinates, so fractions are cut off: 10.7 becomes
    // 10.
    e.button.x = int(p.x);
    e.button.y = int(p.y);
    return e;
}

SDL_Event mouse_motion(Point p) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = int(p.x);
    e.motion.y = int(p.y);
    return e;
}

// The frames of a click at `p`: the pointer arrives, the button goes down, then up (twice for a double
// click), one step per frame as a hand would.
std::vector<std::vector<SDL_Event>> click_frames(Point p, Uint8 button, bool twice) {
    std::vector<std::vector<SDL_Event>> frames{{mouse_motion(p)}, {mouse_button(true, p, button, 1)},
                                               {mouse_button(false, p, button, 1)}};
    // The click count of 2 marks the second press and release as part of a double click.
    if (twice) {
        frames.push_back({mouse_button(true, p, button, 2)});
        frames.push_back({mouse_button(false, p, button, 2)});
    }
    return frames;
}

}  // namespace

// Null also when the script does not parse; the reason is then printed and the program runs
// without a script.
std::unique_ptr<TestScript> TestScript::from_environment() {
    const char* path = std::getenv("QZ_UI_TEST_SCRIPT");
    if (!path || !*path) return nullptr;
    auto bytes = read_regular_file(path);
    if (!bytes) {
        say(std::string("cannot read ") + path);
        return nullptr;
    }
    auto commands = parse({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
    if (!commands) {
        say(commands.error().to_string());
        return nullptr;
    }
    return std::make_unique<TestScript>(std::move(*commands));
}

// The first bad line fails the whole script, with its number counted from 1 and including blank
// and comment lines.
Result<std::vector<TestScript::Command>> TestScript::parse(std::string_view text) {
    std::vector<Command> out;
    int line_number = 0;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = trim(text.substr(0, nl));
        // Without a final newline the last line is still read, and the empty rest ends the loop.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++line_number;
        if (line.empty() || line.front() == '#') continue;
        auto space = line.find(' ');
        Command c{std::string(line.substr(0, space)), {}};
        std::string_view rest = space == std::string_view::npos ? std::string_view() : trim(line.substr(space));
        static const char* const whole_line[] = {"click", "right_click", "double_click", "text", "drop", "screenshot", "items"};
        bool unsplit = false;
        // These verbs keep the rest of the line as one argument, so "drop my film.qzd" has one and
        // "click_at 10 20" has two.
        for (const char* v : whole_line) unsplit |= c.verb == v;
        if (unsplit) {
            // An empty rest adds no argument, so a bare "click" fails the count check below.
            if (!rest.empty()) c.args.emplace_back(rest);
        } else {
            std::istringstream words{std::string(rest)};
            for (std::string w; words >> w;) c.args.push_back(w);
        }
        static const std::pair<const char*, std::size_t> arity[] = {
            {"wait", 1}, {"move", 2}, {"click", 1}, {"right_click", 1}, {"double_click", 1}, {"click_at", 2},
            {"key", 1}, {"text", 1}, {"drop", 1}, {"close", 0}, {"screenshot", 1}, {"items", 1}};
        bool known = false;
        for (auto [verb, n] : arity)
            if (c.verb == verb) {
                known = true;
                // "key" takes its name plus optional modifiers, so its count in the table is only
                // a minimum.
                bool ok = c.verb == "key" ? c.args.size() >= 1 : c.args.size() == n;
                if (!ok) return fail("Testskript Zeile " + std::to_string(line_number) + ": falsche Argumente für " + c.verb);
            }
        if (!known) return fail("Testskript Zeile " + std::to_string(line_number) + ": unbekannt: " + c.verb);
        out.push_back(std::move(c));
    }
    return out;
}

void TestScript::push_now(const SDL_Event& e) {
    // SDL_PushEvent wants a non-const pointer and copies the event into its queue, so a local copy
    // is enough.
    SDL_Event copy = e;
    SDL_PushEvent(&copy);
}

void TestScript::before_frame(const ItemLog& last_items) {
    // One list per frame: a button press and its release must not arrive together, and no later
    // command may overtake them.
    if (!queued_.empty()) {
        for (const SDL_Event& e : queued_.front()) push_now(e);
        queued_.erase(queued_.begin());
        return;
    }
    if (wait_frames_ > 0) {
        --wait_frames_;
        return;
    }
    // Most commands end the frame by returning; "items" and a click given up on continue with the
    // next command in the same frame.
    while (next_ < commands_.size()) {
        const Command& c = commands_[next_];
        auto number = [&](std::size_t i) { return float(std::atof(c.args[i].c_str())); };
        // Sends the first list now and leaves the rest for later frames. A click begun in frame 10
        // moves the pointer in 10, presses in 11 and releases in 12, and the next command runs in
        // 13.
        auto start = [&](std::vector<std::vector<SDL_Event>> frames) {
            queued_ = std::move(frames);
            for (const SDL_Event& e : queued_.front()) push_now(e);
            queued_.erase(queued_.begin());
        };
        if (c.verb == "items") {
            std::ofstream out(c.args[0]);
            for (std::size_t i = 0; i < last_items.size(); ++i) {
                const UiItem& it = last_items[i];
                out << it.rect.min.x << ' ' << it.rect.min.y << ' ' << it.rect.max.x << ' ' << it.rect.max.y << ' '
                    << it.key << '\n';
            }
            say("items " + c.args[0]);
            ++next_;
            continue;
        }
        if (c.verb == "click" || c.verb == "right_click" || c.verb == "double_click") {
            const UiItem* item = last_items.find(c.args[0]);
            if (!item) {
                // Returning without advancing next_ repeats the search in the next frame. The
                // 301st miss in a row logs the failure and skips the command, so a missing item
                // does not hang the script.
                if (++search_frames_ <= 300) return;  // drawn later, perhaps
                say("no item " + c.args[0]);
                search_frames_ = 0;
                ++next_;
                continue;
            }
            // Each search starts with its full 300 frames.
            search_frames_ = 0;
            Point p = item->rect.center();
            say(c.verb + " " + c.args[0] + " at " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
            start(click_frames(p, c.verb == "right_click" ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT, c.verb == "double_click"));
            ++next_;
            return;
        }
        std::string echo = c.verb;
        for (const std::string& a : c.args) echo += " " + a;
        say(echo);
        ++next_;
        if (c.verb == "wait") {
            // The current frame counts as the first: "wait 3" uses this one and two more. Zero or
            // text that is no number still takes this one frame.
            wait_frames_ = std::max(0, std::atoi(c.args[0].c_str()) - 1);
        } else if (c.verb == "move") {
            push_now(mouse_motion({number(0), number(1)}));
        } else if (c.verb == "click_at") {
            start(click_frames({number(0), number(1)}, SDL_BUTTON_LEFT, false));
        } else if (c.verb == "key") {
            SDL_Keycode key = SDL_GetKeyFromName(c.args[0].c_str());
            Uint16 mod = 0;
            for (std::size_t i = 1; i < c.args.size(); ++i) {
                // Modifiers are set only in the event itself; no separate press of the modifier
                // key is sent, and other words are ignored.
                if (c.args[i] == "ctrl") mod |= KMOD_LCTRL;
                if (c.args[i] == "shift") mod |= KMOD_LSHIFT;
                if (c.args[i] == "alt") mod |= KMOD_LALT;
            }
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.state = SDL_PRESSED;
            e.key.keysym.sym = key;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
            e.key.keysym.mod = mod;
            SDL_Event up = e;
            up.type = SDL_KEYUP;
            up.key.state = SDL_RELEASED;
            // Press and release fall in two successive frames.
            start({{e}, {up}});
        } else if (c.verb == "text") {
            // SDL's text events hold at most 31 bytes; longer text arrives in pieces, cut between characters.
            std::string_view rest = c.args[0];
            while (!rest.empty()) {
                // With a two-byte character at bytes 30 and 31, byte 31 is a continuation byte, so
                // the piece shrinks from 31 to 30 bytes and the character moves to the next one.
                // All pieces go out in the same frame.
                std::size_t n = std::min<std::size_t>(rest.size(), 31);
                while (n < rest.size() && n > 0 && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80) --n;
                SDL_Event e{};
                e.type = SDL_TEXTINPUT;
                // copy writes no terminator; the zeroed event supplies it, since a piece leaves at
                // least one byte of the buffer free.
                rest.copy(e.text.text, n);
                push_now(e);
                rest.remove_prefix(n);
            }
        } else if (c.verb == "drop") {
            SDL_Event e{};
            e.type = SDL_DROPFILE;
            e.drop.file = SDL_strdup(c.args[0].c_str());  // freed by the reader of the event
            push_now(e);
        } else if (c.verb == "close") {
            SDL_Event e{};
            e.type = SDL_QUIT;
            push_now(e);
        } else if (c.verb == "screenshot") {
            // Only the path is noted: wants_capture now holds for the frame about to be drawn, and
            // after_frame writes the file.
            screenshot_ = c.args[0];
        }
        return;
    }
    // Reached only with no events queued and no frames left to wait. A pending screenshot holds
    // the message back, so whoever waits for "done" finds the file written.
    if (!done_logged_ && screenshot_.empty()) {
        say("done");
        done_logged_ = true;
    }
}

void TestScript::after_frame(const std::vector<std::uint8_t>& rgba, int width, int height, const ItemLog&) {
    if (screenshot_.empty()) return;
    auto png = render::encode_png(rgba, std::uint32_t(width), std::uint32_t(height));
    if (png && !rgba.empty()) {
        std::ofstream(screenshot_, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        say("screenshot written " + screenshot_);
    } else {
        say("screenshot failed " + screenshot_);
    }
    // Cleared after a failure too, so the capture is not retried and running can become false.
    screenshot_.clear();
}

}  // namespace qz::ui

#endif
