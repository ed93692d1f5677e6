// The undo checkpoint, undo and redo.

#include "editor_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qz::editor {
namespace {

using namespace test;

// A state with one selected square on one layer; `move` commits one edit.
class UndoTest : public ::testing::Test {
protected:
    // The square starts at x = 0, so x() reads directly as the sum of the moves in effect.
    EditorState s = state_with({layer(1, {span(0, 10, {square(5, 0, 0)})})});

    void SetUp() override { s.selection = {5}; }
    double x() const { return s.document.root.layers[0].keyframes[0].elements[0].transform.x; }
    // Passing false tells the checkpoint that no drag is in progress, so the pending nudge is
    // committed at once.
    void move(double dx) {
        s.nudge(dx, 0);
        s.undo_checkpoint(false);
    }
};

TEST_F(UndoTest, CheckpointCommitsOnlyARealChange) {
    s.undo_checkpoint(false);
    EXPECT_TRUE(s.undo_stack.empty());

    move(1);
    s.undo();
    ASSERT_EQ(s.redo_stack.size(), 1u);
    // Cleared by hand, because the undo just before counts as a change too.
    s.dirty = false;
    move(0);  // pending, but the document is equal
    EXPECT_FALSE(s.pending_change);
    EXPECT_TRUE(s.undo_stack.empty());
    EXPECT_EQ(s.redo_stack.size(), 1u);
    EXPECT_FALSE(s.dirty);

    move(2);  // a committed edit after an undo empties the redo stack
    EXPECT_EQ(s.undo_stack.size(), 1u);
    EXPECT_TRUE(s.redo_stack.empty());
    EXPECT_TRUE(s.dirty);
}

TEST_F(UndoTest, AtMostTwoHundredSteps) {
    // Steps 1 to 5 fall off the old end of the stack. The oldest document still kept has x = 5, so
    // 200 undos stop there and one more changes nothing.
    for (int i = 1; i <= 205; ++i) move(1);
    EXPECT_EQ(s.undo_stack.size(), 200u);
    for (int i = 0; i < 200; ++i) s.undo();
    EXPECT_EQ(x(), 5);
    EXPECT_TRUE(s.undo_stack.empty());
    s.undo();
    EXPECT_EQ(x(), 5);
}

TEST_F(UndoTest, ADragIsOneStep) {
    for (int frame = 0; frame < 10; ++frame) {
        s.apply_transforms({{5, Transform{double(frame), 0, 1, 1, 0, 0}}});
        // While the argument is true the change stays pending and the document from before the
        // drag is kept. The final call with false turns all ten frames into one step, whose undo
        // goes from 9 back to 0.
        s.undo_checkpoint(true);
    }
    EXPECT_TRUE(s.undo_stack.empty());
    EXPECT_TRUE(s.pending_change);
    s.undo_checkpoint(false);
    EXPECT_EQ(s.undo_stack.size(), 1u);
    s.undo();
    EXPECT_EQ(x(), 0);
}

TEST_F(UndoTest, UndoCommitsTheEditOfTheSameFrameFirst) {
    // The nudge is still uncommitted when undo runs. Committing it first gives undo a step to take
    // back and redo something to restore.
    s.nudge(3, 0);
    s.undo();
    EXPECT_EQ(x(), 0);
    EXPECT_EQ(s.redo_stack.size(), 1u);
    EXPECT_TRUE(s.dirty);
    s.redo();
    EXPECT_EQ(x(), 3);
    EXPECT_EQ(s.undo_stack.size(), 1u);
}

TEST_F(UndoTest, EmptyStacksChangeNothing) {
    s.undo();
    s.redo();
    EXPECT_EQ(x(), 0);
    EXPECT_FALSE(s.dirty);
    EXPECT_TRUE(s.undo_stack.empty() && s.redo_stack.empty());
}

TEST_F(UndoTest, RedoKeepsAnUncommittedChangeAsTheNewestUndoEntry) {
    move(1);
    s.undo();
    // Redo goes to x = 1 but stores the document with x = 7 on the undo stack first. An ordinary
    // commit would have emptied the redo stack and left nothing to redo.
    s.nudge(7, 0);  // not committed
    s.redo();
    EXPECT_EQ(x(), 1);
    s.undo();
    EXPECT_EQ(x(), 7);
}

TEST_F(UndoTest, NothingWhileAPointerButtonIsHeld) {
    move(1);
    s.pointer_held = true;
    s.undo();
    EXPECT_EQ(x(), 1);
    s.pointer_held = false;
    s.undo();
    // Redo is blocked in the same way, so x stays at 0 although a step is waiting.
    s.pointer_held = true;
    s.redo();
    EXPECT_EQ(x(), 0);
}

TEST_F(UndoTest, ADocumentHoldingNaNMakesEveryCheckpointAStep) {
    // NaN is unequal to itself, so a document holding one never equals its own copy. The
    // comparison that drops empty edits therefore finds a difference at all three checkpoints.
    s.document.root.layers[0].keyframes[0].elements[0].alpha = std::nanf("");
    for (int i = 0; i < 3; ++i) {
        s.pending_change = true;
        s.undo_checkpoint(false);
    }
    EXPECT_EQ(s.undo_stack.size(), 3u);
}

TEST_F(UndoTest, UndoingTheEditedSymbolsCreationLeavesIt) {
    s.document.symbols.push_back(symbol(10, {layer(11, {span(0, 1)})}));
    s.pending_change = true;
    s.undo_checkpoint(false);
    s.enter_symbol(10);
    // Undo removes the symbol being edited, so the edit path would point at nothing. It is
    // emptied, and the current layer goes back to one in the root timeline.
    s.undo();
    EXPECT_TRUE(s.edit_path.empty());
    EXPECT_EQ(s.current_layer, 1u);
}

TEST_F(UndoTest, TheRepairAfterUndoIsNoStepOfItsOwn) {
    // A symbol without layers, entered: its repair layer is the first step; drawing the second.
    s.document.symbols.push_back(symbol(10, {}));
    s.pending_change = true;
    s.undo_checkpoint(false);
    s.enter_symbol(10);
    s.validate_context();
    s.undo_checkpoint(false);
    // The id is chosen well above those the document has handed out so far, so it does not clash
    // with the repair layer.
    s.add_element(square(1000 + 50, 0, 0));
    s.undo_checkpoint(false);
    ASSERT_EQ(s.undo_stack.size(), 3u);

    s.undo();
    s.undo();  // back to the symbol without layers: the repair gives it its layer again
    EXPECT_EQ(s.document.symbols[0].timeline.layers.size(), 1u);
    // If the repair counted as a pending change, the next checkpoint would commit it, empty the
    // redo stack and keep undo from ever getting past this point.
    EXPECT_FALSE(s.pending_change);
    EXPECT_EQ(s.redo_stack.size(), 2u);
    s.undo();  // and the next undo goes on
    EXPECT_TRUE(s.document.symbols.empty());
    EXPECT_EQ(s.redo_stack.size(), 3u);
    s.redo();
    s.redo();
    s.redo();
    EXPECT_EQ(s.document.symbols[0].timeline.layers[0].keyframes[0].elements.size(), 1u);
}

}  // namespace
}  // namespace qz::editor
