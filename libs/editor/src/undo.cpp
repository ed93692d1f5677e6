// Snapshot undo and redo: the checkpoint at the end of each UI frame and the two stacks.

#include "state_p.h"

namespace qz::editor {

namespace {

constexpr std::size_t kMaxUndoSteps = 200;
constexpr std::size_t kMaxHistoryBytes = std::size_t(1) << 30;

std::size_t history_bytes(const EditorState& s) {
    std::size_t n = s.last_snapshot.own_bytes();
    for (const Snapshot& x : s.undo_stack) n += x.own_bytes();
    for (const Snapshot& x : s.redo_stack) n += x.own_bytes();
    return n;
}

// The current document as a history entry, sharing all it can with the last snapshot.
Snapshot current_entry(const EditorState& s) {
    bool differs = false;
    Snapshot now = Snapshot::capture(s.document, s.last_snapshot, differs);
    return differs ? now : s.last_snapshot;
}

// Makes the snapshot the document. The repair that follows (a layer for an empty timeline) belongs to the
// restored state: as an undo step of its own it would clear the redo stack and bring the same repair back
// at the next undo.
void restore(EditorState& s, Snapshot snapshot) {
    s.document = snapshot.to_document();
    s.last_snapshot = std::move(snapshot);
    s.dirty = true;
    s.pending_change = false;
    s.validate_context();
    if (s.pending_change) {
        s.last_snapshot = current_entry(s);
        s.pending_change = false;
    }
}

}  // namespace

void EditorState::undo_checkpoint(bool busy) {
    if (busy || !pending_change) return;
    pending_change = false;
    bool differs = false;
    Snapshot next = Snapshot::capture(document, last_snapshot, differs);
    if (!differs) return;
    undo_stack.push_back(std::move(last_snapshot));
    last_snapshot = std::move(next);
    redo_stack.clear();
    while (undo_stack.size() > kMaxUndoSteps) undo_stack.erase(undo_stack.begin());
    while (!undo_stack.empty() && history_bytes(*this) > kMaxHistoryBytes) undo_stack.erase(undo_stack.begin());
    dirty = true;
}

void EditorState::undo() {
    // A drag would rewrite the restored document from what it saved at its press.
    if (pointer_held) return;
    undo_checkpoint(false);
    if (undo_stack.empty()) return;
    redo_stack.push_back(current_entry(*this));
    Snapshot s = std::move(undo_stack.back());
    undo_stack.pop_back();
    restore(*this, std::move(s));
}

void EditorState::redo() {
    if (pointer_held || redo_stack.empty()) return;
    undo_stack.push_back(current_entry(*this));
    Snapshot s = std::move(redo_stack.back());
    redo_stack.pop_back();
    restore(*this, std::move(s));
}

}  // namespace qz::editor
