// Documents and edit sequences built from the input bytes, spans outside the normal form and frames near
// 2^32 included: the display list stays paired and bounded, every timeline edit leaves its layer in normal
// form, and duplicated or broken-apart elements never reuse an id.

#include "../libs/core/src/display_budget_p.h"

#include "qz/core/display.h"
#include "qz/core/element_edit.h"
#include "qz/core/timeline_edit.h"

#include "byte_input.h"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

using namespace qz;

using Input = fuzz::ByteInput;

// Aborting is what makes libFuzzer report the run as a crash and keep the input that led to it.
void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Ids come from the shared counter `next`, a group taking its own before its children's. Once the
// input is used up every byte reads as zero, which picks a shape with an empty path, so building
// always ends.
Element make_element(Input& in, std::uint64_t& next, int depth) {
    Element e;
    e.id = next++;
    e.transform.x = in.u8() - 128;
    e.transform.rotation = in.u8() * 3;
    // Ranges from -1 to about 2.98, so values on both sides of the usual 0 to 1 occur.
    e.alpha = (in.u8() - 64) / 64.0f;
    if (in.u8() % 4 == 0) e.blend = BlendMode::Multiply;
    if (in.u8() % 5 == 0) e.filters.push_back(Filter::Blur{2});
    switch (in.u8() % 5) {
    case 0:
    case 1: {
        Shape s;
        int n = in.u8() % 5;
        s.path.push_back(PathCmd::move_to(0, 0));
        for (int i = 0; i < n; ++i) s.path.push_back(PathCmd::line_to(in.u8(), in.u8()));
        // A count of zero drops the opening move as well, giving a shape with no path at all.
        if (n == 0) s.path.clear();
        e.kind = std::move(s);
        break;
    }
    // Ids 1 to 4 are exactly the symbols of the document, and these elements also fill the
    // symbols' own timelines, so a symbol can contain itself directly or through others.
    case 2: e.kind = Instance{std::uint64_t(1 + in.u8() % 4), in.frame(24), LoopMode(in.u8() % 3)}; break;
    case 3: {
        Group g;
        // Groups nest to depth 3 at most; one at that depth stays empty.
        int n = depth < 3 ? in.u8() % 3 : 0;
        for (int i = 0; i < n; ++i) g.elements.push_back(make_element(in, next, depth + 1));
        e.kind = std::move(g);
        break;
    }
    default: e.kind = Bitmap{std::uint64_t(in.u8() % 3)}; break;
    }
    return e;
}

Layer make_layer(Input& in, std::uint64_t& next) {
    Layer l = Layer::make(next++);
    l.kind = LayerKind(in.u8() % 5);
    l.visible = in.u8() % 4 != 0;
    l.outline = in.u8() % 6 == 0;
    // Ids are handed out from 100 upwards to layers and elements alike, so a link may reach a real
    // layer, the layer itself, an element or nothing, and links may form cycles.
    if (in.u8() % 3 == 0) l.parent = 100 + in.u8() % 8;
    if (in.u8() % 3 == 0) l.guide = 100 + in.u8() % 8;
    l.keyframes.clear();
    int n = in.u8() % 4;
    for (int i = 0; i < n; ++i) {
        Keyframe k;
        // Start and duration are read independently, so spans may overlap, run backwards, have no
        // length, or end past 2^32.
        k.start = in.frame(24);
        k.duration = in.frame(24);
        if (in.u8() % 2) k.tween = TweenSpec{};
        int m = in.u8() % 3;
        for (int j = 0; j < m; ++j) k.elements.push_back(make_element(in, next, 0));
        l.keyframes.push_back(std::move(k));
    }
    return l;
}

Timeline make_timeline(Input& in, std::uint64_t& next) {
    Timeline t;
    int n = in.u8() % 5;
    for (int i = 0; i < n; ++i) t.layers.push_back(make_layer(in, next));
    return t;
}

// The display list within an eighth of the work budget: a walk at the full budget takes this instrumented
// build longer than the fuzzer's time limit, and the budget's cut is reached the same way.
std::vector<RenderItem> list_of(const Document& doc, std::uint32_t frame, bool animate) {
    // The budget has to be a named object that lives until `display_list` returns.
    detail::ScopedDisplayBudget budget(doc, kDisplayWorkBudget / 8);
    return display_list(doc, doc.root, frame, animate);
}

void print_spans(const char* what, const Layer& layer) {
    std::fprintf(stderr, "%s:", what);
    for (const Keyframe& k : layer.keyframes) std::fprintf(stderr, " (%u, %u)", k.start, k.duration);
    std::fprintf(stderr, "\n");
}

// Descends into groups, because a copied group needs fresh ids at every level and not just at the
// top.
void collect_ids(const Element& e, std::vector<std::uint64_t>& out) {
    out.push_back(e.id);
    if (const Group* g = e.get<Group>())
        for (const Element& c : g->elements) collect_ids(c, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    std::uint64_t next = 100;
    Document doc = Document::make(100, 100, 24);
    for (std::uint64_t id = 1; id <= 4; ++id) {
        Symbol s;
        s.id = id;
        s.kind = SymbolKind(in.u8() % 3);
        s.timeline = make_timeline(in, next);
        doc.symbols.push_back(std::move(s));
    }
    doc.root = make_timeline(in, next);
    // Lies above every id given out so far, so an id at or above it can only come from a later
    // edit.
    doc.next_id = next + 1000;

    const std::uint32_t frame = in.frame(24);
    for (bool animate : {false, true})
        if (!groups_and_clips_paired(list_of(doc, frame, animate))) fail("unpaired groups or clips");

    // Each pass reads at least four bytes, so the loop ends with the input. Edits touch only root
    // layers and never change their number.
    while (!in.empty() && !doc.root.layers.empty()) {
        Layer& layer = doc.root.layers[in.u8() % doc.root.layers.size()];
        const std::uint32_t a = in.frame(24), b = in.frame(24);
        // Kept only to print the spans as they were if the edit breaks the normal form.
        const Layer before = layer;
        const int op = in.u8() % 9;
        switch (op) {
        case 0: insert_keyframe(layer, a, in.u8() % 2); break;
        case 1: remove_frame(layer, a); break;
        case 2: remove_frames(layer, a, b); break;
        case 3: insert_frames(layer, a, b); break;
        case 4: move_keyframe(layer, a, b); break;
        case 5: clear_keyframe(layer, a); break;
        case 6: {
            // The range includes both ends, so a = 2 and b = 5 paste a length of 4; a reversed
            // range gives 0. The target may be the source layer itself. It is checked here because
            // the check after the switch looks at `layer` and skips this operation.
            auto copied = copy_frames(layer, a, b);
            Layer& target = doc.root.layers[in.u8() % doc.root.layers.size()];
            paste_frames(target, in.frame(24), copied, b >= a ? b - a + 1 : 0);
            if (!is_normal_form(target)) fail("paste left a layer outside the normal form");
            break;
        }
        case 7:
        case 8: {
            if (layer.keyframes.empty() || layer.keyframes[0].elements.empty()) break;
            const Element& e = layer.keyframes[0].elements[0];
            // Ids below this value may already be in use. It is read before the edit, which
            // advances the counter.
            const std::uint64_t before = doc.next_id;
            std::vector<std::uint64_t> ids;
            if (in.u8() % 2) {
                if (auto copy = duplicate(doc, e)) collect_ids(*copy, ids);
            } else if (auto parts = break_apart(doc, e); parts && *parts) {
                for (const Element& p : **parts) collect_ids(p, ids);
            }
            // A set smaller than the list means two new elements share an id. The set is ordered,
            // so its first entry is the smallest and testing that one covers all. An edit that
            // yields nothing leaves `ids` empty and passes.
            std::set<std::uint64_t> unique(ids.begin(), ids.end());
            if (unique.size() != ids.size() || (!ids.empty() && *unique.begin() < before))
                fail("new elements reuse an id");
            break;
        }
        }
        // Copying (6), duplicate and break apart (7, 8) leave the layer as it was.
        if (op < 6 && !is_normal_form(layer)) {
            std::fprintf(stderr, "operation %d with %u, %u\n", op, a, b);
            print_spans("before", before);
            print_spans("after", layer);
            fail("an edit left its layer outside the normal form");
        }
    }
    // Uses the frame chosen before the edits, which may by now lie in a different span or past the
    // end of the layers.
    if (!groups_and_clips_paired(list_of(doc, frame, false))) fail("unpaired groups or clips after edits");
    return 0;
}
