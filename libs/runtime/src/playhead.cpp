// Playheads, frames and scenes: advancing, jumping, switching scenes, keeping the instance tree in step
// with the timelines, and the sounds that keyframes start and stop.

#include "qz/runtime/world.h"

#include "qz/core/tween.h"

#include <algorithm>

namespace qz::runtime {

namespace {

// Deeper instance levels are not drawn by the display list either.
constexpr std::uint32_t kMaxPopulateDepth = 48;
// How far ahead the walks over many instances fetch records.
constexpr std::size_t kPrefetchAhead = 8;

// Decides which elements get an entry in the instance tree: placed symbols, input text fields, and
// anything that carries a name. Other elements are skipped by the population.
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
    case InstanceKind::Button: return o->symbol_timeline;
    case InstanceKind::Other: return nullptr;
    }
    return nullptr;
}

// An instance without a timeline counts as one frame, which keeps the callers' `n - 1` and `% n`
// defined.
std::uint32_t World::total_frames(std::uint64_t id) const {
    const Timeline* t = timeline_of(id);
    return t ? t->frame_count() : 1;
}

// Moves one playhead a single frame. Graphics and buttons are left out because populate_below()
// sets their frame from the parent's placement or the button state.
void World::advance_one(WorldObject& o) {
    if (!o.playing || (o.kind != InstanceKind::Root && o.kind != InstanceKind::MovieClip)) return;
    // An instance that jumped since the last step stays on its target frame for this one,
    // otherwise that frame would be passed over at once.
    if (!jumped.empty() && jumped.contains(o.id)) return;
    const std::size_t scenes = document->scenes.size() + 1;
    std::uint32_t n = total_frames(o.id);
    // At its last frame the root goes on to the next scene, and from the last scene back to the
    // first. With a single scene it falls through and wraps like a movie clip.
    if (o.kind == InstanceKind::Root && std::uint64_t(o.frame) + 1 >= n && scenes >= 2) {
        goto_scene((scene_index + 1) % scenes, 0, true);
    } else if (n >= 2) {
        // With 5 frames, frame 3 goes to 4 and frame 4 back to 0. A one-frame timeline doesn't get
        // here, so it isn't queued again on each tick.
        o.frame = (o.frame + 1) % n;
        pending_frames.push_back(o.id);
        ++tree_changes_;
    }
}

// Steps `id` and the instances below it. Those with an id of `first_new` or higher were made
// during the current step: they are walked through but keep their frame.
void World::advance_from(std::uint64_t id, std::uint64_t first_new) {
    // Depth-first pre-order over the live lists: only the root's step can change the tree (a scene change
    // empties its list), and the root comes first.
    std::vector<std::uint64_t> stack{id};
    while (!stack.empty()) {
        const std::uint64_t at = stack.back();
        stack.pop_back();
        if (stack.size() >= kPrefetchAhead) instances.prefetch(stack[stack.size() - kPrefetchAhead]);
        WorldObject* o = get(at);
        if (!o) continue;
        if (at < first_new) {
            advance_one(*o);
            // Looked up again because the step may have changed the scene and with it the child
            // list read below.
            o = get(at);
        }
        // Pushed in reverse so that the first child is popped first, which keeps the order of
        // pending frames equal to the child order.
        stack.insert(stack.end(), o->children.rbegin(), o->children.rend());
    }
}

void World::advance() {
    advance_from(root, UINT64_MAX);
    jumped.clear();
}

// Does the work of advance() and a population of the root in one walk, where each instance takes
// its step just before its own children are placed.
void World::advance_and_populate() {
    if (const WorldObject* r = get(root)) {
        // Ids grow, so the next free id separates the instances that existed before this walk from
        // those it creates. Only the former take a step.
        Step step{next_id, {}};
        std::vector<std::uint64_t> path;
        if (r->symbol) path.push_back(*r->symbol);
        populate_below(root, path, 0, &step);
        // New movie clips are queued after all stepped instances, the same order that a full
        // advance followed by a population would give.
        pending_frames.insert(pending_frames.end(), step.born.begin(), step.born.end());
        populated_changes_ = tree_changes_;
    }
    jumped.clear();
}

void World::populate_frame(std::uint64_t id) {
    // The symbols on the path from the root down to `id`: a symbol already there is not placed again, so
    // a movie clip that contains itself ends instead of recursing without bound.
    std::vector<std::uint64_t> path;
    std::uint32_t depth = 0;
    for (const WorldObject* o = get(id); o; o = o->parent ? get(*o->parent) : nullptr) {
        // The path comes out leaf first, which doesn't matter: it is only searched for a symbol,
        // and populate_below() pops only what it pushed itself.
        if (o->symbol) path.push_back(*o->symbol);
        if (++depth > kMaxPopulateDepth) return;
    }
    populate_below(id, path, depth - 1);
    if (id == root) populated_changes_ = tree_changes_;
}

// Compares the change counter with its value at the last population of the root, so an unchanged
// tree costs one comparison. Returns whether it populated.
bool World::populate_root_if_changed() {
    if (populated_changes_ == tree_changes_) return false;
    populate_frame(root);
    return true;
}

// Brings the children of `id` in line with its current frame, then does the same for each child.
// Existing children are matched by layer and element id and keep their identity, missing ones are
// created, and those the frame no longer shows are removed. With a `step`, older instances advance
// first.
void World::populate_below(std::uint64_t id, std::vector<std::uint64_t>& symbol_path, std::uint32_t depth,
                           Step* step) {
    WorldObject* self = get(id);
    if (step && id < step->first_new) {
        // The step has to come before the frame is read below, or the children would be placed for
        // the previous frame.
        advance_one(*self);
        self = get(id);
    }
    // Where the population ends above the leaves, the instances below still take their steps.
    auto advance_children = [&] {
        if (step)
            for (std::uint64_t c : get(id)->children) advance_from(c, step->first_new);
    };
    // The field holds the frame number plus one, so that 0 can mean "not known": a value of 5 says
    // that frame 4 places nothing. With no children left to remove or visit, the whole walk can be
    // skipped.
    if (self->places_nothing_at == std::uint64_t(self->frame) + 1 && self->children.empty()) return;
    const Timeline* tl = timeline_of(id);
    if (!tl) return advance_children();
    const std::uint32_t f = self->frame;
    bool placed = false;
    // The children this population finds carry its stamp; the keyed ones without it are gone.
    const std::uint64_t stamp = ++population_stamp_;
    std::uint32_t found = 0;

    // The first child per key. The world's index answers unless two children of this instance share a key
    // (only a script-made child can collide with a timeline element), when the list decides as it stands.
    std::optional<std::unordered_map<TimelineKey, std::uint64_t, TimelineKeyHash>> by_list;
    if (self->keys_shared) {
        by_list.emplace();
        for (std::uint64_t c : self->children)
            if (const WorldObject* co = get(c)) by_list->try_emplace(co->key, c);
    }
    auto child_of = [&](const TimelineKey& key) -> std::optional<std::uint64_t> {
        if (by_list) {
            auto it = by_list->find(key);
            return it == by_list->end() ? std::nullopt : std::optional(it->second);
        }
        // The index covers the whole world, so the parent's id is part of the lookup key.
        auto it = child_index_.find({id, key});
        return it == child_index_.end() ? std::nullopt : std::optional(it->second);
    };

    std::vector<Element> tweened;
    for (const Layer& layer : tl->layers) {
        if (layer.kind == LayerKind::Guide || layer.kind == LayerKind::Folder) continue;
        auto index = keyframe_index_at(layer, f);
        if (!index) continue;
        const Keyframe& keyframe = layer.keyframes[*index];
        // Frames since the keyframe began, used below to let graphics run along with their parent.
        std::uint32_t offset = f - keyframe.start;
        // A span without a tween shows its keyframe's elements as they are: they are read in place, and a
        // child that already holds the same element of the document is not given a copy again.
        const bool is_tween = is_tweened_span(layer, *index);
        if (is_tween) tweened = layer_elements_at(*tl, layer, f);
        const std::vector<Element>& shown = is_tween ? tweened : keyframe.elements;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const Element& e = shown[i];
            if (!makes_instance(e)) continue;
            placed = true;
            TimelineKey key{layer.id, e.id};
            // A child recorded as removed isn't placed again, although the timeline still shows
            // its element. goto_scene() clears this record for the root.
            if (self->removed.contains(key)) continue;
            // Copied: a tweened element is moved into its child below.
            const bool placed = e.is<Instance>();
            const Instance inst = placed ? *e.get<Instance>() : Instance{};
            if (placed && std::find(symbol_path.begin(), symbol_path.end(), inst.symbol) != symbol_path.end())
                continue;
            const Element* source = is_tween ? nullptr : &e;
            // Called at most once per element, because for a tween it empties `tweened[i]`. After
            // that `e` must not be read, which is why the key and the instance data are taken
            // beforehand.
            auto take = [&]() -> Element {
                if (is_tween) return std::move(tweened[i]);
                return e;
            };
            std::uint64_t child;
            if (auto existing = child_of(key)) {
                child = *existing;
                WorldObject& c = *get(child);
                // A tweened element has no source and is replaced on each population. An untweened
                // one is replaced only when it comes from another place in the document, so later
                // populations within the span leave the child's element alone.
                if (!source || c.element_source != source) c.element = take();
                c.element_source = source;
            } else {
                // At the instance cap only new children are left out; the loop goes on, so
                // existing ones are still updated and stamped.
                if (!room_for_instance()) continue;
                InstanceKind kind = InstanceKind::Other;
                std::optional<std::uint64_t> symbol;
                if (placed) {
                    const Symbol* s = document->find_symbol(inst.symbol);
                    // A symbol the document doesn't know still gets an instance, treated as a
                    // movie clip.
                    kind = s ? instance_kind_of(s->kind) : InstanceKind::MovieClip;
                    symbol = inst.symbol;
                }
                child = add_instance(id, key, kind, symbol, take());
                get(child)->element_source = source;
                // Keeps the local map in step with the new child, so that a later element with the
                // same key finds it instead of creating a second one.
                if (by_list) by_list->emplace(key, child);
                if (kind == InstanceKind::MovieClip) (step ? step->born : pending_frames).push_back(child);
            }
            WorldObject& c = *get(child);
            // The stamp check counts a child once even if two elements lead to it. A double count
            // could hide a missing child from the comparison after the loop.
            if (c.population_stamp != stamp) {
                c.population_stamp = stamp;
                if (key.layer != 0) ++found;
            }
            if (placed) {
                // The timeline the instance plays: its own symbol, which a later span cannot change.
                std::uint32_t n = total_frames(child);
                // A graphic's frame follows from the parent's position. With first frame 2, offset
                // 4 and 5 frames, Loop gives 6 % 5 = 1, PlayOnce stops at 4 and SingleFrame stays
                // at 2.
                if (c.kind == InstanceKind::Graphic) {
                    switch (inst.loop_mode) {
                    case LoopMode::Loop: c.frame = std::uint32_t(inst.first_frame + offset) % n; break;
                    case LoopMode::PlayOnce: c.frame = std::min(n - 1, std::uint32_t(inst.first_frame + offset)); break;
                    case LoopMode::SingleFrame: c.frame = std::min(n - 1, inst.first_frame); break;
                    }
                } else if (c.kind == InstanceKind::Button) {
                    c.frame = std::min(n - 1, c.button_state);
                }
            }
        }
    }

    // The root's timeline changes with its scene; every other instance plays one timeline for good.
    self->places_nothing_at = placed || self->kind == InstanceKind::Root || f == UINT32_MAX ? 0 : f + 1;
    // Fewer children found than keyed ones held means some are gone: with 3 held and 2 found, one
    // is removed. Children whose key has layer 0 aren't counted and stay.
    if (found < self->keyed_children) {
        std::vector<std::uint64_t> gone;
        for (std::uint64_t c : self->children)
            if (const WorldObject* co = get(c); co && co->key.layer != 0 && co->population_stamp != stamp)
                gone.push_back(c);
        remove_children(id, gone);
    }

    if (depth + 1 > kMaxPopulateDepth) return advance_children();
    // Populating a child changes only the lists below it, never this one.
    const std::vector<std::uint64_t>& kids = self->children;
    for (std::size_t i = 0; i < kids.size(); ++i) {
        if (i + kPrefetchAhead < kids.size()) instances.prefetch(kids[i + kPrefetchAhead]);
        const WorldObject* co = get(kids[i]);
        if (!co) continue;
        bool pushed = co->symbol.has_value();
        if (pushed) symbol_path.push_back(*co->symbol);
        populate_below(co->id, symbol_path, depth + 1, step);
        // Popped again so that the symbol is barred only below this child; its siblings may place
        // the same symbol.
        if (pushed) symbol_path.pop_back();
    }
}

// Moves a playhead to a label or a frame number. Numbers past the end stop at the last frame: 99
// on a 10-frame timeline gives 9. For a label the first match in layer order counts.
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
        // An unknown label changes nothing, neither the frame nor whether the instance plays.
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
    // A jump to the current frame only sets the play state. The frame isn't entered again, so its
    // scripts and sounds aren't queued.
    if (frame != o->frame) {
        o->frame = frame;
        pending_frames.push_back(id);
        jumped.insert(id);
        ++tree_changes_;
    }
}

void World::goto_scene(std::size_t index, std::uint32_t frame, bool play) {
    auto scenes = document->scene_list();
    if (index >= scenes.size()) return;
    WorldObject* r = get(root);
    if (!r) return;
    // The list is passed as a copy, because removing the children changes the original while it
    // would be read.
    remove_children(root, std::vector<std::uint64_t>(r->children));
    r = get(root);
    scene_index = index;
    r->timeline = scenes[index].first;
    r->removed.clear();
    const Timeline* tl = document->timeline(r->timeline);
    // The raw count tells an empty scene from a one-frame scene; for an empty one `c - 1` would
    // wrap around to a huge frame number.
    std::uint32_t c = tl ? raw_frame_count(*tl) : 0;
    r->frame = c == 0 ? 0 : std::min(c - 1, frame);
    r->playing = play;
    focus.reset();
    // Queued even if the frame number stays the same, since the new scene's frame has yet to be
    // entered.
    pending_frames.push_back(root);
    jumped.insert(root);
    ++tree_changes_;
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

// Acts only on keyframes that begin exactly at the current frame, so a sound isn't triggered again
// while the playhead moves on through its span.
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
        // An event sound starts on every entry and may overlap itself, whereas Start below does
        // nothing while the same asset is still tracked.
        case SoundSync::Event: start_sound(s.asset, volume, s.loops, {}); break;
        case SoundSync::Start: {
            bool playing = std::any_of(tracked_sounds.begin(), tracked_sounds.end(),
                                       [&](const auto& t) { return t.second.asset == s.asset; });
            if (!playing) start_sound(s.asset, volume, s.loops, {});
            break;
        }
        case SoundSync::Stop: stop_asset_sounds(s.asset); break;
        case SoundSync::Stream: {
            // A stream is tied to its instance, layer and keyframe, so two instances of one symbol
            // each get their own.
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

// Stops streams whose instance is gone or paused, or whose playhead has left the span. A stream
// begun at frame 10 with the next keyframe at 20 lasts through frame 19. Other sounds pass through
// untouched.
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
