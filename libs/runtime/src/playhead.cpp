// Playheads, frames and scenes: advancing, jumping, switching scenes, keeping the instance tree in step
// with the timelines, and the sounds that keyframes start and stop.

#include "qz/runtime/world.h"

#include "qz/core/tween.h"

#include <algorithm>

namespace qz::runtime {

namespace {

// Deeper instance levels are not drawn by the display list either.
constexpr std::uint32_t kMaxPopulateDepth = 48;

bool makes_instance(const Element& e) {
    if (e.is<Instance>()) return true;
    if (const TextBox* t = e.get<TextBox>(); t && t->input) return true;
    return !e.name.empty();
}

// The largest end of the layers' last spans, without the lower bound of 1.
std::uint32_t raw_frame_count(const Timeline& t) {
    std::uint32_t n = 0;
    for (const Layer& l : t.layers) n = std::max(n, layer_end(l));
    return n;
}

}  // namespace

const Timeline* World::timeline_of(std::uint64_t id) const {
    const WorldObject* o = get(id);
    if (!o) return nullptr;
    switch (o->kind) {
    case InstanceKind::Root: return document->timeline(o->timeline);
    case InstanceKind::MovieClip:
    case InstanceKind::Graphic:
    case InstanceKind::Button:
        if (!o->symbol) return nullptr;
        if (const Symbol* s = document->find_symbol(*o->symbol)) return &s->timeline;
        return nullptr;
    case InstanceKind::Other: return nullptr;
    }
    return nullptr;
}

std::uint32_t World::total_frames(std::uint64_t id) const {
    const Timeline* t = timeline_of(id);
    return t ? t->frame_count() : 1;
}

void World::advance() {
    std::size_t scenes = document->scenes.size() + 1;
    for (std::uint64_t id : tree_order()) {
        WorldObject* o = get(id);
        if (!o || !o->playing || jumped.contains(id)) continue;
        if (o->kind != InstanceKind::Root && o->kind != InstanceKind::MovieClip) continue;
        std::uint32_t n = total_frames(id);
        if (o->kind == InstanceKind::Root && std::uint64_t(o->frame) + 1 >= n && scenes >= 2) {
            goto_scene((scene_index + 1) % scenes, 0, true);
            continue;
        }
        if (n < 2) continue;
        o->frame = (o->frame + 1) % n;
        pending_frames.push_back(id);
    }
    jumped.clear();
}

void World::populate_frame(std::uint64_t id) {
    // The symbols on the path from the root down to `id`: a symbol already there is not placed again, so
    // a movie clip that contains itself ends instead of recursing without bound.
    std::vector<std::uint64_t> path;
    std::uint32_t depth = 0;
    for (const WorldObject* o = get(id); o; o = o->parent ? get(*o->parent) : nullptr) {
        if (o->symbol) path.push_back(*o->symbol);
        if (++depth > kMaxPopulateDepth) return;
    }
    populate_below(id, path, depth - 1);
}

void World::populate_below(std::uint64_t id, std::vector<std::uint64_t>& symbol_path, std::uint32_t depth) {
    const Timeline* tl = timeline_of(id);
    if (!tl) return;
    std::uint32_t f = get(id)->frame;

    // First child per key, so that matching elements to children stays linear.
    std::unordered_map<TimelineKey, std::uint64_t, TimelineKeyHash> by_key;
    for (std::uint64_t c : get(id)->children)
        if (const WorldObject* co = get(c)) by_key.try_emplace(co->key, c);
    std::unordered_set<TimelineKey, TimelineKeyHash> seen;

    for (const Layer& layer : tl->layers) {
        if (layer.kind == LayerKind::Guide || layer.kind == LayerKind::Folder) continue;
        auto index = keyframe_index_at(layer, f);
        if (!index) continue;
        std::uint32_t offset = f - layer.keyframes[*index].start;
        for (Element& e : layer_elements_at(*tl, layer, f)) {
            if (!makes_instance(e)) continue;
            TimelineKey key{layer.id, e.id};
            if (get(id)->removed.contains(key)) continue;
            const Instance* inst = e.get<Instance>();
            if (inst && std::find(symbol_path.begin(), symbol_path.end(), inst->symbol) != symbol_path.end())
                continue;
            seen.insert(key);
            std::uint64_t child;
            if (auto it = by_key.find(key); it != by_key.end()) {
                child = it->second;
                get(child)->element = e;
            } else {
                if (!room_for_instance()) continue;
                InstanceKind kind = InstanceKind::Other;
                std::optional<std::uint64_t> symbol;
                if (inst) {
                    const Symbol* s = document->find_symbol(inst->symbol);
                    kind = s ? instance_kind_of(s->kind) : InstanceKind::MovieClip;
                    symbol = inst->symbol;
                }
                child = add_instance(id, key, kind, symbol, e);
                by_key.emplace(key, child);
                if (kind == InstanceKind::MovieClip) pending_frames.push_back(child);
            }
            if (inst) {
                WorldObject& c = *get(child);
                // The timeline the instance plays: its own symbol, which a later span cannot change.
                std::uint32_t n = total_frames(child);
                if (c.kind == InstanceKind::Graphic) {
                    switch (inst->loop_mode) {
                    case LoopMode::Loop: c.frame = std::uint32_t(inst->first_frame + offset) % n; break;
                    case LoopMode::PlayOnce: c.frame = std::min(n - 1, std::uint32_t(inst->first_frame + offset)); break;
                    case LoopMode::SingleFrame: c.frame = std::min(n - 1, inst->first_frame); break;
                    }
                } else if (c.kind == InstanceKind::Button) {
                    c.frame = std::min(n - 1, c.button_state);
                }
            }
        }
    }

    std::vector<std::uint64_t> gone;
    for (std::uint64_t c : get(id)->children)
        if (const WorldObject* co = get(c); co && co->key.layer != 0 && !seen.contains(co->key)) gone.push_back(c);
    remove_children(id, gone);

    if (depth + 1 > kMaxPopulateDepth) return;
    std::vector<std::uint64_t> kids = get(id)->children;
    for (std::uint64_t c : kids) {
        const WorldObject* co = get(c);
        if (!co) continue;
        bool pushed = co->symbol.has_value();
        if (pushed) symbol_path.push_back(*co->symbol);
        populate_below(c, symbol_path, depth + 1);
        if (pushed) symbol_path.pop_back();
    }
}

void World::goto_frame(std::uint64_t id, const FrameTarget& target, bool play) {
    std::uint32_t n = total_frames(id);
    std::uint32_t frame = 0;
    if (const std::string* label = std::get_if<std::string>(&target)) {
        const Timeline* tl = timeline_of(id);
        std::optional<std::uint32_t> found;
        if (tl)
            for (const Layer& l : tl->layers) {
                for (const Keyframe& k : l.keyframes)
                    if (k.label == *label) {
                        found = k.start;
                        break;
                    }
                if (found) break;
            }
        if (!found || !get(id)) {
            warn("Fehler: Label \"" + *label + "\" nicht gefunden");
            return;
        }
        frame = *found;
    } else {
        frame = std::min(n - 1, std::get<std::uint32_t>(target));
    }
    WorldObject* o = get(id);
    if (!o) return;
    o->playing = play;
    if (frame != o->frame) {
        o->frame = frame;
        pending_frames.push_back(id);
        jumped.insert(id);
    }
}

void World::goto_scene(std::size_t index, std::uint32_t frame, bool play) {
    auto scenes = document->scene_list();
    if (index >= scenes.size()) return;
    WorldObject* r = get(root);
    if (!r) return;
    remove_children(root, std::vector<std::uint64_t>(r->children));
    r = get(root);
    scene_index = index;
    r->timeline = scenes[index].first;
    r->removed.clear();
    const Timeline* tl = document->timeline(r->timeline);
    std::uint32_t c = tl ? raw_frame_count(*tl) : 0;
    r->frame = c == 0 ? 0 : std::min(c - 1, frame);
    r->playing = play;
    focus.reset();
    pending_frames.push_back(root);
    jumped.insert(root);
}

std::optional<std::size_t> World::find_scene(std::string_view name) const {
    auto scenes = document->scene_list();
    for (std::size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].second == name) return i;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------------
// Sounds

std::uint64_t World::start_sound(std::uint64_t asset, float volume, std::uint32_t loops, TrackedSound tracked) {
    std::uint64_t id = next_sound_id++;
    sound_commands.push_back(SoundCommand::Play{id, asset, volume, loops});
    tracked.asset = asset;
    tracked_sounds[id] = tracked;
    return id;
}

void World::update_frame_sounds(std::uint64_t id) {
    const Timeline* tl = timeline_of(id);
    if (!tl) return;
    std::uint32_t f = get(id)->frame;
    for (const Layer& layer : tl->layers) {
        auto k = std::find_if(layer.keyframes.begin(), layer.keyframes.end(),
                              [&](const Keyframe& kf) { return kf.start == f; });
        if (k == layer.keyframes.end() || !k->sound || !document->find_asset(k->sound->asset)) continue;
        const FrameSound& s = *k->sound;
        float volume = std::clamp(s.volume, 0.0f, 4.0f);
        if (!(volume >= 0)) volume = 0;  // NaN
        switch (s.sync) {
        case SoundSync::Event: start_sound(s.asset, volume, s.loops, {}); break;
        case SoundSync::Start: {
            bool playing = std::any_of(tracked_sounds.begin(), tracked_sounds.end(),
                                       [&](const auto& t) { return t.second.asset == s.asset; });
            if (!playing) start_sound(s.asset, volume, s.loops, {});
            break;
        }
        case SoundSync::Stop: stop_asset_sounds(s.asset); break;
        case SoundSync::Stream: {
            bool playing = std::any_of(tracked_sounds.begin(), tracked_sounds.end(), [&](const auto& t) {
                return t.second.stream && t.second.instance == id && t.second.layer == layer.id &&
                       t.second.start == k->start;
            });
            if (!playing) start_sound(s.asset, volume, s.loops, {true, id, layer.id, k->start, s.asset});
            break;
        }
        }
    }
}

void World::stop_asset_sounds(std::uint64_t asset) {
    for (auto it = tracked_sounds.begin(); it != tracked_sounds.end();) {
        if (it->second.asset == asset) {
            sound_commands.push_back(SoundCommand::Stop{it->first});
            it = tracked_sounds.erase(it);
        } else {
            ++it;
        }
    }
}

void World::end_frame() {
    for (auto it = tracked_sounds.begin(); it != tracked_sounds.end();) {
        const TrackedSound& t = it->second;
        bool keep = true;
        if (t.stream) {
            keep = false;
            const WorldObject* o = get(t.instance);
            const Timeline* tl = timeline_of(t.instance);
            if (o && o->playing && tl)
                for (const Layer& l : tl->layers)
                    if (l.id == t.layer) {
                        auto index = keyframe_index_at(l, o->frame);
                        keep = index && l.keyframes[*index].start == t.start;
                        break;
                    }
        }
        if (keep) {
            ++it;
        } else {
            sound_commands.push_back(SoundCommand::Stop{it->first});
            it = tracked_sounds.erase(it);
        }
    }
}

}  // namespace qz::runtime
