// The shared records of a running movie: request queues with their call order, context and key equality,
// and the runtime's save name.

#include "qz/runtime/records.h"

#include "qz/runtime/save_data.h"

#include <tuple>

namespace qz::runtime {

namespace {

// Appends a request unless its queue already holds as many as could ever be installed.
template <class R> void queue_capped(std::vector<R>& q, R r, std::size_t cap, bool& dropped, std::uint64_t& seq) {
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
    return a.source_kind == b.source_kind && a.instance == b.instance && a.layer == b.layer &&
           a.keyframe_start == b.keyframe_start && (a.source_kind == SourceKind::Root || a.source_id == b.source_id);
}

bool same_context(const std::optional<ScriptContext>& a, const std::optional<ScriptContext>& b) {
    return a && b && *a == *b;
}

namespace {
auto key_tuple(const ScriptKey& k) {
    return std::tuple(k.source_kind, k.source_kind == SourceKind::Root ? 0 : k.source_id, k.layer, k.keyframe_start);
}
}  // namespace

bool operator==(const ScriptKey& a, const ScriptKey& b) { return key_tuple(a) == key_tuple(b); }
bool operator<(const ScriptKey& a, const ScriptKey& b) { return key_tuple(a) < key_tuple(b); }

void Runtime::set_save_name(std::string name) {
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
    world->save_dirty = false;
    if (!save_name) return;
    // A file that did not load is kept aside before the first write replaces it; while it cannot be moved,
    // nothing is written over it.
    if (save_unreadable) {
        if (!set_aside_save(*save_name)) return;
        save_unreadable = false;
    }
    write_save(*save_name, world->save_data);
}

}  // namespace qz::runtime
