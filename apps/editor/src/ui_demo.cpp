// The UI layer's demo in the editor's window.

#include "qz/editor_app/ui_demo.h"

#include "qz/editor_app/help_sections.h"
#include "qz/editor_app/panel_widgets.h"
#include "qz/editor_app/translation.h"

#include <qz/core/text.h>
#include <qz/log/log.h>
#include <qz/ui/layout.h>
#include <qz/ui/ui_text.h>
#include <qz/ui/widgets.h>

#include <imgui.h>

#include <cmath>
#include <cstdio>

namespace qz::editor_app {

namespace {

// Draws a single page that shows the interface's widgets, fonts and symbols together, and opens a
// window to run it in. `run_ui_demo` creates the window, picks the language from the platform's
// locale and hands the window a callback that calls `UiDemo::draw`. The page is rebuilt on each
// call, so what must outlast a frame, such as the typed text, the toggles or the click count,
// lives in members of `UiDemo`. The symbol and face tables are built on first use and shared by
// reference after that.
const char* cap_name(LineCap cap) {
    switch (cap) {
    case LineCap::Round: return "Rund";
    case LineCap::Butt: return "Flach";
    case LineCap::Square: return "Quadrat";
    }
    return "Rund";
}

// A missing locale counts as German. Otherwise the first two bytes decide, and OR with 0x20 lowers
// ASCII capitals: "de_AT" and "DE" match, "en_US" does not. The size test must come first, as it
// keeps both index reads in bounds.
bool german_locale(const std::optional<std::string>& locale) {
    return !locale || (locale->size() >= 2 && (((*locale)[0] | 0x20) == 'd') && (((*locale)[1] | 0x20) == 'e'));
}

}  // namespace

const std::vector<std::string>& interface_symbols() {
    static const std::vector<std::string> symbols = [] {
        std::vector<std::string> out;
        // `emplace_back` returns the new, empty string, which `append_utf8` then fills in place,
        // so each symbol ends up as a string of its own.
        for (char32_t c : ui::kAstralSymbols) append_utf8(out.emplace_back(), c);
        for (char32_t c : {U'▶', U'⚠', U'✏', U'◆', U'◇', U'✖', U'➡', U'➕', U'◎', U'⟲', U'⏸', U'⏭', U'⛶', U'⬜',
                           U'↑', U'↓', U'✋', U'♪', U'⬅', U'↔', U'↝'})
            append_utf8(out.emplace_back(), c);
        return out;
    }();
    return symbols;
}

// Holds pointers to members of `UiFonts`, not fonts, so the table needs no loaded fonts and `draw`
// looks up the current font of each slot.
const std::vector<DemoFace>& demo_faces() {
    static const std::vector<DemoFace> faces = {
        {"Ubuntu Light 16", &ui::UiFonts::body},     {"Ubuntu Light 10", &ui::UiFonts::small},
        {"Ubuntu Light 18", &ui::UiFonts::large},    {"Ubuntu Bold 18", &ui::UiFonts::heading},
        {"Ubuntu Bold 16", &ui::UiFonts::bold},      {"Ubuntu Light Italic 16", &ui::UiFonts::italic},
        {"Ubuntu Mono 9", &ui::UiFonts::mono9},      {"Ubuntu Mono 10", &ui::UiFonts::mono10},
        {"Ubuntu Mono 11", &ui::UiFonts::mono11},    {"Ubuntu Light 36", &ui::UiFonts::stage_text},
    };
    return faces;
}

void UiDemo::draw(ui::FrameContext& ctx) {
    const ImGuiViewport* view = ImGui::GetMainViewport();
    // Position and size apply to the next `Begin`, so both calls have to stand before it.
    ImGui::SetNextWindowPos(view->Pos);
    ImGui::SetNextWindowSize(view->Size);
    ImGui::Begin("##demo", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);

    {
        // The braces end the row's lifetime before the separator below is drawn.
        ui::Row top("##top", ui::Row::Direction::LeftToRightWrapped);
        auto language = [&](const char* name, bool to_english) {
            ui::ButtonStyle style;
            // Marks the language in force: in English, "Deutsch" compares true with false and
            // stays unmarked, while "English" compares true with true.
            style.selected = english() == to_english;
            if (ui::button(name, style).clicked) set_english(to_english);
        };
        top.item([&] { language("Deutsch", false); });
        top.item([&] { language("English", true); });
        top.item([&] {
            if (ui::button(tr("Öffnen…   Strg+O")).clicked)
                ctx.ui.dialogs.show(ctx.platform, ui::FileDialogRequest::open({{"Quorizel / SWF / FLA", {"qzd", "swf", "fla", "xfl", "json"}}}),
                                    [this](std::optional<std::filesystem::path> path) {
                                        // Without a path a dash is stored, so `chosen_` is no
                                        // longer empty and the label below appears in that case
                                        // too. The callback holds `this`, so the demo must still
                                        // exist when the answer arrives.
                                        chosen_ = path ? path->string() : std::string("—");
                                    });
        });
        top.item([&] { toolbar_button("▶ Film testen", "Strg+Enter"); });
        top.item([&] {
            if (ui::button(tr("OK")).clicked) {
                ++clicks_;
                ctx.platform.set_title("Quorizel (" + std::to_string(clicks_) + ")");
            }
        });
        if (!chosen_.empty()) top.item([&] { ui::label(chosen_); });
    }
    ImGui::Separator();

    // Every symbol in every face.
    for (const DemoFace& face : demo_faces()) {
        ImFont* font = ctx.ui.fonts.*face.font;
        ui::TextStyle name;
        name.weak = true;
        ui::label(std::string("face:") + face.name, name);
        // A fixed start at x = 200 lines the symbols up under each other, whatever the length of
        // the face's name.
        ImGui::SameLine(200);
        ui::TextStyle glyph;
        glyph.font = font;
        bool first = true;
        for (const std::string& s : interface_symbols()) {
            // The first symbol is already on the caption's line through the call above; only the
            // later ones need their own, with a gap of 8.
            if (!first) ImGui::SameLine(0, 8);
            first = false;
            ui::label(s, glyph);
        }
    }
    ImGui::Separator();

    if (ui::begin_columns("##demo_columns", 2)) {
        ui::next_column();
        if (ui::begin_grid("##demo_grid")) {
            // Each cell, the first included, is entered through `next_cell`. Labels and fields
            // alternate, so a left-out call would put two widgets into one cell.
            ui::next_cell();
            ui::label(tr("Text"));
            ui::next_cell();
            ui::TextFieldOptions field;
            field.size = {260, 0};
            ui::text_field("##demo_text", text_, field);
            ui::next_cell();
            ui::label(tr("Breite"));
            ui::next_cell();
            ui::NumberOptions number;
            number.min = 1;
            number.max = 8192;
            number.suffix = " px";
            number.width = 120;
            ui::number_field("##demo_width", width_, number);
            ui::next_cell();
            ui::label(tr("Abstand X/Y"));
            ui::next_cell();
            filter_offset_fields(dx_, dy_);
            ui::next_cell();
            ui::label(tr("Enden / Ecken"));
            ui::next_cell();
            // The items and `end_combo` belong to an open list only, hence both stay inside the
            // condition.
            if (ui::begin_combo("##demo_cap", tr(cap_name(cap_)), 140).open) {
                line_cap_items(cap_);
                ui::end_combo();
            }
            ui::next_cell();
            ui::label(tr("Raster"));
            ui::next_cell();
            ui::checkbox(tr("Raster anzeigen   Strg+'"), grid_);
            ui::end_grid();
        }
        // The button only reports the click; flipping the flag is left to the caller.
        if (icon_toggle_button(visible_, "👁", "Ein-/Ausblenden")) visible_ = !visible_;
        ImGui::SameLine();
        if (icon_toggle_button(locked_, "🔒", "Sperren")) locked_ = !locked_;
        ImGui::SameLine();
        if (icon_toggle_button(outline_, "⬜", "Als Kontur anzeigen")) outline_ = !outline_;
        ImGui::SameLine();
        sound_name_button(true, "sprung");

        // A self-crossing outline fills even-odd: the star's centre stays empty.
        ui::Resp canvas = ui::interact("##demo_canvas", {220, 150});
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddRect({canvas.rect.min.x, canvas.rect.min.y}, {canvas.rect.max.x, canvas.rect.max.y}, IM_COL32(90, 90, 90, 255));
        std::vector<ui::Point> star;
        ui::Point c = canvas.rect.center();
        for (int i = 0; i < 5; ++i) {
            // Starts at the top (-90°, as y grows downwards) and steps by 144°, giving -90°, 54°,
            // 198°, 342° and 486°. Each edge thus skips a corner and crosses others. The radius of
            // 65 stays within half the canvas height, 75.
            double a = -M_PI / 2 + i * 4 * M_PI / 5;
            star.push_back({c.x + float(65 * std::cos(a)), c.y + float(65 * std::sin(a))});
        }
        ui::fill_polygon(dl, star, IM_COL32(61, 155, 255, 200));

        ui::next_column();
        if (ImGui::BeginChild("##demo_help", {0, 330}, true)) help_sections(english());
        // ImGui wants `EndChild` even when `BeginChild` returned false, so it stands outside the
        // condition.
        ImGui::EndChild();
        ui::end_columns();
    }

    // Moves the cursor to one line above the window's lower edge, so the status row sits at the
    // bottom however tall the content above is.
    ImGui::SetCursorPosY(ImGui::GetWindowHeight() - ImGui::GetFrameHeightWithSpacing());
    ImGui::Separator();
    {
        ui::Row status("##demo_status", ui::Row::Direction::RightToLeft);
        status.item([&] { status_summary(width_, 400, 24, visible_ ? 2 : 0); });
    }
    ImGui::End();
}

// Ignores its arguments. Returns 1 with a message on stderr if the window cannot be created, and 0
// once `run` has returned.
int run_ui_demo(int, char**) {
    qz::log::init(qz::log::Level::warn);
    qz::ignore_sigpipe();
    auto window = ui::Window::create(editor_window_options());
    if (!window) {
        std::fprintf(stderr, "quorizel: %s\n", window.error().to_string().c_str());
        return 1;
    }
    // Needs the window, whose platform supplies the locale, and comes before the first frame so
    // that it is already drawn in the right language. "fr_FR" gives English, no locale gives
    // German.
    set_english(!german_locale((*window)->platform().locale()));
    UiDemo demo;
    (*window)->run([&](ui::FrameContext& ctx) { demo.draw(ctx); });
    return 0;
}

}  // namespace qz::editor_app
