// Prints the header, tags and records of an SWF file, one tag a line, with the tags of sprites
// indented and the actions of DoAction tags and buttons below them. A development aid for
// comparing files; `swf_dump -s file.swf` also prints every shape record.

#include <qz/swf/actions.h>
#include <qz/swf/tags.h>
#include <qz/swf/unpack.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace qz::swf;
using qz::ByteView;

namespace {

// Set once by main before the dump starts and read in print_records, which saves passing the
// option through every printer.
bool g_shape_records = false;

// Prints the stored units, twentieths of a pixel, without converting them: a stage of 550 × 400
// pixels shows as [0..11000, 0..8000].
std::string rect(const Rect& r) {
    return "[" + std::to_string(r.x_min) + ".." + std::to_string(r.x_max) + ", " + std::to_string(r.y_min) +
           ".." + std::to_string(r.y_max) + "]";
}

// Quotes a string from the file and writes bytes outside printable ASCII as hex, so that control
// characters can't break up the one-line layout.
std::string text(const std::string& s) {
    std::string out = "\"";
    // The unsigned type matters: a byte such as 0xC3 in a signed char would be negative and print
    // as FFFFFFC3.
    for (unsigned char c : s) {
        // A quote inside the text is also written as hex, \x22, so the closing quote stays
        // unambiguous.
        if (c >= 0x20 && c < 0x7F && c != '"') {
            out += char(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "\"";
}

void print_records(const char* indent, const std::vector<ShapeRecord>& records) {
    if (!g_shape_records) return;
    for (const auto& r : records) {
        if (const auto* s = std::get_if<StyleChange>(&r)) {
            printf("%s    style", indent);
            // These conditions ask whether a field is present, not whether it is non-zero. A
            // change to fill 0, which means no fill, is still printed as "fill0 0".
            if (s->move_to) printf(" move %d,%d", s->move_to->x, s->move_to->y);
            if (s->fill0) printf(" fill0 %u", *s->fill0);
            if (s->fill1) printf(" fill1 %u", *s->fill1);
            if (s->line) printf(" line %u", *s->line);
            if (s->new_styles)
                printf(" new styles %zu fills %zu lines", s->new_styles->fills.size(),
                       s->new_styles->lines.size());
            printf("\n");
        } else if (const auto* e = std::get_if<StraightEdge>(&r)) {
            printf("%s    line %d,%d\n", indent, e->dx, e->dy);
        } else {
            // std::get throws for any other type, so a further kind of shape record would need its
            // own branch above this one.
            const auto& c = std::get<CurvedEdge>(r);
            printf("%s    curve %d,%d %d,%d\n", indent, c.control_dx, c.control_dy, c.anchor_dx, c.anchor_dy);
        }
    }
}

void print_actions(const char* indent, ByteView bytes, uint8_t version) {
    // The reader gets the file's version along with the bytes, which is why version is handed down
    // from main through dump_tags and Printer.
    ActionReader reader(bytes, version);
    while (auto a = reader.next()) {
        // The name is copied into a std::string because %s needs a terminated string.
        printf("%s    %s", indent, std::string(action_name(a->opcode)).c_str());
        if (a->opcode == action::GotoFrame) printf(" %u", a->frame);
        if (a->opcode == action::GotoLabel) printf(" %s", text(a->label).c_str());
        // Opcodes from 0x80 up carry a body. Its size is shown for those whose content isn't
        // already printed by the two lines above.
        if (a->opcode >= 0x80 && a->opcode != action::GotoFrame && a->opcode != action::GotoLabel)
            printf(" (%zu bytes)", a->body.size());
        printf("\n");
    }
    // The loop ends the same way at the normal end and at an action that can't be read; broken()
    // tells them apart. The actions before the break are already printed.
    if (reader.broken()) printf("%s    (unreadable action)\n", indent);
}

// Visitor for std::visit, which needs a call operator that fits each record type, even where it
// prints nothing. An operator continues the line dump_tags has begun and normally leaves it open.
// The ones that print lists below the tag end the line themselves and must be named in
// ends_own_line. The indent and version serve those lists.
struct Printer {
    const char* indent;
    uint8_t version;

    // Nothing to add here: the offset, name and size are already on the line.
    void operator()(const Unparsed&) const {}
    void operator()(const End&) const {}
    void operator()(const ShowFrame&) const {}
    void operator()(const DefineShape& s) const {
        printf(" id %u bounds %s %zu fills %zu lines %zu records%s", s.id, rect(s.bounds).c_str(),
               s.styles.fills.size(), s.styles.lines.size(), s.records.size(),
               s.non_zero() ? " non-zero" : "");
        // The tag's line must end before the shape records start, and it must end even when
        // print_records returns at once.
        printf("\n");
        print_records(indent, s.records);
    }
    void operator()(const DefineMorphShape& m) const {
        printf(" id %u %zu fills %zu lines %zu/%zu records\n", m.id, m.start_styles.fills.size(),
               m.start_styles.lines.size(), m.start_records.size(), m.end_records.size());
        // Start and end records follow each other without a heading. The counts in the line above,
        // start/end, show where the second list begins.
        print_records(indent, m.start_records);
        print_records(indent, m.end_records);
    }
    void operator()(const JpegTables& t) const { printf(" %zu bytes", t.data.size()); }
    void operator()(const DefineBitsJpeg& j) const {
        printf(" id %u image %zu bytes alpha %zu bytes", j.id, j.image.size(), j.alpha.size());
    }
    void operator()(const DefineBitsLossless& l) const {
        printf(" id %u format %u %ux%u data %zu bytes", l.id, l.format, l.width, l.height, l.data.size());
    }
    void operator()(const DefineFont& f) const {
        // The temporary string from text() lives until the whole printf call is done, so the
        // pointer from c_str() stays valid for it.
        printf(" id %u %s %zu glyphs", f.id, text(f.name).c_str(), f.glyphs.size());
    }
    void operator()(const DefineFont4&) const {}
    void operator()(const DefineText& t) const {
        // A text is split into records, each with its own run of glyphs, so the total has to be
        // summed: runs of 3 and 4 glyphs print as 2 records, 7 glyphs.
        size_t glyphs = 0;
        for (const auto& r : t.records)
            glyphs += r.glyphs.size();
        printf(" id %u %zu records %zu glyphs", t.id, t.records.size(), glyphs);
    }
    void operator()(const DefineEditText& e) const {
        printf(" id %u bounds %s var %s text %s", e.id, rect(e.bounds).c_str(), text(e.variable_name).c_str(),
               text(e.initial_text).c_str());
    }
    void operator()(const DefineSound& s) const {
        printf(" id %u format %u %u Hz%s%s %u samples %zu bytes", s.id, s.format.compression, s.format.rate,
               s.format.is_16bit ? " 16-bit" : "", s.format.stereo ? " stereo" : "", s.sample_count,
               s.data.size());
    }
    void operator()(const SoundStreamHead& h) const {
        printf(" format %u %u Hz%s%s %u samples per block", h.stream.compression, h.stream.rate,
               h.stream.is_16bit ? " 16-bit" : "", h.stream.stereo ? " stereo" : "", h.sample_count);
    }
    void operator()(const SoundStreamBlock& b) const { printf(" %zu bytes", b.data.size()); }
    void operator()(const StartSound& s) const {
        printf(" sound %u%s", s.sound_id, s.info.sync_stop ? " stop" : "");
        if (s.info.loop_count) printf(" loops %u", *s.info.loop_count);
    }
    // Leaves out the sprite's own tags; dump_tags walks them after this line is finished.
    void operator()(const DefineSprite& s) const { printf(" id %u %u frames", s.id, s.frame_count); }
    void operator()(const PlaceObject& p) const {
        printf(" depth %u", p.depth);
        // A placement may carry just some of its fields. Printing those present shows whether the
        // tag sets a value or leaves it alone.
        if (p.character_id) printf(" character %u", *p.character_id);
        if (p.move) printf(" move");
        // The numbers are the raw fixed-point values. Scale and skew have 16 fraction bits in this
        // format, so 65536 means 1.0; the last two are a shift in twentieths of a pixel.
        if (p.matrix)
            printf(" matrix %d %d %d %d %d %d", p.matrix->scale_x, p.matrix->rotate_skew0,
                   p.matrix->rotate_skew1, p.matrix->scale_y, p.matrix->translate_x, p.matrix->translate_y);
        if (p.color_transform) printf(" cxform");
        if (p.ratio) printf(" ratio %u", *p.ratio);
        if (p.name) printf(" name %s", text(*p.name).c_str());
        if (p.clip_depth) printf(" clip %u", *p.clip_depth);
        if (p.class_name) printf(" class %s", text(*p.class_name).c_str());
        if (p.filters) printf(" %zu filters", p.filters->size());
        if (p.blend_mode) printf(" blend %u", *p.blend_mode);
        if (p.has_clip_actions) printf(" clip actions");
    }
    void operator()(const RemoveObject& o) const { printf(" depth %u", o.depth); }
    void operator()(const FrameLabel& l) const {
        printf(" %s%s", text(l.name).c_str(), l.named_anchor ? " anchor" : "");
    }
    void operator()(const DefineButton& b) const {
        // Ends the line here because each action block prints lines of its own; the blocks follow
        // one another without a separator.
        printf(" id %u %zu records %zu action blocks\n", b.id, b.records.size(), b.actions.size());
        for (const auto& a : b.actions)
            print_actions(indent, a.actions, version);
    }
    void operator()(const ExportAssets& e) const { names(e.names); }
    void operator()(const SymbolClass& s) const { names(s.names); }
    void operator()(const SetBackgroundColor& c) const {
        printf(" #%02X%02X%02X", c.color.r, c.color.g, c.color.b);
    }
    void operator()(const DoAction& a) const {
        // Closes the tag's line first, so the actions start on the line below it.
        printf("\n");
        print_actions(indent, a.actions, version);
    }
    void operator()(const DoInitAction&) const {}
    void operator()(const DoAbc&) const {}
    void operator()(const DefineVideoStream&) const {}

    // Shared by the two tags that link character ids to names; the pairs stay on the tag's line as
    // id=name.
    void names(const std::vector<NamedCharacter>& names) const {
        for (const auto& n : names)
            printf(" %u=%s", n.id, text(n.name).c_str());
    }
};

// Tags whose printer ends its own lines.
bool ends_own_line(const TagRecord& r) {
    // Must agree with the operators in Printer. A type missing here gets an extra blank line, and
    // one listed wrongly runs into the next tag. DefineSprite isn't listed because dump_tags ends
    // its line before going into the sprite.
    return std::holds_alternative<DefineShape>(r) || std::holds_alternative<DefineMorphShape>(r) ||
           std::holds_alternative<DefineButton>(r) || std::holds_alternative<DoAction>(r);
}

// Prints one tag list and calls itself for the tags of a sprite. The first tag that fails to parse
// makes it return false, which ends the outer walk as well.
bool dump_tags(TagCursor cursor, const char* indent, uint8_t version) {
    while (auto t = cursor.next()) {
        std::string name(tag_name(t->code));
        // Printed before parsing, so a tag that fails still shows its offset, name and size. Codes
        // without a name appear as their number.
        printf("%s%8zu  %-22s %6zu", indent, t->offset,
               name.empty() ? std::to_string(t->code).c_str() : name.c_str(), t->body.size());
        auto record = parse_tag(*t);
        if (!record) {
            // The error goes to standard output like the tags, so it lands right below the tag it
            // belongs to.
            printf("\n%s", record.error().to_string().c_str());
            printf("\n");
            return false;
        }
        std::visit(Printer{indent, version}, *record);
        // This has to come before the sprite's tags are printed, or the first of them would join
        // the sprite's own line.
        if (!ends_own_line(*record)) printf("\n");
        // The indent is a fixed four spaces because the walk goes just one level down: parse_tag
        // leaves a sprite inside a sprite unparsed, so it never matches here.
        if (const auto* s = std::get_if<DefineSprite>(&*record))
            if (!dump_tags(TagCursor::sprite(*s), "    ", version)) return false;
    }
    // A cut tail is reported but isn't a failure: the function still returns true and the program
    // can end with 0.
    if (cursor.truncated()) printf("%s(the last tag runs past the end)\n", indent);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int arg = 1;
    // The option is recognised only as the first argument.
    if (arg < argc && std::string(argv[arg]) == "-s") {
        g_shape_records = true;
        ++arg;
    }
    // Exactly one argument must be left. With "-s" alone, arg is 2 and argc is 2, so 3 != 2 leads
    // to the usage text.
    if (arg + 1 != argc) {
        fprintf(stderr, "usage: swf_dump [-s] file.swf\n");
        return 2;
    }
    std::ifstream in(argv[arg], std::ios::binary);
    if (!in) {
        fprintf(stderr, "cannot read %s\n", argv[arg]);
        return 2;
    }
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration. The vector must live until the dump is done, since the body of an uncompressed
    // file is a view into it.
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto unpacked = unpack(file);
    if (!unpacked) {
        fprintf(stderr, "%s\n", unpacked.error().to_string().c_str());
        // Exit code 1 means the content couldn't be unpacked or parsed; 2 is for wrong usage or a
        // file that can't be opened.
        return 1;
    }
    // Indexed by the numeric value of the compression, so the order must stay none, zlib, LZMA.
    static const char* packings[] = {"FWS", "CWS", "ZWS"};
    ByteView body = unpacked->body();
    auto header = read_header(body);
    if (!header) {
        fprintf(stderr, "%s\n", header.error().to_string().c_str());
        return 1;
    }
    // The 8 header bytes are added to the body size, so that it can be compared directly with the
    // declared length. The rate is printed as its raw value over 256: 6144/256 is 24 frames a
    // second.
    printf("%s version %u, %u bytes declared, %zu unpacked; stage %s, rate %d/256, %u frames\n",
           packings[int(unpacked->compression)], unpacked->version, unpacked->file_length, body.size() + 8,
           rect(header->frame_size).c_str(), header->frame_rate, header->frame_count);
    return dump_tags(TagCursor::top_level(body, *header), "", unpacked->version) ? 0 : 1;
}
