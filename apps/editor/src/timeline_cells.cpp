// The strip of frame cells of one timeline row: background, grid, one bar per span in the drawn columns
// (its colour telling empty, filled, tweened and shape-changing spans), tween marks, the waveform of a
// span's sound, keyframe dots, span-end marks, script, sound and label marks, and the overlays of the
// frame selection, a drag in progress and the current cell. Everything is clipped to the row's strip.

#include "timeline_p.h"

#include <algorithm>
#include <numbers>

namespace qz::editor_app {

using editor::EditorState;

// Reduces a span to what draw_span paints. A tween counts only when the next span adjoins this
// one; has_tween without that neighbour sets broken, which draw_span shows as a red line instead
// of an arrow. The arrow length is 16.5 pixels short of the bar, and since draw_span starts it one
// cell in, its tip keeps the same distance from the bar's end whatever the duration.
SpanLook span_look(const SpanSummary& span) {
    SpanLook look;
    look.tweened = span.has_tween && span.next_adjacent;
    look.broken = span.has_tween && !look.tweened;
    if (look.tweened) look.bar = span.changes_shape ? rgb(63, 138, 90) : rgb(106, 79, 154);
    else look.bar = span.has_elements ? rgb(150, 150, 150) : rgb(70, 70, 70);
    if (look.tweened && span.duration >= 2) look.arrow = float(double(kCell) * span.duration - 16.5);
    look.end_mark = span.duration >= 2;
    look.filled_dot = span.has_elements;
    return look;
}

// One second covers fps cells, so a 2 second sound at 24 fps is 48 cells wide, however long its
// span is.
double waveform_width(double fps, double seconds) { return fps * kCell * seconds; }

// Cuts the sound's width to the span: the 48 cells of a 2 second sound at 24 fps become 30 in a
// span of 30 frames. The negated test also turns a NaN width into 0.
double waveform_drawn_width(double fps, double seconds, std::uint32_t frames) {
    const double w = waveform_width(fps, seconds);
    if (!(w > 0)) return 0;
    return std::fmin(w, double(kCell) * frames);
}

namespace {

// The cached waveform of a sound, computed at its first drawing; null when it has none.
const editor::Waveform* waveform_of(EditorApp& app, std::uint64_t asset) {
    auto& cache = app.state.waveform_cache;
    auto it = cache.find(asset);
    // An empty result is stored as well, so a sound without a waveform is not computed again at
    // every redraw.
    if (it == cache.end()) it = cache.emplace(asset, compute_waveform(app, asset)).first;
    return it->second ? &*it->second : nullptr;
}

// Draws one vertical line per pixel column, mirrored about mid, by mapping the column's share of
// the sound's whole width to an index in the peaks. A sound longer than the span is cut off at xe,
// not squeezed into it.
void draw_waveform(TimelinePass& pass, const SpanSummary& span, double xs, double xe, float mid) {
    const editor::Waveform* w = waveform_of(pass.app, span.sound->asset);
    if (!w || w->peaks.empty() || !(w->seconds > 0)) return;
    const double width = waveform_width(pass.state().document.fps, w->seconds);
    if (!(width > 0)) return;
    // Only the points inside the strip are drawn; the rest would be clipped anyway.
    const double stop = std::fmin(std::fmin(xs + width, xe), double(pass.g.area.max.x) + 1);
    // Columns scrolled out on the left are skipped; without this a long sound would cost one step
    // for each hidden pixel.
    const double from = std::fmax(xs, std::floor(pass.g.frames_left()) - 1);
    const double n = double(w->peaks.size());
    const std::uint32_t color = premul(71, 118, 150, 150);
    // The start is a whole number of pixels from xs, so a column picks the same peak wherever the
    // visible part begins.
    for (double px = xs + std::fmax(0.0, std::floor(from - xs)); px < stop; px += 1) {
        const double t = std::clamp((px - xs) / width, 0.0, 0.9999);
        // With 1000 peaks, a column halfway through the sound reads peak 500. The clamp of t and
        // this minimum both keep the index below the size.
        const std::size_t i = std::min(std::size_t(t * n), w->peaks.size() - 1);
        // A peak of 1 reaches 8.4 pixels to each side of mid, which stays inside the bar's 10.
        const float a = w->peaks[i] * 8.4f;
        if (!(a > 0)) continue;
        pass.draw->AddLine(vec(px + 0.5, mid - a), vec(px + 0.5, mid + a), color, 1);
    }
}

void draw_arrow(ImDrawList* dl, double x, float mid, float length) {
    const ImU32 color = rgb(20, 20, 20);
    const double tip = x + length;
    dl->AddLine(vec(x, mid), vec(tip, mid), color, 1);
    // The head scales with the shaft: a length of 40 gives strokes of 10 at 36 degrees, ending
    // about 8.1 pixels behind the tip and 5.9 above and below it.
    const double head = length / 4, angle = 36.0 * std::numbers::pi / 180;
    const double dx = -std::cos(angle) * head, dy = std::sin(angle) * head;
    dl->AddLine(vec(tip, mid), vec(tip + dx, mid - dy), color, 1);
    dl->AddLine(vec(tip, mid), vec(tip + dx, mid + dy), color, 1);
}

// Paints back to front, so the order of the steps matters: the bar would cover whatever was drawn
// before it, and the waveform must lie under the dot, the end mark and the texts.
void draw_span(TimelinePass& pass, const SpanSummary& span, float y) {
    ImDrawList* dl = pass.draw;
    const TimelineGeometry& g = pass.g;
    // The end is exclusive and held in 64 bits, so start plus duration cannot wrap near the
    // largest frame number.
    const std::uint64_t end = std::uint64_t(span.start) + span.duration;
    const double xs = g.x(span.start), xe = g.x(end);
    const float mid = y + 11;
    const SpanLook look = span_look(span);
    // 3.
    dl->AddRectFilled(vec(xs, y + 1), vec(xe, y + 21), look.bar);
    dl->AddRect(vec(xs + 0.5, y + 1.5), vec(xe - 0.5, y + 20.5), rgb(20, 20, 20), 0, 0, 1);
    // 4.
    if (look.broken) dl->AddLine(vec(xs + kCell, mid), vec(xe, mid), rgb(220, 80, 80), 1.5f);
    else if (look.arrow > 0) draw_arrow(dl, xs + kCell, mid, look.arrow);
    // 5.
    if (span.sound && span.sound->sync != SoundSync::Stop) draw_waveform(pass, span, xs, xe, mid);
    // 6.
    if (look.filled_dot) dl->AddCircleFilled(vec(xs + 5.5, y + 16), 3, rgb(15, 15, 15));
    else dl->AddCircle(vec(xs + 5.5, y + 16), 2.5f, rgb(15, 15, 15), 0, 1);
    // 7.
    if (look.end_mark) {
        // A span from 4 with duration 3 has end 7, so the mark sits in the cell of frame 6. A span
        // of one frame gets none, as it would share the cell with the dot.
        const double xl = g.x(end - 1);
        dl->AddRect(vec(xl + 2.5, y + 5.5), vec(xl + 8.5, y + 14.5), rgb(25, 25, 25), 0, 0, 1);
    }
    ImFont* font = pass.ctx.fonts.proportional(10);
    // 8.
    if (span.script_mark) dl->AddText(font, 10, vec(xs + 1, y + 1), rgb(255, 220, 90), "α");
    // 9.
    if (span.sound) {
        // When the asset is not found, the note sign is still drawn, just without a name.
        const Asset* asset = pass.state().document.find_asset(span.sound->asset);
        const std::string text = std::string(span.sound->sync == SoundSync::Stop ? "♪✖ " : "♪ ") + (asset ? asset->name : "");
        // A label takes the upper line at y + 2, so the sound's text drops to y + 11 when there is
        // one.
        dl->AddText(font, 10, vec(xs + 12, y + (span.label.empty() ? 2 : 11)), rgb(120, 200, 255), ui::to_ui(text));
    }
    // 10.
    if (!span.label.empty()) {
        const std::string text = "🚩" + span.label;
        dl->AddText(font, 10, vec(xs + 12, y + 2), rgb(255, 120, 120), ui::to_ui(text));
    }
}

}  // namespace

void draw_cells(TimelinePass& pass, const TimelineRow& row, float y) {
    EditorState& s = pass.state();
    ImDrawList* dl = pass.draw;
    const TimelineGeometry& g = pass.g;
    const float left = g.frames_left(), right = g.area.max.x;
    const bool current = row.id == s.current_layer;
    // Each way out of the function must pop this clip rectangle, the early return for folders
    // included.
    dl->PushClipRect(vec(left, y), vec(right, y + kRowHeight), true);
    // 1.
    dl->AddRectFilled(vec(left, y), vec(right, y + kRowHeight), current ? rgb(52, 52, 52) : rgb(46, 46, 46));
    // 2.
    if (row.kind == LayerKind::Folder) {
        dl->AddRectFilled(vec(left, y), vec(right, y + kRowHeight), premul(16, 14, 8, 18));
        dl->PopClipRect();
        return;
    }
    // 3.
    const std::uint64_t end = std::uint64_t(g.first) + g.drawn;
    for (std::uint64_t l = g.first; l < end; ++l) {
        const double x = g.x(l) + kCell - 0.5;
        // Frames count from 0, so the brighter lines close the cells of frames 4, 9, 14 and so on,
        // the fifth of each group.
        dl->AddLine(vec(x, y), vec(x, y + kRowHeight), (l + 1) % 5 == 0 ? rgb(62, 62, 62) : rgb(55, 55, 55), 1);
    }
    // 4.
    for (const SpanSummary& span : row.spans) draw_span(pass, span, y);
    // 5.
    if (const auto& sel = s.frame_selection;
        sel && std::find(sel->layers.begin(), sel->layers.end(), row.id) != sel->layers.end()) {
        // The anchor may lie after the end when the selection was dragged leftwards: anchor 9 and
        // end 4 tint frames 4 to 9, up to the left edge of 10.
        const std::uint32_t a = std::min(sel->anchor, sel->end), b = std::max(sel->anchor, sel->end);
        dl->AddRectFilled(vec(g.x(a), y), vec(g.x(std::uint64_t(b) + 1), y + kRowHeight), premul(17, 43, 70, 70));
    }
    // 6.
    if (const GridDrag* drag = pass.drag()) {
        if (const auto* move = std::get_if<MoveKeyframe>(drag); move && move->layer == row.id) {
            // The outline stays on the keyframe's old cell while the filled box follows the
            // pointer; the keyframe itself moves only at the drop.
            dl->AddRect(vec(g.x(move->from) + 0.5, y + 0.5), vec(g.x(move->from) + kCell - 0.5, y + kRowHeight - 0.5),
                        rgb(200, 200, 200), 0, 0, 1);
            dl->AddRectFilled(vec(g.x(move->to), y + 2), vec(g.x(move->to) + kCell, y + 20), premul(160, 125, 50, 160));
        } else if (const auto* resize = std::get_if<ResizeSpan>(drag); resize && resize->layer == row.id) {
            // Held at the start frame, as drop_resize does, so the preview never gets shorter than
            // one cell.
            const std::uint64_t last = std::max(resize->to, resize->start);
            dl->AddRect(vec(g.x(resize->start) + 1, y + 3), vec(g.x(last + 1) - 1, y + 19), rgb(255, 200, 80), 0, 0, 2);
        }
    }
    // 7.
    if (current) {
        const double x = g.x(s.current_frame);
        dl->AddRect(vec(x + 0.75, y + 0.75), vec(x + kCell - 0.75, y + kRowHeight - 0.75), rgb(61, 155, 255), 0, 0, 1.5f);
    }
    dl->PopClipRect();
}

}  // namespace qz::editor_app
