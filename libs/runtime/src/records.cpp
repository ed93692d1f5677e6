// The shared records of a running movie: request queues with their call order, context and key equality,
// the keys of the installed lists, and the runtime's save name.

#include "qz/runtime/records.h"

#include "qz/runtime/save_data.h"

#include <functional>
#include <tuple>

namespace qz::runtime {

// Script calls pile up as requests in the queues of ScriptState, all stamped from the one counter
// next_seq, so their order can be recovered across queues. The installed lists find entries by
// 64-bit keys: each `of` gives the keys of an entry, and each erase passes the matching key
// together with an exact comparison, so an entry that merely shares a hash stays. Equality and
// hash of a context must therefore change together. The last two methods load the save into the
// world and write it back once it has changed.
const qz::script::FnPtr& Callback::empty() {
    static const qz::script::FnPtr none;
    return none;
}

namespace {

// Appends a request unless its queue already holds as many as could ever be installed.
template <class R> void queue_capped(std::vector<R>& q, R r, std::size_t cap, bool& dropped, std::uint64_t& seq) {
    // The check comes before the stamp, so a dropped request uses up no sequence number. With a
    // cap of 3, the fourth request only raises the flag, which nothing here lowers again.
    if (q.size() >= cap) {
        dropped = true;
        return;
    }
    r.seq = seq++;
    q.push_back(std::move(r));
}

}  // namespace

void ScriptState::queue(HandlerRequest r) {
    queue_capped(handler_requests, std::move(r), kMaxHandlers, handlers_dropped, next_seq);
}
void ScriptState::queue(TimerRequest r) {
    queue_capped(timer_requests, std::move(r), kMaxTimers, timers_dropped, next_seq);
}
void ScriptState::queue(CancelRequest r) {
    // Cancels, like removals, have no cap: a script that has filled the other queues can still
    // take things back.
    r.seq = next_seq++;
    cancel_requests.push_back(r);
}
void ScriptState::queue(TweenRequest r) {
    queue_capped(tween_requests, std::move(r), kMaxTweens, tweens_dropped, next_seq);
}
void ScriptState::queue(RemovalRequest r) {
    r.seq = next_seq++;
    removal_requests.push_back(std::move(r));
}

bool ScriptState::empty() const {
    return handler_requests.empty() && timer_requests.empty() && cancel_requests.empty() && tween_requests.empty() &&
           removal_requests.empty();
}

bool operator==(const ScriptContext& a, const ScriptContext& b) {
    // A root context ignores its source_id: ids 3 and 7 compare equal if the other fields agree.
    // context_hash puts 0 in its place for the same reason.
    return a.source_kind == b.source_kind && a.instance == b.instance && a.layer == b.layer &&
           a.keyframe_start == b.keyframe_start && (a.source_kind == SourceKind::Root || a.source_id == b.source_id);
}

bool same_context(const std::optional<ScriptContext>& a, const std::optional<ScriptContext>& b) {
    // Two missing contexts do not count as the same, unlike with the == of std::optional.
    return a && b && *a == *b;
}

namespace {

// Folds one more value into a hash (the finaliser of splitmix64 over the sum).
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    // Only the sum of h and v enters, wrapping at 64 bits, so mix(1, 2) equals mix(2, 1). Such
    // collisions cost a comparison, not a wrong match.
    std::uint64_t z = h + 0x9E3779B97F4A7C15ull + v;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t text_hash(std::uint64_t id, std::string_view text) { return mix(id, std::hash<std::string_view>()(text)); }

std::optional<std::uint64_t> context_key(const std::optional<ScriptContext>& c) {
    // An entry without a context gets no context key, and the comparison in erase_context does not
    // match it either.
    if (!c) return std::nullopt;
    return context_hash(*c);
}

}  // namespace

std::uint64_t context_hash(const ScriptContext& c) {
    // The fields are spread by independent multiplications and mixed once: a frame script's run hashes its
    // context for every list it clears.
    const std::uint64_t source = c.source_kind == SourceKind::Root ? 0 : c.source_id;
    // The kind sits in the low two bits below the keyframe: keyframe 5 with kind 1 gives 5 * 4 + 1
    // = 21. The cast precedes the shift, so the shift works on 64 bits.
    return mix(source * 0xD6E8FEB86659FD93ull ^ c.instance * 0x9E3779B97F4A7C15ull ^ c.layer * 0xC2B2AE3D27D4EB4Full,
               std::uint64_t(c.keyframe_start) << 2 | std::uint64_t(c.source_kind));
}

// ---------------------------------------------------------------------------------------------------------
// Installed lists

auto HandlerKeys::of(const HandlerEntry& e) -> std::array<std::optional<std::uint64_t>, count> {
    return {context_key(e.context), e.object, HandlerList::object_key_hash(e.object, e.key), HandlerList::key_hash(e.key)};
}

std::uint64_t HandlerList::object_key_hash(std::uint64_t object, std::string_view key) { return text_hash(object, key); }
// std::hash promises equal results only within one run of the program, so these keys must not be
// stored in files.
std::uint64_t HandlerList::key_hash(std::string_view key) { return std::hash<std::string_view>()(key); }

void HandlerList::erase_context(const ScriptContext& context) {
    erase(HandlerKeys::Context, context_hash(context), [&](const HandlerEntry& h) { return h.context == context; });
}

void HandlerList::erase_object(std::uint64_t object) {
    erase(HandlerKeys::Object, object, [&](const HandlerEntry& h) { return h.object == object; });
}

void HandlerList::erase_key(std::uint64_t object, std::string_view key) {
    erase(HandlerKeys::ObjectKey, object_key_hash(object, key),
          [&](const HandlerEntry& h) { return h.object == object && h.key == key; });
}

bool HandlerList::has_key(std::uint64_t object, std::string_view key) {
    bool found = false;
    // Only whether the callback ran matters, so several handlers under one key give the same
    // answer as one.
    each_of_key(object, key, [&](const HandlerEntry&) { found = true; });
    return found;
}

auto TimerKeys::of(const TimerEntry& e) -> std::array<std::optional<std::uint64_t>, count> {
    return {context_key(e.context), e.owner, e.id};
}

void TimerList::erase_context(const ScriptContext& context) {
    erase(TimerKeys::Context, context_hash(context), [&](const TimerEntry& t) { return t.context == context; });
}

void TimerList::erase_owner(std::uint64_t owner) {
    erase(TimerKeys::Owner, owner, [&](const TimerEntry& t) { return t.owner == owner; });
}

void TimerList::erase_id(std::uint64_t id) {
    erase(TimerKeys::Id, id, [&](const TimerEntry& t) { return t.id == id; });
}

void TimerList::merge_by_id(std::vector<TimerEntry> timers) {
    merge(std::move(timers), [](const TimerEntry& a, const TimerEntry& b) { return a.id < b.id; });
}

auto TweenKeys::of(const TweenEntry& e) -> std::array<std::optional<std::uint64_t>, count> {
    // Tweens have no context key, so they are removed by target, property or id, not by the script
    // context that made them.
    return {e.target, text_hash(e.target, e.property), e.id};
}

void TweenList::erase_target(std::uint64_t target) {
    erase(TweenKeys::Target, target, [&](const TweenEntry& t) { return t.target == target; });
}

void TweenList::erase_property(std::uint64_t target, std::string_view property) {
    erase(TweenKeys::TargetProperty, text_hash(target, property),
          [&](const TweenEntry& t) { return t.target == target && t.property == property; });
}

void TweenList::erase_id(std::uint64_t id) {
    erase(TweenKeys::Id, id, [&](const TweenEntry& t) { return t.id == id; });
}

void TweenList::merge_by_id(std::vector<TweenEntry> tweens) {
    merge(std::move(tweens), [](const TweenEntry& a, const TweenEntry& b) { return a.id < b.id; });
}

namespace {
auto key_tuple(const ScriptKey& k) {
    // Both operators below use this tuple, so two keys are equal exactly when neither is less.
    // Order goes by kind first, then source, layer and keyframe; the 0 keeps root keys with
    // differing ids from sorting apart.
    return std::tuple(k.source_kind, k.source_kind == SourceKind::Root ? 0 : k.source_id, k.layer, k.keyframe_start);
}
}  // namespace

bool operator==(const ScriptKey& a, const ScriptKey& b) { return key_tuple(a) == key_tuple(b); }
bool operator<(const ScriptKey& a, const ScriptKey& b) { return key_tuple(a) < key_tuple(b); }

void Runtime::set_save_name(std::string name) {
    // Without a world only the name is kept and nothing is read, so the world has to exist first.
    // The loaded data replaces what the world held, and save_bytes is counted anew to match it.
    if (world) {
        SaveFile file = read_save(name);
        world->save_data = std::move(file.data);
        world->save_bytes = save_map_bytes(world->save_data);
        save_unreadable = file.unreadable;
    }
    save_name = std::move(name);
}

void Runtime::write_changed_save() {
    if (!world || !world->save_dirty) return;
    // The flag falls before the checks below, so after an early return the data stays in memory
    // and the next attempt waits until the flag is set again.
    world->save_dirty = false;
    if (!save_name) return;
    // A file that did not load is kept aside before the first write replaces it; while it cannot be moved,
    // nothing is written over it.
    if (save_unreadable) {
        // On failure save_unreadable stays set, so a later write tries the move again. Once it
        // succeeds the flag is cleared, or the next write would set aside the file just written.
        if (!set_aside_save(*save_name)) return;
        save_unreadable = false;
    }
    write_save(*save_name, world->save_data);
}

}  // namespace qz::runtime
