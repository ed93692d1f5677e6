#pragma once
// `EditorState`: the editor's whole working state for one open document, and every command that changes
// it. The document itself, what is edited (scene or symbol, layer, frame, selection), the clipboards, the
// snapshot undo history, the stage view and the tool settings; the panels read and write the fields
// directly, the commands below do everything else. All of it lives on the UI thread.
//
// Commands never fail: refusals write a translated text into `status` (or nothing, where a command does
// not apply). Every command that may change the document sets `pending_change`; the undo checkpoint at the
// end of the UI frame turns everything since the previous one into one undo step.
//
// Where the editor's two halves name a field differently, the name here is the later one; the other name
// is given beside it.
//
// Sections: small types · the state · stage items and selection helpers.

#include "qz/core/bounds.h"
#include "qz/core/curve.h"
#include "qz/core/model.h"
#include "qz/editor/snapshot.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qz::editor {

// ---------------------------------------------------------------------------------------------------------
// Small types

// Which timeline is edited while no symbol is entered in place: the main scene, a symbol or a scene.
using EditTarget = TimelineRef;

// The eighteen stage tools, in their stored order.
enum class Tool : std::uint8_t {
    Selection, Subselection, Lasso, Pen, Line, Rectangle, Ellipse, PolygonStar, Pencil, Brush, Text, PaintBucket,
    InkBottle, Eyedropper, Eraser, GradientTransform, Hand, Zoom
};

// What a new fill is: one colour, or a gradient from `fill_color` to `gradient_color`.
enum class FillKind : std::uint8_t { Solid, LinearGradient, RadialGradient };

// A point of the pen path being drawn: the anchor and its outgoing handle (a handle within 0.01 of the
// anchor means none).
struct PenPoint {
    Point anchor, handle;
    bool operator==(const PenPoint&) const = default;
};

// The frame drawn around the selection: its bounds in frame space and the matrix from frame space to the
// stage (one element: its own box and matrix; several: their stage box and the identity).
struct SelectionFrame {
    Box bounds;
    Affine matrix;
};

// One element shown at the current frame of the timeline being edited, with the layer that holds it: for a
// tweened span the in-between element, not the stored one.
struct StageItem {
    std::uint64_t layer = 0;
    Element element;
};

// A library entry: a symbol or an asset (image or sound); the library selection and the drag payload.
struct LibraryItem {
    enum class Kind : std::uint8_t { Symbol, Asset };
    Kind kind = Kind::Symbol;
    std::uint64_t id = 0;

    static LibraryItem symbol(std::uint64_t id) { return {Kind::Symbol, id}; }
    static LibraryItem asset(std::uint64_t id) { return {Kind::Asset, id}; }
    bool operator==(const LibraryItem&) const = default;
};

// Frames selected in the timeline: the layers in the order they joined, from `anchor` to `end` (either
// way round, both included).
struct FrameSelection {
    std::vector<std::uint64_t> layers;
    std::uint32_t anchor = 0;
    std::uint32_t end = 0;
    bool operator==(const FrameSelection&) const = default;
};

// The spans one layer gave to a frame copy, rebased so that the first copied frame is frame 0.
struct CopiedLayerFrames {
    std::string layer_name;
    std::vector<Keyframe> keyframes;
};

// Frames copied or cut in the timeline, topmost layer first; in-process only.
struct FrameClipboard {
    std::vector<CopiedLayerFrames> entries;
    std::uint64_t length = 0;  // frames in the copied range (up to 2^32, so 64 bits)
};

// The timeline commands of `EditorState::timeline_layer_ops`, by their stored codes.
enum class TimelineOp : std::uint8_t {
    InsertFrame, DropFrame, InsertKeyframe, InsertBlankKeyframe, ClearKeyframe, CreateTween, RemoveTween,
    NewLayer, NewFolder, DeleteLayer, LayerUp, LayerDown, CopyFrames, CutFrames, PasteCopiedFrames, DropFrames,
    ReverseRange, AddMotionPath
};

// How `EditorState::arrange` moves the selected elements in their keyframe's stacking order, by its stored
// code; any other code moves them backward.
enum class ArrangeStep : std::int32_t { ToBack = -2, Backward = -1, Forward = 1, ToFront = 2 };

// How `EditorState::combine_shapes` joins the selected shapes, by its stored code (that of the boolean
// operation): `Difference` punches the topmost shape out of the union of the others.
enum class CombineOp : std::uint8_t { Union, Intersect, Difference, Xor };

// Decodes an image file into an image asset with that id and name (the importers' `import_image`).
using ImageDecoder =
    std::function<Result<Asset>(std::uint64_t id, std::string name, std::span<const std::uint8_t> bytes)>;
// The length in seconds of a sound asset of the document, none when it cannot be decoded (the audio
// engine's `sound_duration`).
using SoundDuration = std::function<std::optional<double>(const Document& document, std::uint64_t asset)>;

// Frame time one UI frame adds to the stage playback, and the most frames it advances (0.25 s at 240
// fps); past that the backlog is dropped, so that no frame rate makes a UI frame spin.
inline constexpr double kMaxPlaybackTime = 0.25;
inline constexpr int kMaxPlaybackSteps = 60;

// The waveform the timeline computed for a sound: peaks per bucket and the length in seconds.
struct Waveform {
    std::vector<float> peaks;
    double seconds = 0;
};

struct NewDocumentForm {
    double width = 0, height = 0, fps = 0;
};

struct ConvertForm {
    std::string name;
    SymbolKind kind = SymbolKind::MovieClip;
};

// The message window's request: its title (shown as it is) and its lines, each shown after a bullet (a
// line may hold line breaks of its own).
struct MessageDialog {
    std::string title;
    std::vector<std::string> lines;
    bool operator==(const MessageDialog&) const = default;
};

// ---------------------------------------------------------------------------------------------------------
// The state

struct EditorState {
    // Document and file
    Document document;
    std::string file_name = "Unbenannt.qzd";
    std::optional<std::filesystem::path> saved_path;
    bool dirty = false;  // set by the checkpoint, undo and redo; cleared by saving

    // Undo history: snapshots, oldest first. At most 200 undo entries and about 1 GiB of their unshared
    // data; past either the oldest go.
    std::vector<Snapshot> undo_stack;
    std::vector<Snapshot> redo_stack;
    Snapshot last_snapshot;       // the document as of the last checkpoint, undo or redo
    bool pending_change = false;  // an edit may have happened since the last checkpoint
    bool pointer_held = false;    // set by the shell at the start of each UI frame; undo and redo wait for it

    // What is being edited
    EditTarget edit_target;
    std::vector<std::uint64_t> edit_path;  // symbols entered in place; the last is edited
    std::uint64_t current_layer = 0;
    std::uint32_t current_frame = 0;  // `frame`
    bool playing = false;
    double playback_time = 0;                   // seconds not yet turned into frames while playing
    std::vector<std::uint64_t> selection;       // element ids, in selection order
    std::vector<std::uint64_t> panel_selection;  // the selection as the tools panel last saw it
    std::optional<std::uint64_t> editing_text;   // the text element edited in place
    std::optional<std::pair<std::uint64_t, std::uint64_t>> text_selection;  // characters, start ≤ end
    std::optional<std::pair<std::uint64_t, std::size_t>> chosen_point;     // element id, path command index
    std::vector<PenPoint> pen_points;
    std::vector<Element> clipboard;  // elements copied with Copy
    std::optional<FrameSelection> frame_selection;
    std::optional<FrameClipboard> frame_clipboard;
    std::optional<LibraryItem> library_selection;
    std::optional<std::pair<EditTarget, std::string>> scene_rename;    // `renaming_scene`
    std::optional<std::pair<std::uint64_t, std::string>> layer_rename;  // `renaming_layer`
    std::string status;                                                 // the status line

    // View of the stage and the timeline
    float zoom = 1.0f;
    std::pair<float, float> pan{40, 40};
    bool fit_requested = true;
    double grid_size = 20;
    bool show_grid = false;
    bool snap_to_grid = false;
    bool show_rulers = false;
    bool show_guides = true;
    bool snap_to_guides = true;
    bool lock_guides = false;
    bool snap_to_objects = true;
    bool onion_skin = false;
    float timeline_scroll = 0;
    bool scrub_audio = true;
    std::map<std::uint64_t, std::optional<Waveform>> waveform_cache;  // none: the sound cannot be decoded

    // Tool settings (not part of the document, never undone)
    Tool tool = Tool::Selection;
    bool fill_on = true;
    bool stroke_on = true;
    FillKind fill_kind = FillKind::Solid;
    Rgba fill_color{0x33, 0x99, 0xFF, 255};
    Rgba gradient_color{0x0B, 0x2A, 0x66, 255};
    Rgba stroke_color{0x10, 0x10, 0x10, 255};
    double stroke_width = 2.0;
    std::vector<double> dash;
    std::pair<double, double> width_profile{1.0, 1.0};  // taper factors at start and end
    double corner_radius = 0;
    bool star = false;
    std::uint32_t corners = 5;
    double inner_radius = 0.5;
    std::string tool_font;  // `font`; empty: the built-in font
    double font_size = 32.0;
    bool bold = false;
    bool italic = false;
    double eraser_size = 16.0;

    // Small windows of the shell and the panels, all closed at first
    std::optional<NewDocumentForm> new_document_form;
    std::optional<ConvertForm> convert_form;
    std::optional<MessageDialog> message;
    std::optional<std::string> error_text;
    std::optional<std::string> update_text;
    bool show_about = false;
    bool script_window_open = false;  // `show_actions`
    bool show_cheat_sheet = false;
    bool confirm_close = false;

    // Construction (`EditorState::new`) and opening

    // The state for a document with every default; the first layer of the main timeline is current (0
    // without one). It does not repair anything: the first `validate_context` does.
    static EditorState make(Document document);
    // Replaces the whole state by `make` of the document under that file name, keeping the tool, fill and
    // stroke colours, stroke width and the eight grid, ruler, guide and snap settings.
    void open_document(Document document, std::string file_name);

    // The timeline being edited

    // The last symbol of the edit path, else the edit target; a missing symbol or scene gives the main
    // timeline.
    const Timeline& current_timeline() const;
    // The same for change: sets `pending_change` and first drops an edit path whose last symbol is gone.
    Timeline& timeline_mut();
    // Frames of the timeline being edited, at least 1.
    std::uint32_t frame_count() const;
    // The repair after a change: a missing edit target becomes the main scene, missing symbols leave the
    // end of the edit path, an empty timeline gets a layer "Ebene 1" (stays empty, with current layer 0,
    // when no id is left), a missing current layer becomes the first, and selected ids no longer on the
    // stage leave the selection.
    void validate_context();

    // Undo

    // Commits a pending change as one undo step unless `busy`.
    void undo_checkpoint(bool busy);
    // Does nothing while `pointer_held`.
    void undo();
    void redo();

    // Timelines, symbols and scenes

    void enter_symbol(std::uint64_t symbol);
    // Edits the timeline of `target` (no symbol entered) from frame 0: empty selection, playback stopped,
    // its first layer current, a fit of the view asked for, in-place text editing ended.
    void edit_timeline(EditTarget target);
    void leave_symbols(std::size_t count);
    void add_scene();
    void move_scene(EditTarget target, std::int32_t offset);
    void delete_scene(EditTarget target);

    // Stage items and tool paints

    // What the stage shows at the current frame, bottom first: folders and layers in a hidden folder
    // left out.
    std::vector<StageItem> stage_items() const;
    std::vector<StageItem> selected_items() const;
    // The box of an element on the stage: its own box mapped by its transform.
    Box element_bounds(const Element& element) const;
    // The same within `measure` (of this document): what measures many elements in one frame shares one,
    // so that the frame's work has one budget and each symbol's frame is measured once.
    Box element_bounds(const Element& element, BoundsMeasure& measure) const;
    // The paint of a new fill of `color` over the shape's own box `box`, by `fill_kind`.
    Paint tool_fill(Rgba color, const Box& box) const;
    StrokeStyle tool_stroke() const;
    // The frame of the selected elements shown on the stage; none when none is shown.
    std::optional<SelectionFrame> selection_frame() const;

    // Elements

    // Puts the element (its id already taken) on top of the current layer at the current frame and
    // selects it; false, with a message, for a folder, a locked or a hidden layer.
    bool add_element(Element element);
    // Removes the selected elements shown at the current frame from every unlocked layer.
    void delete_selection();
    // Selects everything shown on visible, unlocked layers.
    void select_all();
    void arrange(ArrangeStep step);

    void group();
    void ungroup();
    void break_apart();
    void convert_to_symbol(std::string name, SymbolKind kind);
    // Refused for a symbol that is or contains the symbol being edited, and for coordinates that are not
    // finite.
    void place_symbol(std::uint64_t symbol, double x, double y);
    void copy();
    // Fresh ids; moved by (10, 10) unless in place.
    void paste(bool in_place);
    void attach_sound(std::uint64_t asset);
    // An image asset as a bitmap element at (x, y).
    void place_bitmap(std::uint64_t asset, double x, double y);
    // A library row released over the stage at (x, y): a symbol is placed, a sound attached, an image
    // placed as a bitmap.
    void drop_library_item(const LibraryItem& item, double x, double y);

    // Image and sound files (dropped or opened). Refusals go to the error window; ids a refusal took stay
    // taken.

    // Takes an asset id and decodes the file with it; the asset joins the library, and a bitmap element
    // with the next id, centred on the stage (on the origin while a symbol is edited in place), goes to
    // `add_element`, which may refuse it there (the asset stays).
    void add_image_file(std::string name, std::span<const std::uint8_t> bytes, const ImageDecoder& decode);
    // Takes an asset id for the sound (its format: the name's ending after the last ".", lower-cased) and
    // keeps it in the library, selected, when `duration` can measure it; else it leaves again.
    void add_sound_file(std::string name, Bytes bytes, const SoundDuration& duration);

    // An operation outside the four changes nothing.
    void combine_shapes(CombineOp op);
    // Subtracts the region (stage coordinates) from every shape it meets, on one layer only when given.
    void erase(const Path& region, std::optional<std::uint64_t> only_layer);

    // The one way to change the selected elements at the current frame: each is handed to `edit` in the
    // keyframe the keyframe rule chooses. An edit that leaves a number that is not finite is undone.
    void edit_selected_elements(const std::function<void(Element&)>& edit);
    // The transform of each listed element (the first entry of its id); entries that are not finite are
    // ignored.
    void apply_transforms(const std::vector<std::pair<std::uint64_t, Transform>>& transforms);
    void flip_horizontal();
    void flip_vertical();
    void rotate_90();  // rotation += 90, never reduced
    void reset_transform();
    void nudge(double dx, double dy);
    // The paint tools' edits, each through `edit_selected_elements`: every selected text's colour, every
    // selected shape's fill or stroke, and the fill of the selected shape `element` (the gradient drag).
    void set_text_color(Rgba color);
    void set_shape_fill(const Paint& paint);
    void set_shape_stroke(const StrokeStyle& stroke);
    void set_fill_geometry(std::uint64_t element, const Paint& paint);
    // The path of the selected shape `element` becomes `path` (through `edit_selected_elements`).
    void edit_paths(std::uint64_t element, const Path& path);
    // Removes the command at `index` from the selected shape's path; false when the path keeps it (fewer
    // than three drawing commands, a close, an index past the end, a start with no anchor after it).
    bool delete_path_point(std::uint64_t element, std::size_t index);

    // Playing the edited timeline on the stage (no scripts run)

    // While `playing`: adds the frame time `dt` (seconds, a 32-bit float as the UI reports it) and advances
    // the current frame at the document's frame rate, wrapping at the end, within the caps above; empties
    // the selection and returns the frames reached in order. Stopped: drops the time left, reaches nothing.
    std::vector<std::uint32_t> advance_playback(double dt);

    // Timeline commands

    void timeline_layer_ops(TimelineOp op);
    // Moves the layer into the folder, as its last direct member; nothing when the folder is the layer,
    // lies inside it or is not in the timeline.
    void set_layer_parent(std::uint64_t layer, std::uint64_t folder);
};

// ---------------------------------------------------------------------------------------------------------
// Stage items and selection helpers

// Keeps the items whose element is selected, in order.
void retain_selected_items(std::vector<StageItem>& items, const EditorState& state);

// Ids of the layers that are visible and not locked, in list order.
std::vector<std::uint64_t> editable_layer_ids(const std::vector<Layer>& layers);

// The layer of each item whose element is selected, in item order, repeats included.
std::vector<std::uint64_t> selected_layer_ids(const std::vector<StageItem>& items,
                                              const std::vector<std::uint64_t>& selection);

// Each item's element id and stage box, in item order, measured together.
std::vector<std::pair<std::uint64_t, Box>> selected_bounds(const std::vector<StageItem>& items,
                                                           const EditorState& state);

}  // namespace qz::editor
