// The code editor widget: the frame's keys and pointer applied to the editing core, the rows laid out
// (cached per text, width and font) and only the visible ones drawn.
//
// Sections: state and glyphs · keys · the widget · focus and cursor requests.

#include "qz/ui/code_editor.h"

#include "qz/ui/code_edit.h"
#include "qz/ui/platform.h"
#include "qz/ui/ui_context.h"
#include "qz/ui/ui_text.h"
#include "qz/ui/widgets.h"

#include <qz/core/text.h>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace qz::ui {

// ---- state and glyphs ------------------------------------------------------------------------------------

namespace {

struct EditorState {
    CodeEdit edit;
    std::string last_text;  // the text as the widget last returned it
    bool seen = false;
    bool focused = false;
    bool dragging = false;
    bool focus_request = false;
    std::optional<std::size_t> cursor_request;  // characters
    // The layout of the text at `layout_width` in `layout_font`, valid until the text changes.
    ImFont* advances_font = nullptr;
    GlyphAdvances advances;
    CodeLayout layout;
    float layout_width = -1;
    ImFont* layout_font = nullptr;
    bool layout_valid = false;
    SDL_Rect ime_rect{-1, -1, 0, 0};
    // The cursor's character index, counted again only when the cursor or the text moved.
    std::size_t counted_byte = std::size_t(-1), counted_chars = 0;
};

using StatePtr = std::shared_ptr<EditorState>;

// Kept under a key of its own: the item response keeps drag state under the widget's id.
StatePtr state_of(ImGuiID id) {
    Memory& memory = ui_context().memory;
    StatePtr& p = memory.get_or(ImHashStr("code_editor", 0, id), StatePtr{});
    if (!p) p = std::make_shared<EditorState>();
    return p;
}

// The glyph the font draws for a character: the interface's astral symbols at their private-use points,
// every other character the toolkit cannot hold (and NUL, controls) as the missing glyph.
ImWchar glyph_code(char32_t c) {
    if (c > 0xFFFF) {
        for (std::size_t i = 0; i < kAstralSymbols.size(); ++i)
            if (kAstralSymbols[i] == c) return ImWchar(kAstralSymbolBase + i);
        return 0;
    }
    if (c < 0x20) return 0;
    return ImWchar(c);
}

void fill_advances(GlyphAdvances& a, ImFont* font) {
    for (int c = 0; c < 128; ++c) a.ascii[c] = font->GetCharAdvance(glyph_code(char32_t(c)));
    a.ascii[int('\t')] = a.ascii[int(' ')];
    a.other = [font](char32_t c) { return font->GetCharAdvance(glyph_code(c)); };
}

std::size_t decimal_digits(std::size_t n) {
    std::size_t d = 1;
    while (n >= 10) n /= 10, ++d;
    return d;
}

ImVec2 vec(Point p) { return {p.x, p.y}; }
Point point(ImVec2 v) { return {v.x, v.y}; }

// A row's glyphs in the colours of their runs, written into space reserved once for the row (a glyph
// call each would reserve each quad on its own).
void draw_glyphs(ImDrawList* dl, ImFont* font, std::string_view text, const CodeRow& row, std::span<const TextRun> runs,
                 std::size_t k, ImVec2 at, std::uint32_t text_col, const GlyphAdvances& advances) {
    const std::size_t room = row.end - row.begin;
    if (room == 0) return;
    dl->PrimReserve(int(room) * 6, int(room) * 4);
    std::size_t drawn = 0;
    float x = 0;
    const float scale = 1;  // the font at its own size
    for (std::size_t p = row.begin; p < row.end;) {
        while (k < runs.size() && runs[k].end <= p) ++k;
        const std::size_t at_p = p;
        const char32_t c = next_code_point(text, p);
        if (c == '\t') {
            x += advances.tab_stop() - std::fmod(x, advances.tab_stop());
            continue;
        }
        const float w = advances.advance(c);
        if (c != ' ') {
            if (const ImFontGlyph* g = font->FindGlyph(glyph_code(c)); g && g->Visible) {
                std::uint32_t col = k < runs.size() && runs[k].begin <= at_p ? runs[k].color : text_col;
                if (g->Colored) col |= ~IM_COL32_A_MASK;
                const float gx = std::floor(at.x + x), gy = std::floor(at.y);
                dl->PrimRectUV({gx + g->X0 * scale, gy + g->Y0 * scale}, {gx + g->X1 * scale, gy + g->Y1 * scale},
                               {g->U0, g->V0}, {g->U1, g->V1}, col);
                ++drawn;
            }
        }
        x += w;
    }
    dl->PrimUnreserve(int(room - drawn) * 6, int(room - drawn) * 4);
}

// ---- keys ------------------------------------------------------------------------------------------------

enum class KeyResult : std::uint8_t { None, Moved, Changed, Escape };

KeyResult apply_key(EditorState& s, std::string& text, const KeyEvent& k, const std::function<const CodeLayout&()>& layout,
                    std::size_t page_rows, Platform& platform) {
    const Modifiers m = k.modifiers;
    const bool ctrl = m.ctrl && !m.alt, shift = m.shift;
    CodeEdit& e = s.edit;
    auto moved = [&](EditMove mv, bool word = false) {
        e.move(text, mv, word, shift, layout(), page_rows);
        return KeyResult::Moved;
    };
    auto changed = [](bool c) { return c ? KeyResult::Changed : KeyResult::Moved; };
    switch (k.keycode) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        if (m.ctrl || m.alt) return KeyResult::None;
        return changed(e.insert(text, "\n", true));
    case SDLK_TAB:
        if (m.ctrl || m.alt) return KeyResult::None;
        return changed(e.insert(text, "\t", true));
    case SDLK_BACKSPACE: return changed(e.erase_back(text, m.ctrl));
    case SDLK_DELETE: return changed(e.erase_forward(text, m.ctrl));
    case SDLK_LEFT: return moved(EditMove::Left, m.ctrl);
    case SDLK_RIGHT: return moved(EditMove::Right, m.ctrl);
    case SDLK_UP: return m.ctrl ? KeyResult::None : moved(EditMove::Up);
    case SDLK_DOWN: return m.ctrl ? KeyResult::None : moved(EditMove::Down);
    case SDLK_HOME: return moved(m.ctrl ? EditMove::TextStart : EditMove::Home);
    case SDLK_END: return moved(m.ctrl ? EditMove::TextEnd : EditMove::End);
    case SDLK_PAGEUP: return moved(EditMove::PageUp);
    case SDLK_PAGEDOWN: return moved(EditMove::PageDown);
    case SDLK_ESCAPE: return KeyResult::Escape;
    default: break;
    }
    if (!ctrl) return KeyResult::None;
    switch (k.keycode) {
    case SDLK_a:
        if (shift) return KeyResult::None;
        e.select_all(text);
        return KeyResult::Moved;
    case SDLK_c:
        if (!shift && e.has_selection()) platform.set_clipboard_text(e.selected_text(text));
        return KeyResult::None;
    case SDLK_x:
        if (shift || !e.has_selection()) return KeyResult::None;
        platform.set_clipboard_text(e.selected_text(text));
        return changed(e.insert(text, {}));
    case SDLK_v:
        if (shift) return KeyResult::None;
        return changed(e.insert(text, normalized_text(platform.clipboard_text())));
    case SDLK_z: return changed(shift ? e.redo(text) : e.undo(text));
    case SDLK_y: return shift ? KeyResult::None : changed(e.redo(text));
    default: return KeyResult::None;
    }
}

// Typed text as it may enter the script: valid UTF-8, no control characters but the tab.
std::string typed_text(std::string_view s) {
    std::string valid = normalized_text(s), out;
    out.reserve(valid.size());
    for (char c : valid)
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    return out;
}

}  // namespace

// ---- the widget ------------------------------------------------------------------------------------------

CodeEditorResult code_editor(const char* id_text, std::string& text, const CodeEditorStyle& style,
                             std::span<const TextRun> runs) {
    return code_editor(id_text, text, style, [runs](std::string_view) { return runs; });
}

CodeEditorResult code_editor(const char* id_text, std::string& text, const CodeEditorStyle& style,
                             const RunSource& run_source) {
    UiContext& ctx = ui_context();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID id = ImGui::GetID(id_text);
    const StatePtr held = state_of(id);
    EditorState& s = *held;
    ImFont* font = style.font ? style.font : ImGui::GetFont();
    const float line_h = font->FontSize;
    const ImGuiStyle& st = ImGui::GetStyle();
    const Point pad{st.FramePadding.x, st.FramePadding.y};

    // A text that changed outside (a template, a document undo, another keyframe under this id).
    bool text_differs = !s.seen || text != s.last_text;
    if (text_differs) {
        s.edit.reset(text);
        s.seen = true;
        s.layout_valid = false;
    }
    if (s.cursor_request) s.edit.place(text, byte_of_char(text, *std::exchange(s.cursor_request, std::nullopt)));
    if (s.advances_font != font) {
        fill_advances(s.advances, font);
        s.advances_font = font;
        s.layout_valid = false;
    }

    const Point at = point(ImGui::GetCursorScreenPos());
    const float width = std::fmax(ImGui::GetContentRegionAvail().x, 4 * line_h);
    auto gutter_width = [&](std::size_t lines) { return float(decimal_digits(lines) + 1) * s.advances.ascii[int('0')]; };
    auto layout = [&]() -> const CodeLayout& {
        if (s.layout_valid && s.layout_font == font) {
            const float w = width - gutter_width(s.layout.line_count()) - 2 * pad.x;
            if (w == s.layout_width) return s.layout;
        }
        const std::size_t lines = std::size_t(std::count(text.begin(), text.end(), '\n')) + 1;
        const float w = std::fmax(width - gutter_width(lines) - 2 * pad.x, 1.0f);
        s.layout = CodeLayout(text, w, s.advances);
        s.layout_width = w;
        s.layout_font = font;
        s.layout_valid = true;
        return s.layout;
    };

    // A request from an earlier frame (a completion put the focus back) comes before this frame's keys.
    if (s.focus_request) {
        s.focus_request = false;
        ImGui::SetActiveID(id, window);
        ImGui::SetFocusID(id, window);
        ImGui::FocusWindow(window);
        s.focused = true;
    }
    bool focused = g.ActiveId == id && s.focused;
    bool changed = false, cursor_moved = false, escape = false;
    const std::size_t page_rows =
        std::size_t(std::fmax(1.0f, std::floor((window->InnerClipRect.GetHeight() - 2 * pad.y) / line_h) - 1));

    // Keys and text of this frame, in their order.
    if (focused) {
        FrameInput& input = ctx.input();
        Modifiers held = input.modifiers;
        for (const InputEvent& ev : input.events) {
            if (ev.consumed) continue;
            if (const KeyEvent* k = ev.get<KeyEvent>()) {
                held = k->modifiers;
                if (!k->down) continue;
                KeyResult r = apply_key(s, text, *k, layout, page_rows, ctx.platform());
                if (r == KeyResult::Changed) changed = cursor_moved = true, s.layout_valid = false;
                else if (r == KeyResult::Moved) cursor_moved = true;
                else if (r == KeyResult::Escape) escape = true;
                if (escape) break;
            } else if (const TextEvent* t = ev.get<TextEvent>()) {
                if (held.ctrl && !held.alt) continue;  // a shortcut's character, as the toolkit drops it
                // One character at a time, so that typing merges into the history by word.
                const std::string typed = typed_text(t->text);
                for (std::size_t i = 0; i < typed.size();) {
                    const std::size_t n = next_char(typed, i);
                    if (s.edit.insert(text, std::string_view(typed).substr(i, n - i), true))
                        changed = cursor_moved = true, s.layout_valid = false;
                    i = n;
                }
            }
        }
        ctx.take_typed();
    }

    const CodeLayout& rows = layout();
    const float gutter = gutter_width(rows.line_count());
    const Point origin{at.x + pad.x + gutter, at.y + pad.y};
    const std::size_t row_count = rows.rows().size();
    const float height = float(std::max<std::size_t>(std::size_t(std::max(style.min_rows, 1)), row_count)) * line_h + 2 * pad.y;
    const ImRect bb(vec(at), {at.x + width, at.y + height});
    ImGui::ItemSize(bb, st.FramePadding.y);
    const bool visible = ImGui::ItemAdd(bb, id);
    const bool hovered = ImGui::ItemHoverable(bb, id);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);

    // The pointer: a press places the cursor and takes the focus, Shift extends, a double click takes the
    // word, a drag selects; a press elsewhere ends the focus.
    ImGuiIO& io = g.IO;
    auto hit = [&](ImVec2 p) {
        const float ry = std::floor((p.y - origin.y) / line_h);
        const std::size_t row = ry < 0 ? 0 : std::min(std::size_t(ry), row_count ? row_count - 1 : 0);
        return rows.offset_at(text, row, p.x - origin.x);
    };
    if (io.MouseClicked[0]) {
        if (hovered) {
            int clicks = 1;
            for (const InputEvent& ev : ctx.input().events)
                if (const PointerButtonEvent* b = ev.get<PointerButtonEvent>(); b && b->button == 1 && b->down)
                    clicks = b->clicks;
            const std::size_t o = hit(io.MousePos);
            if (clicks >= 2) s.edit.select_word(text, o);
            else s.edit.place(text, o, io.KeyShift);
            s.dragging = clicks < 2;
            ImGui::SetActiveID(id, window);
            ImGui::SetFocusID(id, window);
            ImGui::FocusWindow(window);
            focused = true;
        } else if (focused) {
            focused = false;
            ImGui::ClearActiveID();
        }
    }
    if (escape && focused) {
        focused = false;
        ImGui::ClearActiveID();
    }
    if (focused && g.ActiveId != id) focused = false;  // another widget took it
    if (!io.MouseDown[0]) s.dragging = false;
    if (focused && s.dragging && !io.MouseClicked[0] && io.MouseDown[0]) {
        s.edit.place(text, hit(io.MousePos), true);
        // Past the visible area's edge the parent scrolls towards the pointer.
        const ImRect clip = window->InnerClipRect;
        float over = io.MousePos.y < clip.Min.y ? io.MousePos.y - clip.Min.y
                     : io.MousePos.y > clip.Max.y ? io.MousePos.y - clip.Max.y : 0;
        if (over != 0) {
            ImGui::SetScrollY(window, std::clamp(window->Scroll.y + over, 0.0f, window->ScrollMax.y));
            ctx.request_repaint();
        }
    }
    if (focused) {
        ImGui::KeepAliveID(id);
        ImGui::SetActiveIdUsingNavAndKeys();
        // Other widgets stay hoverable and clickable while the editor holds the active id: a click on one
        // drawn before it in the frame takes the id from it.
        g.ActiveIdAllowOverlap = true;
        g.WantTextInputNextFrame = 1;
    }
    const bool lost_focus = s.focused && !focused;
    s.focused = focused;

    // The cursor's slot.
    const std::size_t cursor = s.edit.cursor();
    const std::size_t cursor_row = rows.row_of(cursor);
    const float cursor_x = rows.x_of(text, cursor_row, cursor);
    const Rect cursor_rect{{cursor_x, float(cursor_row) * line_h}, {cursor_x + 1, float(cursor_row + 1) * line_h}};

    if (visible) {
        const std::span<const TextRun> runs = run_source ? run_source(text) : std::span<const TextRun>{};
        ImDrawList* dl = window->DrawList;
        ImGui::RenderFrame(bb.Min, bb.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), true, st.FrameRounding);
        const ImRect clip = window->ClipRect;
        const std::uint32_t text_col = ImGui::GetColorU32(ImGuiCol_Text);
        const std::uint32_t dim_col = ImGui::GetColorU32(ImGuiCol_TextDisabled);
        const std::uint32_t sel_col = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
        const float right = bb.Max.x - pad.x * 0.5f;
        const std::size_t first = clip.Min.y > origin.y ? std::size_t((clip.Min.y - origin.y) / line_h) : 0;
        const std::size_t last = clip.Max.y > origin.y ? std::size_t((clip.Max.y - origin.y) / line_h) + 1 : 0;
        const auto [sel_from, sel_to] = s.edit.selection();
        const float space = s.advances.ascii[int(' ')];
        // The first run that ends after a byte.
        auto run_after = [&](std::size_t byte) {
            return std::size_t(std::upper_bound(runs.begin(), runs.end(), byte,
                                                [](std::size_t b, const TextRun& r) { return b < r.end; }) -
                               runs.begin());
        };
        char number[24];
        // Rows go down the text, so the run index only moves forwards from the first visible row's.
        std::size_t ri = first < row_count ? run_after(rows.rows()[first].begin) : runs.size();
        for (std::size_t r = first; r < std::min(last, row_count); ++r) {
            const CodeRow& row = rows.rows()[r];
            const float y = origin.y + float(r) * line_h;
            if (row.first) {
                char* end = number + sizeof number;
                char* digit = end;
                for (std::size_t v = row.line + 1; v > 0 || digit == end; v /= 10) *--digit = char('0' + v % 10);
                const int n = int(end - digit);
                std::memmove(number, digit, std::size_t(n));
                const float w = float(n) * s.advances.ascii[int('0')];
                const CodeRow digits{0, std::size_t(n), 0, true, false};
                draw_glyphs(dl, font, std::string_view(number, std::size_t(n)), digits, {}, 0,
                            {origin.x - w - s.advances.ascii[int('0')] * 0.5f, y}, dim_col, s.advances);
            }
            // Backgrounds, then the selection, then the glyphs over them.
            while (ri < runs.size() && runs[ri].end <= row.begin) ++ri;
            bool backgrounds = false;
            for (std::size_t k = ri; k < runs.size() && runs[k].begin <= row.end && !backgrounds; ++k)
                backgrounds = runs[k].background != 0;
            if (backgrounds) {
                float x = 0;
                for (std::size_t p = row.begin, k = ri; p < row.end;) {
                    while (k < runs.size() && runs[k].end <= p) ++k;
                    std::size_t q = p;
                    const char32_t c = next_code_point(text, q);
                    const float w = c == '\t' ? s.advances.tab_stop() - std::fmod(x, s.advances.tab_stop()) : s.advances.advance(c);
                    if (k < runs.size() && runs[k].begin <= p && runs[k].background)
                        dl->AddRectFilled({origin.x + x, y}, {origin.x + x + w, y + line_h}, runs[k].background);
                    x += w;
                    p = q;
                }
                // A background that goes on past the row's end spans the rest of the field.
                std::size_t k = ri;
                while (k < runs.size() && runs[k].end <= row.end) ++k;
                if (k < runs.size() && runs[k].begin <= row.end && runs[k].background)
                    dl->AddRectFilled({origin.x + x, y}, {right, y + line_h}, runs[k].background);
            }
            if (sel_from < sel_to && sel_from <= row.end && sel_to >= row.begin) {
                const float x0 = rows.x_of(text, r, std::max(sel_from, row.begin));
                float x1 = rows.x_of(text, r, std::min(sel_to, row.end));
                if (sel_to > row.end && !row.soft) x1 += space;  // the line's LF is selected too
                if (x1 > x0) dl->AddRectFilled({origin.x + x0, y}, {origin.x + x1, y + line_h}, sel_col);
            }
            draw_glyphs(dl, font, text, row, runs, ri, {origin.x, y}, text_col, s.advances);
        }
        if (text.empty() && style.placeholder)
            dl->AddText(font, line_h, vec(origin), dim_col, to_ui(style.placeholder));
        if (focused)
            dl->AddLine({origin.x + cursor_rect.min.x, origin.y + cursor_rect.min.y},
                        {origin.x + cursor_rect.min.x, origin.y + cursor_rect.max.y - 1}, text_col);
    }

    if (focused && cursor_moved) {
        // The parent keeps the cursor in view.
        const ImRect clip = window->InnerClipRect;
        const float top = origin.y + cursor_rect.min.y, bottom = origin.y + cursor_rect.max.y;
        if (top < clip.Min.y) ImGui::SetScrollY(window, std::fmax(0.0f, window->Scroll.y - (clip.Min.y - top)));
        else if (bottom > clip.Max.y) ImGui::SetScrollY(window, window->Scroll.y + (bottom - clip.Max.y));
    }
    if (focused) {
        // The input method's window follows the cursor.
        SDL_Rect r{int(origin.x + cursor_rect.min.x), int(origin.y + cursor_rect.min.y), 1, int(line_h)};
        if (r.x != s.ime_rect.x || r.y != s.ime_rect.y || r.h != s.ime_rect.h) {
            s.ime_rect = r;
            SDL_SetTextInputRect(&r);
        }
    }
    if (text_differs || changed) {
        s.last_text = text;
        s.counted_byte = std::size_t(-1);
    }
    if (s.counted_byte != cursor) {
        s.counted_chars = char_index(text, cursor);
        s.counted_byte = cursor;
    }
    item_resp(id_text, ItemKind::TextField);
    CodeEditorResult out;
    out.id = id;
    out.rect = {point(bb.Min), point(bb.Max)};
    out.changed = changed;
    out.focused = focused;
    out.lost_focus = lost_focus;
    out.cursor = s.counted_chars;
    out.cursor_byte = cursor;
    out.cursor_rect = cursor_rect;
    out.text_origin = origin;
    return out;
}

// ---- focus and cursor requests ---------------------------------------------------------------------------

void set_cursor(ImGuiID id, std::size_t char_index) { state_of(id)->cursor_request = char_index; }

void request_focus(ImGuiID id) { state_of(id)->focus_request = true; }

}  // namespace qz::ui
