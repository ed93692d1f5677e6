// Read-only lists for the timeline and the panels.

#include "qz/editor/queries.h"

#include "state_p.h"

#include "qz/core/timeline_edit.h"
#include "qz/core/tween.h"

#include <cmath>

namespace qz::editor {

namespace {

// Keeps the order of the list and copies id and name of the entries that keep accepts; T only
// needs members with those names.
template <class T, class Keep> std::vector<IdName> rows(const std::vector<T>& list, Keep keep) {
    std::vector<IdName> out;
    for (const T& x : list)
        if (keep(x)) out.push_back({x.id, x.name});
    return out;
}

}  // namespace

std::vector<IdName> image_asset_rows(const std::vector<Asset>& assets) {
    return rows(assets, [](const Asset& a) { return a.image() != nullptr; });
}

std::vector<IdName> sound_asset_rows(const std::vector<Asset>& assets) {
    return rows(assets, [](const Asset& a) { return a.sound() != nullptr; });
}

std::vector<IdName> guide_layer_rows(const std::vector<Layer>& layers) {
    return rows(layers, [](const Layer& l) { return l.kind == LayerKind::Guide; });
}

std::vector<IdName> folder_layer_rows(const std::vector<Layer>& layers) {
    return rows(layers, [](const Layer& l) { return l.kind == LayerKind::Folder; });
}

std::vector<IdName> symbol_rows(const std::vector<Symbol>& symbols) {
    return rows(symbols, [](const Symbol&) { return true; });
}

std::vector<LibraryRow> library_rows(const std::vector<Symbol>& symbols) {
    std::vector<LibraryRow> out;
    out.reserve(symbols.size());
    for (const Symbol& s : symbols) out.push_back({s.name, s.id, s.kind});
    return out;
}

std::vector<std::uint64_t> content_layer_ids(const std::vector<Layer>& layers) {
    std::vector<std::uint64_t> out;
    for (const Layer& l : layers)
        if (l.kind != LayerKind::Folder) out.push_back(l.id);
    return out;
}

// The result follows the order of the layers, not of the set, and ids that name no layer drop out:
// layers 7, 3, 5 with the ids 3, 7, 9 give 7, 3.
std::vector<std::uint64_t> layers_with_ids(const std::vector<Layer>& layers, const std::set<std::uint64_t>& ids) {
    std::vector<std::uint64_t> out;
    for (const Layer& l : layers)
        if (ids.contains(l.id)) out.push_back(l.id);
    return out;
}

// Only a keyframe that begins exactly on this frame counts, so a sound is not reported again while
// its span continues.
std::vector<FrameSound> sounds_starting_at_frame(const std::vector<Layer>& layers, std::uint32_t frame) {
    std::vector<FrameSound> sounds;
    for (const Layer& layer : layers) {
        if (!layer.visible) continue;
        for (const Keyframe& k : layer.keyframes) {
            if (k.start != frame) continue;
            if (k.sound) sounds.push_back(*k.sound);
            // The first keyframe starting here settles the layer, whether it has a sound or not.
            break;
        }
    }
    return sounds;
}

// In contrast to sounds_starting_at_frame, a stream sound is reported on every frame its span
// covers, with the seconds since the span began. A span starting at frame 24 seen at frame 36 and
// 12 fps gives an offset of 1.0.
std::vector<StreamCue> stream_sounds_at_frame(const std::vector<Layer>& layers, std::uint32_t frame, double fps) {
    // A rate below 1 or NaN counts as 1, so the division below never meets zero.
    const double rate = std::fmax(fps, 1.0);
    std::vector<StreamCue> out;
    for (const Layer& l : layers) {
        if (!l.visible) continue;
        auto i = keyframe_index_at(l, frame);
        if (!i) continue;
        const Keyframe& k = l.keyframes[*i];
        if (k.sound && k.sound->sync == SoundSync::Stream)
            out.push_back({k.sound->asset, double(frame - k.start) / rate, k.sound->volume});
    }
    return out;
}

// The entries follow the order of ids. Folders and ids without a layer are left out, so the result
// can be shorter than ids and must not be matched to it by index.
std::vector<CopiedLayerFrames> collect_copied_frames(const std::vector<std::uint64_t>& ids, const EditorState& state,
                                                     std::uint32_t first, std::uint32_t last) {
    const Timeline& t = state.current_timeline();
    std::vector<CopiedLayerFrames> out;
    for (std::uint64_t id : ids) {
        const Layer* l = detail::find_layer(t, id);
        if (!l || l->kind == LayerKind::Folder) continue;
        out.push_back({l->name, copy_frames(*l, first, last)});
    }
    return out;
}

// Keyframes without elements add no point, so positions in the result do not correspond to
// keyframe indices.
std::vector<Point> first_element_positions(const std::vector<Keyframe>& keyframes) {
    std::vector<Point> out;
    for (const Keyframe& k : keyframes)
        if (!k.elements.empty()) out.push_back({k.elements.front().transform.x, k.elements.front().transform.y});
    return out;
}

// Sample i lies i/40 of the way across the box, so 0 to 40 spans its width and 10 sits a quarter
// across. The height is turned over: an eased value of 0 lands on max.y and 1 on min.y.
std::vector<Point> ease_curve_points(std::uint32_t first, std::uint32_t last, const std::array<float, 4>& curve,
                                     Point min, Point max) {
    std::vector<Point> out;
    if (first > last) return out;
    TweenSpec tween;
    tween.curve = curve;
    // The counter is 64 bits wide because a 32-bit one would wrap to 0 and loop forever when last
    // is the largest 32-bit value.
    for (std::uint64_t i = first; i <= last; ++i) {
        const double h = double(i) / 40;
        // Only the input of the ease is capped. Sample 60 is drawn at 1.5 box widths, at the
        // height the curve has at its end.
        const double y = ease(tween, float(std::fmin(h, 1.0)));
        out.push_back({min.x + h * (max.x - min.x), max.y - y * (max.y - min.y)});
    }
    return out;
}

}  // namespace qz::editor
