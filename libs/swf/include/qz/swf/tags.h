#pragma once
// The movie header, the tag stream and the parse of one tag into its record.
//
// The tags are never gathered into a list: a `TagCursor` hands out one (code, body) at a time and
// `parse_tag` turns a body into its record, so memory follows the largest tag, not the tag count.
// Offsets count bytes of the unpacked file, the 8-byte file header included, as a hex dump of an
// uncompressed file shows them.

#include <qz/core/result.h>
#include <qz/swf/records.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace qz::swf {

namespace tag {
enum Code : uint16_t {
    End = 0,
    ShowFrame = 1,
    DefineShape = 2,
    PlaceObject = 4,
    RemoveObject = 5,
    DefineBits = 6,
    DefineButton = 7,
    JpegTables = 8,
    SetBackgroundColor = 9,
    DefineFont = 10,
    DefineText = 11,
    DoAction = 12,
    DefineFontInfo = 13,
    DefineSound = 14,
    StartSound = 15,
    DefineButtonSound = 17,
    SoundStreamHead = 18,
    SoundStreamBlock = 19,
    DefineBitsLossless = 20,
    DefineBitsJpeg2 = 21,
    DefineShape2 = 22,
    DefineButtonCxform = 23,
    Protect = 24,
    PlaceObject2 = 26,
    RemoveObject2 = 28,
    DefineShape3 = 32,
    DefineText2 = 33,
    DefineButton2 = 34,
    DefineBitsJpeg3 = 35,
    DefineBitsLossless2 = 36,
    DefineEditText = 37,
    DefineSprite = 39,
    NameCharacter = 40,
    ProductInfo = 41,
    FrameLabel = 43,
    SoundStreamHead2 = 45,
    DefineMorphShape = 46,
    DefineFont2 = 48,
    ExportAssets = 56,
    ImportAssets = 57,
    EnableDebugger = 58,
    DoInitAction = 59,
    DefineVideoStream = 60,
    VideoFrame = 61,
    DefineFontInfo2 = 62,
    DebugId = 63,
    EnableDebugger2 = 64,
    ScriptLimits = 65,
    SetTabIndex = 66,
    FileAttributes = 69,
    PlaceObject3 = 70,
    ImportAssets2 = 71,
    DoAbcDefine = 72,
    DefineFontAlignZones = 73,
    CsmTextSettings = 74,
    DefineFont3 = 75,
    SymbolClass = 76,
    Metadata = 77,
    DefineScalingGrid = 78,
    DoAbc = 82,
    DefineShape4 = 83,
    DefineMorphShape2 = 84,
    DefineSceneAndFrameLabelData = 86,
    DefineBinaryData = 87,
    DefineFontName = 88,
    StartSound2 = 89,
    DefineBitsJpeg4 = 90,
    DefineFont4 = 91,
    EnableTelemetry = 93,
    PlaceObject4 = 94,
};
} // namespace tag

// The tag's name as the SWF format writes it ("DefineShape3"), or empty for an unknown code.
std::string_view tag_name(uint16_t code);

struct Header {
    Rect frame_size;
    int16_t frame_rate = 0; // 8.8
    uint16_t frame_count = 0;
    size_t tags_start = 0; // offset of the first tag in the body
};

// The header at the start of an unpacked body.
Result<Header> read_header(ByteView body);

struct Tag {
    uint16_t code = 0;
    ByteView body;
    size_t offset = 0;      // of the tag header
    size_t body_offset = 0; // of the body
    bool in_sprite = false; // only the control tags of a timeline are parsed there
};

class TagCursor {
  public:
    TagCursor() = default;
    // `offset` is the position of `tags` in the unpacked file.
    TagCursor(ByteView tags, size_t offset, bool in_sprite)
        : tags_(tags), offset_(offset), in_sprite_(in_sprite) {}
    static TagCursor top_level(ByteView body, const Header& header);
    static TagCursor sprite(const DefineSprite& sprite);

    // The next tag, or none after the End tag or at the end of the bytes. A last tag whose header
    // or length runs past the bytes ends the list there (real files often end so): see `truncated`.
    std::optional<Tag> next();
    bool truncated() const { return truncated_; }

  private:
    ByteView tags_;
    size_t pos_ = 0, offset_ = 0;
    bool in_sprite_ = false, done_ = false, truncated_ = false;
};

// The record of one tag; a malformed body fails with a short German text naming the tag and its
// offset. Tags that are not read, and inside a sprite every tag but the control tags, give
// `Unparsed`.
Result<TagRecord> parse_tag(const Tag& tag);

} // namespace qz::swf
