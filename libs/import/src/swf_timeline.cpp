// The display list of one SWF timeline, recorded while its tags are walked and turned into layers at the
// end: one layer per depth whose keyframes start where the depth's entry changes, clip depths as masks,
// frame sounds and the stream sound in lanes, and scripts and labels on one actions layer.
//
// Each depth keeps a list of the frames in which a tag touched it, with its state at the end of that frame;
// untouched frames repeat the previous state. So a file of a thousand placements and a million ShowFrames
// costs a thousand records, not a billion.
//
// Sections: recording · masks · sound lanes · build_layers.

#include "swf_import.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>
#include <set>
#include <unordered_map>

namespace qz::import {

// ---- recording ----

bool SwfTimeline::same_entry(const std::vector<DisplayState>& states, const Change& a, const Change& b) {
    if (a.state == kNothing || b.state == kNothing) return a.state == b.state;
    return a.matrix == b.matrix && (a.state == b.state || states[a.state] == states[b.state]);
}

// The entry at the end of the current frame; a frame that has none yet starts from the entry before it
// (or from nothing, for a new placement).
SwfTimeline::Change& SwfTimeline::this_frame(std::vector<Change>& changes, bool from_before) {
    if (changes.empty() || changes.back().frame != frames_) {
        if (from_before && !changes.empty())
            changes.push_back({frames_, changes.back().state, changes.back().matrix});
        else
            changes.push_back({frames_, kNothing, Affine{}});
    }
    return changes.back();
}

// A state is shared only with the change right before, which this frame's change was begun from.
DisplayState& SwfTimeline::writable_state(std::vector<Change>& changes) {
    Change& now = changes.back();
    if (changes.size() >= 2 && changes[changes.size() - 2].state == now.state) {
        DisplayState copy = states_[now.state];
        now.state = std::uint32_t(states_.size());
        states_.push_back(std::move(copy));
    }
    return states_[now.state];
}

void SwfTimeline::show_frame(SwfConverter& c) {
    if (frames_ >= kMaxSwfFrames) {
        c.warn("Zeitleiste nach 65535 Bildern abgeschnitten");
        return;
    }
    ++frames_;
    changed_ = false;
}

void SwfTimeline::place(SwfConverter& c, const swf::PlaceObject& p) {
    changed_ = true;
    if (p.depth >= depths_.size()) depths_.resize(std::size_t(p.depth) + 1);
    std::vector<Change>& changes = depths_[p.depth];
    Change* change = nullptr;
    if (p.version == 1 || (p.character_id && !p.move)) {
        change = &this_frame(changes, false);
        change->state = std::uint32_t(states_.size());
        change->matrix = Affine{};
        DisplayState& fresh = states_.emplace_back();
        fresh.serial = ++placements_;
        fresh.character = p.character_id.value_or(0);
    } else if (!changes.empty() && changes.back().state != kNothing && p.move) {
        // A replacement keeps the placement's serial, so the element keeps its id.
        change = &this_frame(changes, true);
        if (p.character_id) writable_state(changes).character = *p.character_id;
    } else {
        return;
    }
    if (p.matrix) change->matrix = swf_matrix(*p.matrix);
    if (p.color_transform) {
        const swf::ColorTransform& ct = *p.color_transform;
        DisplayState& state = writable_state(changes);
        state.alpha = float(std::clamp(ct.alpha_mult / 256.0 + ct.alpha_add / 255.0, 0.0, 1.0));
        state.tint.reset();
        ColorTransform colour{
            {float(ct.red_mult / 256.0), float(ct.green_mult / 256.0), float(ct.blue_mult / 256.0)},
            {float(ct.red_add), float(ct.green_add), float(ct.blue_add)}};
        if (colour == ColorTransform{})
            state.colour.reset();
        else
            state.colour = colour;
    }
    if (p.ratio) writable_state(changes).ratio = *p.ratio;
    if (p.blend_mode) {
        if (*p.blend_mode >= 9 && *p.blend_mode <= 12)
            c.warn("Mischmodi Subtrahieren/Umkehren/Alpha/Löschen werden als Normal importiert");
        writable_state(changes).blend = blend_from_swf(*p.blend_mode);
    }
    if (p.name) writable_state(changes).name = c.decode(*p.name);
    if (p.clip_depth) writable_state(changes).clip_depth = *p.clip_depth;
    if (p.filters) writable_state(changes).filters = convert_filters(c, *p.filters);
}

void SwfTimeline::remove(std::uint16_t depth) {
    changed_ = true;
    if (depth >= depths_.size()) return;
    std::vector<Change>& changes = depths_[depth];
    if (!changes.empty() && changes.back().state != kNothing) this_frame(changes, false).state = kNothing;
}

void SwfTimeline::start_sound(SwfConverter& c, const swf::StartSound& start) {
    auto asset = c.sound_assets.find(start.sound_id);
    if (asset == c.sound_assets.end()) {
        c.warn("StartSound verweist auf einen nicht importierten Sound");
        return;
    }
    const swf::SoundInfo& info = start.info;
    if (info.envelope || info.in_point || info.out_point)
        c.warn("Sound-Hüllkurven und Ein-/Ausstiegspunkte werden ignoriert");
    SoundStart s;
    s.frame = frames_;
    s.asset = asset->second;
    s.loops = info.loop_count.value_or(0) == 0 ? 1 : *info.loop_count;
    s.sync = info.sync_stop ? SoundSync::Stop : info.sync_no_multiple ? SoundSync::Start : SoundSync::Event;
    sound_starts_.push_back(s);
}

void SwfTimeline::stream_head(const swf::SoundStreamHead& head) {
    stream_.emplace();
    stream_->format = head.stream;
}

void SwfTimeline::stream_block(SwfConverter& c, const swf::SoundStreamBlock& block) {
    if (stream_) append_stream_block(*stream_, frames_, block.data, c.sound_budget);
}

namespace {

// A second script of a frame runs after the first.
void add_script(std::map<std::uint32_t, std::string>& scripts, std::uint32_t frame, std::string script) {
    // try_emplace leaves `script` alone when the frame has one already.
    auto [it, fresh] = scripts.try_emplace(frame, std::move(script));
    if (!fresh) it->second = it->second.empty() ? std::move(script) : it->second + "\n" + script;
}

} // namespace

void SwfTimeline::file_script(std::string script) {
    add_script(scripts_, frames_, std::move(script));
}

void SwfTimeline::file_label(std::string label) {
    labels_[frames_] = std::move(label);
}

// ---- masks ----

namespace {

struct DepthLayer {
    std::uint16_t depth = 0;
    Layer layer;
};

using MaskPair = std::pair<std::uint16_t, std::uint16_t>; // the mask's depth, its clip depth

// The mask rule, for every pair in the order noted: the layer of depth d becomes the mask "Maske {d}"; every
// other layer with a depth in (d, clip] becomes masked; the mask moves directly above the first of those in
// the current order (it stays where it is when there are none).
//
// Done directly this costs pairs × layers, which a file of 65,535 clip placements makes billions. Here the
// order is a linked list whose nodes carry increasing labels, a segment tree over the depths gives the
// first layer of a depth range in list order, and the kinds are painted from the last pair back (the last
// pair to touch a layer decides its kind), each layer once.
void arrange_masks(std::vector<DepthLayer>& layers, const std::vector<MaskPair>& pairs) {
    if (pairs.empty()) return;
    const std::size_t n = layers.size(); // sorted by descending depth
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    auto index_of = [&](std::uint16_t depth) { // the layer of that depth exists: the pair was noted from it
        auto it = std::partition_point(layers.begin(), layers.end(),
                                       [&](const DepthLayer& l) { return l.depth > depth; });
        return std::uint32_t(it - layers.begin());
    };
    // Layers with a depth in (d, clip] are the indices [first_at_most(clip), first_at_most(d)).
    auto first_at_most = [&](std::uint32_t depth) {
        return std::uint32_t(std::partition_point(layers.begin(), layers.end(),
                                                  [&](const DepthLayer& l) { return l.depth > depth; }) -
                             layers.begin());
    };

    std::vector<std::uint32_t> prev(n), next(n);
    std::vector<std::uint64_t> label(n);
    std::uint32_t head = 0;
    auto relabel = [&] {
        const std::uint64_t step = std::numeric_limits<std::uint64_t>::max() / (n + 2);
        std::uint64_t l = step;
        for (std::uint32_t i = head; i != kNone; i = next[i], l += step)
            label[i] = l;
    };
    for (std::uint32_t i = 0; i < n; ++i) {
        prev[i] = i == 0 ? kNone : i - 1;
        next[i] = i + 1 == n ? kNone : i + 1;
    }
    relabel();

    std::size_t size = 1;
    while (size < n)
        size *= 2;
    std::vector<std::uint32_t> tree(2 * size, kNone); // per node: the index with the smallest label
    auto better = [&](std::uint32_t a, std::uint32_t b) {
        if (a == kNone) return b;
        if (b == kNone) return a;
        return label[a] < label[b] ? a : b;
    };
    for (std::uint32_t i = 0; i < n; ++i)
        tree[size + i] = i;
    for (std::size_t i = size - 1; i > 0; --i)
        tree[i] = better(tree[2 * i], tree[2 * i + 1]);
    auto update = [&](std::uint32_t i) {
        for (std::size_t p = (size + i) / 2; p > 0; p /= 2)
            tree[p] = better(tree[2 * p], tree[2 * p + 1]);
    };
    auto first_in_order = [&](std::uint32_t lo, std::uint32_t hi) {
        std::uint32_t best = kNone;
        for (std::size_t l = lo + size, r = hi + size; l < r; l /= 2, r /= 2) {
            if (l & 1) best = better(best, tree[l++]);
            if (r & 1) best = better(best, tree[--r]);
        }
        return best;
    };

    for (const auto& [depth, clip] : pairs) {
        std::uint32_t m = index_of(depth);
        layers[m].layer.name = fmt::format("Maske {}", depth);
        std::uint32_t lo = first_at_most(clip), hi = first_at_most(depth);
        if (lo >= hi) continue;
        std::uint32_t target = first_in_order(lo, hi);
        if (prev[target] == m) continue; // already directly above it
        // Unlink the mask, then insert it before `target`.
        (prev[m] == kNone ? head : next[prev[m]]) = next[m];
        if (next[m] != kNone) prev[next[m]] = prev[m];
        auto gap_below = [&] { return prev[target] == kNone ? std::uint64_t(0) : label[prev[target]]; };
        if (label[target] - gap_below() < 2) relabel();
        label[m] = gap_below() + (label[target] - gap_below()) / 2;
        prev[m] = prev[target];
        next[m] = target;
        (prev[target] == kNone ? head : next[prev[target]]) = m;
        prev[target] = m;
        update(m);
    }

    // Kinds: the last pair that touches a layer wins; `skip` jumps over layers already painted.
    std::vector<std::uint32_t> skip(n + 1);
    std::iota(skip.begin(), skip.end(), 0u);
    auto unpainted_from = [&](std::uint32_t i) {
        std::uint32_t root = i;
        while (skip[root] != root)
            root = skip[root];
        while (skip[i] != root)
            i = std::exchange(skip[i], root);
        return root;
    };
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
        std::uint32_t hi = first_at_most(it->first);
        for (std::uint32_t i = unpainted_from(first_at_most(it->second)); i < hi; i = unpainted_from(i)) {
            layers[i].layer.kind = LayerKind::Masked;
            skip[i] = i + 1;
        }
        std::uint32_t m = index_of(it->first);
        if (unpainted_from(m) == m) {
            layers[m].layer.kind = LayerKind::Mask;
            skip[m] = m + 1;
        }
    }

    std::vector<DepthLayer> ordered;
    ordered.reserve(n);
    for (std::uint32_t i = head; i != kNone; i = next[i])
        ordered.push_back(std::move(layers[i]));
    layers = std::move(ordered);
}

// ---- sound lanes ----

// Each sound goes into the first lane without a sound on its frame. Lanes fill from the first, so that lane
// is the number of sounds met on the same frame before it.
std::vector<std::vector<SoundStart>> deal_sound_lanes(const std::vector<SoundStart>& starts) {
    std::vector<std::vector<SoundStart>> lanes;
    std::unordered_map<std::uint32_t, std::size_t> on_frame;
    for (const SoundStart& s : starts) {
        std::size_t lane = on_frame[s.frame]++;
        if (lane == lanes.size()) lanes.emplace_back();
        lanes[lane].push_back(s);
    }
    for (auto& lane : lanes)
        std::stable_sort(lane.begin(), lane.end(),
                         [](const SoundStart& a, const SoundStart& b) { return a.frame < b.frame; });
    return lanes;
}

} // namespace

// ---- build_layers ----

std::vector<Layer> SwfTimeline::build_layers(SwfConverter& c) {
    // Tags after the last ShowFrame that changed the display list make one more frame.
    std::uint32_t n = frames_;
    if (changed_ || n == 0) {
        if (n < kMaxSwfFrames)
            ++n;
        else
            c.warn("Zeitleiste nach 65535 Bildern abgeschnitten");
    }

    // Three passes over the depths, the first and the last on the worker pool: each depth's keyframes are
    // found and its elements counted; then, in order from the highest depth, each layer takes its ids (the
    // layer's, then one per element made) and the masks are noted; then every layer is built with its ids.
    // So ids, masks and layers are what one pass in order would give.
    struct DepthPlan {
        std::uint16_t depth = 0;
        std::vector<Change>* changes = nullptr;
        std::vector<std::uint32_t> keyframes; // the change each keyframe starts with; kNoChange: none yet
        std::vector<std::uint16_t> clips;     // the clip depth of each keyframe's entry that has one
        std::uint64_t elements = 0;           // keyframes whose character is in the dictionary
        std::uint64_t layer_id = 0;
        std::size_t slot = 0; // in `depth_layers`
        bool shown = false;   // some change places something
    };
    static constexpr std::uint32_t kNoChange = std::numeric_limits<std::uint32_t>::max();
    std::vector<DepthPlan> plans;
    std::size_t total_changes = 0;
    for (std::size_t depth = depths_.size(); depth-- > 0;) {
        if (depths_[depth].empty()) continue;
        plans.push_back({});
        plans.back().depth = std::uint16_t(depth);
        plans.back().changes = &depths_[depth];
        total_changes += depths_[depth].size();
    }
    // Small timelines (most sprites) stay on this thread.
    WorkerPool* pool = total_changes >= 4096 && plans.size() > 1 ? &c.workers() : nullptr;
    auto for_each_plan = [&](const std::function<void(std::size_t)>& task) {
        if (pool)
            pool->for_each(plans.size(), task);
        else
            for (std::size_t i = 0; i < plans.size(); ++i)
                task(i);
    };

    for_each_plan([&](std::size_t p) {
        DepthPlan& plan = plans[p];
        std::vector<Change>& changes = *plan.changes;
        while (!changes.empty() && changes.back().frame >= n)
            changes.pop_back();
        plan.shown = std::any_of(changes.begin(), changes.end(),
                                 [](const Change& ch) { return ch.state != kNothing; });
        if (!plan.shown) return;
        auto note = [&](std::uint32_t change) {
            plan.keyframes.push_back(change);
            if (change == kNoChange || changes[change].state == kNothing) return;
            const DisplayState& state = states_[changes[change].state];
            if (state.clip_depth) plan.clips.push_back(*state.clip_depth);
            if (c.characters.contains(state.character)) ++plan.elements;
        };
        static const Change kEmpty;
        const Change* previous = &kEmpty;
        std::uint32_t i = 0;
        if (changes.front().frame == 0) previous = &changes[i++];
        note(i == 0 ? kNoChange : 0);
        for (; i < changes.size(); ++i) {
            if (!same_entry(states_, changes[i], *previous)) note(i);
            previous = &changes[i];
        }
    });

    std::vector<MaskPair> masks;
    std::set<MaskPair> noted;
    std::vector<std::uint64_t> first_element_ids(plans.size(), 0);
    std::size_t shown = 0;
    for (std::size_t p = 0; p < plans.size(); ++p) {
        DepthPlan& plan = plans[p];
        if (!plan.shown) continue;
        plan.slot = shown++;
        plan.layer_id = c.take_id();
        first_element_ids[p] = c.document.next_id;
        c.document.next_id += plan.elements;
        for (std::uint16_t clip : plan.clips)
            if (noted.insert({plan.depth, clip}).second) masks.push_back({plan.depth, clip});
    }

    std::vector<DepthLayer> depth_layers(shown);
    // One placement stays one element: the id of the first element made for each serial (1 … placements).
    // A serial belongs to one depth, so the tasks write apart.
    std::vector<std::uint64_t> serial_ids(placements_ + 1, 0);
    for_each_plan([&](std::size_t p) {
        DepthPlan& plan = plans[p];
        std::vector<Change>& changes = *plan.changes;
        if (plan.shown) {
            DepthLayer& out = depth_layers[plan.slot];
            out.depth = plan.depth;
            Layer& layer = out.layer;
            layer.id = plan.layer_id;
            layer.name = fmt::format("Tiefe {}", plan.depth);
            layer.keyframes.resize(plan.keyframes.size());
            std::uint64_t next_id = first_element_ids[p];
            for (std::size_t k = 0; k < plan.keyframes.size(); ++k) {
                Keyframe& keyframe = layer.keyframes[k];
                const std::uint32_t change = plan.keyframes[k];
                keyframe.start = k == 0 ? 0 : changes[change].frame;
                if (change == kNoChange || changes[change].state == kNothing) continue;
                const DisplayState& state = states_[changes[change].state];
                if (std::optional<Element> e = element_from_entry(c, state, changes[change].matrix, next_id)) {
                    ++next_id;
                    std::uint64_t& known = serial_ids[state.serial];
                    if (known == 0)
                        known = e->id;
                    else
                        e->id = known;
                    keyframe.elements.push_back(std::move(*e));
                }
            }
            for (std::size_t k = 0; k < layer.keyframes.size(); ++k) {
                std::uint32_t end = k + 1 < layer.keyframes.size() ? layer.keyframes[k + 1].start : n;
                layer.keyframes[k].duration = end - layer.keyframes[k].start;
            }
        }
        std::vector<Change>().swap(changes); // done with
    });
    std::vector<std::vector<Change>>().swap(depths_);
    std::vector<DisplayState>().swap(states_);
    arrange_masks(depth_layers, masks);

    std::vector<Layer> result;
    result.reserve(depth_layers.size() + 2);
    for (DepthLayer& d : depth_layers)
        result.push_back(std::move(d.layer));

    // The stream sound starts where its first block came, after every StartSound of the timeline.
    if (stream_) {
        if (stream_->error) c.warn(*stream_->error);
        if (stream_->over_budget) c.warn(fmt::format("Stream {}: {}", ++c.stream_count, kSoundBudgetText));
        if (std::optional<FinishedStream> stream = finish_stream_sound(std::move(*stream_))) {
            const std::uint32_t number = ++c.stream_count;
            if (stream->file.cut) c.warn(fmt::format("Stream {}: nach einer Stunde abgeschnitten", number));
            SoundStart start;
            start.frame = stream->first_frame;
            start.asset = add_sound_asset(c, fmt::format("Stream {}.{}", number, stream->file.format),
                                          std::move(stream->file.bytes), stream->file.format);
            start.sync = SoundSync::Stream;
            sound_starts_.push_back(start);
        }
        stream_.reset();
    }

    // What was filed after the last frame goes to that frame, so the timeline does not grow by a frame that
    // is blank on every other layer.
    for (SoundStart& s : sound_starts_)
        s.frame = std::min(s.frame, n - 1);
    std::vector<std::vector<SoundStart>> lanes = deal_sound_lanes(sound_starts_);
    std::vector<Layer> sound_layers(lanes.size());
    for (std::size_t lane = lanes.size(); lane-- > 0;) {
        Layer& layer = sound_layers[lane];
        layer.id = c.take_id();
        layer.name = lane == 0 ? std::string("Sound") : fmt::format("Sound {}", lane + 1);
        for (const SoundStart& s : lanes[lane]) {
            Keyframe k;
            k.start = s.frame;
            k.duration = 1;
            k.sound = FrameSound{s.asset, s.sync, s.loops, s.volume};
            layer.keyframes.push_back(std::move(k));
        }
    }
    result.insert(result.begin(), std::make_move_iterator(sound_layers.begin()),
                  std::make_move_iterator(sound_layers.end()));

    if (auto late = scripts_.find(n); late != scripts_.end()) {
        std::string script = std::move(late->second);
        scripts_.erase(late);
        add_script(scripts_, n - 1, std::move(script));
    }
    if (auto late = labels_.find(n); late != labels_.end()) {
        labels_.try_emplace(n - 1, std::move(late->second));
        labels_.erase(n);
    }
    if (!scripts_.empty() || !labels_.empty()) {
        Layer actions = Layer::with_name(c.take_id(), "Aktionen", 1);
        actions.keyframes.clear();
        std::set<std::uint32_t> frames;
        for (const auto& [f, _] : scripts_)
            frames.insert(f);
        for (const auto& [f, _] : labels_)
            frames.insert(f);
        for (std::uint32_t f : frames) {
            Keyframe k;
            k.start = f;
            k.duration = 1;
            if (auto s = scripts_.find(f); s != scripts_.end()) k.script = s->second;
            if (auto l = labels_.find(f); l != labels_.end()) k.label = l->second;
            actions.keyframes.push_back(std::move(k));
        }
        result.insert(result.begin(), std::move(actions));
    }

    for (Layer& layer : result) {
        layer.normalize_keyframes();
        if (layer.keyframes.empty()) {
            Keyframe k;
            k.duration = n;
            layer.keyframes.push_back(std::move(k));
        } else if (Keyframe& last = layer.keyframes.back(); last.start + last.duration < n) {
            last.duration = n - last.start;
        }
    }
    return result;
}

} // namespace qz::import
