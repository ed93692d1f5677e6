// Grids, equal columns, flowing rows, framed boxes and polygon fills.

#include "qz/ui/layout.h"

#include "qz/ui/ui_context.h"
#include "qz/ui/ui_text.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <deque>

namespace qz::ui {

// ---- grids and columns ---------------------------------------------------------------------------------

bool begin_grid(const char* id, Point spacing, int columns) {
    // A table's cell padding lies on both sides of a cell: half the spacing each.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {spacing.x * 0.5f, spacing.y * 0.5f});
    bool open = ImGui::BeginTable(to_ui(id), std::max(1, columns),
                                  ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoPadOuterX);
    ImGui::PopStyleVar();
    return open;
}

void next_cell() { ImGui::TableNextColumn(); }
void end_grid() { ImGui::EndTable(); }

bool begin_columns(const char* id, int count) {
    return ImGui::BeginTable(to_ui(id), std::max(1, count), ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_NoPadOuterX);
}

void next_column() { ImGui::TableNextColumn(); }
void end_columns() { ImGui::EndTable(); }

// ---- rows ----------------------------------------------------------------------------------------------

Row::Row(const char* id, Direction direction, float spacing)
    : id_(ImGui::GetID(to_ui(id))), direction_(direction),
      spacing_(spacing < 0 ? ImGui::GetStyle().ItemSpacing.x : spacing) {
    ImVec2 start = ImGui::GetCursorScreenPos();
    left_ = start.x;
    top_ = start.y;
    right_ = start.x + ImGui::GetContentRegionAvail().x;
    x_ = direction_ == Direction::RightToLeft ? right_ : left_;
    y_ = top_;
    widths_ = &ui_context().memory.get_or(id_, std::vector<float>{});
}

void Row::begin_item() {
    float w = index_ < widths_->size() ? (*widths_)[index_] : 0;
    if (direction_ == Direction::LeftToRightWrapped) {
        if (index_ > 0 && x_ > left_ && x_ + w > right_) {
            y_ += line_height_ + ImGui::GetStyle().ItemSpacing.y;
            x_ = left_;
            line_height_ = 0;
        }
        ImGui::SetCursorScreenPos({x_, y_});
    } else {
        ImGui::SetCursorScreenPos({x_ - w, y_});
    }
    ImGui::BeginGroup();
}

void Row::end_item() {
    ImGui::EndGroup();
    ImVec2 size = ImGui::GetItemRectSize();
    measured_.push_back(size.x);
    x_ += (direction_ == Direction::RightToLeft ? -1.0f : 1.0f) * (size.x + spacing_);
    line_height_ = std::max(line_height_, size.y);
    height_ = y_ - top_ + line_height_;
    ++index_;
}

Row::~Row() {
    if (measured_ != *widths_) {
        *widths_ = measured_;
        ui_context().request_repaint();  // placed by last frame's widths: one more frame settles it
    }
    ImGui::SetCursorScreenPos({left_, top_});
    ImGui::Dummy({std::max(0.0f, right_ - left_), height_});
}

// ---- framed boxes --------------------------------------------------------------------------------------

namespace {

struct Frame {
    ImDrawListSplitter splitter;
    ImVec2 start;
    float margin = 0;
};

std::deque<Frame>& frames() {
    static std::deque<Frame> stack;
    return stack;
}

}  // namespace

void begin_framed(float margin) {
    Frame& f = frames().emplace_back();
    f.margin = margin;
    f.start = ImGui::GetCursorScreenPos();
    // The content is drawn first, on the upper channel; the frame goes below it once its size is known.
    f.splitter.Split(ImGui::GetWindowDrawList(), 2);
    f.splitter.SetCurrentChannel(ImGui::GetWindowDrawList(), 1);
    ImGui::SetCursorScreenPos({f.start.x + margin, f.start.y + margin});
    ImGui::BeginGroup();
}

void end_framed() {
    ImGui::EndGroup();
    Frame& f = frames().back();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 max = ImGui::GetItemRectMax();
    max = {max.x + f.margin, max.y + f.margin};
    const ImGuiStyle& style = ImGui::GetStyle();
    f.splitter.SetCurrentChannel(dl, 0);
    dl->AddRectFilled(f.start, max, ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
    dl->AddRect(f.start, max, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding);
    f.splitter.Merge(dl);
    ImVec2 start = f.start;
    frames().pop_back();
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy({max.x - start.x, max.y - start.y});
}

// ---- polygon fills -------------------------------------------------------------------------------------

namespace {

struct P {
    double x, y;
};

double cross(P o, P a, P b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Whether segments ab and cd cross at a point inside both (touching ends do not count).
bool properly_cross(P a, P b, P c, P d) {
    double d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

bool self_crossing(const std::vector<P>& p) {
    std::size_t n = p.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;  // neighbours through the closing edge
            if (properly_cross(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n])) return true;
        }
    return false;
}

// Appends a triangle unless it has no area once its points are rounded to float.
void emit(std::vector<Point>& out, P a, P b, P c) {
    P fa{float(a.x), float(a.y)}, fb{float(b.x), float(b.y)}, fc{float(c.x), float(c.y)};
    if (std::fabs(cross(fa, fb, fc)) < 1e-9) return;
    for (P q : {fa, fb, fc}) out.push_back({float(q.x), float(q.y)});
}

bool inside_triangle(P q, P a, P b, P c) {
    // Counter-clockwise a, b, c; points on an edge count as inside, so no ear swallows a touching vertex.
    return cross(a, b, q) >= 0 && cross(b, c, q) >= 0 && cross(c, a, q) >= 0;
}

// Ear clipping of a simple polygon; false when it gets stuck on degenerate input.
bool ear_clip(std::vector<P> p, std::vector<Point>& out) {
    double area = 0;
    for (std::size_t i = 0; i < p.size(); ++i) area += cross({0, 0}, p[i], p[(i + 1) % p.size()]);
    if (area < 0) std::reverse(p.begin(), p.end());
    std::vector<std::size_t> idx(p.size());
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    std::size_t i = 0, tries = 0;
    while (idx.size() > 3) {
        std::size_t m = idx.size();
        if (tries++ > m) return false;  // a whole round without an ear
        i %= m;
        P a = p[idx[(i + m - 1) % m]], b = p[idx[i]], c = p[idx[(i + 1) % m]];
        double turn = cross(a, b, c);
        if (std::fabs(turn) < 1e-12) {  // collinear: the vertex adds nothing
            idx.erase(idx.begin() + std::ptrdiff_t(i));
            tries = 0;
            continue;
        }
        bool ear = turn > 0;
        for (std::size_t k = 0; ear && k < m; ++k) {
            std::size_t v = idx[k];
            if (v == idx[(i + m - 1) % m] || v == idx[i] || v == idx[(i + 1) % m]) continue;
            P q = p[v];
            if ((q.x == a.x && q.y == a.y) || (q.x == b.x && q.y == b.y) || (q.x == c.x && q.y == c.y)) continue;
            if (inside_triangle(q, a, b, c)) ear = false;
        }
        if (!ear) {
            ++i;
            continue;
        }
        emit(out, a, b, c);
        idx.erase(idx.begin() + std::ptrdiff_t(i));
        tries = 0;
    }
    emit(out, p[idx[0]], p[idx[1]], p[idx[2]]);
    return true;
}

// Even-odd fill by horizontal bands: between two successive heights where a vertex or a crossing lies, the
// edges that span the band do not cross, so sorting them by x and pairing them gives trapezoids.
void sweep(const std::vector<P>& p, std::vector<Point>& out) {
    struct Edge {
        P a, b;  // a.y < b.y
        double x_at(double y) const { return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y); }
    };
    std::vector<Edge> edges;
    std::vector<double> ys;
    for (std::size_t i = 0; i < p.size(); ++i) {
        P a = p[i], b = p[(i + 1) % p.size()];
        ys.push_back(a.y);
        if (a.y == b.y) continue;
        if (a.y > b.y) std::swap(a, b);
        edges.push_back({a, b});
    }
    for (std::size_t i = 0; i < edges.size(); ++i)
        for (std::size_t j = i + 1; j < edges.size(); ++j) {
            const Edge &e = edges[i], &f = edges[j];
            if (!properly_cross(e.a, e.b, f.a, f.b)) continue;
            double t = cross(f.a, f.b, e.a) / (cross(f.a, f.b, e.a) - cross(f.a, f.b, e.b));
            ys.push_back(e.a.y + (e.b.y - e.a.y) * t);
        }
    // Heights closer than float can tell apart are one: a band between them would have no area.
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end(), [](double a, double b) { return b - a < 1e-5 * std::max(1.0, std::fabs(a)); }),
             ys.end());
    struct Span {
        double mid, top, bottom;
    };
    std::vector<Span> spans;
    for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
        double y0 = ys[k], y1 = ys[k + 1];
        double ym = (y0 + y1) * 0.5;
        spans.clear();
        for (const Edge& e : edges)
            if (e.a.y < ym && e.b.y > ym) spans.push_back({e.x_at(ym), e.x_at(y0), e.x_at(y1)});
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.mid < b.mid; });
        for (std::size_t s = 0; s + 1 < spans.size(); s += 2) {
            P tl{spans[s].top, y0}, tr{spans[s + 1].top, y0}, br{spans[s + 1].bottom, y1}, bl{spans[s].bottom, y1};
            emit(out, tl, tr, br);
            emit(out, tl, br, bl);
        }
    }
}

}  // namespace

std::vector<Point> fill_triangles(std::span<const Point> polygon) {
    std::vector<P> p;
    for (const Point& q : polygon) {
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) continue;
        P v{q.x, q.y};
        if (p.empty() || p.back().x != v.x || p.back().y != v.y) p.push_back(v);
    }
    while (p.size() > 1 && p.front().x == p.back().x && p.front().y == p.back().y) p.pop_back();
    std::vector<Point> out;
    if (p.size() < 3) return out;
    if (self_crossing(p) || !ear_clip(p, out)) {
        out.clear();
        sweep(p, out);
    }
    return out;
}

void fill_polygon(ImDrawList* list, std::span<const Point> polygon, std::uint32_t color) {
    std::vector<Point> tris = fill_triangles(polygon);
    if (tris.empty()) return;
    ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    // 16-bit indices: at most 65535 vertices per reservation.
    constexpr std::size_t kChunk = 3 * 20000;
    for (std::size_t at = 0; at < tris.size(); at += kChunk) {
        std::size_t n = std::min(kChunk, tris.size() - at);
        list->PrimReserve(int(n), int(n));
        for (std::size_t i = at; i < at + n; ++i) list->PrimVtx({tris[i].x, tris[i].y}, uv, color);
    }
}

}  // namespace qz::ui
