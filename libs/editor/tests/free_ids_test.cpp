// Commands that take ids at the top of the id range: with one id left those that need one still work, and
// any that needs more than are left refuses, changing nothing. Either way the project saves and reopens.

#include "editor_test_util.h"

#include "qz/core/project_file.h"

#include <gtest/gtest.h>

namespace qz::editor {
namespace {

using namespace test;

constexpr const char* kNoIdLeft = "Es bleibt keine freie Id für ein neues Objekt";

Element stroked_square(std::uint64_t id, double x) {
    Element e = square(id, x, 0, 20);
    e.get<Shape>()->stroke = StrokeStyle{Paint::solid({0, 0, 0, 255}), 2, {}, {}, {}, {1, 1}};
    return e;
}

Element bitmap(std::uint64_t id, std::uint64_t asset) {
    Element e;
    e.id = id;
    e.kind = Bitmap{asset};
    return e;
}

// Layers 1 and 2 (a square 11 on layer 1, a square 12 below it on layer 2, overlapping), symbol 60 in the
// library, an image asset 50 and one extra scene; layer 1 is current.
EditorState fixture() {
    Document d = document_with({layer(1, {span(0, 2, {square(11, 0, 0)})}), layer(2, {span(0, 2, {square(12, 5, 5)})})});
    d.symbols = {symbol(60, {layer(61, {span(0, 1, {square(62, 0, 0)})})})};
    d.assets = {Asset{50, "bild", AssetImage{2, 2, make_bytes(Bytes(16, 255))}}};
    d.scenes = {Scene{70, "Szene 2", {{layer(71, {span(0, 1)})}}}};
    return EditorState::make(std::move(d));
}

void set_elements(EditorState& s, std::size_t layer, std::vector<Element> elements) {
    s.document.root.layers[layer].keyframes[0].elements = std::move(elements);
}

TEST(FreeIdsTest, CommandsTakeAllTheirIdsOrNone) {
    struct Case {
        const char* name;
        std::uint64_t ids;  // that the command takes
        void (*prepare)(EditorState&);
        void (*run)(EditorState&);
    };
    const Case cases[] = {
        {"add scene", 2, [](EditorState&) {}, [](EditorState& s) { s.add_scene(); }},
        {"move the main scene", 1, [](EditorState&) {}, [](EditorState& s) { s.move_scene(EditTarget::root(), 1); }},
        {"group", 1, [](EditorState& s) { s.selection = {11}; }, [](EditorState& s) { s.group(); }},
        {"convert to symbol", 3, [](EditorState& s) { s.selection = {11}; },
         [](EditorState& s) { s.convert_to_symbol("Neu", SymbolKind::Graphic); }},
        {"ungroup two groups", 2,
         [](EditorState& s) {
             set_elements(s, 0, {group_of(20, {square(21, 0, 0)}), group_of(22, {square(23, 0, 0)})});
             s.selection = {20, 22};
         },
         [](EditorState& s) { s.ungroup(); }},
        {"break apart two bitmaps", 2,
         [](EditorState& s) {
             set_elements(s, 0, {bitmap(20, 50), bitmap(21, 50)});
             s.selection = {20, 21};
         },
         [](EditorState& s) { s.break_apart(); }},
        {"place a symbol", 1, [](EditorState&) {}, [](EditorState& s) { s.place_symbol(60, 5, 5); }},
        {"drop an image", 1, [](EditorState&) {},
         [](EditorState& s) { s.drop_library_item(LibraryItem::asset(50), 5, 5); }},
        {"paste", 1, [](EditorState& s) { s.clipboard = {square(11, 0, 0)}; }, [](EditorState& s) { s.paste(false); }},
        {"combine", 1, [](EditorState& s) { s.selection = {11, 12}; }, [](EditorState& s) { s.combine_shapes(CombineOp::Union); }},
        {"erase across two stroked shapes", 2,
         [](EditorState& s) { set_elements(s, 0, {stroked_square(20, 0), stroked_square(21, 40)}); },
         [](EditorState& s) {
             s.erase({PathCmd::move_to(-5, 8), PathCmd::line_to(65, 8), PathCmd::line_to(65, 12),
                      PathCmd::line_to(-5, 12), PathCmd::close()},
                     std::nullopt);
         }},
        {"new layer", 1, [](EditorState&) {}, [](EditorState& s) { s.timeline_layer_ops(TimelineOp::NewLayer); }},
        {"new folder", 1, [](EditorState&) {}, [](EditorState& s) { s.timeline_layer_ops(TimelineOp::NewFolder); }},
        {"motion path", 2, [](EditorState&) {}, [](EditorState& s) { s.timeline_layer_ops(TimelineOp::AddMotionPath); }},
        // The first entry goes into layer 1 as it is; then the second clashes with it on layer 2.
        {"paste frames", 1,
         [](EditorState& s) {
             s.frame_clipboard = FrameClipboard{{{"A", {span(0, 1, {square(30, 0, 0)})}}, {"B", {span(0, 1, {square(30, 0, 0)})}}}, 1};
         },
         [](EditorState& s) { s.timeline_layer_ops(TimelineOp::PasteCopiedFrames); }},
    };
    for (const Case& c : cases)
        for (const std::uint64_t next_id : {kNoFreeId - 1, kNoFreeId}) {
            SCOPED_TRACE(testing::Message() << c.name << ", next_id = max - " << kNoFreeId - next_id);
            EditorState s = fixture();
            c.prepare(s);
            s.document.next_id = next_id;
            const Document before = s.document;
            const auto selection = s.selection;
            c.run(s);
            if (c.ids <= kNoFreeId - next_id) {
                // The last free id is the one handed out, and none past it.
                EXPECT_NE(s.status, kNoIdLeft);
                EXPECT_NE(s.document, before);
                EXPECT_EQ(s.document.next_id, kNoFreeId);
                EXPECT_EQ(s.document.max_id(), kNoFreeId - 1);
            } else {
                EXPECT_EQ(s.status, kNoIdLeft);
                EXPECT_EQ(s.document, before);
                EXPECT_EQ(s.selection, selection);
            }
            auto bytes = save_project(s.document);
            ASSERT_TRUE(bytes) << bytes.error().to_string();
            auto reopened = load_project(*bytes);
            ASSERT_TRUE(reopened) << reopened.error().to_string();
            EXPECT_EQ(*reopened, s.document);
        }
}

TEST(FreeIdsTest, AnEmptyTimelineStaysEmptyWithoutAFreeId) {
    Document d = fixture().document;
    d.root.layers.clear();
    d.next_id = kNoFreeId;
    EditorState s = EditorState::make(std::move(d));
    s.current_layer = 1;
    s.selection = {11};
    s.validate_context();
    EXPECT_TRUE(s.current_timeline().layers.empty());
    EXPECT_EQ(s.current_layer, 0u);
    EXPECT_TRUE(s.selection.empty());
    EXPECT_EQ(s.document.next_id, kNoFreeId);

    // Nothing that follows relies on a layer being there.
    const Document before = s.document;
    s.select_all();
    EXPECT_FALSE(s.add_element(square(80, 0, 0)));
    s.clipboard = {square(81, 0, 0)};
    s.paste(true);
    for (int op = 0; op < 18; ++op) s.timeline_layer_ops(TimelineOp(op));
    s.undo_checkpoint(false);
    s.undo();
    EXPECT_EQ(s.document, before);
    EXPECT_TRUE(s.current_timeline().layers.empty());

    // With one id left the repair adds the layer under it.
    s.document.next_id = kNoFreeId - 1;
    s.validate_context();
    ASSERT_EQ(s.current_timeline().layers.size(), 1u);
    EXPECT_EQ(s.current_layer, kNoFreeId - 1);
    EXPECT_EQ(s.current_timeline().layers[0].name, "Ebene 1");
}

}  // namespace
}  // namespace qz::editor
