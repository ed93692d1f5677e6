#pragma once
// The records a running movie's operations share: the queues in which script functions leave their
// registrations (`ScriptState`), the identity of a keyframe-script run (`ScriptContext`), the key of a
// compiled script (`ScriptKey`), the installed handlers, timers and tweens, and the `Runtime` that owns
// them. The tick and the script binding operate on these records.

#include "qz/runtime/entry_list.h"
#include "qz/runtime/world.h"
#include "qz/script/engine.h"
#include "qz/script/value.h"

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qz::runtime {

// A script callback as the installed lists, the requests and the tick's snapshots of them hold it: copies
// share one function pointer, so that taking a snapshot of 20,000 handlers copies no captured variables.
// Calling never changes a function pointer, so sharing it is the same as copying it.
class Callback {
public:
    Callback() = default;
    Callback(qz::script::FnPtr f) : f_(std::make_shared<const qz::script::FnPtr>(std::move(f))) {}
    explicit Callback(std::string name) : Callback(qz::script::FnPtr(std::move(name))) {}

    const qz::script::FnPtr& fn() const { return f_ ? *f_ : empty(); }
    operator const qz::script::FnPtr&() const { return fn(); }
    const std::string& name() const { return fn().name(); }
    const std::vector<qz::script::Value>& curried() const { return fn().curried(); }

private:
    static const qz::script::FnPtr& empty();
    std::shared_ptr<const qz::script::FnPtr> f_;
};
using CompiledScript = std::shared_ptr<const qz::script::Ast>;

// What one movie keeps installed at most: a request past a cap is dropped, with one warning per kind. A
// movie that re-registers itself every tick would otherwise double its lists until memory runs out.
inline constexpr std::size_t kMaxHandlers = 100'000;
inline constexpr std::size_t kMaxTimers = 100'000;
inline constexpr std::size_t kMaxTweens = 100'000;

// Operations one script run may take, and all script runs of one tick (or of building the runtime)
// together; once a tick's operations are used up, its remaining scripts are skipped.
inline constexpr std::uint64_t kMaxOperations = 2'000'000;
inline constexpr std::uint64_t kMaxTickOperations = 10 * kMaxOperations;

// ---------------------------------------------------------------------------------------------------------
// Requests queued by script functions

// Every request carries `seq`, its position among all requests of the state, so that the requests of one
// script can be applied in the order of the calls that made them, across the kinds of queue.
struct HandlerRequest {
    std::string key;
    std::uint64_t object = 0;
    Callback callback;
    std::uint64_t seq = 0;
};

struct TimerRequest {
    bool repeating = false;
    double interval = 0;  // seconds
    std::uint64_t id = 0;
    std::uint64_t owner = 0;
    double delay = 0;  // seconds
    Callback callback;
    std::uint64_t seq = 0;
};

struct CancelRequest {
    std::uint64_t id = 0;
    std::uint64_t seq = 0;
};

struct TweenRequest {
    std::string property;
    std::string ease;
    std::uint64_t id = 0;
    std::uint64_t target = 0;
    double to = 0;
    double duration = 0;  // seconds
    std::optional<Callback> on_done;
    std::uint64_t seq = 0;
};

// No `what`: every tween of the object; "__off:" + key: the object's handlers of that key; else the tweens
// of that property.
struct RemovalRequest {
    std::uint64_t object = 0;
    std::optional<std::string> what;
    std::uint64_t seq = 0;
};

// Shared between the runtime and the engine's script functions. A queue holds at most as many requests as
// could be installed (the caps above); further ones are dropped and flagged for the runtime to report.
struct ScriptState {
    std::vector<HandlerRequest> handler_requests;
    std::vector<TimerRequest> timer_requests;
    std::vector<CancelRequest> cancel_requests;
    std::vector<TweenRequest> tween_requests;
    std::vector<RemovalRequest> removal_requests;
    std::uint64_t last_id = 0;   // timer and tween ids: add 1, use the new value
    std::uint64_t next_seq = 1;  // sequence of the next queued request
    bool handlers_dropped = false, timers_dropped = false, tweens_dropped = false;

    // Queue a request, giving it the next sequence number.
    void queue(HandlerRequest r);
    void queue(TimerRequest r);
    void queue(CancelRequest r);
    void queue(TweenRequest r);
    void queue(RemovalRequest r);
    // The next timer or tween id (1, 2, …).
    std::uint64_t new_id() { return ++last_id; }
    bool empty() const;
};

// ---------------------------------------------------------------------------------------------------------
// Identity of a frame-script run

enum class SourceKind : std::uint8_t { Root = 0, Symbol = 1, Scene = 2 };

struct ScriptContext {
    SourceKind source_kind = SourceKind::Root;
    std::uint64_t source_id = 0;  // symbol or scene id; not compared for the root timeline
    std::uint64_t instance = 0;
    std::uint64_t layer = 0;
    std::uint32_t keyframe_start = 0;
};

// Equal when source kind, instance, layer and keyframe start agree and, outside the root timeline, the
// source id too.
bool operator==(const ScriptContext& a, const ScriptContext& b);
// An absent context equals nothing, not even another absent one.
bool same_context(const std::optional<ScriptContext>& a, const std::optional<ScriptContext>& b);
// Equal contexts hash alike (the source id is left out for the root timeline).
std::uint64_t context_hash(const ScriptContext& c);

// The key of a compiled keyframe script; all instances of one symbol share it.
struct ScriptKey {
    SourceKind source_kind = SourceKind::Root;
    std::uint64_t source_id = 0;  // compared for symbols and scenes only
    std::uint64_t layer = 0;
    std::uint32_t keyframe_start = 0;
};

bool operator==(const ScriptKey& a, const ScriptKey& b);
// Orders keys consistently with `==` (the source id is ignored for the root timeline).
bool operator<(const ScriptKey& a, const ScriptKey& b);

// ---------------------------------------------------------------------------------------------------------
// Installed entries

struct HandlerEntry {
    Callback callback;
    std::optional<ScriptContext> context;
    std::string key;  // event name, "stage:" + name, or "enter_frame"
    CompiledScript compiled;
    std::uint64_t object = 0;
};

struct TimerEntry {
    std::optional<double> interval;  // repeating timers only
    Callback callback;
    std::optional<ScriptContext> context;
    CompiledScript compiled;
    std::uint64_t id = 0;
    std::uint64_t owner = 0;
    double due = 0;  // world time of the next firing; +inf once a one-shot timer fired
};

struct TweenEntry {
    std::optional<Callback> on_done;
    CompiledScript compiled;
    std::optional<ScriptContext> context;
    std::string property;
    std::string ease;
    std::uint64_t id = 0;
    std::uint64_t target = 0;
    double from = 0;
    double to = 0;
    double start = 0;
    double duration = 0.000001;
};

// A handler as collected before a round of calls: handlers that the calls install or remove do not change
// the round. The function is referred to, not copied: the round pins the handler list (`HandlerList::pin`),
// so that a function whose handler a call removes lives on until the round ends.
struct HandlerCall {
    const qz::script::FnPtr* callback = nullptr;
    CompiledScript compiled;
    std::optional<ScriptContext> context;
    std::uint64_t object = 0;

    static HandlerCall of(const HandlerEntry& h) { return {&h.callback.fn(), h.compiled, h.context, h.object}; }
};

// ---------------------------------------------------------------------------------------------------------
// Installed lists: each keeps its entries in installation order and finds them by the keys that remove them.

struct HandlerKeys {
    enum : std::size_t { Context, Object, ObjectKey, Key, count };
    static std::array<std::optional<std::uint64_t>, count> of(const HandlerEntry& e);
};

class HandlerList : public EntryList<HandlerEntry, HandlerKeys> {
public:
    // The handlers that a run of the keyframe script with this context installed.
    void erase_context(const ScriptContext& context);
    // Every handler of the object, or those of one event key.
    void erase_object(std::uint64_t object);
    void erase_key(std::uint64_t object, std::string_view key);
    bool has_key(std::uint64_t object, std::string_view key);
    // Calls `f` with each handler of the object's event key, in list order.
    template <class F> void each_of_key(std::uint64_t object, std::string_view key, F f) {
        each(HandlerKeys::ObjectKey, object_key_hash(object, key), [&](const HandlerEntry& h) {
            if (h.object == object && h.key == key) f(h);
        });
    }
    // Calls `f` with each handler of an event key, whatever its object, in list order.
    template <class F> void each_with_key(std::string_view key, F f) {
        each(HandlerKeys::Key, key_hash(key), [&](const HandlerEntry& h) {
            if (h.key == key) f(h);
        });
    }
    static std::uint64_t object_key_hash(std::uint64_t object, std::string_view key);
    static std::uint64_t key_hash(std::string_view key);
};

struct TimerKeys {
    enum : std::size_t { Context, Owner, Id, count };
    static std::array<std::optional<std::uint64_t>, count> of(const TimerEntry& e);
};

class TimerList : public EntryList<TimerEntry, TimerKeys> {
public:
    void erase_context(const ScriptContext& context);
    void erase_owner(std::uint64_t owner);
    void erase_id(std::uint64_t id);
    // Puts timers back at their places in the list, which is ordered by id.
    void merge_by_id(std::vector<TimerEntry> timers);
};

struct TweenKeys {
    enum : std::size_t { Target, TargetProperty, Id, count };
    static std::array<std::optional<std::uint64_t>, count> of(const TweenEntry& e);
};

class TweenList : public EntryList<TweenEntry, TweenKeys> {
public:
    // Every tween of the target, or those of one property.
    void erase_target(std::uint64_t target);
    void erase_property(std::uint64_t target, std::string_view property);
    void erase_id(std::uint64_t id);
    // Puts tweens back at their places in the list, which is ordered by id.
    void merge_by_id(std::vector<TweenEntry> tweens);
};

// ---------------------------------------------------------------------------------------------------------
// The runtime

// The kinds of entries a movie installs, as the caps and the tick's skipped work count them.
enum class EntryKind : std::uint8_t { Handler, Timer, Tween, FrameScript };

// One playing movie. Construction and the tick come with the script binding; the save name is handled here.
struct Runtime {
    std::unique_ptr<qz::script::Engine> engine;
    std::optional<std::uint64_t> pressed_target;
    std::optional<ScriptContext> current_context;
    HandlerList handlers;
    TimerList timers;
    TweenList tweens;
    std::optional<std::string> save_name;
    std::shared_ptr<World> world;
    std::unordered_map<std::uint64_t, qz::script::Scope> scopes;
    std::map<ScriptKey, CompiledScript> script_cache;  // null: the script did not compile
    std::shared_ptr<ScriptState> script_state = std::make_shared<ScriptState>();
    CompiledScript current_compiled;
    std::uint64_t tick_count = 0;
    // The enter-frame handlers of the tick's round; empty between rounds, its room kept for the next.
    std::vector<HandlerCall> enter_round;

    // Set when memory ran out while building the runtime or in a tick: the movie no longer ticks, the world
    // keeps its last frame for the host to draw, and its log says why.
    bool stopped = false;

    // Script work: each run may use `max_run_operations`, all runs of one tick `max_tick_operations`
    // (tests and fuzzing lower them). `operations_left` is what the current tick has left; `skipped`
    // counts, per `EntryKind`, the callbacks and frame scripts it skipped once nothing was left.
    std::uint64_t max_run_operations = kMaxOperations;
    std::uint64_t max_tick_operations = kMaxTickOperations;
    std::uint64_t operations_left = kMaxTickOperations;
    std::array<std::uint64_t, 4> skipped{};

    // Caps reached, per `EntryKind`; each is reported once.
    std::array<bool, 4> cap_reported{};

    // The save file named by `save_name` exists but could not be read: it is moved aside before the first
    // write replaces it.
    bool save_unreadable = false;

    Runtime() = default;
    Runtime(Runtime&&) noexcept = default;
    Runtime& operator=(Runtime&& other) noexcept;
    // Drops the installed callbacks before the scopes, and the variables of every scope before the first
    // scope goes: a scope that goes collects the closure cells still alive, so by then only the movie's own
    // cycles are left to walk, once.
    ~Runtime();

    // A playing movie of `document` (see `create_runtime`): save data is loaded before the first scripts run.
    static Runtime create(Document document, std::optional<std::string> save_name = std::nullopt);
    // One fixed step of the movie (see `tick`).
    void tick();
    // Applies the requests the last script run queued, in call order.
    void apply_script_requests();

    // Loads the save data stored under `name` into the world (replacing its map) and keeps the name.
    void set_save_name(std::string name);
    // The end of a tick: when the world's save data changed, clears the flag and writes it under the save
    // name, if there is one.
    void write_changed_save();
};

}  // namespace qz::runtime
