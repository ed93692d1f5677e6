// The shared records of a running movie: request queues with their call order, context and key equality,
// and the runtime's save name.

#include "qz/runtime/records.h"

#include "qz/runtime/save_data.h"

#include <tuple>

namespace qz::runtime {

void ScriptState::queue(HandlerRequest r) {
    r.seq = next_seq++;
    handler_requests.push_back(std::move(r));
}
void ScriptState::queue(TimerRequest r) {
    r.seq = next_seq++;
    timer_requests.push_back(std::move(r));
}
void ScriptState::queue(CancelRequest r) {
    r.seq = next_seq++;
    cancel_requests.push_back(r);
}
void ScriptState::queue(TweenRequest r) {
    r.seq = next_seq++;
    tween_requests.push_back(std::move(r));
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
    if (world) world->save_data = load_save(name);
    save_name = std::move(name);
}

void Runtime::write_changed_save() {
    if (!world || !world->save_dirty) return;
    world->save_dirty = false;
    if (save_name) write_save(*save_name, world->save_data);
}

}  // namespace qz::runtime
