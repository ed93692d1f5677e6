// Snapshot undo and selection commands on a 10,000-shape document with 50 MB of images, once as 100 layers
// of 100 shapes and once as one layer of 10,000: the checkpoint after a one-element edit, undo, the history
// that 200 such steps hold, the history of 200 steps that each move every element, and select-all followed
// by a nudge of everything.

#include "qz/editor/editor_state.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using namespace qz;
using namespace qz::editor;
using Clock = std::chrono::steady_clock;

constexpr int kShapes = 10'000;
constexpr int kImages = 5;
constexpr std::uint32_t kImageWidth = 2500, kImageHeight = 1000;  // 10 MB each

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }
double mib(double bytes) { return bytes / (1024.0 * 1024.0); }
// Adds glibc's two counts: bytes in use in the arenas, and bytes in blocks mapped on their own,
// where large buffers such as the image pixels can land.
std::size_t heap_in_use() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

Element star(std::uint64_t id, double x, double y) {
    Element e;
    e.id = id;
    e.transform.x = x;
    e.transform.y = y;
    Shape s;
    s.path = {PathCmd::move_to(0, -10), PathCmd::line_to(3, -3),  PathCmd::line_to(10, 0),
              PathCmd::line_to(3, 3),   PathCmd::line_to(0, 10),  PathCmd::cubic_to(-5, 8, -8, 5, -10, 0),
              PathCmd::line_to(-3, -3), PathCmd::close()};
    s.fill = Paint::solid({200, 80, 40, 255});
    s.stroke = StrokeStyle{Paint::solid({0, 0, 0, 255}), 1, LineCap::Round, LineJoin::Round, {}, {1, 1}};
    e.kind = std::move(s);
    return e;
}

// Builds the same number of shapes for either layout. The layer count has to divide kShapes
// evenly: 3 layers would hold 3,333 each and lose one shape.
Document make_document(int layers) {
    Document d = Document::make(1920, 1080, 24);
    d.root.layers.clear();
    std::uint64_t id = 100;
    const int per_layer = kShapes / layers;
    for (int l = 0; l < layers; ++l) {
        Layer layer = Layer::make(id++);
        // The grid is 100 columns wide, and each layer sits one unit lower than the one before: i
        // = 25 in layer 2 lands at (475, 2).
        for (int i = 0; i < per_layer; ++i)
            layer.keyframes[0].elements.push_back(star(id++, (i % 100) * 19.0, (i / 100) * 10.0 + l));
        d.root.layers.push_back(std::move(layer));
    }
    // Image ids 10 to 14 stay below 100, where the ids of layers and elements begin.
    for (int i = 0; i < kImages; ++i)
        d.assets.push_back(Asset{std::uint64_t(10 + i), "bild",
                                 AssetImage{kImageWidth, kImageHeight, make_bytes(Bytes(std::size_t(kImageWidth) * kImageHeight * 4, 7))}});
    d.next_id = id;
    return d;
}

// Sums each snapshot's own estimate over both stacks and the last snapshot, for comparison with
// the growth of the heap.
std::size_t history_bytes(const EditorState& s) {
    std::size_t n = s.last_snapshot.own_bytes();
    for (const Snapshot& x : s.undo_stack) n += x.own_bytes();
    for (const Snapshot& x : s.redo_stack) n += x.own_bytes();
    return n;
}

// Compares addresses, not contents, so an equal copy of the pixels counts as not shared.
bool assets_shared(const EditorState& s, const std::vector<const Bytes*>& original) {
    for (std::size_t i = 0; i < original.size(); ++i)
        if (s.document.assets[i].data().get() != original[i]) return false;
    return true;
}

// Measures one layout from start to end. Heap figures are differences between readings, so a
// lasting allocation added between two of them would be counted as part of the document or its
// history.
void run(const char* layout, int layers) {
    const std::size_t heap_before = heap_in_use();
    EditorState s = EditorState::make(make_document(layers));
    std::vector<const Bytes*> images;
    for (const Asset& a : s.document.assets) images.push_back(a.data().get());
    const std::size_t heap_document = heap_in_use();
    // This is layer 50 of the 100, or layer 0 of the single one; both layouts have at least 100
    // elements a layer, so index 7 exists.
    const std::uint64_t edited = s.document.root.layers[layers / 2].keyframes[0].elements[7].id;

    // One-element edits: each checkpoint, then each undo of them.
    s.selection = {edited};
    double checkpoint = 1e300, undo = 1e300;
    for (int step = 0; step < 200; ++step) {
        // The edit stays outside the timer; just the checkpoint is timed.
        s.nudge(1, 0);
        const auto t = Clock::now();
        s.undo_checkpoint(false);
        checkpoint = std::min(checkpoint, ms_since(t));
    }
    // The history is read here, before the undos below change the document and the stacks.
    const std::size_t steps_bytes = history_bytes(s);
    const std::size_t steps_heap = heap_in_use() - heap_document;
    const std::size_t kept = s.undo_stack.size();
    for (int step = 0; step < 20; ++step) {
        const auto t = Clock::now();
        s.undo();
        undo = std::min(undo, ms_since(t));
    }
    const bool shared = assets_shared(s, images);

    // Select everything, then move it: both on the whole document.
    double select_nudge = 1e300;
    // Here the timer covers the selection and the move, and the checkpoint runs after it has
    // stopped.
    for (int run = 0; run < 10; ++run) {
        const auto t = Clock::now();
        s.select_all();
        s.nudge(1, 1);
        select_nudge = std::min(select_nudge, ms_since(t));
        s.undo_checkpoint(false);
    }

    // 200 steps that each move every element.
    s.open_document(make_document(layers), "x.qzd");
    // Taken after the new document has been opened, so the later difference shows the growth from
    // the 200 steps and not the document itself.
    const std::size_t heap_fresh = heap_in_use();
    s.select_all();
    double move_all = 1e300;
    for (int step = 0; step < 200; ++step) {
        s.nudge(1, 0);
        const auto t = Clock::now();
        s.undo_checkpoint(false);
        move_all = std::min(move_all, ms_since(t));
    }
    const std::size_t all_bytes = history_bytes(s);
    const std::size_t all_heap = heap_in_use() - heap_fresh;

    // The images' 50,000,000 bytes, 47.7 MiB, are taken off the heap growth, which leaves the
    // shapes, the layers and the editor's state.
    std::printf("%s (%d shapes, %.0f MB of images, the document and its first snapshot %.1f MiB besides)\n", layout, kShapes,
                kImages * kImageWidth * kImageHeight * 4 / 1e6,
                mib(double(heap_document - heap_before)) - kImages * kImageWidth * kImageHeight * 4 / (1024.0 * 1024.0));
    std::printf("  checkpoint after a one-element edit  %8.3f ms\n", checkpoint);
    std::printf("  undo of such a step                  %8.3f ms   asset bytes shared: %s\n", undo, shared ? "yes" : "NO");
    std::printf("  200 such steps: %zu kept, history %.1f MiB estimated, %.1f MiB of heap\n", kept, mib(double(steps_bytes)),
                mib(double(steps_heap)));
    std::printf("  select_all then nudge of everything  %8.3f ms\n", select_nudge);
    std::printf("  200 steps moving everything: %zu kept, history %.1f MiB estimated, %.1f MiB of heap, best checkpoint %.3f ms\n",
                s.undo_stack.size(), mib(double(all_bytes)), mib(double(all_heap)), move_all);
}

}  // namespace

int main() {
    run("100 layers of 100 shapes", 100);
    run("one layer of 10,000 shapes", 1);
    return 0;
}
