#pragma once
// SWF import: the bytes of an SWF file become a document. The parser (libs/swf) delivers the tags one at a
// time with their values in file units; the converters here turn them into symbols, layers and elements,
// all written into one `SwfConverter` that lives for the import. Definition tags become library symbols
// and entries of the character dictionary; each timeline's display-list tags are recorded by an
// `SwfTimeline` and turned into layers when the timeline's tags end, so characters resolve then.
//
// Units: twips × 0.05 give pixels; 16.16 fixed-point values are divided by 65536, 8.8 values by 256.
// Ids: everything made takes the document's `next_id` at the moment it is made, so ids follow the order
// of making; a sprite's contents take theirs before the sprite's symbol.
//
// Sections: import · the converter · shapes and morph shapes · the dictionary, placements, buttons and
// filters · bitmaps · fonts and texts · sounds · the timeline · the tag walk · actions.

#include <qz/core/affine.h>
#include <qz/core/model.h>
#include <qz/core/result.h>
#include <qz/core/worker_pool.h>
#include "edges.h"
#include <qz/import/import.h>
#include "text_decoding.h"
#include <qz/swf/records.h>
#include <qz/swf/tags.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

namespace qz::import {

// ---- import ----

// Unpacks, parses and converts a whole file. Fails only with "SWF konnte nicht entpackt werden" or
// "SWF konnte nicht gelesen werden", the parser's error as the cause. The layers of big timelines and the
// shapes' paths are built on `pool` (by default the process's shared pool); the document is the same on
// every pool.
Result<ImportResult> import_swf(ByteView data);
Result<ImportResult> import_swf(ByteView data, WorkerPool& pool);

// At most this many frames per timeline (the file header's own limit); later ShowFrames are ignored.
inline constexpr std::uint32_t kMaxSwfFrames = 65535;

// ---- the converter ----

// Glyph outlines of an embedded font, by glyph index.
struct SwfFont {
    std::vector<swf::Glyph> glyphs;
    double em = 1024; // units per em: 20480 for DefineFont3
};

// A character of the dictionary: the library symbol made for it, or a text field's template.
struct SwfCharacter {
    struct Symbol {
        std::uint64_t id = 0;
    };
    struct EditText {
        TextBox text;
        double offset_x = 0, offset_y = 0; // pixels: where the box stands inside the field's bounds
    };
    std::variant<Symbol, EditText> value;
};

// All the ADPCM sound one import decodes, as WAV bytes; the sounds past it are left out.
inline constexpr std::uint64_t kMaxDecodedSoundBytes = std::uint64_t{1} << 30;
inline constexpr const char* kSoundBudgetText = "ausgelassen, alle dekodierten Sounds zusammen überschreiten 1 GiB";

// A bitmap fill read before any bitmap of its character: the shape element shows grey until the
// character's first bitmap comes, which it then keeps whatever later definitions of the id bring.
struct PendingBitmapFill {
    std::uint16_t character = 0;
    std::uint64_t symbol = 0; // the shape's symbol; its one layer holds the element
    std::uint32_t keyframe = 0;
    std::size_t element = 0; // index in the keyframe's elements
    Paint::Bitmap paint;     // everything but the asset
};

// A DefineShape whose elements are made but whose paths are not: its records are walked again, and its
// edges joined, in a batch.
struct ShapePathJob {
    std::shared_ptr<const swf::DefineShape> shape;
    std::vector<Path*> paths; // of its elements, in the order the walk makes them
};
// A batch writes into elements of symbols while the library grows: the library's vector must move its
// symbols (their element storage stays put), never copy them.
static_assert(std::is_nothrow_move_constructible_v<Symbol> && std::is_nothrow_move_assignable_v<Symbol>);

// Everything the converters share during one import.
struct SwfConverter {
    Document document;
    std::optional<Bytes> jpeg_tables;
    std::unordered_map<std::uint16_t, SwfCharacter> characters; // a later definition replaces an earlier one
    std::unordered_map<std::uint16_t, std::uint64_t> bitmap_assets;
    // Fills waiting for their bitmap, by character id; `unfiled_fills` holds those of the shape records
    // being walked, `element` counting in the walk's elements, until the shape's symbol is made.
    std::unordered_map<std::uint16_t, std::vector<PendingBitmapFill>> pending_fills;
    std::vector<PendingBitmapFill> unfiled_fills;
    std::unordered_map<std::uint16_t, std::uint32_t> morph_frames;
    std::unordered_map<std::uint16_t, SwfFont> fonts;
    std::unordered_map<std::uint16_t, std::uint64_t> sound_assets;
    TextEncoding text_encoding = TextEncoding::Utf8;
    Warnings warnings;
    std::uint32_t stream_count = 0;
    std::uint8_t version = 0;
    std::uint64_t sound_budget = kMaxDecodedSoundBytes; // decoded sound bytes the import may still make
    // The paths of DefineShape's elements are made in batches on the worker pool while the walk goes on:
    // collecting and joining the edges is most of a shape's cost and needs nothing but its records. A batch
    // writes only the paths of elements already made, which stay where they are: a shape's element list is
    // not changed again.
    std::vector<ShapePathJob> shape_paths;
    std::size_t shape_path_records = 0;
    WorkerPool* pool = nullptr; // none: the process's shared pool
    std::exception_ptr shape_path_error;
    std::jthread shape_path_batch; // the last member: it ends before what it writes into goes

    // The next id of the document.
    std::uint64_t take_id() { return document.next_id++; }
    void warn(std::string text) { warnings.insert(std::move(text)); }
    std::string decode(std::string_view bytes) const { return decode_text(bytes, text_encoding); }
    WorkerPool& workers() const { return pool ? *pool : WorkerPool::shared(); }
    // Appends a symbol; symbols are made in id order, so the library stays sorted by id.
    void add_symbol(Symbol symbol);
    Symbol* find_symbol(std::uint64_t id);
    // Sets the dictionary entry of a character to a symbol.
    void define_symbol(std::uint16_t character, std::uint64_t symbol);
};

// An SWF matrix in document units: a–d as real numbers, the translation in pixels.
Affine swf_matrix(const swf::Matrix& m);

// ---- shapes and morph shapes ----

// Files a straight or curved edge record (relative to the pen) into the collector; false for a style change.
bool add_edge_record(EdgeCollector& edges, const swf::ShapeRecord& record);

// The shape elements of one walk of records, fills before strokes per part; `non_zero` chooses the fill
// rule NonZero, else EvenOdd.
std::vector<Element> convert_shape_records(SwfConverter& c, const std::vector<swf::ShapeRecord>& records,
                                           const swf::ShapeStyles& styles, bool non_zero);

// Appends one element per fill of the collector (ascending style index), then one per line style, and
// empties its two maps. Indices beyond the style lists make nothing. With `later`, the paths are left
// empty (the lists need not hold edges) and the elements' indices in `out` appended there.
void flush_shape_parts(SwfConverter& c, const swf::ShapeStyles& styles, EdgeCollector& edges, bool non_zero,
                       std::vector<Element>& out, std::vector<std::size_t>* later = nullptr);

// Joins the waiting shape paths into their elements: with `all`, the batch under way and every waiting path
// before it returns; else it starts a batch beside the walk once enough have gathered (after the one before
// has ended). A batch's failure (out of memory) is thrown here.
void join_shape_paths(SwfConverter& c, bool all);

// None for a bitmap fill whose character has no image.
std::optional<Paint> fill_style_to_paint(const SwfConverter& c, const swf::FillStyle& style);

// Files the walk's waiting fills (`unfiled_fills`) under the symbol and keyframe that now hold their
// elements.
void file_pending_fills(SwfConverter& c, std::vector<PendingBitmapFill> fills, std::uint64_t symbol,
                        std::uint32_t keyframe);
// The first bitmap of a character: the fills waiting for it take its asset.
void resolve_pending_fills(SwfConverter& c, std::uint16_t character, std::uint64_t asset);

// A shape element with the next id and otherwise default fields.
Element make_shape_element(SwfConverter& c, Path path, std::optional<Paint> fill,
                           std::optional<StrokeStyle> stroke, bool non_zero);

// A graphic symbol of one layer "Ebene 1" whose one frame holds the elements; returns its id (the layer
// takes the id before it).
std::uint64_t add_graphic_symbol(SwfConverter& c, std::string name, std::vector<Element> elements);

// DefineShape 1–4: the graphic symbol "Formen/Form {id}"; its paths follow in a batch (`join_shape_paths`).
void convert_define_shape(SwfConverter& c, swf::DefineShape shape);
// DefineMorphShape 1–2: the graphic symbol "Formen/Morph {id}", a shape tween over `kMorphFrames` frames.
void convert_define_morph_shape(SwfConverter& c, const swf::DefineMorphShape& morph);

inline constexpr std::uint32_t kMorphFrames = 64;

// ---- the dictionary, placements, buttons and filters ----

// The state of one depth of a display list but its matrix: a moving depth changes its matrix on nearly every
// frame and the rest seldom, so the timeline keeps the two apart.
struct DisplayState {
    std::vector<Filter> filters;
    std::string name;
    std::uint64_t serial = 0; // the placement that made the entry
    std::optional<Tint> tint; // SWF placements never set it
    std::optional<ColorTransform> colour;
    std::optional<std::uint16_t> clip_depth;
    float alpha = 1;
    std::uint16_t character = 0;
    std::uint16_t ratio = 0;
    BlendMode blend = BlendMode::Normal;
    bool operator==(const DisplayState&) const = default;
};

// The whole state of one depth. Two entries are the same when every field is equal.
struct DisplayEntry : DisplayState {
    Affine matrix;
    bool operator==(const DisplayEntry&) const = default;
};

// The inverse of the document's translate · rotate · skew_x · scale.
Transform transform_from_matrix(const Affine& m);

// The element a display entry shows, with the next id: an instance of the character's symbol (a morph
// shape's ratio picks its frame) or the text of a text field; none for a character not in the dictionary.
std::optional<Element> element_from_entry(SwfConverter& c, const DisplayEntry& entry);
// The same with a given id, reading the converter only, so that layers can be built on several threads.
std::optional<Element> element_from_entry(const SwfConverter& c, const DisplayState& state, const Affine& matrix,
                                          std::uint64_t id);

// The filters that have a document form, in order; the others add their warnings.
std::vector<Filter> convert_filters(SwfConverter& c, const std::vector<swf::Filter>& filters);

// One layer "Tiefe {}" per depth, highest first, with four keyframes: up, over, down, hit test.
std::vector<Layer> button_layers(SwfConverter& c, const std::vector<swf::ButtonRecord>& records);

// ExportAssets and SymbolClass: renames the character's symbol to `name` and sets its linkage to the part
// after the last "."; characters without a symbol are passed over.
void apply_export_name(SwfConverter& c, std::uint16_t character, const std::string& name);

// SWF blend values: 3–8, 13, 14 have a mode of their own, everything else is Normal.
BlendMode blend_from_swf(std::uint8_t value);

// ---- bitmaps ----

// At most `max_size` bytes of a zlib stream: none when the stream is damaged or ends before its end marker
// without filling `max_size`. Inflating stops once `max_size` bytes are out; what follows is not read.
std::optional<Bytes> inflate_zlib(ByteView data, std::size_t max_size);

// The image asset "Bitmap {id}" of RGBA pixels, a bitmap element showing it and the graphic symbol
// "Bitmaps/Bitmap {id}" (ids in that order: asset, element, layer, symbol); the character becomes the
// symbol and its bitmap fills find the asset.
void add_bitmap_character(SwfConverter& c, std::uint16_t id, std::uint32_t width, std::uint32_t height,
                          Bytes rgba);

// JPEG, PNG or GIF bytes (a leading FF D9 FF D8 dropped) decoded into a bitmap character; the alpha bytes,
// when given, inflate into the alpha of the first pixels. A failure warns "Bild {id} konnte nicht dekodiert
// werden: {why}" and defines nothing.
void decode_jpeg_character(SwfConverter& c, std::uint16_t id, ByteView image, ByteView alpha = {});

// DefineBits (joined with the converter's JPEG tables), DefineBitsJPEG2, DefineBitsJPEG3 and 4.
void convert_define_bits_jpeg(SwfConverter& c, const swf::DefineBitsJpeg& bits);

// DefineBitsLossless and DefineBitsLossless2: colour-mapped, 15-bit or 32-bit pixels. A bitmap that is too
// large, of an unknown format or whose data is damaged or short warns "Ein verlustfreies Bitmap-Format wird
// nicht unterstützt"; the size is checked before anything is inflated.
void convert_define_bits_lossless(SwfConverter& c, const swf::DefineBitsLossless& bits);

// ---- fonts and texts ----

// DefineFont 1–3: the glyph outlines under the font's id (a later font replaces an earlier one).
void convert_define_font(SwfConverter& c, const swf::DefineFont& font);

// One filled NonZero shape per text record that has its font: the glyphs at the record's pen, scaled by
// height ÷ em, the whole following the text matrix. Warns when the text draws nothing.
std::vector<Element> convert_static_text(SwfConverter& c, const swf::DefineText& text);

// DefineText 1–2: the graphic symbol "Texte/Text {id}".
void convert_define_text(SwfConverter& c, const swf::DefineText& text);

// DefineEditText: the text box template and where it stands inside the field.
void convert_define_edit_text(SwfConverter& c, const swf::DefineEditText& field);

// ---- sounds ----

// A sound as a file of its own: WAV of 8- or 16-bit PCM, or the MP3 frames as they are.
struct SwfSoundFile {
    Bytes bytes;
    std::string format; // "wav" or "mp3"
    bool cut = false;   // the ADPCM data held more than an hour, and only the first hour was decoded
};

// The most a decoded sound may last: the audio engine plays no more.
inline constexpr std::uint32_t kMaxSoundSeconds = 3600;

// SWF ADPCM of 1 or 2 channels into interleaved 16-bit samples: a 2-bit code size, then packets of an
// initial sample and step index per channel followed by up to 4095 codes per channel. `limit` counts
// samples per channel. Data that ends inside a packet ends the sound; empty data fails with
// "ADPCM: leere Daten".
Result<std::vector<std::int16_t>> decode_adpcm(ByteView data, unsigned channels,
                                               std::optional<std::uint32_t> limit = std::nullopt);

// DefineSound's data as a file; `sample_count` counts samples per channel. Decoded ADPCM is charged to
// `budget` (bytes). Fails with the text of the warning: "Audioformat {name} wird nicht unterstützt", the
// ADPCM error or `kSoundBudgetText`.
Result<SwfSoundFile> convert_swf_sound(const swf::SoundFormat& format, std::uint32_t sample_count,
                                       ByteView data, std::uint64_t& budget);

// Appends the sound asset with the next id and returns that id.
std::uint64_t add_sound_asset(SwfConverter& c, std::string name, Bytes bytes, std::string format);

// DefineSound: the asset "Sound {id}.{format}", found by StartSound through `sound_assets`.
void convert_define_sound(SwfConverter& c, const swf::DefineSound& sound);

// The stream sound of one timeline, gathered block by block from its SoundStreamHead on.
struct StreamSound {
    swf::SoundFormat format;
    Bytes bytes;                      // PCM or MP3 data; for ADPCM the WAV file, its header filled at the end
    std::optional<std::string> error; // the last error met while adding blocks
    std::optional<std::uint32_t> first_frame;
    bool cut = false;         // ADPCM samples reached an hour: the rest is dropped
    bool over_budget = false; // the import's decoded sound ran out: the stream is left out
};

// One SoundStreamBlock: MP3 blocks lose their 4-byte head, ADPCM blocks decode on their own, charged to
// `budget` (the import's decoded sound bytes).
void append_stream_block(StreamSound& stream, std::uint32_t frame, ByteView data, std::uint64_t& budget);

struct FinishedStream {
    std::uint32_t first_frame = 0;
    SwfSoundFile file;
};

// The gathered stream as a file; none when nothing usable came.
std::optional<FinishedStream> finish_stream_sound(StreamSound stream);

// ---- the timeline ----

struct SoundStart {
    std::uint32_t frame = 0;
    std::uint64_t asset = 0;
    std::uint32_t loops = 1;
    float volume = 1;
    SoundSync sync = SoundSync::Event;
};

// The display list of one timeline while its tags are walked. Each depth keeps only the frames in which a
// tag touched it, so memory and time grow with the tags, not with frames × depths.
class SwfTimeline {
  public:
    // Tags before the first ShowFrame belong to frame 0.
    std::uint32_t current_frame() const { return frames_; }

    void show_frame(SwfConverter& c);
    void place(SwfConverter& c, const swf::PlaceObject& place);
    void remove(std::uint16_t depth);
    void start_sound(SwfConverter& c, const swf::StartSound& start);
    // SoundStreamHead begins the timeline's stream sound (dropping one begun before); blocks without a
    // head are ignored.
    void stream_head(const swf::SoundStreamHead& head);
    void stream_block(SwfConverter& c, const swf::SoundStreamBlock& block);
    // A DoAction's script and a FrameLabel, filed under the current frame.
    void file_script(std::string script);
    void file_label(std::string label);

    // The layers, topmost first: "Aktionen", the sound layers, then one layer per depth from the highest
    // down with each mask above the layers it masks; every layer spans the timeline's frames.
    std::vector<Layer> build_layers(SwfConverter& c);

  private:
    static constexpr std::uint32_t kNothing = 0xFFFFFFFF;
    // The depth's entry at the end of a frame: its state (an index into `states_`, shared with the change
    // before while unchanged; kNothing when nothing stands there) and its matrix.
    struct Change {
        std::uint32_t frame = 0;
        std::uint32_t state = kNothing;
        Affine matrix;
    };
    static bool same_entry(const std::vector<DisplayState>& states, const Change& a, const Change& b);
    // The change of the current frame, begun from the entry before (`from_before`) or from nothing.
    Change& this_frame(std::vector<Change>& changes, bool from_before);
    // The state of the current frame's change, made its own before it is written.
    DisplayState& writable_state(std::vector<Change>& changes);

    std::vector<std::vector<Change>> depths_; // by depth
    std::vector<DisplayState> states_;
    std::uint32_t frames_ = 0; // finished frames
    bool changed_ = false;     // a placement or removal since the last finished frame
    std::uint64_t placements_ = 0;
    std::vector<SoundStart> sound_starts_;
    std::optional<StreamSound> stream_;
    std::map<std::uint32_t, std::string> scripts_, labels_;
};

// ---- the tag walk ----

// Walks one timeline's tags: control tags on every timeline, definition tags only on the main one (a
// sprite's are passed over). Fails only when the parser fails on a tag.
Result<std::vector<Layer>> convert_swf(SwfConverter& c, swf::TagCursor tags, bool main_timeline);

// ---- actions ----

// One DoAction as script text: the timeline actions as calls, every other action named in one comment line.
std::string convert_swf_actions(SwfConverter& c, ByteView actions);

// A script string literal: quoted, with \\ \" \n \r \t and \uHHHH for the other control characters.
std::string script_string_literal(std::string_view text);

} // namespace qz::import
