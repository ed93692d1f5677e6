#pragma once
// The parsed form of every SWF tag the importer reads, and the structures they share.
//
// Values keep the file's units: coordinates and widths in twips (1/20 pixel), matrix scale and
// rotation terms and filter blur, angle and distance in 16.16 fixed point, colour-transform
// multipliers, strengths, focal points and miter limits in 8.8 fixed point. Strings are the file's
// bytes, undecoded (their encoding depends on the SWF version). `ByteView` fields are views into the
// unpacked body that the tag came from, which must outlive the record.
//
// Sections: shared structures · shapes · morph shapes · bitmaps · fonts and texts · sounds ·
// filters · placements and sprites · buttons · the remaining tags · the record variant.

#include <qz/swf/bit_reader.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qz::swf {

// ---- shared structures ----

struct Rect {
    int32_t x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    bool operator==(const Rect&) const = default;
};

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

// x' = scale_x·x + rotate_skew1·y + translate_x, y' = rotate_skew0·x + scale_y·y + translate_y.
struct Matrix {
    int32_t scale_x = 65536, scale_y = 65536;
    int32_t rotate_skew0 = 0, rotate_skew1 = 0;
    int32_t translate_x = 0, translate_y = 0;
    bool operator==(const Matrix&) const = default;
};

// Multipliers in 8.8 (256 is 1.0) and plain offsets. PlaceObject's form has no alpha terms; they
// keep their defaults there.
struct ColorTransform {
    int16_t red_mult = 256, green_mult = 256, blue_mult = 256, alpha_mult = 256;
    int16_t red_add = 0, green_add = 0, blue_add = 0, alpha_add = 0;
    bool operator==(const ColorTransform&) const = default;
};

// ---- shapes ----

enum class FillType : uint8_t {
    Solid = 0x00,
    LinearGradient = 0x10,
    RadialGradient = 0x12,
    FocalGradient = 0x13,
    RepeatingBitmap = 0x40,
    ClippedBitmap = 0x41,
    NonSmoothedRepeatingBitmap = 0x42,
    NonSmoothedClippedBitmap = 0x43,
};

struct GradientRecord {
    uint8_t ratio = 0; // 0–255 along the gradient
    Rgba color;
    bool operator==(const GradientRecord&) const = default;
};

struct Gradient {
    uint8_t spread = 0;        // 0 pad, 1 reflect, 2 repeat
    uint8_t interpolation = 0; // 0 normal RGB, 1 linear RGB
    std::vector<GradientRecord> records;
    int16_t focal_point = 0; // 8.8, focal gradients only
    bool operator==(const Gradient&) const = default;
};

struct FillStyle {
    FillType type = FillType::Solid;
    Rgba color;        // solid fills (RGB with alpha 255 in DefineShape and DefineShape2)
    Matrix matrix;     // gradient and bitmap fills
    Gradient gradient; // gradient fills
    uint16_t bitmap_id = 0;

    bool is_gradient() const { return type >= FillType::LinearGradient && type <= FillType::FocalGradient; }
    bool is_bitmap() const { return type >= FillType::RepeatingBitmap; }
    bool repeating() const {
        return type == FillType::RepeatingBitmap || type == FillType::NonSmoothedRepeatingBitmap;
    }
    bool smoothed() const { return type == FillType::RepeatingBitmap || type == FillType::ClippedBitmap; }
    bool operator==(const FillStyle&) const = default;
};

struct LineStyle {
    uint16_t width = 0;
    // The stroke's paint: a solid colour, except for the extended form with `has_fill`.
    FillStyle fill;
    // The extended form only (DefineShape4, DefineMorphShape2); zero otherwise.
    uint8_t start_cap = 0, end_cap = 0; // 0 round, 1 none, 2 square
    uint8_t join = 0;                   // 0 round, 1 bevel, 2 miter
    bool has_fill = false, no_hscale = false, no_vscale = false, pixel_hinting = false, no_close = false;
    uint16_t miter_limit = 0; // 8.8; present only with the miter join
    bool operator==(const LineStyle&) const = default;
};

struct ShapeStyles {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
    bool operator==(const ShapeStyles&) const = default;
};

struct Point {
    int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// Style indices count from 1; 0 selects no style.
struct StyleChange {
    std::optional<Point> move_to; // absolute, not relative to the pen
    std::optional<uint16_t> fill0, fill1, line;
    std::optional<ShapeStyles> new_styles; // replaces the style lists (DefineShape2 and later)
    bool operator==(const StyleChange&) const = default;
};

struct StraightEdge {
    int32_t dx = 0, dy = 0;
    bool operator==(const StraightEdge&) const = default;
};

// The control point is relative to the pen, the anchor relative to the control point.
struct CurvedEdge {
    int32_t control_dx = 0, control_dy = 0, anchor_dx = 0, anchor_dy = 0;
    bool operator==(const CurvedEdge&) const = default;
};

using ShapeRecord = std::variant<StyleChange, StraightEdge, CurvedEdge>;

// DefineShape, DefineShape2, DefineShape3, DefineShape4.
struct DefineShape {
    uint16_t id = 0;
    uint8_t version = 1; // 1–4
    Rect bounds;
    Rect edge_bounds;  // version 4
    uint8_t flags = 0; // version 4: 1 scaling strokes, 2 non-scaling strokes, 4 non-zero winding
    ShapeStyles styles;
    std::vector<ShapeRecord> records;

    bool non_zero() const { return (flags & 4) != 0; }
    bool operator==(const DefineShape&) const = default;
};

// ---- morph shapes ----

// DefineMorphShape, DefineMorphShape2. The morph styles come split into the start and the end
// values, so both halves read like ordinary shapes with style lists of equal length.
struct DefineMorphShape {
    uint16_t id = 0;
    uint8_t version = 1; // 1 or 2
    Rect start_bounds, end_bounds;
    Rect start_edge_bounds, end_edge_bounds; // version 2
    uint8_t flags = 0;                       // version 2: 1 scaling strokes, 2 non-scaling strokes
    ShapeStyles start_styles, end_styles;
    std::vector<ShapeRecord> start_records, end_records;
    bool operator==(const DefineMorphShape&) const = default;
};

// ---- bitmaps ----

struct JpegTables {
    ByteView data;
};

// DefineBits (version 1: JPEG data that needs the JPEGTables), DefineBitsJPEG2 (2), and
// DefineBitsJPEG3 and 4 (3, 4), which add zlib-compressed alpha bytes.
struct DefineBitsJpeg {
    uint16_t id = 0;
    uint8_t version = 1;
    ByteView image;
    ByteView alpha;
};

// DefineBitsLossless (version 1) and DefineBitsLossless2 (version 2).
struct DefineBitsLossless {
    uint16_t id = 0;
    uint8_t version = 1;
    uint8_t format = 0; // 3 colour-mapped, 4 15-bit RGB, 5 32-bit
    uint16_t width = 0, height = 0;
    uint8_t color_table_size = 0; // format 3: the number of colours minus one
    ByteView data;                   // zlib
};

// ---- fonts and texts ----

using Glyph = std::vector<ShapeRecord>;

// DefineFont (version 1) and DefineFont2/DefineFont3 (2, 3); code tables and layout are not read.
struct DefineFont {
    uint16_t id = 0;
    uint8_t version = 1;
    uint8_t flags =
        0; // versions 2, 3: 0x80 layout, 0x08 wide offsets, 0x04 wide codes, 0x02 italic, 0x01 bold, …
    uint8_t language = 0;
    std::string name;
    std::vector<Glyph> glyphs;
    bool operator==(const DefineFont&) const = default;
};

struct DefineFont4 {};

struct GlyphEntry {
    uint32_t index = 0;
    int32_t advance = 0;
    bool operator==(const GlyphEntry&) const = default;
};

struct TextRecord {
    std::optional<uint16_t> font_id;
    std::optional<Rgba> color; // DefineText: RGB with alpha 255
    std::optional<int16_t> x_offset, y_offset;
    std::optional<uint16_t> height; // given together with the font
    std::vector<GlyphEntry> glyphs;
    bool operator==(const TextRecord&) const = default;
};

// DefineText (version 1) and DefineText2 (version 2).
struct DefineText {
    uint16_t id = 0;
    uint8_t version = 1;
    Rect bounds;
    Matrix matrix;
    uint8_t glyph_bits = 0, advance_bits = 0;
    std::vector<TextRecord> records;
    bool operator==(const DefineText&) const = default;
};

struct DefineEditText {
    uint16_t id = 0;
    Rect bounds;
    bool has_text = false, word_wrap = false, multiline = false, password = false, read_only = false;
    bool has_text_color = false, has_max_length = false, has_font = false, has_font_class = false;
    bool auto_size = false, has_layout = false, no_select = false, border = false, was_static = false;
    bool html = false, use_outlines = false;
    uint16_t font_id = 0;     // has_font
    std::string font_class;   // has_font_class
    uint16_t font_height = 0; // has_font or has_font_class
    Rgba color;               // has_text_color
    uint16_t max_length = 0;  // has_max_length
    uint8_t align = 0;        // has_layout: 0 left, 1 right, 2 center, 3 justify
    uint16_t left_margin = 0, right_margin = 0, indent = 0;
    int16_t leading = 0;
    std::string variable_name;
    std::string initial_text; // has_text
    bool operator==(const DefineEditText&) const = default;
};

// ---- sounds ----

struct SoundFormat {
    uint8_t compression = 0; // 0 raw, 1 ADPCM, 2 MP3, 3 raw little-endian, 4–6 Nellymoser, 11 Speex, …
    uint16_t rate = 5512;    // samples per second: 5512, 11025, 22050 or 44100
    bool is_16bit = false;
    bool stereo = false;
    bool operator==(const SoundFormat&) const = default;
};

struct DefineSound {
    uint16_t id = 0;
    SoundFormat format;
    uint32_t sample_count = 0; // per channel
    ByteView data;
};

// SoundStreamHead (version 1) and SoundStreamHead2 (version 2); the playback format is not read.
struct SoundStreamHead {
    uint8_t version = 1;
    SoundFormat stream;
    uint16_t sample_count = 0; // per block
    int16_t latency_seek = 0;  // MP3 only
    bool operator==(const SoundStreamHead&) const = default;
};

struct SoundStreamBlock {
    ByteView data;
};

struct EnvelopePoint {
    uint32_t position = 0; // in 44 kHz samples
    uint16_t left_level = 0, right_level = 0;
    bool operator==(const EnvelopePoint&) const = default;
};

struct SoundInfo {
    bool sync_stop = false, sync_no_multiple = false;
    std::optional<uint32_t> in_point, out_point;
    std::optional<uint16_t> loop_count;
    std::optional<std::vector<EnvelopePoint>> envelope;
    bool operator==(const SoundInfo&) const = default;
};

struct StartSound {
    uint16_t sound_id = 0;
    SoundInfo info;
    bool operator==(const StartSound&) const = default;
};

// ---- filters ----

enum class FilterKind : uint8_t {
    DropShadow = 0,
    Blur = 1,
    Glow = 2,
    Bevel = 3,
    GradientGlow = 4,
    Convolution = 5,
    ColorMatrix = 6,
    GradientBevel = 7,
};

// One filter of a placement or button record; each kind fills the fields it has.
struct Filter {
    FilterKind kind = FilterKind::DropShadow;
    Rgba color;           // drop shadow and glow colour, bevel shadow colour, convolution default colour
    Rgba highlight_color; // bevel
    int32_t blur_x = 0, blur_y = 0;
    int32_t angle = 0, distance = 0; // radians and pixels, 16.16
    int16_t strength = 0;            // 8.8
    bool inner = false, knockout = false, composite_source = false, on_top = false;
    uint8_t passes = 0;
    std::vector<GradientRecord> gradient; // gradient glow and gradient bevel
    uint8_t matrix_x = 0, matrix_y = 0;   // convolution
    float divisor = 0, bias = 0;          // convolution
    std::vector<float> matrix;            // convolution (x·y values), colour matrix (20 values)
    bool clamp = false, preserve_alpha = false;
    bool operator==(const Filter&) const = default;
};

// ---- placements and sprites ----

// PlaceObject (version 1) and PlaceObject2/3/4 (2–4). Clip actions and the PlaceObject4 data that
// follow the blend mode are not read.
struct PlaceObject {
    uint8_t version = 1;
    uint16_t depth = 0;
    // Version 1 always places a new character. Later: a character alone places a new one; `move`
    // with a character replaces the one at the depth; `move` alone changes the entry there.
    bool move = false;
    std::optional<uint16_t> character_id;
    std::optional<Matrix> matrix;
    std::optional<ColorTransform> color_transform;
    std::optional<uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<uint16_t> clip_depth;
    std::optional<std::string> class_name; // version 3 on
    std::optional<std::vector<Filter>> filters;
    std::optional<uint8_t> blend_mode;
    bool has_clip_actions = false;
    bool operator==(const PlaceObject&) const = default;
};

// RemoveObject (version 1, names the character too) and RemoveObject2 (2).
struct RemoveObject {
    uint8_t version = 1;
    std::optional<uint16_t> character_id;
    uint16_t depth = 0;
    bool operator==(const RemoveObject&) const = default;
};

struct ShowFrame {};
struct End {};

struct FrameLabel {
    std::string name;
    bool named_anchor = false;
    bool operator==(const FrameLabel&) const = default;
};

// A sprite's tags are not parsed with it: walk them with `TagCursor::sprite`.
struct DefineSprite {
    uint16_t id = 0;
    uint16_t frame_count = 0;
    ByteView tags;
    size_t tags_offset = 0; // of `tags` in the unpacked file
};

// ---- buttons ----

struct ButtonRecord {
    uint8_t states = 0; // 1 up, 2 over, 4 down, 8 hit test
    uint16_t character_id = 0;
    uint16_t depth = 0;
    Matrix matrix;
    ColorTransform color_transform; // DefineButton2
    std::vector<Filter> filters;    // DefineButton2
    std::optional<uint8_t> blend_mode;
    bool operator==(const ButtonRecord&) const = default;
};

// One block of button actions: DefineButton has exactly one (even when it holds only End);
// DefineButton2 one per condition action, their bodies unread.
struct ButtonAction {
    uint16_t conditions = 0; // DefineButton2's condition flags
    ByteView actions;
};

// DefineButton (version 1) and DefineButton2 (version 2).
struct DefineButton {
    uint16_t id = 0;
    uint8_t version = 1;
    bool track_as_menu = false;
    std::vector<ButtonRecord> records;
    std::vector<ButtonAction> actions;
};

// ---- the remaining tags ----

struct NamedCharacter {
    uint16_t id = 0;
    std::string name;
    bool operator==(const NamedCharacter&) const = default;
};

struct ExportAssets {
    std::vector<NamedCharacter> names;
    bool operator==(const ExportAssets&) const = default;
};

struct SymbolClass {
    std::vector<NamedCharacter> names;
    bool operator==(const SymbolClass&) const = default;
};

struct SetBackgroundColor {
    Rgba color; // alpha 255
    bool operator==(const SetBackgroundColor&) const = default;
};

struct DoAction {
    ByteView actions;
};

// Known by kind only.
struct DoInitAction {};
struct DoAbc {}; // codes 72 and 82
struct DefineVideoStream {};

// Every tag that is not parsed: its code and body are the tag's.
struct Unparsed {};

// ---- the record variant ----

using TagRecord =
    std::variant<Unparsed, End, ShowFrame, DefineShape, DefineMorphShape, JpegTables, DefineBitsJpeg,
                 DefineBitsLossless, DefineFont, DefineFont4, DefineText, DefineEditText, DefineSound,
                 SoundStreamHead, SoundStreamBlock, StartSound, DefineSprite, PlaceObject, RemoveObject,
                 FrameLabel, DefineButton, ExportAssets, SymbolClass, SetBackgroundColor, DoAction,
                 DoInitAction, DoAbc, DefineVideoStream>;

} // namespace qz::swf
