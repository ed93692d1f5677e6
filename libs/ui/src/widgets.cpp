// Widgets with responses: the toolkit's widgets, their labels mapped for it, their state read back after
// each call and logged for the test harness.

#include "qz/ui/widgets.h"

#include "qz/ui/ui_text.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>

namespace qz::ui {

namespace {

// Wraps ImGui widgets so that a call returns a Resp telling what happened to the widget. A wrapper
// maps its label with to_ui, calls the toolkit, lets last_item turn the toolkit's last-item state
// into the response, corrects the fields it knows better and logs the item under the unmapped
// label. No other item may be submitted between a widget and that read. What outlives a frame
// (drags, text buffers, splitter start sizes) lives in the context's Memory under keys derived
// from widget ids.
Point point(ImVec2 v) { return {v.x, v.y}; }
ImVec2 vec(Point p) { return {p.x, p.y}; }

// The log may hand back an entry with an earlier item's values, so the fields are assigned even
// when they are at their defaults.
void log_item(ItemKind kind, std::string_view label, const Resp& r, bool selected = false, std::uint32_t color = 0) {
    UiItem& it = ui_context().items().add();
    it.kind = kind;
    it.id = r.id;
    it.key.assign(label);
    it.rect = r.rect;
    it.selected = selected;
    it.color = color;
}

// A widget's label as given (for the item log) and in the toolkit's form, measured once.
struct Label {
    // Must stay declared before `ui`: members are initialised in declaration order, and `ui` is
    // built from this view. A null text becomes an empty one here.
    std::string_view given;
    const char* ui;
    explicit Label(const char* text) : given(text ? text : ""), ui(to_ui(given.data(), given.size())) {}
};

struct DragState {
    int button = 0;  // toolkit index: 0 primary, 1 secondary, 2 middle
};

// SDL numbers the buttons 1 left, 2 middle, 3 right, so the toolkit's 1 (secondary) becomes 3 and
// its 2 (middle) becomes 2.
int sdl_button(int toolkit_index) { return toolkit_index == 0 ? 1 : toolkit_index == 1 ? 3 : 2; }

// ImGui marks a missing pointer with coordinates of -FLT_MAX; half of that is a threshold no real
// position reaches.
bool pointer_known(const ImGuiIO& io) { return io.MousePos.x > -FLT_MAX / 2 && io.MousePos.y > -FLT_MAX / 2; }

// The last item's response from the toolkit's state; `clicked` is what the widget itself reported.
Resp last_item(bool clicked) {
    // Describes whichever item was submitted last, so it has to run directly after the widget
    // call.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiIO& io = g.IO;
    Resp r;
    r.id = g.LastItemData.ID;
    r.rect = {point(g.LastItemData.Rect.Min), point(g.LastItemData.Rect.Max)};
    r.hovered = ImGui::IsItemHovered();
    r.clicked = clicked;
    // The press must have started inside the rectangle as well: a button pressed elsewhere and
    // released over the item is no click.
    auto released_here = [&](int b) { return io.MouseReleased[b] && r.hovered && r.rect.contains(point(io.MouseClickedPos[b])); };
    r.secondary_clicked = released_here(1);
    r.middle_clicked = released_here(2);
    r.double_clicked = clicked && io.MouseReleased[0] && ui_context().last_release_clicks() >= 2;

    bool active = r.id != 0 && g.ActiveId == r.id;
    // On the frame of the release the item is no longer active, but it was in the previous frame.
    // That second test is what lets the end of a drag be reported.
    if (active || (r.id != 0 && g.ActiveIdPreviousFrame == r.id)) {
        Memory& memory = ui_context().memory;
        // Under a key of its own: a widget may keep its own value under its id (a text field does), and a
        // drag state in its place would free that value while the widget still holds it.
        const ImGuiID key = ImHashStr("drag", 0, r.id);
        DragState* drag = memory.get<DragState>(key);
        if (active) {
            int held = -1;
            // The lowest toolkit index wins when several buttons are down, so primary comes before
            // secondary and middle.
            for (int b = 0; b < 3 && held < 0; ++b)
                if (io.MouseDown[b]) held = b;
            if (held >= 0) r.press_origin = point(io.MouseClickedPos[held]);
            // IsMouseDragging turns true only past the toolkit's drag threshold, so a slightly
            // shaky click starts no drag. The button is stored once and stays the drag's button
            // even if another one is pressed later.
            if (!drag && held >= 0 && ImGui::IsMouseDragging(held)) {
                drag = &memory.get_or(key, DragState{held});
                r.drag_started = true;
            }
            if (drag) {
                r.dragged = true;
                r.drag_button = sdl_button(drag->button);
            }
        } else if (drag) {
            r.drag_stopped = true;
            r.drag_button = sdl_button(drag->button);
            // Removing the state makes the next press start afresh; otherwise it would count as a
            // drag before the pointer had moved.
            memory.remove(key);
        }
    }
    if (pointer_known(io)) {
        if (r.hovered) r.hover_pos = point(io.MousePos);
        // An active item keeps getting the position when the pointer has left its rectangle, which
        // drags such as the splitter's depend on.
        if (r.hovered || active) r.interact_pos = point(io.MousePos);
    }
    return r;
}

// Colours and fonts pushed for one widget and popped when it is done.
class Styled {
public:
    ~Styled() {
        // Colours, variables and fonts have separate stacks in ImGui, so the order of the three
        // pops is free; the counts must equal the pushes.
        if (colors_) ImGui::PopStyleColor(colors_);
        if (vars_) ImGui::PopStyleVar(vars_);
        if (font_) ImGui::PopFont();
    }
    void color(int which, std::uint32_t c) {
        ImGui::PushStyleColor(which, c);
        ++colors_;
    }
    void color(int which, const ImVec4& c) {
        ImGui::PushStyleColor(which, c);
        ++colors_;
    }
    void var(int which, ImVec2 v) {
        ImGui::PushStyleVar(which, v);
        ++vars_;
    }
    void font(ImFont* f) {
        // A null font keeps the current one, and nothing is pushed that the destructor would have
        // to pop.
        if (!f) return;
        ImGui::PushFont(f);
        font_ = true;
    }

private:
    int colors_ = 0, vars_ = 0;
    bool font_ = false;
};

// A printf format for a double, with the suffix's percent signs escaped.
const char* number_format(const NumberOptions& o) {
    // Static, so the returned pointer holds only until the next call; the text is used up by the
    // widget call it is passed to. Two decimals with the suffix " %" give "%.2f %%", and negative
    // decimals give "%g".
    static std::string format;
    format = o.decimals >= 0 ? "%." + std::to_string(o.decimals) + "f" : "%g";
    std::string_view suffix = needs_ui_mapping(o.suffix) ? std::string_view(to_ui(o.suffix)) : o.suffix;
    for (char c : suffix) {
        format += c;
        if (c == '%') format += '%';
    }
    return format.c_str();
}

}  // namespace

Resp item_resp(std::string_view label, ItemKind kind) {
    ImGuiIO& io = ImGui::GetIO();
    Resp r = last_item(false);
    // The item was drawn by the caller, so no widget reports a press and the click is worked out
    // from the pointer: pressed and released inside the rectangle, without a drag having ended on
    // this release.
    r.clicked = io.MouseReleased[0] && r.hovered && r.rect.contains(point(io.MouseClickedPos[0])) && !r.drag_stopped;
    r.double_clicked = r.clicked && ui_context().last_release_clicks() >= 2;
    r.changed = ImGui::IsItemEdited();
    log_item(kind, label, r);
    return r;
}

// ---- text ----------------------------------------------------------------------------------------------

Resp label(std::string_view text, const TextStyle& style) {
    Styled s;
    s.font(style.font);
    // An explicit colour takes precedence over `weak`.
    if (style.color) s.color(ImGuiCol_Text, *style.color);
    else if (style.weak) s.color(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
    // Position 0 wraps at the right end of the window's content region.
    if (style.wrap) ImGui::PushTextWrapPos(0);
    if (needs_ui_mapping(text)) {
        const char* t = to_ui(text);
        ImGui::TextUnformatted(t);
    } else {
        // The text is passed with its end because a view need not be null-terminated. This also
        // avoids the per-frame copy that to_ui makes of a view.
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
    }
    if (style.wrap) ImGui::PopTextWrapPos();
    Resp r = last_item(false);
    log_item(ItemKind::Label, text, r, false, style.color.value_or(0));
    return r;
}

namespace {

Resp label_in(std::string_view text, ImFont* font, bool weak) {
    TextStyle style;
    style.font = font;
    style.weak = weak;
    return label(text, style);
}

}  // namespace

Resp heading(std::string_view text) { return label_in(text, ui_context().fonts.heading, false); }
Resp strong(std::string_view text) { return label_in(text, ui_context().fonts.bold, false); }
Resp weak(std::string_view text) { return label_in(text, nullptr, true); }

// ---- buttons and toggles -------------------------------------------------------------------------------

Resp button(const char* text, const ButtonStyle& style) {
    Styled s;
    s.font(style.font);
    const ImGuiStyle& st = ImGui::GetStyle();
    if (!style.frame && !style.selected)
        for (int c : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive}) s.color(c, IM_COL32(0, 0, 0, 0));
    if (style.selected) {
        // `st` is the live style, which pushes change, but ButtonActive is still the original
        // here: a selected button skips the transparent colours above.
        s.color(ImGuiCol_Button, st.Colors[ImGuiCol_ButtonActive]);
        s.color(ImGuiCol_ButtonHovered, st.Colors[ImGuiCol_ButtonActive]);
    }
    if (style.text_color) s.color(ImGuiCol_Text, *style.text_color);
    if (style.small) s.var(ImGuiStyleVar_FramePadding, {st.FramePadding.x, 0});
    const Label l(text);
    ImVec2 size{0, 0};
    if (style.min_size.x > 0 || style.min_size.y > 0) {
        // The last argument leaves out whatever follows "##", which is not drawn either.
        ImVec2 natural = ImGui::CalcTextSize(l.ui, nullptr, true);
        float pad_y = style.small ? 0 : st.FramePadding.y;
        // The minimum only enlarges: text 40 wide with padding 4 needs 48, so a minimum of 60
        // gives 60 and a minimum of 0 on this axis gives 48.
        size = {std::fmax(style.min_size.x, natural.x + st.FramePadding.x * 2),
                std::fmax(style.min_size.y, natural.y + pad_y * 2)};
    }
    bool pressed = ImGui::Button(l.ui, size);
    Resp r = last_item(pressed);
    log_item(ItemKind::Button, l.given, r, style.selected, style.text_color.value_or(0));
    return r;
}

Resp selectable(const char* text, bool selected, Point size) {
    const Label l(text);
    bool pressed = ImGui::Selectable(l.ui, selected, ImGuiSelectableFlags_None, vec(size));
    Resp r = last_item(pressed);
    log_item(ItemKind::Selectable, l.given, r, selected);
    return r;
}

Resp checkbox(const char* text, bool& value) {
    const Label l(text);
    bool pressed = ImGui::Checkbox(l.ui, &value);
    Resp r = last_item(pressed);
    r.changed = pressed;
    // The toolkit has already flipped `value`, so the log shows the state after the press.
    log_item(ItemKind::Checkbox, l.given, r, value);
    return r;
}

Resp radio(const char* text, bool active) {
    const Label l(text);
    bool pressed = ImGui::RadioButton(l.ui, active);
    Resp r = last_item(pressed);
    // Logged with the Checkbox kind, and with the state the caller passed in, not the one a press
    // leads to.
    log_item(ItemKind::Checkbox, l.given, r, active);
    return r;
}

// ---- menus and combos ----------------------------------------------------------------------------------

Resp begin_menu(const char* text, bool enabled) {
    const Label l(text);
    // When this is true the menu is open for its items and end_menu has to follow; when false,
    // end_menu must not be called. The same pairing holds for begin_combo and end_combo.
    bool open = ImGui::BeginMenu(l.ui, enabled);
    Resp r = last_item(false);
    r.open = open;
    log_item(ItemKind::Menu, l.given, r, open);
    return r;
}

void end_menu() { ImGui::EndMenu(); }

Resp menu_item(const char* text, bool enabled, bool checked) {
    const Label l(text);
    bool pressed = ImGui::MenuItem(l.ui, nullptr, checked, enabled);
    Resp r = last_item(pressed);
    log_item(ItemKind::MenuItem, l.given, r, checked);
    return r;
}

Resp begin_combo(const char* id, const char* preview, float width) {
    // Applies to the next item only; a width of 0 or less keeps the toolkit's default.
    if (width > 0) ImGui::SetNextItemWidth(width);
    bool open = ImGui::BeginCombo(to_ui(id), to_ui(preview));
    Resp r = last_item(false);
    r.open = open;
    log_item(ItemKind::Combo, id, r, open);
    return r;
}

void end_combo() { ImGui::EndCombo(); }

// ---- sections and tooltips -----------------------------------------------------------------------------

Resp collapsing(const char* text, bool default_open) {
    const Label l(text);
    bool open = ImGui::CollapsingHeader(l.ui, default_open ? ImGuiTreeNodeFlags_DefaultOpen : 0);
    Resp r = last_item(false);
    // Reports a change of the open state, so opening the header from the keyboard counts as well.
    r.clicked = ImGui::IsItemToggledOpen();
    r.open = open;
    log_item(ItemKind::Section, l.given, r, open);
    return r;
}

void hover_text(std::string_view text) {
    // Refers to the item submitted last, so the call belongs directly after its widget.
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(to_ui(text));
    ImGui::EndTooltip();
}

// ---- fields --------------------------------------------------------------------------------------------

namespace {

// What a text field keeps between frames.
struct FieldState {
    std::string buffer;       // the text in the toolkit's form
    std::string last_edit;    // the caller's text as last edited, for Escape that keeps it
    // 0 stands for a field that has not been shown yet.
    std::uint64_t last_frame = 0;
    bool active = false;
    std::size_t sel_start = 0, sel_end = 0;  // characters
};

int field_callback(ImGuiInputTextCallbackData* data) {
    auto* state = static_cast<FieldState*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        // The toolkit is about to write this many bytes. Resizing may move the storage, so the
        // toolkit must be given the new address.
        state->buffer.resize(std::size_t(data->BufTextLen));
        data->Buf = state->buffer.data();
        return 0;
    }
    // Typed text that the toolkit would have dropped (characters above U+FFFF), inserted at the caret.
    if (std::string typed = ui_context().take_typed(); !typed.empty()) {
        // InsertChars does not replace a selection by itself, so the selected text is deleted
        // first and the caret set to where it began.
        if (data->HasSelection()) {
            int a = std::min(data->SelectionStart, data->SelectionEnd);
            data->DeleteChars(a, std::abs(data->SelectionEnd - data->SelectionStart));
            data->CursorPos = a;
        }
        data->InsertChars(data->CursorPos, typed.data(), typed.data() + typed.size());
        data->SelectionStart = data->SelectionEnd = data->CursorPos;
    }
    std::string_view text(data->Buf, std::size_t(data->BufTextLen));
    // Without a selection the toolkit leaves its ends where the last one was: the caret is the range then.
    auto a = std::size_t(std::max(data->CursorPos, 0)), b = a;
    if (data->HasSelection()) {
        a = std::size_t(std::max(std::min(data->SelectionStart, data->SelectionEnd), 0));
        b = std::size_t(std::max(data->SelectionStart, data->SelectionEnd));
    }
    // Byte offsets become character counts: with the caret after "aé", byte 3 becomes 2. The
    // minimum keeps substr within the text.
    state->sel_start = code_point_count(text.substr(0, std::min(a, text.size())));
    state->sel_end = code_point_count(text.substr(0, std::min(b, text.size())));
    return 0;
}

}  // namespace

Resp text_field(const char* id, std::string& text, const TextFieldOptions& o) {
    UiContext& ctx = ui_context();
    const char* l = to_ui(id);
    // The same label in the same window gives the id the input widget will use, so this key also
    // finds the toolkit's edit state below.
    ImGuiID key = ImGui::GetID(l);
    FieldState& state = ctx.memory.get_or(key, FieldState{});
    // A gap in the frame numbers means the field was not shown: last seen in frame 10, it appears
    // anew in frame 12 but not in frame 11.
    bool appeared = state.last_frame == 0 || state.last_frame + 1 != ctx.frame_number();
    state.last_frame = ctx.frame_number();
    // Asked once only: a field that asked every frame would take back every key, Escape included.
    if (o.take_focus && appeared) ImGui::SetKeyboardFocusHere();
    if (o.follow_text && state.active && text != state.last_edit)
        if (ImGuiInputTextState* edit = ImGui::GetInputTextState(key)) {
            // The toolkit edits its own copy while the field is active: that copy takes the caller's text,
            // the caret stays where it was (within the new text), and the field's own undo steps, which
            // point into the old text, go.
            state.buffer = to_ui_string(text);
            state.last_edit = text;
            // One wide character per UTF-8 byte is always enough, plus the terminator; the call
            // below returns the length really used.
            edit->TextW.resize(int(state.buffer.size()) + 1);
            edit->CurLenW = ImTextStrFromUtf8(edit->TextW.Data, edit->TextW.Size, state.buffer.c_str(), nullptr);
            edit->CurLenA = int(state.buffer.size());
            edit->CursorClamp();
            edit->Stb.undostate.undo_point = 0;
            edit->Stb.undostate.undo_char_point = 0;
            // Redo records are stored from the end of their arrays downwards, so both indices at
            // the maximum mean an empty redo list.
            edit->Stb.undostate.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
            edit->Stb.undostate.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
        }
    // While the field is active its buffer belongs to the edit in progress. Otherwise it is
    // rebuilt only if the field appeared or the caller changed the text since `last_edit`.
    if (!state.active && (appeared || text != state.last_edit)) {
        state.buffer = to_ui_string(text);
        state.last_edit = text;
    }
    // Resize lets the string grow with the typing; Always runs the callback in each active frame,
    // which keeps the caret and selection current.
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackAlways;
    bool edited = false;
    if (o.multiline) {
        edited = ImGui::InputTextMultiline(l, state.buffer.data(), state.buffer.capacity() + 1, vec(o.size), flags,
                                           field_callback, &state);
    } else {
        if (o.size.x > 0) ImGui::SetNextItemWidth(o.size.x);
        edited = o.hint ? ImGui::InputTextWithHint(l, to_ui(o.hint), state.buffer.data(), state.buffer.capacity() + 1,
                                                   flags, field_callback, &state)
                        : ImGui::InputText(l, state.buffer.data(), state.buffer.capacity() + 1, flags, field_callback,
                                           &state);
    }
    Resp r = last_item(false);
    bool active = ImGui::IsItemActive();
    r.has_focus = active;
    r.lost_focus = ImGui::IsItemDeactivated();
    // Escape and Enter both end the edit, so the key that did it is looked up in the frame of the
    // deactivation. In a multiline field Enter does not count as confirmation.
    if (r.lost_focus) {
        FrameInput& in = ctx.input();
        r.escape_pressed = in.key_pressed(SDLK_ESCAPE, false);
        r.enter_pressed = !o.multiline && !r.escape_pressed &&
                          (in.key_pressed(SDLK_RETURN, false) || in.key_pressed(SDLK_KP_ENTER, false));
    }
    if (r.escape_pressed && !o.revert_on_escape) {
        // The toolkit put the text back as it was when editing began; the caller wants the edit kept.
        edited = text != state.last_edit;
        // `last_edit` still holds the text before the toolkit's restore. The buffer has to follow
        // it, or it would keep the restored text.
        text = state.last_edit;
        state.buffer = to_ui_string(text);
    } else if (edited) {
        text = from_ui(state.buffer);
        // Remembering the text handed to the caller keeps the next frame from taking it for an
        // outside change.
        state.last_edit = text;
    }
    r.changed = edited;
    if (active) r.selection = std::pair{state.sel_start, state.sel_end};
    state.active = active;
    log_item(ItemKind::TextField, id, r, active);
    return r;
}

Resp number_field(const char* id, double& value, const NumberOptions& o) {
    if (o.width > 0) ImGui::SetNextItemWidth(o.width);
    double v = value;
    // A null bound tells the toolkit that this side is open.
    const double* lo = std::isfinite(o.min) ? &o.min : nullptr;
    const double* hi = std::isfinite(o.max) ? &o.max : nullptr;
    // AlwaysClamp covers values typed in as well as dragged ones; NoRoundToFormat keeps digits the
    // format does not show.
    bool edited = ImGui::DragScalar(to_ui(id), ImGuiDataType_Double, &v, float(o.speed), lo, hi, number_format(o),
                                    ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoRoundToFormat);
    Resp r = last_item(false);
    // Works on the copy `v`, so an entry that is infinite or not a number leaves the caller's
    // value alone.
    if (edited && std::isfinite(v)) {
        value = std::fmin(std::fmax(v, o.min), o.max);
        r.changed = true;
    }
    r.has_focus = ImGui::IsItemActive();
    r.lost_focus = ImGui::IsItemDeactivated();
    log_item(ItemKind::NumberField, id, r);
    return r;
}

Resp slider(const char* id, double& value, const NumberOptions& o) {
    if (o.width > 0) ImGui::SetNextItemWidth(o.width);
    // A slider needs two ends, so an open side falls back to 0 or 1.
    double v = value, lo = std::isfinite(o.min) ? o.min : 0, hi = std::isfinite(o.max) ? o.max : 1;
    bool edited = ImGui::SliderScalar(to_ui(id), ImGuiDataType_Double, &v, &lo, &hi, number_format(o),
                                      ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoRoundToFormat);
    Resp r = last_item(false);
    if (edited && std::isfinite(v)) {
        value = std::fmin(std::fmax(v, lo), hi);
        r.changed = true;
    }
    r.has_focus = ImGui::IsItemActive();
    r.lost_focus = ImGui::IsItemDeactivated();
    log_item(ItemKind::Slider, id, r);
    return r;
}

// ---- interactive regions -------------------------------------------------------------------------------

Resp interact(const char* id, Point size) {
    // InvisibleButton does not accept a zero size, so an empty region still gets one unit each
    // way.
    ImGui::InvisibleButton(to_ui(id), {std::fmax(size.x, 1.0f), std::fmax(size.y, 1.0f)},
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                               ImGuiButtonFlags_MouseButtonMiddle);
    ImGuiIO& io = ImGui::GetIO();
    Resp r = last_item(false);
    // A release over the region after a press on it that did not become a drag is a click of that button.
    bool released_here = ImGui::IsItemDeactivated() && r.hovered && !r.drag_stopped;
    r.clicked = released_here && io.MouseReleased[0];
    r.secondary_clicked = released_here && io.MouseReleased[1];
    r.middle_clicked = released_here && io.MouseReleased[2];
    r.double_clicked = r.clicked && ui_context().last_release_clicks() >= 2;
    log_item(ItemKind::Region, id, r);
    return r;
}

Resp splitter(const char* id, const Rect& grip, SplitAxis axis, float grows, float shown, float min, float max,
              float& size, bool inner) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect bb({grip.min.x, grip.min.y}, {grip.max.x, grip.max.y});
    // Passing false replaces the current clip rectangle instead of intersecting with it, so a grip
    // reaching beyond the window's clip area can still be hit.
    ImGui::PushClipRect(bb.Min, bb.Max, false);
    const ImGuiID gid = window->GetID(id);
    bool hovered = false, held = false;
    if (ImGui::ItemAdd(bb, gid)) ImGui::ButtonBehavior(bb, gid, &hovered, &held);
    ImGui::PopClipRect();
    Resp r = item_resp(id, ItemKind::Region);
    if (hovered || held) {
        ImGui::SetMouseCursor(axis == SplitAxis::X ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
        window->DrawList->AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(held ? ImGuiCol_SeparatorActive : ImGuiCol_SeparatorHovered));
    } else if (inner) {
        const float y = std::floor(bb.GetCenter().y) + 0.5f;
        window->DrawList->AddLine({bb.Min.x, y}, {bb.Max.x, y}, ImGui::GetColorU32(ImGuiCol_Separator));
    }
    // The size at the drag's start, beside what the widgets keep under the grip's own id.
    Memory& memory = ui_context().memory;
    const ImGuiID start_id = ImHashStr("start", 0, r.id);
    if (r.drag_started) memory.set(start_id, shown);
    if (r.dragged && r.press_origin && r.interact_pos)
        if (const float* start = memory.get<float>(start_id)) {
            // The travel is measured from the press and applied to the size at the start, not
            // added up frame by frame. With start 200, `grows` -1 and 30 units of travel the size
            // is 170; with a minimum of 180 it stays at 180 until the pointer has come back far
            // enough. If max is below min, min wins.
            const float travel = axis == SplitAxis::X ? r.interact_pos->x - r.press_origin->x : r.interact_pos->y - r.press_origin->y;
            size = std::fmax(min, std::fmin(*start + grows * travel, max));
        }
    if (r.drag_stopped) memory.remove(start_id);
    return r;
}

}  // namespace qz::ui
