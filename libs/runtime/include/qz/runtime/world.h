#pragma once
// The world of a playing movie: every running instance (the root, movie clips, graphics, buttons, input
// fields, named elements and script-made objects) in one tree, with their playheads, script overrides,
// script-drawn graphics and the records of the last render pass, plus the queues and requests that the
// host and the script functions exchange.
//
// Instances refer to each other only by id; an id without a record means "no such instance", and every
// operation then does nothing or answers none. The world never changes its document.
//
// Sections: records · the World (instances · playheads and scenes · sounds · render list and hit tests ·
// properties · input, requests and log).

#include "qz/audio/sound_command.h"
#include "qz/core/affine.h"
#include "qz/core/bounds.h"
#include "qz/core/curve.h"
#include "qz/core/model.h"
#include "qz/core/render_item.h"
#include "qz/runtime/input.h"
#include "qz/runtime/instance_table.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace qz::runtime {

using SoundCommand = qz::audio::SoundCommand;

// ---------------------------------------------------------------------------------------------------------
// Records

// The timeline element an instance stands for: (layer id, element id). Layer 0 marks a script-made instance.
struct TimelineKey {
    std::uint64_t layer = 0;
    std::uint64_t element = 0;
    bool operator==(const TimelineKey&) const = default;
};

struct TimelineKeyHash {
    std::size_t operator()(const TimelineKey& k) const noexcept {
        return std::hash<std::uint64_t>()(k.layer * 0x9E3779B97F4A7C15ull ^ k.element);
    }
};

// A child's key under its parent.
struct ChildKey {
    std::uint64_t parent = 0;
    TimelineKey key;
    bool operator==(const ChildKey&) const = default;
};

struct ChildKeyHash {
    std::size_t operator()(const ChildKey& k) const noexcept {
        return TimelineKeyHash()(k.key) ^ std::hash<std::uint64_t>()(k.parent * 0xC2B2AE3D27D4EB4Full);
    }
};

enum class InstanceKind : std::uint8_t { Root, MovieClip, Graphic, Button, Other };

// Symbol kind + 1: MovieClip, Graphic, Button.
InstanceKind instance_kind_of(SymbolKind kind);

// Path commands one instance's script graphics hold at most; drawing past it is ignored until `clear`.
inline constexpr std::size_t kMaxGraphicsCommands = std::size_t{1} << 20;

// What scripts drew on an instance.
struct ScriptGraphics {
    std::vector<Shape> shapes;  // finished shapes, drawn in order
    Path path;                  // the path being built
    std::optional<Paint> fill;
    std::optional<StrokeStyle> line;
    std::size_t commands = 0;   // in `shapes` and `path` together
    bool full_reported = false; // the warning of a full drawing was logged

    // Takes the pending path out as a shape with the current styles (non-zero rule); none when the path is
    // empty, or when there is neither fill nor line (the path is dropped then).
    std::optional<Shape> take_path_shape();
};

// Aligned to a cache line, whose first holds what the tick's walks over the whole tree read of every
// instance (its playhead and the population), so that a walk touches one place of each record.
struct alignas(64) WorldObject {
    std::uint64_t id = 0;
    InstanceKind kind = InstanceKind::Other;
    bool playing = false;
    // What the population keeps: whether two children share a key, the children with a timeline key
    // (layer not 0), and the stamp of the parent's last population that found this instance.
    bool keys_shared = false;
    std::uint32_t frame = 0;
    // Frame + 1 at which the instance's timeline places nothing that makes an instance; 0 when not known.
    // A population finds nothing to do there while the instance has no children.
    std::uint32_t places_nothing_at = 0;
    std::uint32_t keyed_children = 0;
    std::vector<std::uint64_t> children;  // depth order: index 0 lies at the bottom
    const Timeline* symbol_timeline = nullptr;  // of `symbol`, found once when the instance is made
    std::uint64_t population_stamp = 0;
    // Next, what a frame script's run reads (the symbol whose script it is) and the script overrides,
    // which every property access of a script reads or writes; none takes the element's value.
    std::optional<std::uint64_t> symbol;
    std::optional<double> x, y, rotation, scale_x, scale_y;
    std::optional<float> alpha;

    // Records of the last render pass, next so that the pointer searches over all instances touch few
    // places of each record.
    bool rendered = false;
    bool record_hits = false;        // records `hit_paths`
    bool behind = false;             // a script-made child drawn under its parent's timeline content
    std::optional<bool> visible;     // script override
    std::uint64_t render_order = 0;  // larger = drawn later
    Affine world_matrix;             // stage from local
    Box local_bounds;

    // Next, what a render pass reads of every instance it draws, so that it touches few places of each.
    std::optional<std::uint64_t> parent;
    TimelineKey key;
    ScriptGraphics graphics;
    std::optional<Element> element;  // the source element as interpolated at the current frame
    // The document's element that `element` copies, while it is one shown as it is (no tween): a population
    // that finds the same one again leaves `element` alone.
    const Element* element_source = nullptr;
    std::optional<std::string> text;  // script override

    std::string name;
    TimelineRef timeline;  // only the root: which timeline it plays
    std::uint32_t button_state = 0;  // 0 up, 1 over, 2 down
    std::unordered_set<TimelineKey, TimelineKeyHash> removed;  // timeline elements a script removed
    std::optional<std::pair<double, double>> drag;  // offset kept from the pointer while dragged

    std::vector<Path> hit_paths;  // stage-space outlines of the last render pass, only while `record_hits`

    bool hovered = false;
};

// What a render pass keeps for the next, so that a frame costs the same per instance however many there
// are: the document's instance boxes, the child found for each timeline element (in the order the pass
// asked, as the next pass most likely asks again), what was found among each parent's children as of its
// children list then, and the instances drawn. Only `World::render_list` reads or writes it.
// A copy starts empty, as a new world's does: its first pass looks at every instance.
struct RenderMemo {
    RenderMemo() = default;
    RenderMemo(const RenderMemo&) {}
    RenderMemo& operator=(const RenderMemo&) {
        *this = RenderMemo{};
        return *this;
    }
    RenderMemo(RenderMemo&&) = default;
    RenderMemo& operator=(RenderMemo&&) = default;

    using ChildKey = runtime::ChildKey;
    using ChildKeyHash = runtime::ChildKeyHash;
    struct Lookup {
        ChildKey key;
        std::uint64_t child = 0;
        std::uintptr_t at = 0;  // where the child's record was, to be fetched ahead: never read through
    };
    // What was found among one parent's children, as of its children list then.
    struct Family {
        std::vector<std::uint64_t> children;
        std::vector<std::uint64_t> made;  // the script-made children, in list order
        bool keyed = false;               // every child is in `children` of the memo
    };

    BoundsCache bounds;
    std::vector<Lookup> lookups;  // the children the last pass found, in the order it asked for them
    std::vector<Lookup> next_lookups;  // this pass's, kept with their room between passes
    std::unordered_map<ChildKey, std::uint64_t, ChildKeyHash> children;  // the first child per key
    std::unordered_map<std::uint64_t, Family> families;
    bool started = false;              // a pass has run: the instances it did not draw are not `rendered`
    std::vector<std::uint64_t> drawn;  // in drawing order: `rendered` set by the last pass
    std::vector<std::uint64_t> next_drawn;
    bool recorded = false;             // the last pass wrote `hit_paths`
    std::size_t items = 0;             // the last pass's, reserved for the next
};

// A frame number (0-based) or a label.
using FrameTarget = std::variant<std::uint32_t, std::string>;

// A sound that keyframes or scripts started and that the world may still stop.
struct TrackedSound {
    bool stream = false;         // bound to a keyframe span
    std::uint64_t instance = 0;  // stream only
    std::uint64_t layer = 0;     // stream only
    std::uint32_t start = 0;     // stream only
    std::uint64_t asset = 0;
    bool operator==(const TrackedSound&) const = default;
};

// The world's save map: key → JSON text of one stored value.
using SaveMap = std::unordered_map<std::string, std::string>;

// Instance creation stops at this many instances, so that a document whose symbols multiply each other
// cannot make the world grow without bound: a tick costs about 1.5 µs and 1.3 KB per instance, so the cap
// keeps a tick within about a second and 512 MB.
inline constexpr std::size_t kMaxWorldInstances = std::size_t{1} << 18;
// The world log keeps at most this many lines; the append past it drops the oldest `kLogTrim`.
inline constexpr std::size_t kMaxLogLines = 2000;
inline constexpr std::size_t kLogTrim = 500;
// A longer log line is cut at a character boundary and ends in "…", this length included.
inline constexpr std::size_t kMaxLogLineBytes = 4096;

// ---------------------------------------------------------------------------------------------------------
// The World

class World {
public:
    // Builds the root (id 1) playing the main timeline and populates its first frame.
    explicit World(std::shared_ptr<const Document> document);

    std::shared_ptr<const Document> document;
    InstanceTable instances;
    std::uint64_t root = 1;
    std::uint64_t next_id = 1;
    std::vector<std::uint64_t> pending_frames;  // entered a frame; scripts and sounds not run yet
    // Instances removed since the runtime last dropped what it kept for them (its clean-up empties it).
    std::vector<std::uint64_t> removed_ids;
    // Playheads a goto set since the tick began: the tick's own advance leaves them on the frame the goto
    // chose, so that it is shown and its scripts run. `advance` empties it.
    std::unordered_set<std::uint64_t> jumped;
    std::optional<std::uint64_t> focus;         // input field with keyboard focus
    // Instances that a script started dragging and the buttons, so that the tick's steps for them read
    // only those; either list may still name instances that have gone or stopped dragging since.
    std::vector<std::uint64_t> dragged;
    std::vector<std::uint64_t> buttons;
    std::vector<std::uint64_t> current_objects; // stack; the top is the current object of script calls
    InputState input;
    std::vector<std::string> log_lines;  // the world log, oldest first
    std::vector<SoundCommand> sound_commands;
    std::unordered_map<std::uint64_t, TrackedSound> tracked_sounds;
    std::uint64_t next_sound_id = 1;
    HostRequests requests;  // cursor, open_url, quit, fullscreen
    SaveMap save_data;
    bool save_dirty = false;
    // The bytes of `save_data` as `save_entry_bytes` counts them, kept by the functions that load and
    // change the map during play; `save_data` refuses values that would take it past the file's limit.
    std::size_t save_bytes = 0;
    double time = 0;  // seconds, advanced by the tick
    std::size_t scene_index = 0;
    std::uint64_t render_counter = 0;
    std::uint64_t random_state = 0x2545F4914F6CDD1Dull;
    bool instance_cap_reported = false;  // the warning of `kMaxWorldInstances` was logged

    // --- Instances --------------------------------------------------------------------------------------

    WorldObject* get(std::uint64_t id) { return instances.find(id); }
    const WorldObject* get(std::uint64_t id) const { return instances.find(id); }
    // The top of `current_objects`, else the root.
    std::uint64_t current_object() const;

    // Whether another instance may be created; the first time it may not, one warning is logged.
    bool room_for_instance();
    // Inserts a new instance on top of its parent's children and returns its id.
    std::uint64_t add_instance(std::optional<std::uint64_t> parent, TimelineKey key, InstanceKind kind,
                               std::optional<std::uint64_t> symbol, std::optional<Element> element);
    // Removes the instance and its whole subtree.
    void remove_instance(std::uint64_t id);
    // The script removal: a timeline element stays away from its parent while the parent lives.
    void remove(std::uint64_t id);
    // Searches a dotted path ("root", "parent", names found breadth-first) from `start`.
    std::optional<std::uint64_t> find(std::uint64_t start, std::string_view path) const;
    // A new instance of the symbol whose linkage or name is `symbol_name`, with its first frame populated;
    // none when no symbol matches, the parent does not exist or the world is full.
    std::optional<std::uint64_t> create_instance(std::uint64_t parent, std::string_view symbol_name);
    // An empty script object (kind Other) that carries only graphics and script-made children; 0 when the
    // parent does not exist or the world is full.
    std::uint64_t create_empty(std::uint64_t parent);
    std::optional<std::size_t> depth(std::uint64_t id) const;
    void swap_depths(std::uint64_t a, std::uint64_t b);
    void move_to_edge(std::uint64_t id, bool front);
    // Depth-first pre-order from the root.
    std::vector<std::uint64_t> tree_order() const;

    // --- Playheads, frames and scenes ---------------------------------------------------------------------

    // The timeline an instance plays, or null (kind Other, a missing symbol or scene).
    const Timeline* timeline_of(std::uint64_t id) const;
    // One frame step of every playing root and movie clip that no goto moved since the tick began.
    void advance();
    // `advance` and then `populate_frame(root)`, in one walk over the tree: each instance steps just before
    // its population. The results are those of the two in turn, `pending_frames` in the same order too.
    void advance_and_populate();
    // Rebuilds the instances below `id` for the current frames of its subtree.
    void populate_frame(std::uint64_t id);
    // Populates the root's frame unless no instance was made or removed and no playhead moved since its
    // last population (the fields set from outside the world's functions count as unchanged); answers
    // whether it did.
    bool populate_root_if_changed();
    void goto_frame(std::uint64_t id, const FrameTarget& target, bool play);
    void goto_scene(std::size_t index, std::uint32_t frame, bool play);
    std::optional<std::size_t> find_scene(std::string_view name) const;  // `World::scene_index`
    std::uint32_t total_frames(std::uint64_t id) const;

    // --- Sounds --------------------------------------------------------------------------------------------

    // Starts and stops the keyframe sounds of the frame that `id` has just entered.
    void update_frame_sounds(std::uint64_t id);
    // Queues a Play command under a new sound id and tracks it; returns the id.
    std::uint64_t start_sound(std::uint64_t asset, float volume, std::uint32_t loops, TrackedSound tracked);
    void stop_asset_sounds(std::uint64_t asset);
    // Stops stream sounds whose keyframe span is no longer shown (last step of a tick).
    void end_frame();

    // --- Render list and hit tests -------------------------------------------------------------------------

    // The items of the current frame; records world matrices, bounds, draw order and, where asked, outlines.
    std::vector<RenderItem> render_list();
    // The world box of the instance's last drawn bounds (zero box for an id without a record).
    Box world_bounds(std::uint64_t id) const;
    std::optional<std::uint64_t> button_at(double x, double y) const;
    std::optional<std::uint64_t> input_text_at(double x, double y) const;
    std::optional<std::uint64_t> interactive_at(double x, double y,
                                                const std::unordered_set<std::uint64_t>& with_handlers) const;
    // The point against the recorded outlines; the box on the first call, which turns recording on.
    bool hit_point(std::uint64_t id, double x, double y);
    // Whether two instances overlap: boxes until both record outlines, then the outlines' intersection.
    bool hit_test_shapes(std::uint64_t a, std::uint64_t b);

    // --- Properties by name -------------------------------------------------------------------------------

    std::optional<double> get_prop(std::uint64_t id, std::string_view name) const;
    void set_prop(std::uint64_t id, std::string_view name, double value);

    // --- Input, requests and log ----------------------------------------------------------------------------

    void set_key(std::string_view name, bool down);
    void set_gamepad_button(std::string_view name, bool down);
    // Hands the requests to the host and resets them.
    HostRequests take_requests();
    // Both append one line, cut to `kMaxLogLineBytes`, and write it as an info record of `qz_runtime::world`.
    void log(std::string_view line);
    void warn(std::string line);

private:
    RenderMemo render_memo_;
    // The first child made under each key of each parent, so that a population finds its children without
    // reading every child of the instance.
    std::unordered_map<ChildKey, std::uint64_t, ChildKeyHash> child_index_;
    std::uint64_t population_stamp_ = 0;
    // Counts the changes a population reads: instances made or removed, playheads moved by the world.
    std::uint64_t tree_changes_ = 0;
    std::uint64_t populated_changes_ = UINT64_MAX;  // `tree_changes_` after the root's last population

    // What the walk of `advance_and_populate` carries: instances from `first_new` on were made by the
    // walk, so they do not step; the movie clips it makes enter their frames after those that stepped.
    struct Step {
        std::uint64_t first_new = 0;
        std::vector<std::uint64_t> born;
    };
    // The step of one instance.
    void advance_one(WorldObject& o);
    // The steps of the subtree of `id`, in depth-first pre-order, for those made before `first_new`.
    void advance_from(std::uint64_t id, std::uint64_t first_new);
    // With `step`, each instance takes its own step first (see `advance_and_populate`).
    void populate_below(std::uint64_t id, std::vector<std::uint64_t>& symbol_path, std::uint32_t depth,
                        Step* step = nullptr);
    // Removes children of one parent and their subtrees, mending the parent's list once for all of them.
    void remove_children(std::uint64_t parent, const std::vector<std::uint64_t>& ids);
    // Removes an instance and its subtree, leaving the parent's list of children to the caller.
    void remove_subtree(std::uint64_t id);
};

// All commands of the paths in order, as one path.
Path concat_hit_paths(const std::vector<Path>& paths);

}  // namespace qz::runtime
