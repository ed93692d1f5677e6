#pragma once
// The document model: every type a movie is made of, from colours and path commands up to the
// `Document`. Plain records with public fields; a copy is a deep copy, except the bytes of assets,
// which copies share (see `SharedBytes`).
//
// Sections: colours and paths · paints · transforms, colour effects, blend modes · filters ·
// text boxes · elements · tweens and keyframe sounds · timelines · library · document.

#include "qz/core/bytes.h"
#include "qz/core/result.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qz {

// Immutable, reference-counted asset bytes. A document and all its copies hold the same buffer;
// new bytes are attached by replacing the pointer, so the pointer identifies the content.
using SharedBytes = std::shared_ptr<const Bytes>;

inline SharedBytes make_bytes(Bytes bytes = {}) { return std::make_shared<const Bytes>(std::move(bytes)); }

// How many groups may enclose an element on any timeline so that the saved document stays within the JSON
// reader's nesting limit of 127: an element of a symbol's or scene's timeline lies at level 10, each enclosing
// group adds three levels, and the deepest content of an element (a gradient stop colour of a stroke paint)
// lies eight levels below the element itself. The commands that nest elements refuse to pass it.
inline constexpr int kMaxGroupDepth = (127 - 10 - 8) / 3;

// The largest id is never handed out, so that `next_id` can always stand above every id in use.
inline constexpr std::uint64_t kNoFreeId = UINT64_MAX;

// ---------------------------------------------------------------------------------------------------------
// Colours and paths

// A colour with straight (not premultiplied) alpha.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// One path command. M and L use v[0..1] (x, y); Q uses cx, cy, x, y; C uses c1x, c1y, c2x, c2y, x, y.
struct PathCmd {
    enum class Verb : std::uint8_t { M, L, Q, C, Z };
    Verb verb = Verb::Z;
    std::array<double, 6> v{};

    static PathCmd move_to(double x, double y) { return {Verb::M, {x, y}}; }
    static PathCmd line_to(double x, double y) { return {Verb::L, {x, y}}; }
    static PathCmd quad_to(double cx, double cy, double x, double y) { return {Verb::Q, {cx, cy, x, y}}; }
    static PathCmd cubic_to(double c1x, double c1y, double c2x, double c2y, double x, double y) {
        return {Verb::C, {c1x, c1y, c2x, c2y, x, y}};
    }
    static PathCmd close() { return {Verb::Z, {}}; }

    // Number of coordinates the verb carries: 2, 2, 4, 6, 0.
    int arity() const { return verb == Verb::Q ? 4 : verb == Verb::C ? 6 : verb == Verb::Z ? 0 : 2; }
    // The point the command ends at (meaningless for Z).
    Point end() const {
        int n = arity();
        return n ? Point{v[n - 2], v[n - 1]} : Point{};
    }
    bool operator==(const PathCmd& o) const {
        if (verb != o.verb) return false;
        for (int i = 0; i < arity(); ++i)
            if (v[i] != o.v[i]) return false;
        return true;
    }
};

using Path = std::vector<PathCmd>;

enum class FillRule : std::uint8_t { NonZero, EvenOdd };
enum class LineCap : std::uint8_t { Round, Butt, Square };
enum class LineJoin : std::uint8_t { Round, Miter, Bevel };

// ---------------------------------------------------------------------------------------------------------
// Paints

struct GradientStop {
    float offset = 0;
    Rgba color;
    bool operator==(const GradientStop&) const = default;
};

struct PaintSolid {
    Rgba color;
    bool operator==(const PaintSolid&) const = default;
};
struct PaintLinear {
    Point start, end;
    std::vector<GradientStop> stops;
    bool operator==(const PaintLinear&) const = default;
};
struct PaintRadial {
    Point center;
    double radius = 0;
    std::vector<GradientStop> stops;
    bool operator==(const PaintRadial&) const = default;
};
// `xf` maps image pixels into the shape's space: (a·x + c·y + e, b·x + d·y + f).
struct PaintBitmap {
    std::uint64_t asset = 0;
    std::array<double, 6> xf{1, 0, 0, 1, 0, 0};
    bool repeat = true;
    bool operator==(const PaintBitmap&) const = default;
};

// How an area is coloured: one colour, a gradient or an image.
struct Paint {
    using Solid = PaintSolid;
    using Linear = PaintLinear;
    using Radial = PaintRadial;
    using Bitmap = PaintBitmap;

    std::variant<Solid, Linear, Radial, Bitmap> value;

    Paint() = default;
    Paint(Solid s) : value(std::move(s)) {}
    Paint(Linear l) : value(std::move(l)) {}
    Paint(Radial r) : value(std::move(r)) {}
    Paint(Bitmap b) : value(std::move(b)) {}
    static Paint solid(Rgba c) { return Paint(Solid{c}); }

    template <class T> bool is() const { return std::holds_alternative<T>(value); }
    template <class T> const T* get() const { return std::get_if<T>(&value); }
    template <class T> T* get() { return std::get_if<T>(&value); }
    bool operator==(const Paint&) const = default;
};

struct StrokeStyle {
    Paint paint;
    double width = 0;
    LineCap cap = LineCap::Round;
    LineJoin join = LineJoin::Round;
    std::vector<double> dash;  // dash and gap lengths in units of the stroke width
    std::array<double, 2> taper{1, 1};  // width factors at start and end of each subpath
    bool operator==(const StrokeStyle&) const = default;
};

struct Shape {
    Path path;
    std::optional<Paint> fill;
    std::optional<StrokeStyle> stroke;
    FillRule fill_rule = FillRule::NonZero;
    bool operator==(const Shape&) const = default;
};

// ---------------------------------------------------------------------------------------------------------
// Transforms, colour effects and blend modes

// Placement in the parent space: the matrix T · R · K · S (translate, rotate, skew x, scale).
struct Transform {
    double x = 0, y = 0;
    double scale_x = 1, scale_y = 1;
    double rotation = 0;  // degrees
    double skew_x = 0;    // degrees
    bool operator==(const Transform&) const = default;
};

struct Tint {
    Rgba color;
    float amount = 0;
    bool operator==(const Tint&) const = default;
};

struct ColorTransform {
    std::array<float, 3> mul{1, 1, 1};
    std::array<float, 3> add{0, 0, 0};
    bool operator==(const ColorTransform&) const = default;
};

enum class BlendMode : std::uint8_t {
    Normal, Multiply, Screen, Overlay, Darken, Lighten, Add, Difference, HardLight, SoftLight, ColorDodge,
    ColorBurn
};

// ---------------------------------------------------------------------------------------------------------
// Filters

struct FilterDropShadow {
    Rgba color;
    double dx = 0, dy = 0, blur = 0;
    float strength = 0;
    bool operator==(const FilterDropShadow&) const = default;
};
struct FilterGlow {
    Rgba color;
    double blur = 0;
    float strength = 0;
    bool operator==(const FilterGlow&) const = default;
};
struct FilterBlur {
    double radius = 0;
    bool operator==(const FilterBlur&) const = default;
};

struct Filter {
    using DropShadow = FilterDropShadow;
    using Glow = FilterGlow;
    using Blur = FilterBlur;

    std::variant<DropShadow, Glow, Blur> value;

    Filter() = default;
    Filter(DropShadow f) : value(f) {}
    Filter(Glow f) : value(f) {}
    Filter(Blur f) : value(f) {}
    template <class T> const T* get() const { return std::get_if<T>(&value); }
    template <class T> T* get() { return std::get_if<T>(&value); }
    bool operator==(const Filter&) const = default;
};

// ---------------------------------------------------------------------------------------------------------
// Text boxes

enum class TextAlign : std::uint8_t { Left, Center, Right };

// A range of characters (Unicode scalar values, end exclusive) with optional style overrides.
struct TextSpan {
    std::uint64_t start = 0, end = 0;
    std::optional<Rgba> color;
    std::optional<double> size;
    std::optional<bool> bold;
    std::optional<bool> italic;
    bool operator==(const TextSpan&) const = default;
};

struct TextBox {
    std::string text;
    double size = 0;
    Rgba color;
    TextAlign align = TextAlign::Left;
    double width = 0;  // wrap width; 0 or less: no wrapping
    std::string font;  // empty: the built-in font
    bool bold = false;
    bool italic = false;
    bool input = false;
    std::vector<TextSpan> spans;
    bool operator==(const TextBox&) const = default;
};

// ---------------------------------------------------------------------------------------------------------
// Elements

enum class LoopMode : std::uint8_t { Loop, PlayOnce, SingleFrame };

struct Instance {
    std::uint64_t symbol = 0;
    std::uint32_t first_frame = 0;
    LoopMode loop_mode = LoopMode::Loop;
    bool operator==(const Instance&) const = default;
};

struct Bitmap {
    std::uint64_t asset = 0;
    bool operator==(const Bitmap&) const = default;
};

struct Element;

// The children of a group element, in stacking order (the last lies on top).
struct Group {
    std::vector<Element> elements;
    bool operator==(const Group&) const;
};

// What an element is. The JSON names of the variants are Shape, Instance, Text, Bitmap, Group.
using ElementKind = std::variant<Shape, Instance, TextBox, Bitmap, Group>;

struct Element {
    std::uint64_t id = 0;
    std::string name;
    Transform transform;
    float alpha = 1;
    std::optional<Tint> tint;
    std::optional<ColorTransform> color;
    std::vector<Filter> filters;
    BlendMode blend = BlendMode::Normal;
    ElementKind kind;

    template <class T> bool is() const { return std::holds_alternative<T>(kind); }
    template <class T> const T* get() const { return std::get_if<T>(&kind); }
    template <class T> T* get() { return std::get_if<T>(&kind); }

    // The largest id of this element and, for a group, of all its descendants.
    std::uint64_t max_id() const;
    bool operator==(const Element&) const = default;
};

inline bool Group::operator==(const Group& o) const { return elements == o.elements; }

// ---------------------------------------------------------------------------------------------------------
// Tweens and keyframe sounds

struct TweenSpec {
    float ease = 0;       // −100 (ease in) … 100 (ease out); used while `curve` is none
    std::int32_t spins = 0;
    std::optional<std::array<float, 4>> curve;  // x1, y1, x2, y2 of a cubic easing curve
    bool orient = false;
    bool operator==(const TweenSpec&) const = default;
};

enum class SoundSync : std::uint8_t { Event, Start, Stop, Stream };

struct FrameSound {
    std::uint64_t asset = 0;
    SoundSync sync = SoundSync::Event;
    std::uint32_t loops = 1;  // 0: endless
    float volume = 1;
    bool operator==(const FrameSound&) const = default;
};

// ---------------------------------------------------------------------------------------------------------
// Timelines, layers and keyframes

enum class LayerKind : std::uint8_t { Normal, Guide, Mask, Masked, Folder };

struct Keyframe {
    std::uint32_t start = 0;
    std::uint32_t duration = 0;
    std::vector<Element> elements;
    std::optional<TweenSpec> tween;
    std::string label;
    std::string script;
    std::optional<FrameSound> sound;
    bool operator==(const Keyframe&) const = default;
};

struct Layer {
    std::uint64_t id = 0;
    std::string name;
    bool visible = true;
    bool locked = false;
    bool outline = false;
    LayerKind kind = LayerKind::Normal;
    std::vector<Keyframe> keyframes;
    std::optional<std::uint64_t> parent;
    bool collapsed = false;
    std::optional<std::uint64_t> guide;

    // A visible, unlocked normal layer named "Ebene 1" with one empty keyframe (0, 1).
    static Layer make(std::uint64_t id);
    // The same with a name and one empty keyframe of `frames` frames (0 counts as 1).
    static Layer with_name(std::uint64_t id, std::string name, std::uint32_t frames);
    // Drops empty spans, sorts by start (stable), closes gaps and overlaps, fills frames before the first
    // span with a blank keyframe.
    void normalize_keyframes();
    bool operator==(const Layer&) const = default;
};

struct Timeline {
    std::vector<Layer> layers;  // the first layer lies on top

    // Frames of the timeline: the largest end of each layer's last keyframe, at least 1.
    std::uint32_t frame_count() const;
    bool operator==(const Timeline&) const = default;
};

// ---------------------------------------------------------------------------------------------------------
// Library

enum class SymbolKind : std::uint8_t { MovieClip, Graphic, Button };

struct Symbol {
    std::uint64_t id = 0;
    std::string name;
    SymbolKind kind = SymbolKind::MovieClip;
    Timeline timeline;
    std::string linkage;
    bool operator==(const Symbol&) const = default;
};

// Pixels: width × height × 4 bytes, RGBA, straight alpha, rows top to bottom.
struct AssetImage {
    std::uint32_t width = 0, height = 0;
    SharedBytes data = make_bytes();
};
// The encoded sound file as imported (WAV, MP3, Ogg Vorbis, FLAC).
struct AssetSound {
    std::string format;
    SharedBytes data = make_bytes();
};
struct AssetKind {
    using Image = AssetImage;
    using Sound = AssetSound;

    std::variant<Image, Sound> value;

    AssetKind() = default;
    AssetKind(Image i) : value(std::move(i)) {}
    AssetKind(Sound s) : value(std::move(s)) {}
};

struct Asset {
    std::uint64_t id = 0;
    std::string name;
    AssetKind kind;

    const AssetKind::Image* image() const { return std::get_if<AssetKind::Image>(&kind.value); }
    const AssetKind::Sound* sound() const { return std::get_if<AssetKind::Sound>(&kind.value); }
    AssetKind::Image* image() { return std::get_if<AssetKind::Image>(&kind.value); }
    AssetKind::Sound* sound() { return std::get_if<AssetKind::Sound>(&kind.value); }
    // The shared bytes of either kind.
    const SharedBytes& data() const;
    void set_data(SharedBytes bytes);
    bool operator==(const Asset&) const;
};

// ---------------------------------------------------------------------------------------------------------
// Document

struct Scene {
    std::uint64_t id = 0;
    std::string name;
    Timeline timeline;
    bool operator==(const Scene&) const = default;
};

struct GuideLine {
    bool vertical = false;
    double pos = 0;
    bool operator==(const GuideLine&) const = default;
};

// Names one timeline of a document.
struct TimelineRef {
    enum class Kind : std::uint8_t { Root, Symbol, Scene };
    Kind kind = Kind::Root;
    std::uint64_t id = 0;  // symbol or scene id; 0 for the root

    static TimelineRef root() { return {}; }
    static TimelineRef symbol(std::uint64_t id) { return {Kind::Symbol, id}; }
    static TimelineRef scene(std::uint64_t id) { return {Kind::Scene, id}; }
    bool operator==(const TimelineRef&) const = default;
};

std::string default_root_name();

struct Document {
    std::uint32_t format_version = 0;
    double width = 0;
    double height = 0;
    double fps = 0;
    Rgba background;
    Timeline root;
    std::vector<Symbol> symbols;
    std::vector<Asset> assets;
    std::uint64_t next_id = 0;
    std::string root_name = default_root_name();
    std::vector<Scene> scenes;
    std::vector<Rgba> swatches;
    std::vector<GuideLine> guides;

    // A new document: one layer (id 1) in the main timeline, `next_id` 2, white background.
    static Document make(double width, double height, double fps);

    // Brings a read or imported document into the form the rest of the system relies on. Fails only when an
    // id is the largest one (`kNoFreeId`) or renumbering a repeated asset id would need it.
    [[nodiscard]] Result<void> fix_up();
    // Takes `count` consecutive ids from `next_id` for new objects and returns the first. Fails, taking none,
    // when fewer than `count` ids below `kNoFreeId` are left.
    Result<std::uint64_t> take_ids(std::uint64_t count = 1);
    // The largest id of any scene, symbol, asset, layer or element (0 for none).
    std::uint64_t max_id() const;

    // The main scene, then the further scenes in order.
    std::vector<std::pair<TimelineRef, std::string>> scene_list() const;
    // Every timeline: main, scenes in order, symbols in library order.
    std::vector<const Timeline*> timelines() const;
    // The timeline a reference names, or null.
    const Timeline* timeline(const TimelineRef& ref) const;
    Timeline* timeline(const TimelineRef& ref);

    const Symbol* find_symbol(std::uint64_t id) const;
    Symbol* find_symbol(std::uint64_t id);
    const Asset* find_asset(std::uint64_t id) const;
    Asset* find_asset(std::uint64_t id);
    // First sound asset whose lower-cased name, or name without its last extension, equals `name` lower-cased.
    const Asset* find_sound(std::string_view name) const;
    // True when `searched` is `outer` or placed inside it at any depth.
    bool symbol_contains(std::uint64_t outer, std::uint64_t searched) const;
    // Bitmap elements, bitmap fills and keyframe sounds that use the asset.
    std::uint32_t asset_use_count(std::uint64_t asset) const;

    // Calls `fn(const Element&)` for every element of every timeline, parents before children.
    template <class Fn> void for_each_element(Fn&& fn) const;

    bool operator==(const Document&) const = default;
};

// Pushes the symbol id of every instance in `element` (itself or, for a group, inside it at any depth).
void collect_group_instances(const Element& element, std::vector<std::uint64_t>& stack);

// A deep copy of an element list (ids unchanged).
inline std::vector<Element> clone_elements(const std::vector<Element>& elements) { return elements; }

namespace detail {
template <class Fn> void for_each_element_in(const std::vector<Element>& elements, Fn& fn) {
    // Explicit stack: imported documents may nest groups deeper than the call stack allows.
    std::vector<std::pair<const std::vector<Element>*, std::size_t>> stack{{&elements, 0}};
    while (!stack.empty()) {
        auto& [list, index] = stack.back();
        if (index == list->size()) {
            stack.pop_back();
            continue;
        }
        const Element& e = (*list)[index++];
        fn(e);
        if (const Group* g = e.get<Group>()) stack.emplace_back(&g->elements, 0);
    }
}
}  // namespace detail

template <class Fn> void Document::for_each_element(Fn&& fn) const {
    for (const Timeline* t : timelines())
        for (const Layer& layer : t->layers)
            for (const Keyframe& k : layer.keyframes) detail::for_each_element_in(k.elements, fn);
}

}  // namespace qz
