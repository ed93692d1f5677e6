// The UI layer's demo: its texts, what it draws and the program.

#include "qz/ui/demo/ui_demo.h"

#include <qz/core/process.h>
#include <qz/core/text.h>
#include <qz/core/translation.h>
#include <qz/log/log.h>
#include <qz/ui/layout.h>
#include <qz/ui/platform.h>
#include <qz/ui/ui_text.h>
#include <qz/ui/widgets.h>

#include <imgui.h>

#include <cmath>
#include <cstdio>

namespace qz::ui::demo {

namespace {

// The demo's texts, German as drawn, with their English.
constexpr TranslationPair kTexts[] = {
    {"Öffnen…   Strg+O", "Open…   Ctrl+O"},
    {"▶ Film testen", "▶ Test movie"},
    {"Strg+Enter", "Ctrl+Enter"},
    {"OK", "OK"},
    {"Text", "Text"},
    {"Breite", "Width"},
    {"Abstand X/Y", "Offset X/Y"},
    {"Enden / Ecken", "Caps / joins"},
    {"Raster", "Grid"},
    {"Raster anzeigen   Strg+'", "Show grid   Ctrl+'"},
    {"Rund", "Round"},
    {"Flach", "Flat"},
    {"Quadrat", "Square"},
    {"Ein-/Ausblenden", "Show/hide"},
    {"Sperren", "Lock"},
    {"Als Kontur anzeigen", "Show as outlines"},
    {"{} ausgewählt", "{} selected"},
    {"Schriften", "Faces"},
    {"Jede Zeile oben zeigt jedes Symbol der Oberfläche in einer Schrift; Symbole jenseits von U+FFFF "
     "kommen aus dem Atlas der Oberfläche.",
     "Each row above shows every symbol of the interface in one face; symbols beyond U+FFFF come from the "
     "interface's atlas."},
    {"Felder", "Fields"},
    {"• Zahlenfelder lassen sich ziehen und tippen; ihr Bereich begrenzt beides.\n"
     "• Der Stern füllt nach der Gerade-ungerade-Regel: seine Mitte bleibt leer.",
     "• Number fields can be dragged and typed; their range bounds both.\n"
     "• The star fills by the even-odd rule: its centre stays empty."},
};

// The table's order is the order of the combo's entries. The names are the German keys of kTexts,
// so they go through `tr` before they are drawn.
constexpr std::pair<const char*, LineCap> kCaps[] = {
    {"Rund", LineCap::Round}, {"Flach", LineCap::Butt}, {"Quadrat", LineCap::Square}};

const char* cap_name(LineCap cap) {
    for (const auto& [name, value] : kCaps)
        if (value == cap) return name;
    // Reached when a cap has no entry in kCaps, so the combo still gets a name to show.
    return "Rund";
}

}  // namespace

// Looks the German text itself up as the key. The map is built at the first English lookup and
// then shared by every UiDemo. A text without an entry comes back in German, so a key that differs
// from kTexts by a single character shows up untranslated instead of failing.
const char* UiDemo::tr(const char* german) const {
    if (!english_) return german;
    static const TranslationMap map = build_translation_map(kTexts);
    const char* english = map.find(german);
    return english ? english : german;
}

const std::vector<std::string>& interface_symbols() {
    // Built at the first call and kept for the whole run, so `draw` can walk the list in each
    // frame without encoding the symbols again.
    static const std::vector<std::string> symbols = [] {
        std::vector<std::string> out;
        // `emplace_back` adds an empty string and returns it, so each character is encoded into a
        // string of its own.
        for (char32_t c : kAstralSymbols) append_utf8(out.emplace_back(), c);
        for (char32_t c : {U'▶', U'⚠', U'✏', U'◆', U'◇', U'✖', U'➡', U'➕', U'◎', U'⟲', U'⏸', U'⏭', U'⛶', U'⬜',
                           U'↑', U'↓', U'✋', U'♪', U'⬅', U'↔', U'↝'})
            append_utf8(out.emplace_back(), c);
        return out;
    }();
    return symbols;
}

const std::vector<DemoFace>& demo_faces() {
    // The entries are pointers to members, not fonts: the table can exist before any font is
    // loaded, and `draw` resolves it against the fonts of the current frame.
    static const std::vector<DemoFace> faces = {
        {"Ubuntu Light 16", &UiFonts::body},     {"Ubuntu Light 10", &UiFonts::small},
        {"Ubuntu Light 18", &UiFonts::large},    {"Ubuntu Bold 18", &UiFonts::heading},
        {"Ubuntu Bold 16", &UiFonts::bold},      {"Ubuntu Light Italic 16", &UiFonts::italic},
        {"Ubuntu Mono 9", &UiFonts::mono9},      {"Ubuntu Mono 10", &UiFonts::mono10},
        {"Ubuntu Mono 11", &UiFonts::mono11},    {"Ubuntu Light 36", &UiFonts::stage_text},
    };
    return faces;
}

WindowOptions demo_window_options() {
    WindowOptions o;
    o.title = "Quorizel";
    o.width = 1400;  // the editor's first size
    o.height = 880;
    o.idle_wait_ms = 60'000;
    return o;
}

// Runs once per frame and rebuilds the whole interface. What must outlast the frame (language,
// field values, chosen path, click count) lives in the members, which the widgets change in place.
void UiDemo::draw(FrameContext& ctx) {
    const ImGuiViewport* view = ImGui::GetMainViewport();
    // Position and size apply to the next Begin, so they must come before it. Setting them in
    // every frame makes the demo follow the window when it is resized.
    ImGui::SetNextWindowPos(view->Pos);
    ImGui::SetNextWindowSize(view->Size);
    ImGui::Begin("##demo", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);

    {
        // The braces end the row's lifetime before the separator below is drawn.
        Row top("##top", Row::Direction::LeftToRightWrapped);
        auto language = [&](const char* name, bool to_english) {
            ButtonStyle style;
            // Read before the click is handled, so a click changes the highlight only when the
            // button is next drawn.
            style.selected = english_ == to_english;
            if (button(name, style).clicked) english_ = to_english;
        };
        top.item([&] { language("Deutsch", false); });
        top.item([&] { language("English", true); });
        top.item([&] {
            // `show` does not wait for the answer: the continuation runs at the start of a later
            // frame. It captures `this`, so the demo must still exist then. While another dialog
            // is up, the request is dropped and `chosen_` keeps its value.
            if (button(tr("Öffnen…   Strg+O")).clicked)
                ctx.ui.dialogs.show(ctx.platform, FileDialogRequest::open({{"Quorizel / SWF / FLA", {"qzd", "swf", "fla", "xfl", "json"}}}),
                                    [this](std::optional<std::filesystem::path> path) {
                                        // A cancelled dialog stores a dash, not an empty string,
                                        // so the label at the end of this row appears after a
                                        // cancel too.
                                        chosen_ = path ? path->string() : std::string("—");
                                    });
        });
        top.item([&] {
            button(tr("▶ Film testen"));
            hover_text(tr("Strg+Enter"));
        });
        top.item([&] {
            if (button(tr("OK")).clicked) {
                ++clicks_;
                // The first click gives the title "Quorizel (1)".
                ctx.platform.set_title("Quorizel (" + std::to_string(clicks_) + ")");
            }
        });
        if (!chosen_.empty()) top.item([&] { label(chosen_); });
    }
    ImGui::Separator();

    // Every symbol in every face.
    for (const DemoFace& face : demo_faces()) {
        ImFont* font = ctx.ui.fonts.*face.font;
        TextStyle name;
        name.weak = true;
        label(std::string("face:") + face.name, name);
        // A fixed x for the first symbol lines the rows up, however long the face's name is.
        ImGui::SameLine(200);
        TextStyle glyph;
        glyph.font = font;
        bool first = true;
        for (const std::string& s : interface_symbols()) {
            // Skipped for the first symbol: a second SameLine would replace the position 200 with
            // one 8 points after the name.
            if (!first) ImGui::SameLine(0, 8);
            first = false;
            label(s, glyph);
        }
    }
    ImGui::Separator();

    // `end_columns` is called only when this returns true; the grid and the combo below follow the
    // same pattern.
    if (begin_columns("##demo_columns", 2)) {
        next_column();
        if (begin_grid("##demo_grid")) {
            next_cell();
            label(tr("Text"));
            next_cell();
            TextFieldOptions field;
            field.size = {260, 0};
            text_field("##demo_text", text_, field);
            next_cell();
            label(tr("Breite"));
            next_cell();
            NumberOptions number;
            number.min = 1;
            number.max = 8192;
            number.suffix = " px";
            number.width = 120;
            number_field("##demo_width", width_, number);
            next_cell();
            label(tr("Abstand X/Y"));
            next_cell();
            const NumberOptions offset = NumberOptions::range(-1e9, 1e9, 0.2, 60);
            number_field("##demo_dx", dx_, offset);
            ImGui::SameLine();
            number_field("##demo_dy", dy_, offset);
            next_cell();
            label(tr("Enden / Ecken"));
            next_cell();
            // The closed combo shows the translated name, while `cap_` holds the enum value, so
            // switching the language leaves the choice alone.
            if (begin_combo("##demo_cap", tr(cap_name(cap_)), 140).open) {
                for (const auto& [name, value] : kCaps)
                    if (selectable(tr(name), cap_ == value).clicked) cap_ = value;
                end_combo();
            }
            next_cell();
            label(tr("Raster"));
            next_cell();
            checkbox(tr("Raster anzeigen   Strg+'"), grid_);
            end_grid();
        }
        // Takes the flag by reference and flips it on a click. The colour is chosen first, so it
        // shows the state before the click: white for on, grey for off. The tooltip is passed in
        // German and translated here; the icon is not.
        auto toggle = [&](bool& on, const char* icon, const char* tooltip) {
            ButtonStyle style;
            style.frame = false;
            style.small = true;
            style.text_color = on ? IM_COL32(255, 255, 255, 255) : IM_COL32(90, 90, 90, 255);
            if (button(icon, style).clicked) on = !on;
            hover_text(tr(tooltip));
        };
        toggle(visible_, "👁", "Ein-/Ausblenden");
        ImGui::SameLine();
        toggle(locked_, "🔒", "Sperren");
        ImGui::SameLine();
        toggle(outline_, "⬜", "Als Kontur anzeigen");
        ImGui::SameLine();
        ButtonStyle sound;
        sound.selected = true;
        button("🔊 sprung", sound);

        // A self-crossing outline fills even-odd: the star's centre stays empty.
        Resp canvas = interact("##demo_canvas", {220, 150});
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddRect({canvas.rect.min.x, canvas.rect.min.y}, {canvas.rect.max.x, canvas.rect.max.y}, IM_COL32(90, 90, 90, 255));
        std::vector<Point> star;
        Point c = canvas.rect.center();
        for (int i = 0; i < 5; ++i) {
            // Starts straight up (y grows downwards) and advances 144° per point: -90°, 54°, 198°,
            // 342°, 486°. Point 0 is (c.x, c.y - 65), point 1 about (c.x + 38, c.y + 53). Each
            // step skips a neighbouring corner, so the edges cross and wind twice around the
            // centre, an even count that stays unfilled. The radius of 65 fits the canvas, which
            // has 75 above and below its centre.
            double a = -M_PI / 2 + i * 4 * M_PI / 5;
            star.push_back({c.x + float(65 * std::cos(a)), c.y + float(65 * std::sin(a))});
        }
        fill_polygon(dl, star, IM_COL32(61, 155, 255, 200));

        next_column();
        if (ImGui::BeginChild("##demo_help", {0, 330}, true)) {
            TextStyle wrapped;
            wrapped.wrap = true;
            // These texts are also lookup keys and must equal the German side of kTexts. Where the
            // literals are split does not matter, as the compiler joins them.
            const std::pair<const char*, const char*> sections[] = {
                {"Schriften", "Jede Zeile oben zeigt jedes Symbol der Oberfläche in einer Schrift; Symbole jenseits von "
                              "U+FFFF kommen aus dem Atlas der Oberfläche."},
                {"Felder", "• Zahlenfelder lassen sich ziehen und tippen; ihr Bereich begrenzt beides.\n"
                           "• Der Stern füllt nach der Gerade-ungerade-Regel: seine Mitte bleibt leer."},
            };
            for (const auto& [title, text] : sections) {
                // Skipping ahead of Indent keeps Indent and Unindent paired for a closed section.
                if (!collapsing(tr(title), true).open) continue;
                ImGui::Indent();
                label(tr(text), wrapped);
                ImGui::Unindent();
            }
        }
        // Dear ImGui wants EndChild whatever BeginChild returned, so it stands outside the `if`.
        ImGui::EndChild();
        end_columns();
    }

    // Measured from the window's bottom edge, so the status line keeps its place whatever the
    // height of the content above.
    ImGui::SetCursorPosY(ImGui::GetWindowHeight() - ImGui::GetFrameHeightWithSpacing());
    ImGui::Separator();
    {
        Row status("##demo_status", Row::Direction::RightToLeft);
        // The 2 is a fixed sample value; the eye toggle shows and hides this item.
        if (visible_) status.item([&] { label(fill_in(tr("{} ausgewählt"), 2)); });
        // Reads the width field's value, so an edit there shows here in the same frame.
        status.item([&] { weak(fill_in("{} × 400 · 24 fps", width_)); });
    }
    ImGui::End();
}

int run_ui_demo(int, char**) {
    log::init(log::Level::warn);
    // Without this, writing to a pipe whose reader has gone would end the process.
    ignore_sigpipe();
    auto window = Window::create(demo_window_options());
    if (!window) {
        std::fprintf(stderr, "quorizel: %s\n", window.error().to_string().c_str());
        return 1;
    }
    // The locale comes from the window's platform, so the demo can only be built once the window
    // exists. It settles only the first language; the buttons change it later.
    UiDemo demo(english_for_locale((*window)->platform().locale()));
    (*window)->run([&](FrameContext& ctx) { demo.draw(ctx); });
    return 0;
}

}  // namespace qz::ui::demo
