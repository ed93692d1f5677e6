// The header, the tag cursor, the tag names and the dispatch from a tag to its record, with the
// readers of the small tags.

#include <qz/swf/tags.h>

#include "structures_p.h"

#include <array>
#include <string>

namespace qz::swf {
namespace {

// Splits a tag list into tags and decodes each tag body into a typed record. read_header finds
// where the tags start, TagCursor::top_level makes a cursor from that, next() cuts out one tag at
// a time without looking into its body, and parse_tag decodes the body. A DefineSprite record
// holds its nested tags undecoded; TagCursor::sprite walks them in the same way. Damage is
// reported on two paths: a broken list ends the cursor with truncated_ set, while a broken body
// leaves its failure in the BitReader, which parse_tag turns into a failed Result.
constexpr size_t file_header_size = 8;

struct NamedCode {
    uint16_t code;
    std::string_view name;
};

// Each code here must be below 128, because tag_name uses it as an index into an array of that
// size. Names are not unique: two codes are both called DoABC, so a name cannot be mapped back to
// one code.
constexpr NamedCode tag_names[] = {
    {tag::End, "End"},
    {tag::ShowFrame, "ShowFrame"},
    {tag::DefineShape, "DefineShape"},
    {tag::PlaceObject, "PlaceObject"},
    {tag::RemoveObject, "RemoveObject"},
    {tag::DefineBits, "DefineBits"},
    {tag::DefineButton, "DefineButton"},
    {tag::JpegTables, "JPEGTables"},
    {tag::SetBackgroundColor, "SetBackgroundColor"},
    {tag::DefineFont, "DefineFont"},
    {tag::DefineText, "DefineText"},
    {tag::DoAction, "DoAction"},
    {tag::DefineFontInfo, "DefineFontInfo"},
    {tag::DefineSound, "DefineSound"},
    {tag::StartSound, "StartSound"},
    {tag::DefineButtonSound, "DefineButtonSound"},
    {tag::SoundStreamHead, "SoundStreamHead"},
    {tag::SoundStreamBlock, "SoundStreamBlock"},
    {tag::DefineBitsLossless, "DefineBitsLossless"},
    {tag::DefineBitsJpeg2, "DefineBitsJPEG2"},
    {tag::DefineShape2, "DefineShape2"},
    {tag::DefineButtonCxform, "DefineButtonCxform"},
    {tag::Protect, "Protect"},
    {tag::PlaceObject2, "PlaceObject2"},
    {tag::RemoveObject2, "RemoveObject2"},
    {tag::DefineShape3, "DefineShape3"},
    {tag::DefineText2, "DefineText2"},
    {tag::DefineButton2, "DefineButton2"},
    {tag::DefineBitsJpeg3, "DefineBitsJPEG3"},
    {tag::DefineBitsLossless2, "DefineBitsLossless2"},
    {tag::DefineEditText, "DefineEditText"},
    {tag::DefineSprite, "DefineSprite"},
    {tag::NameCharacter, "NameCharacter"},
    {tag::ProductInfo, "ProductInfo"},
    {tag::FrameLabel, "FrameLabel"},
    {tag::SoundStreamHead2, "SoundStreamHead2"},
    {tag::DefineMorphShape, "DefineMorphShape"},
    {tag::DefineFont2, "DefineFont2"},
    {tag::ExportAssets, "ExportAssets"},
    {tag::ImportAssets, "ImportAssets"},
    {tag::EnableDebugger, "EnableDebugger"},
    {tag::DoInitAction, "DoInitAction"},
    {tag::DefineVideoStream, "DefineVideoStream"},
    {tag::VideoFrame, "VideoFrame"},
    {tag::DefineFontInfo2, "DefineFontInfo2"},
    {tag::DebugId, "DebugID"},
    {tag::EnableDebugger2, "EnableDebugger2"},
    {tag::ScriptLimits, "ScriptLimits"},
    {tag::SetTabIndex, "SetTabIndex"},
    {tag::FileAttributes, "FileAttributes"},
    {tag::PlaceObject3, "PlaceObject3"},
    {tag::ImportAssets2, "ImportAssets2"},
    {tag::DoAbcDefine, "DoABC"},
    {tag::DefineFontAlignZones, "DefineFontAlignZones"},
    {tag::CsmTextSettings, "CSMTextSettings"},
    {tag::DefineFont3, "DefineFont3"},
    {tag::SymbolClass, "SymbolClass"},
    {tag::Metadata, "Metadata"},
    {tag::DefineScalingGrid, "DefineScalingGrid"},
    {tag::DoAbc, "DoABC"},
    {tag::DefineShape4, "DefineShape4"},
    {tag::DefineMorphShape2, "DefineMorphShape2"},
    {tag::DefineSceneAndFrameLabelData, "DefineSceneAndFrameLabelData"},
    {tag::DefineBinaryData, "DefineBinaryData"},
    {tag::DefineFontName, "DefineFontName"},
    {tag::StartSound2, "StartSound2"},
    {tag::DefineBitsJpeg4, "DefineBitsJPEG4"},
    {tag::DefineFont4, "DefineFont4"},
    {tag::EnableTelemetry, "EnableTelemetry"},
    {tag::PlaceObject4, "PlaceObject4"},
};

// The tags of a timeline that are read inside a sprite as well.
bool is_control_tag(uint16_t code) {
    // parse_tag asks this only for tags cut from a sprite. A code missing here comes back from a
    // sprite as Unparsed even if read_record has a case for it, so a new timeline tag must be
    // added in both places.
    switch (code) {
    case tag::End:
    case tag::ShowFrame:
    case tag::PlaceObject:
    case tag::PlaceObject2:
    case tag::PlaceObject3:
    case tag::PlaceObject4:
    case tag::RemoveObject:
    case tag::RemoveObject2:
    case tag::DoAction:
    case tag::FrameLabel:
    case tag::StartSound:
    case tag::SoundStreamHead:
    case tag::SoundStreamHead2:
    case tag::SoundStreamBlock:
    case tag::DoInitAction:
        return true;
    default:
        return false;
    }
}

using namespace detail;

DefineBitsJpeg read_jpeg(BitReader& r, uint8_t version) {
    DefineBitsJpeg j;
    j.version = version;
    j.id = r.u16();
    // Versions 1 and 2 have no alpha part, so everything after the id is the image.
    if (version <= 2) {
        j.image = r.rest();
        return j;
    }
    uint32_t alpha_offset = r.u32();
    if (version == 4) r.u16(); // the deblocking filter value
    // The offset is the length of the image data and counts from here, so the check has to follow
    // the version 4 field. With 100 bytes left, an offset of 80 gives 80 bytes of image and 20 of
    // alpha; 100 is still valid and leaves the alpha empty. Testing r.ok() first keeps a cut-off
    // field from being reported as a bad offset.
    if (r.ok() && alpha_offset > r.bytes_left()) {
        r.fail("AlphaDataOffset außerhalb des Tags");
        return j;
    }
    j.image = r.bytes(alpha_offset);
    j.alpha = r.rest();
    return j;
}

DefineBitsLossless read_lossless(BitReader& r, uint8_t version) {
    DefineBitsLossless l;
    l.version = version;
    l.id = r.u16();
    l.format = r.u8();
    l.width = r.u16();
    l.height = r.u16();
    // Only format 3 stores this byte. Reading it for another format would take the first byte of
    // the data.
    if (l.format == 3) l.color_table_size = r.u8();
    l.data = r.rest();
    return l;
}

DefineSound read_define_sound(BitReader& r) {
    DefineSound s;
    s.id = r.u16();
    s.format = read_sound_format(r);
    s.sample_count = r.u32();
    s.data = r.rest();
    return s;
}

// latency_seek keeps its default unless the compression is 2 and at least two bytes remain.
SoundStreamHead read_stream_head(BitReader& r, uint8_t version) {
    SoundStreamHead h;
    h.version = version;
    r.u8(); // the playback format, which players choose themselves
    h.stream = read_sound_format(r);
    h.sample_count = r.u16();
    // Some writers leave out the MP3 latency field; its absence is no damage.
    if (h.stream.compression == 2 && r.bytes_left() >= 2) h.latency_seek = r.s16();
    return h;
}

std::vector<NamedCharacter> read_names(BitReader& r) {
    std::vector<NamedCharacter> names;
    uint16_t count = r.u16();
    // The check keeps a false count from reserving memory that the tag could never fill: 1000
    // names need at least 3000 bytes.
    if (!r.fits(count, 24)) return names; // an id and at least the NUL
    names.reserve(count);
    for (unsigned i = 0; i < count && r.ok(); ++i) {
        NamedCharacter n;
        n.id = r.u16();
        n.name = r.cstring();
        names.push_back(std::move(n));
    }
    return names;
}

// Expects `r` at the start of t.body. Tags that differ only in version share a reader, which gets
// the version as a number. A failure stays in `r` and the record may then be half filled, so the
// result counts only once r.ok() has been tested, as parse_tag does. Bytes left over after a
// record are not an error.
TagRecord read_record(const Tag& t, BitReader& r) {
    switch (t.code) {
    case tag::End:
        return End{};
    case tag::ShowFrame:
        return ShowFrame{};
    case tag::DefineShape:
        return read_define_shape(r, 1);
    case tag::DefineShape2:
        return read_define_shape(r, 2);
    case tag::DefineShape3:
        return read_define_shape(r, 3);
    case tag::DefineShape4:
        return read_define_shape(r, 4);
    case tag::DefineMorphShape:
        return read_define_morph_shape(r, 1);
    case tag::DefineMorphShape2:
        return read_define_morph_shape(r, 2);
    case tag::JpegTables:
        return JpegTables{r.rest()};
    case tag::DefineBits:
        return read_jpeg(r, 1);
    case tag::DefineBitsJpeg2:
        return read_jpeg(r, 2);
    case tag::DefineBitsJpeg3:
        return read_jpeg(r, 3);
    case tag::DefineBitsJpeg4:
        return read_jpeg(r, 4);
    case tag::DefineBitsLossless:
        return read_lossless(r, 1);
    case tag::DefineBitsLossless2:
        return read_lossless(r, 2);
    case tag::DefineFont:
        return read_define_font(r, 1);
    case tag::DefineFont2:
        return read_define_font(r, 2);
    case tag::DefineFont3:
        return read_define_font(r, 3);
    case tag::DefineFont4:
        return DefineFont4{};
    case tag::DefineText:
        return read_define_text(r, 1);
    case tag::DefineText2:
        return read_define_text(r, 2);
    case tag::DefineEditText:
        return read_define_edit_text(r);
    case tag::DefineSound:
        return read_define_sound(r);
    case tag::SoundStreamHead:
        return read_stream_head(r, 1);
    case tag::SoundStreamHead2:
        return read_stream_head(r, 2);
    case tag::SoundStreamBlock:
        return SoundStreamBlock{r.rest()};
    case tag::StartSound: {
        StartSound s;
        s.sound_id = r.u16();
        s.info = read_sound_info(r);
        return s;
    }
    case tag::DefineSprite: {
        DefineSprite s;
        s.id = r.u16();
        s.frame_count = r.u16();
        // Two u16 fields have been read, so the nested tags start 4 bytes into the body: a body at
        // 100 gives 104. This keeps the offsets of nested tags on the same base as those of the
        // outer list.
        s.tags_offset = t.body_offset + r.position();
        s.tags = r.rest();
        return s;
    }
    case tag::PlaceObject:
        return read_place_object(r, 1);
    case tag::PlaceObject2:
        return read_place_object(r, 2);
    case tag::PlaceObject3:
        return read_place_object(r, 3);
    case tag::PlaceObject4:
        return read_place_object(r, 4);
    case tag::RemoveObject: {
        RemoveObject o;
        o.character_id = r.u16();
        o.depth = r.u16();
        return o;
    }
    case tag::RemoveObject2: {
        // Shares the record of the first version. This form stores only a depth, so character_id
        // keeps its default and version tells the two apart.
        RemoveObject o;
        o.version = 2;
        o.depth = r.u16();
        return o;
    }
    case tag::FrameLabel: {
        FrameLabel l;
        l.name = r.cstring();
        // The anchor byte is optional. Testing bytes_left() first keeps a tag that ends with its
        // name from failing the reader; a value other than 1 counts as no anchor.
        l.named_anchor = r.ok() && r.bytes_left() > 0 && r.u8() == 1;
        return l;
    }
    case tag::DefineButton:
        return read_define_button(r, 1);
    case tag::DefineButton2:
        return read_define_button(r, 2);
    case tag::ExportAssets:
        return ExportAssets{read_names(r)};
    case tag::SymbolClass:
        return SymbolClass{read_names(r)};
    case tag::SetBackgroundColor:
        return SetBackgroundColor{read_rgb(r)};
    case tag::DoAction:
        return DoAction{r.rest()};
    // This case and the ones below only identify the tag: nothing is read from the body, so these
    // records cannot fail. Whoever needs the content has to take it from Tag::body.
    case tag::DoInitAction:
        return DoInitAction{};
    case tag::DoAbc:
    case tag::DoAbcDefine:
        return DoAbc{};
    case tag::DefineVideoStream:
        return DefineVideoStream{};
    default:
        return Unparsed{};
    }
}

// Gives "Tag DefineShape (2)" for a code with a name and "Tag 200" for one without.
std::string tag_label(uint16_t code) {
    std::string_view name = tag_name(code);
    std::string label = "Tag ";
    if (!name.empty()) label.append(name).append(" (");
    label += std::to_string(code);
    if (!name.empty()) label += ")";
    return label;
}

} // namespace

std::string_view tag_name(uint16_t code) {
    // Built once, on the first call, and indexed by code from then on. Codes without a name keep
    // an empty view.
    static const auto table = [] {
        std::array<std::string_view, 128> names{};
        for (const auto& n : tag_names)
            names[n.code] = n.name;
        return names;
    }();
    // A tag code has 10 bits and can reach 1023, so codes past the table need this check.
    return code < table.size() ? table[code] : std::string_view();
}

Result<Header> read_header(ByteView body) {
    BitReader r(body);
    Header h;
    h.frame_size = read_rect(r);
    h.frame_rate = r.s16();
    h.frame_count = r.u16();
    // Tested before the position is taken, so tags_start is set only when all the fields were
    // present. It counts from the start of `body`: a 9-byte rectangle and two 16-bit fields give
    // 13.
    if (!r.ok()) return fail("SWF-Kopf unvollständig");
    h.tags_start = r.position();
    return h;
}

TagCursor TagCursor::top_level(ByteView body, const Header& header) {
    // Clamped so that subspan stays in range; a start past the end gives an empty list. Adding
    // file_header_size turns positions in the body into file offsets: 13 becomes 21.
    size_t start = std::min(header.tags_start, body.size());
    return TagCursor(body.subspan(start), file_header_size + start, false);
}

TagCursor TagCursor::sprite(const DefineSprite& sprite) {
    // The final true marks each tag as nested, which makes parse_tag accept only control tags.
    return TagCursor(sprite.tags, sprite.tags_offset, true);
}

// Returns the next whole tag, or nullopt once the list has ended, and on each call after that. A
// tag that is cut off is never returned in part; truncated_ then tells this end from a regular
// one.
std::optional<Tag> TagCursor::next() {
    if (done_) return std::nullopt;
    size_t left = tags_.size() - pos_;
    auto stop = [&](bool truncated) -> std::optional<Tag> {
        done_ = true;
        truncated_ = truncated;
        return std::nullopt;
    };
    if (left == 0) return stop(false); // no End tag: the list ends all the same
    if (left < 2) return stop(true);
    // Little endian, with the code in the upper 10 bits and the length in the lower 6. The bytes
    // 43 02 give 0x0243: code 9, length 3.
    uint16_t code_and_length = uint16_t(tags_[pos_] | tags_[pos_ + 1] << 8);
    Tag t;
    t.code = code_and_length >> 6;
    size_t length = code_and_length & 0x3F, header = 2;
    // A length of 0x3F announces a 32-bit length after the first two bytes, so a body of exactly
    // 63 bytes needs the long form too.
    if (length == 0x3F) {
        if (left < 6) return stop(true);
        // Each byte is widened before the shift; as an int, a high last byte would reach the sign
        // bit.
        length = size_t(tags_[pos_ + 2]) | size_t(tags_[pos_ + 3]) << 8 | size_t(tags_[pos_ + 4]) << 16 |
                 size_t(tags_[pos_ + 5]) << 24;
        header = 6;
    }
    // The checks above guarantee left >= header, so the subtraction cannot wrap, while adding a
    // huge length to pos_ could.
    if (length > left - header) return stop(true);
    t.body = tags_.subspan(pos_ + header, length);
    t.offset = offset_ + pos_;
    t.body_offset = t.offset + header;
    t.in_sprite = in_sprite_;
    pos_ += header + length;
    // The End tag itself is still returned; bytes after it are never read.
    if (t.code == tag::End) done_ = true;
    return t;
}

Result<TagRecord> parse_tag(const Tag& t) {
    // A tag that does not belong in a sprite is a success with an Unparsed record, not an error,
    // so the caller can carry on with the next tag.
    if (t.in_sprite && !is_control_tag(t.code)) return TagRecord(Unparsed{});
    BitReader r(t.body);
    TagRecord record = read_record(t, r);
    // Drops the partly filled record and names the tag and its file offset in the error.
    if (!r.ok()) return fail(tag_label(t.code) + " bei Byte " + std::to_string(t.offset) + ": " + r.error());
    return record;
}

} // namespace qz::swf
