// The stage tools' geometry and edits: frames and handles, snapping, box and lasso inclusion, the drag
// maths, the pen path and the subselection tool's point edits.

#include "qz/editor/stage_tools.h"

#include "qz/core/geom.h"

#include "editor_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace qz::editor {
namespace {

using namespace test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Element shape_with(std::uint64_t id, Path path, double x = 0, double y = 0) {
    Element e = square(id, x, y);
    e.get<Shape>()->path = std::move(path);
    return e;
}

const Element* element(const EditorState& s, std::uint64_t id) { return find_element(s.document, id); }

const Path& path_of(const EditorState& s, std::uint64_t id) { return element(s, id)->get<Shape>()->path; }

// ---------------------------------------------------------------------------------------------------------
// Frames and handles

TEST(SelectionFrame, OneElementInItsOwnSpaceSeveralOnTheStage) {
    Element turned = square(10, 100, 50);
    turned.transform.rotation = 90;
    EditorState s = state_with({layer(1, {span(0, 1, {turned, square(11, 0, 0)})})});
    EXPECT_FALSE(s.selection_frame());
    s.selection = {10};
    auto f = s.selection_frame();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->bounds, (Box{0, 0, 10, 10}));
    EXPECT_EQ(f->matrix, to_affine(turned.transform));

    s.selection = {10, 11, 999};  // an id not on the stage is passed over
    f = s.selection_frame();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->matrix, Affine::identity());
    EXPECT_NEAR(f->bounds.x0, 0, 1e-9);
    EXPECT_NEAR(f->bounds.x1, 100, 1e-9);
    EXPECT_NEAR(f->bounds.y1, 60, 1e-9);
}

TEST(SelectionFrame, HandlesAndTheirAnchors) {
    const Box b{0, 0, 10, 20};
    struct Case {
        Handle h;
        Point point, anchor;
    };
    for (const Case& c : {Case{{-1, -1}, {0, 0}, {10, 20}}, Case{{0, -1}, {5, 0}, {5, 20}},
                          Case{{1, 0}, {10, 10}, {0, 10}}, Case{{1, 1}, {10, 20}, {0, 0}}}) {
        EXPECT_EQ(handle_point(b, c.h), c.point);
        EXPECT_EQ(handle_anchor(b, c.h), c.anchor);
    }
    EXPECT_EQ(kHandles[0], (Handle{-1, -1}));
    EXPECT_EQ(kHandles[7], (Handle{1, 1}));
}

TEST(SelectionFrame, RotationHandleIs22PointsBeyondTheTopEdge) {
    const StageView view{{0, 0}, 1, {0, 0}};
    SelectionFrame f{{0, 0, 10, 10}, Affine::identity()};
    EXPECT_EQ(rotation_handle(f, view), (ScreenPoint{5, -22}));
    // Turned by 90°: the top edge's middle lies on the right of the centre.
    f.matrix = to_affine(Transform{0, 0, 1, 1, 90, 0});
    const ScreenPoint r = rotation_handle(f, view);
    EXPECT_NEAR(r.x, 22, 1e-4);
    EXPECT_NEAR(r.y, 5, 1e-4);
    // A frame of no height: top edge and centre coincide, so straight up.
    f = {{0, 4, 10, 4}, Affine::identity()};
    EXPECT_EQ(rotation_handle(f, view), (ScreenPoint{5, 4 - 22}));
    f.matrix.a = kNaN;
    const ScreenPoint n = rotation_handle(f, view);
    EXPECT_TRUE(std::isnan(n.x));  // undefined point, but the direction fell back
}

// ---------------------------------------------------------------------------------------------------------
// Snapping

TEST(Snapping, TargetsInOrder) {
    EditorState s = state_with({layer(1, {span(0, 1, {square(10, 100, 100), square(11, 200, 0)})}),
                                layer(2, {span(0, 1, {square(20, 300, 0)})})});
    s.document.guides = {{true, 7}, {false, 8}};
    s.document.root.layers[0].locked = true;  // locked still counts
    s.document.root.layers[1].visible = false;
    const std::uint64_t excluded[] = {11};
    SnapTargets t = snap_targets(s, excluded);
    EXPECT_EQ(t.x, (std::vector<double>{7, 100, 105, 110, 0, 275, 550}));
    EXPECT_EQ(t.y, (std::vector<double>{8, 100, 105, 110, 0, 200, 400}));

    s.snap_to_guides = false;
    s.snap_to_objects = false;
    t = snap_targets(s, {});
    EXPECT_TRUE(t.x.empty() && t.y.empty());
    s.snap_to_guides = true;
    s.show_guides = false;
    EXPECT_TRUE(snap_targets(s, {}).x.empty());
}

TEST(Snapping, PointTable) {
    EditorState s = state_with({layer(1, {span(0, 1, {})})});
    s.document.guides = {{true, 10}, {true, 14}, {false, 1e300}};
    s.snap_to_objects = false;
    struct Case {
        double zoom;
        bool grid;
        Point in, out;
        std::vector<SnapLine> lines;
    };
    const Case cases[] = {
        {1, false, {12, 50}, {10, 50}, {{true, 10}}},       // equally near: the first wins
        {1, false, {13, 50}, {14, 50}, {{true, 14}}},
        {1, false, {21, 50}, {21, 50}, {}},                  // beyond 6
        {2, false, {17.5, 50}, {17.5, 50}, {}},              // 3 at zoom 2
        {2, false, {16.9, 50}, {14, 50}, {{true, 14}}},
        {1, true, {31, 49}, {40, 40}, {}},                   // the grid of 20
        {1, true, {-30, 50}, {-40, 60}, {}},                 // halves away from zero
    };
    for (const Case& c : cases) {
        s.zoom = float(c.zoom);
        s.snap_to_grid = c.grid;
        std::vector<SnapLine> lines{{false, 123}};
        const Point p = snap_point(lines, s, c.in.x, c.in.y, {});
        EXPECT_EQ(p, c.out) << c.in.x;
        EXPECT_EQ(lines, c.lines) << c.in.x;
    }
}

TEST(Snapping, MoveOffsetSnapsTheNearestEdgeElseTheGrid) {
    EditorState s = state_with({layer(1, {span(0, 1, {})})});
    s.snap_to_objects = false;
    s.document.guides = {{true, 103}, {false, 0}};
    std::vector<SnapLine> lines;
    const Box b{100, 100, 120, 120};
    // A click: the left edge lies 3 from the guide, so it snaps even at zero offset.
    Point d = move_offset(lines, s, {105, 105}, {105, 105}, b, false, true, {});
    EXPECT_EQ(d, (Point{3, 0}));
    EXPECT_EQ(lines, (std::vector<SnapLine>{{true, 103}}));
    // Ctrl: no snapping.
    d = move_offset(lines, s, {105, 105}, {105, 105}, b, false, false, {});
    EXPECT_EQ(d, (Point{0, 0}));
    // Shift locks the y axis first; snapping may move it again (none here beyond the tolerance).
    d = move_offset(lines, s, {0, 0}, {50, 3}, b, true, true, {});
    EXPECT_EQ(d, (Point{50, 0}));
    // The grid puts the left edge on it.
    s.document.guides.clear();
    s.snap_to_grid = true;
    d = move_offset(lines, s, {0, 0}, {7, 0}, {101, 100, 111, 110}, false, true, {});
    EXPECT_EQ(d, (Point{-1, 0}));
}

// ---------------------------------------------------------------------------------------------------------
// Box and lasso

TEST(BoxSelect, PositiveAreaOverlapOnly) {
    Element flat = shape_with(12, {PathCmd::move_to(0, 0), PathCmd::line_to(10, 0)}, 0, 50);
    EditorState s = state_with({layer(1, {span(0, 1, {square(10, 0, 0), square(11, 20, 0), flat})}),
                                layer(2, {span(0, 1, {square(20, 0, 0)})})});
    const auto items = s.stage_items();
    const std::uint64_t layers[] = {1};
    struct Case {
        Box box;
        std::vector<std::uint64_t> ids;
    };
    for (const Case& c : {Case{{-5, -5, 1, 1}, {10}}, Case{{10, 0, 20, 10}, {}},  // touching edges
                          Case{{5, 5, 25, 6}, {10, 11}}, Case{{-100, -100, 100, 100}, {10, 11}},
                          Case{{kNaN, 0, 100, 100}, {}}})
        EXPECT_EQ(box_select_ids(items, layers, s, c.box), c.ids);
}

TEST(LassoSelect, CentreByWindingElseThreeCorners) {
    EditorState s = state_with({layer(1, {span(0, 1, {square(10, 0, 0), square(11, 100, 0), square(12, 50, 50)})})});
    const auto items = s.stage_items();
    const std::uint64_t layers[] = {1};
    auto lasso = [](std::vector<Point> pts) {
        Path p{PathCmd::move_to(pts[0].x, pts[0].y)};
        for (std::size_t i = 1; i < pts.size(); ++i) p.push_back(PathCmd::line_to(pts[i].x, pts[i].y));
        p.push_back(PathCmd::close());
        return p;
    };
    // Around square 10 only.
    EXPECT_EQ(lasso_select_ids(items, layers, s, lasso({{-1, -1}, {11, -1}, {11, 11}, {-1, 11}})),
              (std::vector<std::uint64_t>{10}));
    // A triangle holding three corners of square 11 but not its centre.
    EXPECT_EQ(lasso_select_ids(items, layers, s, lasso({{99, -1}, {125, -1}, {99, 25}})),
              (std::vector<std::uint64_t>{11}));
    // Only the centre of square 12.
    EXPECT_EQ(lasso_select_ids(items, layers, s, lasso({{54, 54}, {56, 54}, {56, 56}, {54, 56}})),
              (std::vector<std::uint64_t>{12}));
    // Reversed orientation counts too (non-zero).
    EXPECT_EQ(lasso_select_ids(items, layers, s, lasso({{-1, -1}, {-1, 11}, {11, 11}, {11, -1}})),
              (std::vector<std::uint64_t>{10}));
    EXPECT_TRUE(lasso_select_ids(items, layers, s, {}).empty());
    EXPECT_TRUE(lasso_select_ids(items, {}, s, lasso({{-1, -1}, {11, -1}, {11, 11}})).empty());
}

TEST(SelectIds, AppendsEachOnceInOrder) {
    EditorState s = state_with({layer(1, {span(0, 1, {})})});
    s.selection = {3, 1};
    select_ids(s, {1, 2, 2}, true);
    EXPECT_EQ(s.selection, (std::vector<std::uint64_t>{3, 1, 2}));
    select_ids(s, {5}, false);
    EXPECT_EQ(s.selection, (std::vector<std::uint64_t>{5}));
}

// ---------------------------------------------------------------------------------------------------------
// Scale and rotate

TEST(ScaleDrag, FactorsMirroringAndShift) {
    const SelectionFrame f{{0, 0, 10, 10}, Affine::identity()};
    const TransformSnapshot snap{{1, Transform{}}};
    auto scaled = [&](Handle h, Point q, bool shift) {
        auto a = scale_affine(f, h, q, shift);
        EXPECT_TRUE(a);
        return transformed(snap, *a)->front().second;
    };
    // Right-middle dragged past the left edge: mirrored, stored as scale_y < 0 and rotation 180.
    Transform t = scaled({1, 0}, {-10, 5}, false);
    EXPECT_NEAR(t.scale_x, 1, 1e-9);
    EXPECT_NEAR(t.scale_y, -1, 1e-9);
    EXPECT_NEAR(std::abs(t.rotation), 180, 1e-9);
    // Exactly onto the anchor: 0.01, never 0.
    t = scaled({1, 0}, {0, 5}, false);
    EXPECT_NEAR(std::hypot(to_affine(t).a, to_affine(t).b), 0.01, 1e-12);
    // Shift on the top-middle handle: only vertically.
    t = scaled({0, -1}, {30, -10}, true);
    EXPECT_NEAR(t.scale_x, 1, 1e-9);
    EXPECT_NEAR(t.scale_y, 2, 1e-9);
    // Shift on a corner: uniform by the larger factor, each keeping its sign.
    t = scaled({1, 1}, {20, 15}, true);
    EXPECT_NEAR(t.scale_x, 2, 1e-9);
    EXPECT_NEAR(t.scale_y, 2, 1e-9);
    const Affine a = *scale_affine(f, {1, 1}, {-20, 15}, true);
    EXPECT_NEAR(a.a, -2, 1e-9);
    EXPECT_NEAR(a.d, 2, 1e-9);
}

TEST(ScaleDrag, SingularOrOverflowingFramesWriteNothing) {
    SelectionFrame f{{0, 0, 10, 10}, Affine::scale(0, 1)};
    EXPECT_FALSE(scale_affine(f, {1, 1}, {5, 5}, false));
    f.matrix = Affine::scale(1e300, 1e300);
    EXPECT_FALSE(scale_affine(f, {1, 1}, {5, 5}, false).has_value() &&
                 transformed({{1, Transform{0, 0, 1e300, 1e300, 0, 0}}}, *scale_affine(f, {1, 1}, {5, 5}, false)));
    // A huge product: the whole frame is refused.
    EXPECT_FALSE(transformed({{1, Transform{}}, {2, Transform{0, 0, 1e300, 1, 0, 0}}}, Affine::scale(1e10, 1)));
    EXPECT_FALSE(moved({{1, Transform{1e308, 0, 1, 1, 0, 0}}}, 1e308, 0));

    EditorState s = state_with({layer(1, {span(0, 1, {square(10, 0, 0)})})});
    s.selection = {10};
    EXPECT_FALSE(write_transforms(s, std::nullopt));
    EXPECT_EQ(element(s, 10)->transform, Transform{});
}

TEST(RotateDrag, RewritesAndTurns) {
    // The rotation handle pressed without moving: each transform becomes its own matrix's decomposition.
    Transform mirrored{};
    mirrored.scale_x = -1;
    const auto same = transformed({{1, mirrored}}, rotate_affine({0, 0}, 0, {1, 0}, false));
    ASSERT_TRUE(same);
    EXPECT_NEAR(same->front().second.scale_x, 1, 1e-12);
    EXPECT_NEAR(same->front().second.scale_y, -1, 1e-12);
    EXPECT_NEAR(std::abs(same->front().second.rotation), 180, 1e-9);
    // A turn of 90° about the union's centre; Shift rounds a turn of 50° to 45°.
    const Affine quarter = rotate_affine({10, 10}, 0, {10, 20}, false);
    const Point p = quarter.apply({20, 10});
    EXPECT_NEAR(p.x, 10, 1e-9);
    EXPECT_NEAR(p.y, 20, 1e-9);
    const double a50 = 50 * std::numbers::pi / 180;
    const Affine stepped = rotate_affine({0, 0}, 0, {std::cos(a50), std::sin(a50)}, true);
    EXPECT_NEAR(std::atan2(stepped.b, stepped.a) * 180 / std::numbers::pi, 45, 1e-9);
}

TEST(MoveDrag, DuplicateHandsTheSnapshotTheCopiesIds) {
    EditorState s = state_with({layer(1, {span(0, 1, {square(10, 0, 0), square(11, 20, 0)})})});
    s.selection = {10, 11};
    TransformSnapshot snap = transform_snapshot(s.selected_items());
    duplicate_in_place(s, snap);
    ASSERT_EQ(s.selection.size(), 2u);
    EXPECT_EQ(snap[0].first, s.selection[0]);
    EXPECT_EQ(snap[1].first, s.selection[1]);
    EXPECT_NE(snap[0].first, 10u);
    EXPECT_EQ(ids(s.clipboard), (std::vector<std::uint64_t>{10, 11}));
}

// ---------------------------------------------------------------------------------------------------------
// Pen

TEST(Pen, PointsToPath) {
    const std::vector<PenPoint> corners{{{0, 0}, {0, 0}}, {{10, 0}, {10, 0}}, {{10, 10}, {10.005, 10}}};
    EXPECT_EQ(points_to_path(corners, false),
              (Path{PathCmd::move_to(0, 0), PathCmd::line_to(10, 0), PathCmd::line_to(10, 10)}));
    const std::vector<PenPoint> smooth{{{0, 0}, {5, 0}}, {{10, 10}, {10, 15}}};
    EXPECT_EQ(points_to_path(smooth, true),
              (Path{PathCmd::move_to(0, 0), PathCmd::cubic_to(5, 0, 10, 5, 10, 10), PathCmd::cubic_to(10, 15, -5, 0, 0, 0),
                    PathCmd::close()}));
    EXPECT_TRUE(points_to_path({}, true).empty());
}

TEST(Pen, ShapeRules) {
    EditorState s = state_with({layer(1, {span(0, 1, {})})});
    auto corner = [](double x, double y) { return PenPoint{{x, y}, {x, y}}; };
    const std::vector<PenPoint> triangle{corner(0, 0), corner(20, 0), corner(20, 10)};

    // Three corners closed: M L L L Z centred on the box.
    auto e = pen_shape(s, triangle, true);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->transform.x, 10);
    EXPECT_EQ(e->transform.y, 5);
    EXPECT_EQ(e->get<Shape>()->path, (Path{PathCmd::move_to(-10, -5), PathCmd::line_to(10, -5), PathCmd::line_to(10, 5),
                                           PathCmd::line_to(-10, -5), PathCmd::close()}));
    EXPECT_TRUE(e->get<Shape>()->fill);
    EXPECT_TRUE(e->get<Shape>()->stroke);

    struct Case {
        bool closed, fill_on, stroke_on, fill, stroke;
    };
    for (const Case& c : {Case{true, true, false, true, false}, Case{true, false, false, false, true},
                          Case{false, true, false, false, true}, Case{false, false, true, false, true}}) {
        s.fill_on = c.fill_on;
        s.stroke_on = c.stroke_on;
        e = pen_shape(s, triangle, c.closed);
        ASSERT_TRUE(e);
        EXPECT_EQ(bool(e->get<Shape>()->fill), c.fill);
        EXPECT_EQ(bool(e->get<Shape>()->stroke), c.stroke);
    }

    // A double click's trailing points are dropped; two points in one place make nothing.
    e = pen_shape(s, {corner(0, 0), corner(20, 0), corner(20.1, 0), corner(20.1, 0.1)}, false);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->get<Shape>()->path.size(), 2u);
    EXPECT_FALSE(pen_shape(s, {corner(5, 5), corner(5, 5)}, false));
    EXPECT_FALSE(pen_shape(s, {corner(5, 5)}, true));
    EXPECT_FALSE(pen_shape(s, {corner(0, 0), PenPoint{{1e308, 0}, {-1e308, 0}}}, true));  // a mirrored handle overflows
}

// ---------------------------------------------------------------------------------------------------------
// Subselection

TEST(Subselection, CommandPointsAndAnchorBefore) {
    const PathCmd c = PathCmd::cubic_to(1, 2, 3, 4, 5, 6);
    const CmdPoints p = path_cmd_points(c);
    ASSERT_EQ(p.count, 3u);
    EXPECT_EQ(p.items[0].kind, PathPointKind::Anchor);
    EXPECT_EQ(p.items[0].point, (Point{5, 6}));
    EXPECT_EQ(p.items[2].point, (Point{3, 4}));
    EXPECT_EQ(path_cmd_points(PathCmd::quad_to(1, 2, 3, 4)).count, 2u);
    EXPECT_EQ(path_cmd_points(PathCmd::close()).count, 0u);

    const Path path{PathCmd::close(), PathCmd::move_to(1, 1), PathCmd::close(), PathCmd::line_to(2, 2)};
    EXPECT_FALSE(anchor_before(path, 0));
    EXPECT_FALSE(anchor_before(path, 1));
    EXPECT_EQ(anchor_before(path, 3), (Point{1, 1}));
    EXPECT_EQ(anchor_before(path, 4), (Point{2, 2}));
}

TEST(Subselection, PickPrefersAnchorsOnlyWhenStrictlyCloser) {
    Element e = shape_with(10, {PathCmd::move_to(0, 0), PathCmd::cubic_to(3, 0, 20, 20, 20, 0)}, 100, 100);
    EditorState s = state_with({layer(1, {span(0, 1, {e})})});
    const StageView view{{0, 0}, 1, {0, 0}};
    EXPECT_FALSE(pick_path_point(s, view, {100, 100}));  // not selected
    s.selection = {10};
    // The M's anchor at distance 1 scores 1.5, the control at distance 2 scores 2: the anchor wins.
    auto hit = pick_path_point(s, view, {101, 100});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->command, 0u);
    EXPECT_EQ(hit->kind, PathPointKind::Anchor);
    // 2.2 from the anchor (2.7), 0.8 from the control: the control.
    hit = pick_path_point(s, view, {102.2f, 100});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->command, 1u);
    EXPECT_EQ(hit->kind, PathPointKind::FirstControl);
    EXPECT_EQ(hit->path, e.get<Shape>()->path);
    EXPECT_FALSE(pick_path_point(s, view, {130, 130}));
}

TEST(Subselection, PointDragTable) {
    using V = PathCmd::Verb;
    const Path curves{PathCmd::move_to(0, 0), PathCmd::cubic_to(0, 10, 10, 10, 10, 0), PathCmd::cubic_to(10, -5, 20, 0, 20, 0)};
    // Second control with the next C: the next first control swings opposite with its old length 5.
    Path p = drag_path_point(curves, 1, PathPointKind::SecondControl, {10, -10}, false);
    EXPECT_EQ(p[1].v[3], -10);
    EXPECT_NEAR(p[2].v[0], 10, 1e-12);
    EXPECT_NEAR(p[2].v[1], 5, 1e-12);
    // With Alt it stays put.
    p = drag_path_point(curves, 1, PathPointKind::SecondControl, {10, -10}, true);
    EXPECT_EQ(p[2], curves[2]);
    // First control turns the previous command's second control.
    p = drag_path_point(curves, 2, PathPointKind::FirstControl, {10, 7}, false);
    EXPECT_NEAR(p[1].v[2], 10, 1e-12);
    EXPECT_NEAR(p[1].v[3], -10, 1e-12);
    // An anchor carries its controls.
    p = drag_path_point(curves, 1, PathPointKind::Anchor, {11, 1}, false);
    EXPECT_EQ(p[1], PathCmd::cubic_to(0, 10, 11, 11, 11, 1));
    EXPECT_EQ(p[2].v[0], 11);
    EXPECT_EQ(p[2].v[1], -4);
    // A kind the command lacks leaves the path as it was; so does an index past the end.
    EXPECT_EQ(drag_path_point(curves, 0, PathPointKind::SecondControl, {5, 5}, false), curves);
    EXPECT_EQ(drag_path_point(curves, 9, PathPointKind::Anchor, {5, 5}, false), curves);

    // The last anchor of a closed subpath on its M moves the M with it, and the C after the M.
    const Path closed{PathCmd::move_to(0, 0), PathCmd::cubic_to(1, 1, 9, 1, 10, 0), PathCmd::line_to(0, 0),
                      PathCmd::close()};
    p = drag_path_point(closed, 2, PathPointKind::Anchor, {2, 3}, false);
    EXPECT_EQ(p[0], PathCmd::move_to(2, 3));
    EXPECT_EQ(p[1].v[0], 3);
    EXPECT_EQ(p[1].v[1], 4);
    EXPECT_EQ(p[3].verb, V::Z);
}

TEST(Subselection, DeletePointRules) {
    const Path triangle{PathCmd::move_to(0, 0), PathCmd::line_to(10, 0), PathCmd::line_to(10, 10), PathCmd::close()};
    EditorState s = state_with({layer(1, {span(0, 1, {shape_with(10, triangle)})})});
    EXPECT_FALSE(s.delete_path_point(10, 1));  // not selected
    s.selection = {10};
    EXPECT_FALSE(s.delete_path_point(10, 3));  // Z
    EXPECT_FALSE(s.delete_path_point(10, 4));  // past the end
    EXPECT_TRUE(s.delete_path_point(10, 1));
    EXPECT_EQ(path_of(s, 10).size(), 3u);
    EXPECT_FALSE(s.delete_path_point(10, 1));  // two drawing commands left

    const Path quad{PathCmd::move_to(0, 0), PathCmd::line_to(10, 0), PathCmd::line_to(10, 10), PathCmd::line_to(0, 10),
                    PathCmd::close()};
    s = state_with({layer(1, {span(0, 1, {shape_with(10, quad)})})});
    s.selection = {10};
    EXPECT_TRUE(s.delete_path_point(10, 0));
    EXPECT_EQ(path_of(s, 10), (Path{PathCmd::move_to(10, 0), PathCmd::line_to(10, 10), PathCmd::line_to(0, 10),
                                    PathCmd::close()}));

    // The chosen point: taken, and a stale one (index past a shortened path, element not selected) ignored.
    s.chosen_point = {{10, 1}};
    EXPECT_TRUE(delete_selected_point(s));
    EXPECT_FALSE(s.chosen_point);
    s.chosen_point = {{10, 7}};
    EXPECT_FALSE(delete_selected_point(s));
    s.chosen_point = {{10, 1}};
    s.selection.clear();
    EXPECT_FALSE(delete_selected_point(s));
    EXPECT_FALSE(delete_selected_point(s));
}

TEST(Subselection, EditPathsRefusesNonFinitePaths) {
    EditorState s = state_with({layer(1, {span(0, 1, {square(10, 0, 0)})})});
    s.selection = {10};
    const Path before = path_of(s, 10);
    s.edit_paths(10, {PathCmd::move_to(kNaN, 0), PathCmd::line_to(1, 1)});
    EXPECT_EQ(path_of(s, 10), before);
    s.edit_paths(11, {PathCmd::move_to(0, 0)});
    EXPECT_EQ(path_of(s, 10), before);
    s.edit_paths(10, {PathCmd::move_to(0, 0), PathCmd::line_to(1, 1)});
    EXPECT_EQ(path_of(s, 10).size(), 2u);
}

}  // namespace
}  // namespace qz::editor
