// Links and their gate, the locale, cursors and the dialog's arguments.

#include <qz/ui/cursor.h>
#include <qz/ui/file_dialog.h>
#include <qz/ui/platform.h>
#include <qz/ui/url.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qz::ui;
namespace fs = std::filesystem;

namespace {

TEST(Urls, OnlyWebAndMailLinksLongerThanSixBytes) {
    struct Case {
        const char* url;
        bool open;
    } cases[] = {
        {"http://", true},        {"https:/", false},        {"https://x.de", true}, {"mailto:a@b.de", true},
        {"mailto:", true},        {"HTTP://x.de", false},    {"file:///etc/passwd", false},
        {"javascript:alert(1)", false}, {"//x.de", false},   {"", false},            {"http:/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_openable_url(c.url), c.open) << c.url;
}

TEST(Urls, TheGateOpensOnlyAfterAUserActionAndOnePerSecond) {
    FakePlatform p;
    UrlGate gate;
    // All steps share one gate, so their order matters. The request at 0.7 comes 0.5 s after the
    // opening at 0.2 and is refused. The one at 1.3 passes because the second is counted from 0.2;
    // had the refusal at 0.7 restarted it, only 0.6 s would have gone by.
    struct Step {
        double time;
        const char* url;
        bool user_action;
        UrlDecision decision;
    } steps[] = {
        {0.0, "https://a.de", false, UrlDecision::NoUserAction},
        {0.1, "ftp://a.de", true, UrlDecision::NotOpenable},
        {0.2, "https://a.de", true, UrlDecision::Opened},
        {0.7, "https://b.de", true, UrlDecision::TooSoon},
        {1.3, "https://c.de", true, UrlDecision::Opened},
    };
    for (const Step& s : steps) {
        p.clock = s.time;
        EXPECT_EQ(open_requested_url(p, gate, s.url, s.user_action, "qz_ui"), s.decision) << s.time;
    }
    // Refused links must not reach the platform at all, whatever the reason for the refusal.
    EXPECT_EQ(p.urls, (std::vector<std::string>{"https://a.de", "https://c.de"}));
}

TEST(Cursors, RequestNamesAreExactAndFallBackToTheArrow) {
    std::pair<const char*, Cursor> cases[] = {
        {"none", Cursor::Hidden}, {"hidden", Cursor::Hidden}, {"hand", Cursor::Hand},   {"pointer", Cursor::Hand},
        {"text", Cursor::Text},   {"move", Cursor::Move},     {"wait", Cursor::Wait},   {"grab", Cursor::Grab},
        {"cross", Cursor::Crosshair}, {"crosshair", Cursor::Crosshair}, {"Hand", Cursor::Arrow}, {"", Cursor::Arrow},
    };
    // "Hand" differs from "hand" only in case and still gives the arrow, as does any name that is
    // not known.
    for (auto [name, cursor] : cases) EXPECT_EQ(cursor_for_request(name), cursor) << name;
}

TEST(Locale, TheFirstSetVariableThatNamesALocale) {
    // LC_ALL comes before LC_MESSAGES and LANG. Empty values are passed over like unset ones, and
    // so are C and POSIX, with or without a suffix such as ".UTF-8" or "@euro". "Ca_ES" shows that
    // starting with a C is not enough to be skipped. The value found is returned whole, with its
    // encoding.
    struct Case {
        const char *all, *messages, *lang;
        std::optional<std::string> locale;
    } cases[] = {
        {nullptr, nullptr, nullptr, std::nullopt},
        {"", "", "de_DE.UTF-8", "de_DE.UTF-8"},
        {"en_GB", nullptr, "de_DE", "en_GB"},
        {nullptr, "fr_FR", "de_DE", "fr_FR"},
        {"C", nullptr, "de_AT", "de_AT"},
        {"POSIX", "C", nullptr, std::nullopt},
        {"C.UTF-8", nullptr, "de_AT", "de_AT"},
        {nullptr, "POSIX@euro", "C.utf8", std::nullopt},
        {nullptr, nullptr, "Ca_ES", "Ca_ES"},
    };
    for (const Case& c : cases) {
        // A null removes the variable instead of emptying it, so no value from the previous case
        // or the caller's environment is left over.
        auto set = [](const char* name, const char* v) { v ? setenv(name, v, 1) : unsetenv(name); };
        set("LC_ALL", c.all);
        set("LC_MESSAGES", c.messages);
        set("LANG", c.lang);
        EXPECT_EQ(locale_from_environment(), c.locale) << (c.lang ? c.lang : "-");
    }
}

TEST(FileDialog, ZenityArgumentsAndAnswers) {
    // The filter is a single argument, with the name before the bar and a "*." put in front of
    // each extension.
    EXPECT_EQ(zenity_args(FileDialogRequest::open({{"Filme", {"qzd", "swf", "fla"}}})),
              (std::vector<std::string>{"--file-selection", "--file-filter=Filme | *.qzd *.swf *.fla"}));
    // A path is accepted only with status 0 and if the output is one absolute path, whose final
    // newline is dropped. A second line or a NUL byte inside makes the answer invalid instead of
    // being cut off. The NUL case passes its length of 19 explicitly, because a view made from the
    // bare literal would end at the NUL.
    struct Case {
        int status;
        std::string_view out;
        std::optional<fs::path> path;
    } cases[] = {
        {0, "/home/u/a b.qzd\n", fs::path("/home/u/a b.qzd")},
        {0, "relative.qzd\n", std::nullopt},
        {0, "", std::nullopt},
        {1, "", std::nullopt},
        {5, "/x.qzd\n", std::nullopt},
        {-1, "/x.qzd\n", std::nullopt},
        {0, "/a.qzd\n/b.qzd\n", std::nullopt},
        {0, std::string_view("/a.qzd\0/etc/passwd\n", 19), std::nullopt},
        {0, "\xFF\xFE junk", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(zenity_result(c.status, c.out).path, c.path) << c.out;
}

TEST(FileDialog, AMissingZenityCountsAsCancelled) {
    // PATH is copied because setenv() may invalidate the pointer that getenv() returned.
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1);
    // Not a fatal check, so that PATH is restored even if it fails; later tests in the process
    // share the environment.
    EXPECT_FALSE(ZenityDialog::start(FileDialogRequest::open({{"Filme", {"qzd"}}})));
    setenv("PATH", path.c_str(), 1);
}

}  // namespace

#include "sdl_platform_p.h"

namespace {

TEST(Cursors, TheDrawnShapesAreColourCursorsWithTheirHotSpotInside) {
    for (Cursor c : {Cursor::Grab, Cursor::Grabbing, Cursor::ZoomIn}) {
        // Starting outside the valid range makes the check below fail if the hot spot is never
        // set.
        int hx = -1, hy = -1;
        SDL_Surface* s = make_cursor_surface(c, hx, hy);
        ASSERT_TRUE(s) << int(c);
        EXPECT_EQ(s->w, 32);
        EXPECT_EQ(s->h, 32);
        EXPECT_TRUE(hx >= 0 && hx < 32 && hy >= 0 && hy < 32);
        int opaque = 0, dark = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Rows are stepped by pitch, which is in bytes and may be larger than 32 * 4. Byte
                // 3 of a pixel is read as its alpha and byte 0 as one colour channel.
                const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
                opaque += p[3] == 255;
                dark += p[3] == 255 && p[0] == 0;
            }
        EXPECT_GT(opaque, 100) << int(c);
        EXPECT_GT(dark, 30) << int(c);  // an outline, so it shows on light and dark ground
        // The caller owns the surface, so each one is freed before the next shape is made.
        SDL_FreeSurface(s);
    }
    int hx = 0, hy = 0;
    // A null surface stands for a shape that is not drawn here, and it leaves nothing to free.
    EXPECT_FALSE(make_cursor_surface(Cursor::Arrow, hx, hy));  // the system's
}

}  // namespace
