// Placements and buttons: PlaceObject 1–4 and DefineButton 1–2.

#include "structures_p.h"

namespace qz::swf::detail {

PlaceObject read_place_object(BitReader& r, uint8_t version) {
    PlaceObject p;
    p.version = version;
    if (version == 1) {
        p.character_id = r.u16();
        p.depth = r.u16();
        p.matrix = read_matrix(r);
        if (r.ok() && r.bytes_left() > 0) p.color_transform = read_color_transform(r, false);
        return p;
    }
    uint8_t flags = r.u8();
    uint8_t flags2 = version >= 3 ? r.u8() : 0;
    p.has_clip_actions = flags & 0x80;
    p.move = flags & 0x01;
    bool has_character = flags & 0x02;
    p.depth = r.u16();
    bool has_image = flags2 & 0x10, has_class_name = flags2 & 0x08;
    if (has_class_name || (has_image && has_character)) p.class_name = r.cstring();
    if (has_character) p.character_id = r.u16();
    if (flags & 0x04) p.matrix = read_matrix(r);
    if (flags & 0x08) p.color_transform = read_color_transform(r, true);
    if (flags & 0x10) p.ratio = r.u16();
    if (flags & 0x20) p.name = r.cstring();
    if (flags & 0x40) p.clip_depth = r.u16();
    // The filter list is read whole because the blend mode follows it. What comes after the blend
    // mode (bitmap caching, visibility, background, clip actions, extra data) is not read.
    if (flags2 & 0x01) p.filters = read_filter_list(r);
    if (flags2 & 0x02) p.blend_mode = r.u8();
    return p;
}

namespace {

// Button records up to the zero byte that ends them.
void read_button_records(BitReader& r, uint8_t version, std::vector<ButtonRecord>& out) {
    for (;;) {
        uint8_t flags = r.u8();
        if (!r.ok() || flags == 0) return;
        ButtonRecord b;
        b.states = flags & 0x0F;
        b.character_id = r.u16();
        b.depth = r.u16();
        b.matrix = read_matrix(r);
        if (version >= 2) {
            b.color_transform = read_color_transform(r, true);
            if (flags & 0x10) b.filters = read_filter_list(r);
            if (flags & 0x20) b.blend_mode = r.u8();
        }
        if (!r.ok()) return;
        out.push_back(std::move(b));
    }
}

} // namespace

DefineButton read_define_button(BitReader& r, uint8_t version) {
    DefineButton b;
    b.version = version;
    b.id = r.u16();
    if (version == 1) {
        read_button_records(r, 1, b.records);
        b.actions.push_back({0, r.rest()});
        return b;
    }
    b.track_as_menu = r.u8() & 1;
    size_t field = r.position();
    uint16_t action_offset = r.u16(); // from this field to the first condition action; 0: none
    if (!r.ok()) return b;
    if (action_offset != 0 && field + action_offset > r.data().size()) {
        r.fail("ActionOffset außerhalb des Tags");
        return b;
    }
    // The records run to their end flag whatever the offset says: generators exist whose offset falls
    // short of it, and the actions then start right after the flag.
    BitReader records(r.data().subspan(r.position()));
    read_button_records(records, 2, b.records);
    if (!records.ok()) {
        r.fail(records.error());
        return b;
    }
    const size_t actions = std::max(field + action_offset, r.position() + records.position());
    if (action_offset == 0) return b;
    // Condition actions: a u16 size to the next one (0 for the last), the condition flags, then
    // the actions. Their bodies are not read, so a size that runs past the tag only ends the list.
    BitReader list(r.data().subspan(actions));
    while (list.bytes_left() >= 4) {
        size_t at = list.position();
        uint16_t size = list.u16();
        uint16_t conditions = list.u16();
        bool last = size == 0 || size < 4 || at + size > list.data().size();
        b.actions.push_back({conditions, last ? list.rest() : list.bytes(size - 4)});
        if (last) break;
    }
    return b;
}

} // namespace qz::swf::detail
