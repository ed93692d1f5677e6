/*
 * Builds SWF bytes from the bottom up. `BitWriter` holds the growing buffer and the bit position,
 * and the `put_` functions append one structure each to a writer passed by reference, so they must
 * be called in the order the format lays the fields out. Each `encode` overload runs them for one
 * record and returns the tag code with its body; `MovieWriter` adds tag headers, joins the tags,
 * and hands the frame header and tags to `pack`. `reparse` skips the movie and passes an encoded
 * body straight to `parse_tag`. Counts and lengths are cast to their field's width unchecked, so
 * callers keep them in range.
 */
#pragma once
// A small SWF writer for tests: a bit writer, encoders for the structures and tag records that
// the parser reads, tag headers short and long, and FWS, CWS and ZWS packing.
//
// Encoders take the parser's own record types, so a test builds the record it expects, writes it
// and reads it back:
//
//     MovieWriter movie;
//     movie.add(shape).add(place).show_frame();
//     std::vector<uint8_t> file = movie.cws();
//
// Field widths (bit counts, offsets, lengths) are computed from the values; tests that need bytes
// the encoders would never write assemble them with `BitWriter` and `MovieWriter::tag`.
//
// Sections: bit writer · structures · shapes · filters · tag bodies · actions · movies and packing.

#include <qz/swf/actions.h>
#include <qz/swf/records.h>
#include <qz/swf/tags.h>
#include <qz/swf/unpack.h>

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <vector>

namespace qz::swf::testing {

// ---- bit writer ----

class BitWriter {
  public:
    // Writes the low `bits` bits of `v`, highest first, continuing inside the current byte. ub(5,
    // 3) gives 00011; a width of 0 writes nothing, and higher bits of `v` are dropped. `bits` may
    // be at most 32, the width of the shifted value.
    void ub(unsigned bits, uint32_t v) {
        for (unsigned i = bits; i-- > 0;)
            bit((v >> i) & 1);
    }
    // The cut two's complement form keeps the sign in its top bit: sb(3, -2) writes 110. The width
    // has to come from `sbits`, or a reader that extends the sign gets another number.
    void sb(unsigned bits, int32_t v) { ub(bits, uint32_t(v)); }
    void flag(bool b) { bit(b); }
    // No padding has to be written, because `bit` starts each byte as 0 and the unused low bits
    // stay 0. A second call in a row changes nothing.
    void align() { used_ = 0; }

    // The multi-byte writers end up here or in `bytes`, so byte fields start on a byte boundary
    // even straight after bit fields. The position stays 0 afterwards, so the next bit opens a new
    // byte.
    void u8(uint8_t v) {
        align();
        out_.push_back(v);
    }
    void u16(uint16_t v) {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void s16(int16_t v) { u16(uint16_t(v)); }
    void s32(int32_t v) { u32(uint32_t(v)); }
    void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
    // `b` must not view this writer's own buffer, since the insert may reallocate it.
    void bytes(ByteView b) {
        align();
        out_.insert(out_.end(), b.begin(), b.end());
    }
    void bytes(const std::vector<uint8_t>& b) { bytes(ByteView(b)); }
    // A zero byte inside `s` would end the string early for a reader, as no length is written.
    void cstring(std::string_view s) {
        bytes(ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
        u8(0);
    }

    size_t size() const { return out_.size(); }
    // Fills in a placeholder once the value is known. Both bytes must already have been written;
    // `at` is not checked, and the bit position is left alone.
    void patch_u16(size_t at, uint16_t v) {
        out_[at] = uint8_t(v);
        out_[at + 1] = uint8_t(v >> 8);
    }
    void patch_u32(size_t at, uint32_t v) {
        patch_u16(at, uint16_t(v));
        patch_u16(at + 2, uint16_t(v >> 16));
    }
    const std::vector<uint8_t>& data() const { return out_; }
    // Moves the buffer out but leaves `used_` as it is, so this is the last call on a writer.
    std::vector<uint8_t> take() { return std::move(out_); }

  private:
    // Bits fill a byte from 0x80 down to 0x01. After the eighth, `used_` wraps to 0, which makes
    // the next call append a fresh byte.
    void bit(bool b) {
        if (used_ == 0) out_.push_back(0);
        if (b) out_.back() |= uint8_t(0x80 >> used_);
        used_ = (used_ + 1) & 7;
    }
    std::vector<uint8_t> out_;
    unsigned used_ = 0; // bits used in the last byte; 0: start a new byte
};

// Bits needed for an unsigned value, and for a signed one (sign bit included; 0 for 0).
inline unsigned ubits(uint32_t v) {
    // 0 needs 0 bits, 5 needs 3 and 255 needs 8.
    return unsigned(std::bit_width(v));
}
inline unsigned sbits(int32_t v) {
    if (v == 0) return 0;
    // Inverting a negative value leaves the bits that differ from its sign. So 4 takes 3 + 1 = 4
    // bits, -4 becomes 3 and takes 2 + 1 = 3, and -1 becomes 0 and takes just the sign bit.
    return unsigned(std::bit_width(uint32_t(v < 0 ? ~v : v))) + 1;
}
// One width for fields that share it: the widest value decides. The result is 0 only if all values
// are 0, and `sb` then writes nothing for them.
inline unsigned sbits(std::initializer_list<int32_t> values) {
    unsigned n = 0;
    for (int32_t v : values)
        n = std::max(n, sbits(v));
    return n;
}

// ---- structures ----

inline void put_rect(BitWriter& w, const Rect& r) {
    w.align();
    // For 0, 11000, 0, 8000 the widest value, 11000, needs 14 bits and a sign, so n is 15 and the
    // rectangle takes 5 + 4 * 15 = 65 bits, or 9 bytes once aligned. The 5-bit width field limits
    // n to 31.
    unsigned n = sbits({r.x_min, r.x_max, r.y_min, r.y_max});
    w.ub(5, n);
    w.sb(n, r.x_min);
    w.sb(n, r.x_max);
    w.sb(n, r.y_min);
    w.sb(n, r.y_max);
}

inline void put_matrix(BitWriter& w, const Matrix& m) {
    w.align();
    // Scales are 16.16 fixed point, so 65536 is 1.0 and can be left out. If either axis differs,
    // both are written.
    bool scale = m.scale_x != 65536 || m.scale_y != 65536;
    w.flag(scale);
    if (scale) {
        unsigned n = sbits({m.scale_x, m.scale_y});
        w.ub(5, n);
        w.sb(n, m.scale_x);
        w.sb(n, m.scale_y);
    }
    bool rotate = m.rotate_skew0 != 0 || m.rotate_skew1 != 0;
    w.flag(rotate);
    if (rotate) {
        unsigned n = sbits({m.rotate_skew0, m.rotate_skew1});
        w.ub(5, n);
        w.sb(n, m.rotate_skew0);
        w.sb(n, m.rotate_skew1);
    }
    // Translation has no presence flag; when both parts are 0 the width is 0 and no values follow.
    // An identity matrix is therefore 1 + 1 + 5 zero bits, a single 0 byte.
    unsigned n = sbits({m.translate_x, m.translate_y});
    w.ub(5, n);
    w.sb(n, m.translate_x);
    w.sb(n, m.translate_y);
}

inline void put_color_transform(BitWriter& w, const ColorTransform& c, bool with_alpha) {
    w.align();
    // A multiplier of 256 stands for 1.0. Without `with_alpha` the alpha parts are ignored, so a
    // transform that differs from the identity only in alpha is written as the identity.
    bool mult =
        c.red_mult != 256 || c.green_mult != 256 || c.blue_mult != 256 || (with_alpha && c.alpha_mult != 256);
    bool add = c.red_add || c.green_add || c.blue_add || (with_alpha && c.alpha_add);
    // Both groups share one 4-bit width field, so the width is settled before anything is written.
    // A group that is left out does not widen it; a multiplier of 256 in a written group needs 10
    // bits.
    unsigned n = 0;
    if (mult)
        n = std::max(n,
                     sbits({c.red_mult, c.green_mult, c.blue_mult, with_alpha ? c.alpha_mult : int16_t(0)}));
    if (add)
        n = std::max(n, sbits({c.red_add, c.green_add, c.blue_add, with_alpha ? c.alpha_add : int16_t(0)}));
    // The flag for the added terms comes first, although the multipliers come first among the
    // values.
    w.flag(add);
    w.flag(mult);
    w.ub(4, n);
    if (mult) {
        w.sb(n, c.red_mult);
        w.sb(n, c.green_mult);
        w.sb(n, c.blue_mult);
        if (with_alpha) w.sb(n, c.alpha_mult);
    }
    if (add) {
        w.sb(n, c.red_add);
        w.sb(n, c.green_add);
        w.sb(n, c.blue_add);
        if (with_alpha) w.sb(n, c.alpha_add);
    }
}

inline void put_rgb(BitWriter& w, const Rgba& c) {
    w.u8(c.r);
    w.u8(c.g);
    w.u8(c.b);
}
inline void put_rgba(BitWriter& w, const Rgba& c) {
    put_rgb(w, c);
    w.u8(c.a);
}
// Shape versions 1 and 2 store no alpha, so `c.a` is lost there.
inline void put_color(BitWriter& w, const Rgba& c, uint8_t shape_version) {
    if (shape_version >= 3)
        put_rgba(w, c);
    else
        put_rgb(w, c);
}

inline void put_sound_format(BitWriter& w, const SoundFormat& f) {
    w.align();
    // Rates between two steps fall to the lower one, and anything under 11025 becomes 0. The code
    // and the other fields make 4 + 2 + 1 + 1 = 8 bits, one whole byte.
    unsigned rate = f.rate >= 44100 ? 3 : f.rate >= 22050 ? 2 : f.rate >= 11025 ? 1 : 0;
    w.ub(4, f.compression);
    w.ub(2, rate);
    w.flag(f.is_16bit);
    w.flag(f.stereo);
}

inline void put_sound_info(BitWriter& w, const SoundInfo& s) {
    w.align();
    w.ub(2, 0);
    w.flag(s.sync_stop);
    w.flag(s.sync_no_multiple);
    w.flag(s.envelope.has_value());
    w.flag(s.loop_count.has_value());
    w.flag(s.out_point.has_value());
    w.flag(s.in_point.has_value());
    // The values follow in the reverse order of their flags: the in point has the last flag but is
    // the first value. The envelope comes last, with a one-byte count of its points.
    if (s.in_point) w.u32(*s.in_point);
    if (s.out_point) w.u32(*s.out_point);
    if (s.loop_count) w.u16(*s.loop_count);
    if (s.envelope) {
        w.u8(uint8_t(s.envelope->size()));
        for (const auto& p : *s.envelope) {
            w.u32(p.position);
            w.u16(p.left_level);
            w.u16(p.right_level);
        }
    }
}

// ---- shapes ----

inline void put_gradient_records(BitWriter& w, const Gradient& g, uint8_t shape_version) {
    w.align();
    w.ub(2, g.spread);
    w.ub(2, g.interpolation);
    // The count has 4 bits, so at most 15 records fit.
    w.ub(4, unsigned(g.records.size()));
    for (const auto& r : g.records) {
        w.u8(r.ratio);
        put_color(w, r.color, shape_version);
    }
}

// The type byte decides the layout of the rest. Types that are neither solid nor gradient are
// written as bitmap fills, and a focal gradient adds its focal point after the records.
inline void put_fill_style(BitWriter& w, const FillStyle& f, uint8_t shape_version) {
    w.u8(uint8_t(f.type));
    if (f.type == FillType::Solid) {
        put_color(w, f.color, shape_version);
    } else if (f.is_gradient()) {
        put_matrix(w, f.matrix);
        put_gradient_records(w, f.gradient, shape_version);
        if (f.type == FillType::FocalGradient) w.s16(f.gradient.focal_point);
    } else {
        w.u16(f.bitmap_id);
        put_matrix(w, f.matrix);
    }
}

// The flags add up to 16 bits, so the miter limit or whatever else follows starts on a byte
// boundary. The limit is present only for join 2.
inline void put_line_flags(BitWriter& w, const LineStyle& l) {
    w.ub(2, l.start_cap);
    w.ub(2, l.join);
    w.flag(l.has_fill);
    w.flag(l.no_hscale);
    w.flag(l.no_vscale);
    w.flag(l.pixel_hinting);
    w.ub(5, 0);
    w.flag(l.no_close);
    w.ub(2, l.end_cap);
    if (l.join == 2) w.u16(l.miter_limit);
}

inline void put_line_style(BitWriter& w, const LineStyle& l, uint8_t shape_version) {
    w.u16(l.width);
    if (shape_version >= 4) {
        put_line_flags(w, l);
        // A line's fill takes the place of its color; writing both would shift everything after
        // it.
        if (l.has_fill) return put_fill_style(w, l.fill, shape_version);
    }
    put_color(w, l.fill.color, shape_version);
}

inline void put_style_count(BitWriter& w, size_t n, bool extended) {
    // 0xFF marks the long form, so a count of exactly 255 has to use it too. A count of 300
    // becomes FF 2C 01. Without `extended` the count must fit in one byte.
    if (n >= 0xFF && extended) {
        w.u8(0xFF);
        w.u16(uint16_t(n));
    } else {
        w.u8(uint8_t(n));
    }
}

inline void put_styles(BitWriter& w, const ShapeStyles& s, uint8_t shape_version) {
    put_style_count(w, s.fills.size(), shape_version >= 2);
    for (const auto& f : s.fills)
        put_fill_style(w, f, shape_version);
    put_style_count(w, s.lines.size(), true);
    for (const auto& l : s.lines)
        put_line_style(w, l, shape_version);
}

// Index widths for records from `from` up to the next new style lists: wide enough for the style
// counts and for every index written with them, which includes the indices of the record that
// brings the next lists (they come before its arrays).
inline std::pair<unsigned, unsigned> index_bits(const std::vector<ShapeRecord>& records, size_t from,
                                                size_t fills, size_t lines) {
    // Starting from the style counts keeps the widths large enough even when no record uses the
    // last style. Two fills with an index of 5 among the records give a maximum of 5, so 3 bits.
    uint32_t max_fill = uint32_t(fills), max_line = uint32_t(lines);
    for (size_t i = from; i < records.size(); ++i) {
        const auto* sc = std::get_if<StyleChange>(&records[i]);
        if (!sc) continue;
        if (sc->fill0) max_fill = std::max<uint32_t>(max_fill, *sc->fill0);
        if (sc->fill1) max_fill = std::max<uint32_t>(max_fill, *sc->fill1);
        if (sc->line) max_line = std::max<uint32_t>(max_line, *sc->line);
        // The record at `from` is the one that brought the current lists, so its own `new_styles`
        // must not end the scan. A later record with new lists does, but only after its indices
        // have been counted.
        if (i > from && sc->new_styles) break;
    }
    return {ubits(max_fill), ubits(max_line)};
}

// The index widths and the records of a shape, ending with the end record. `shape_version` 1
// serves glyphs and morph shapes.
inline void put_shape(BitWriter& w, const std::vector<ShapeRecord>& records, const ShapeStyles& styles,
                      uint8_t shape_version) {
    auto [fill_bits, line_bits] = index_bits(records, 0, styles.fills.size(), styles.lines.size());
    w.align();
    // Each width has 4 bits, so an index can be at most 15 bits wide.
    w.ub(4, fill_bits);
    w.ub(4, line_bits);
    for (size_t i = 0; i < records.size(); ++i) {
        const ShapeRecord& rec = records[i];
        if (const auto* sc = std::get_if<StyleChange>(&rec)) {
            // A 0 type bit and five flags. At least one field of the style change must be set,
            // because six 0 bits are the end record and a reader would stop there.
            w.flag(false);
            w.flag(sc->new_styles.has_value());
            w.flag(sc->line.has_value());
            w.flag(sc->fill1.has_value());
            w.flag(sc->fill0.has_value());
            w.flag(sc->move_to.has_value());
            if (sc->move_to) {
                unsigned n = sbits({sc->move_to->x, sc->move_to->y});
                w.ub(5, n);
                w.sb(n, sc->move_to->x);
                w.sb(n, sc->move_to->y);
            }
            // These indices still use the old widths, even when this record brings new style
            // lists; the widths change only after the lists below.
            if (sc->fill0) w.ub(fill_bits, *sc->fill0);
            if (sc->fill1) w.ub(fill_bits, *sc->fill1);
            if (sc->line) w.ub(line_bits, *sc->line);
            // Version 1 has no style arrays inside the records: the flag alone is written.
            if (sc->new_styles && shape_version >= 2) {
                put_styles(w, *sc->new_styles, shape_version);
                // The new lists restart index numbering, so the widths are worked out again from
                // this record on and written after the arrays, where the reader picks them up for
                // the records that follow.
                std::tie(fill_bits, line_bits) =
                    index_bits(records, i, sc->new_styles->fills.size(), sc->new_styles->lines.size());
                w.ub(4, fill_bits);
                w.ub(4, line_bits);
            }
        } else if (const auto* e = std::get_if<StraightEdge>(&rec)) {
            // The stored width is n - 2, so n cannot go below 2, not even for a zero-length edge.
            // A dx of 20 needs 6 bits and stores 4; the 4-bit field allows up to 17.
            unsigned n = std::max(2u, sbits({e->dx, e->dy}));
            w.flag(true);
            w.flag(true);
            w.ub(4, n - 2);
            bool general = e->dx != 0 && e->dy != 0;
            w.flag(general);
            if (general) {
                w.sb(n, e->dx);
                w.sb(n, e->dy);
            } else {
                // An edge along one axis writes that delta alone. With both deltas 0 it counts as
                // vertical and writes a dy of 0.
                w.flag(e->dx == 0); // vertical
                w.sb(n, e->dx == 0 ? e->dy : e->dx);
            }
        } else {
            const auto& c = std::get<CurvedEdge>(rec);
            // The four deltas share a single width, with the same minimum of 2 as a straight edge.
            unsigned n = std::max(2u, sbits({c.control_dx, c.control_dy, c.anchor_dx, c.anchor_dy}));
            w.flag(true);
            w.flag(false);
            w.ub(4, n - 2);
            w.sb(n, c.control_dx);
            w.sb(n, c.control_dy);
            w.sb(n, c.anchor_dx);
            w.sb(n, c.anchor_dy);
        }
    }
    // The end record: a 0 type bit and five 0 flags. Aligning here closes the shape at a byte
    // boundary, which lets callers use byte sizes as offsets.
    w.flag(false);
    w.ub(5, 0);
    w.align();
}

// ---- filters ----

inline void put_filter(BitWriter& w, const Filter& f) {
    auto blur = [&] {
        w.s32(f.blur_x);
        w.s32(f.blur_y);
    };
    auto angle_distance_strength = [&] {
        w.s32(f.angle);
        w.s32(f.distance);
        w.s16(f.strength);
    };
    // The flags and the pass count fill one byte in both forms: 3 + 5 bits, or 4 + 4 with
    // `on_top`. Passes can thus go up to 31 or 15.
    auto shadow_flags = [&](unsigned pass_bits) {
        w.flag(f.inner);
        w.flag(f.knockout);
        w.flag(f.composite_source);
        if (pass_bits == 4) w.flag(f.on_top);
        w.ub(pass_bits, f.passes);
    };
    w.u8(uint8_t(f.kind));
    switch (f.kind) {
    case FilterKind::DropShadow:
        put_rgba(w, f.color);
        blur();
        angle_distance_strength();
        shadow_flags(5);
        break;
    case FilterKind::Blur:
        blur();
        w.ub(5, f.passes);
        w.ub(3, 0);
        break;
    case FilterKind::Glow:
        put_rgba(w, f.color);
        blur();
        w.s16(f.strength);
        shadow_flags(5);
        break;
    case FilterKind::Bevel:
        put_rgba(w, f.color);
        put_rgba(w, f.highlight_color);
        blur();
        angle_distance_strength();
        shadow_flags(4);
        break;
    case FilterKind::GradientGlow:
    case FilterKind::GradientBevel:
        w.u8(uint8_t(f.gradient.size()));
        // All colors come before all ratios, hence two passes over the same list.
        for (const auto& g : f.gradient)
            put_rgba(w, g.color);
        for (const auto& g : f.gradient)
            w.u8(g.ratio);
        blur();
        angle_distance_strength();
        shadow_flags(4);
        break;
    case FilterKind::Convolution:
        w.u8(f.matrix_x);
        w.u8(f.matrix_y);
        w.f32(f.divisor);
        w.f32(f.bias);
        // No separate count is written, so `matrix` must hold exactly matrix_x * matrix_y values
        // or the color after it is read from the wrong place.
        for (float v : f.matrix)
            w.f32(v);
        put_rgba(w, f.color);
        w.ub(6, 0);
        w.flag(f.clamp);
        w.flag(f.preserve_alpha);
        break;
    case FilterKind::ColorMatrix:
        for (float v : f.matrix)
            w.f32(v);
        break;
    }
}

inline void put_filter_list(BitWriter& w, const std::vector<Filter>& filters) {
    w.u8(uint8_t(filters.size()));
    for (const auto& f : filters)
        put_filter(w, f);
}

// ---- tag bodies ----

struct TagBytes {
    uint16_t code = 0;
    std::vector<uint8_t> body;
};

inline TagBytes encode(const DefineShape& s) {
    // `version` picks the code by index, so it must be 1 to 4.
    static constexpr uint16_t codes[] = {tag::DefineShape, tag::DefineShape2, tag::DefineShape3,
                                         tag::DefineShape4};
    BitWriter w;
    w.u16(s.id);
    put_rect(w, s.bounds);
    if (s.version >= 4) {
        put_rect(w, s.edge_bounds);
        w.u8(s.flags);
    }
    put_styles(w, s.styles, s.version);
    put_shape(w, s.records, s.styles, s.version);
    return {codes[s.version - 1], w.take()};
}

// `a` is the start style and `b` the end style. The type, spread, interpolation and record count
// come from `a` alone, so `b` must have the same type and at least as many gradient records.
// Colors carry alpha in both morph versions.
inline void put_morph_fill_style(BitWriter& w, const FillStyle& a, const FillStyle& b) {
    w.u8(uint8_t(a.type));
    if (a.type == FillType::Solid) {
        put_rgba(w, a.color);
        put_rgba(w, b.color);
    } else if (a.is_gradient()) {
        put_matrix(w, a.matrix);
        put_matrix(w, b.matrix);
        w.align();
        w.ub(2, a.gradient.spread);
        w.ub(2, a.gradient.interpolation);
        w.ub(4, unsigned(a.gradient.records.size()));
        for (size_t i = 0; i < a.gradient.records.size(); ++i) {
            w.u8(a.gradient.records[i].ratio);
            put_rgba(w, a.gradient.records[i].color);
            w.u8(b.gradient.records[i].ratio);
            put_rgba(w, b.gradient.records[i].color);
        }
        if (a.type == FillType::FocalGradient) {
            w.s16(a.gradient.focal_point);
            w.s16(b.gradient.focal_point);
        }
    } else {
        w.u16(a.bitmap_id);
        put_matrix(w, a.matrix);
        put_matrix(w, b.matrix);
    }
}

inline TagBytes encode(const DefineMorphShape& m) {
    BitWriter w;
    w.u16(m.id);
    put_rect(w, m.start_bounds);
    put_rect(w, m.end_bounds);
    if (m.version >= 2) {
        put_rect(w, m.start_edge_bounds);
        put_rect(w, m.end_edge_bounds);
        w.u8(m.flags);
    }
    // The place of the offset to the end shape, whose value is known only after the styles and
    // start shape have been written.
    size_t offset_at = w.size();
    w.u32(0);
    const auto& sf = m.start_styles.fills;
    put_style_count(w, sf.size(), true);
    // The start lists set the counts and the end lists are read by the same index, so they must be
    // at least as long.
    for (size_t i = 0; i < sf.size(); ++i)
        put_morph_fill_style(w, sf[i], m.end_styles.fills[i]);
    const auto& sl = m.start_styles.lines;
    put_style_count(w, sl.size(), true);
    for (size_t i = 0; i < sl.size(); ++i) {
        const LineStyle &a = sl[i], &b = m.end_styles.lines[i];
        w.u16(a.width);
        w.u16(b.width);
        if (m.version >= 2) {
            put_line_flags(w, a);
            if (a.has_fill) {
                put_morph_fill_style(w, a.fill, b.fill);
                // The fill pair stands in for the two plain colors below.
                continue;
            }
        }
        put_rgba(w, a.fill.color);
        put_rgba(w, b.fill.color);
    }
    put_shape(w, m.start_records, m.start_styles, 1);
    // The offset counts from the byte after its own field: with the field at 20 and the end shape
    // at 100 it is 100 - 20 - 4 = 76. `put_shape` ended on a whole byte, so the size is the exact
    // start of the end shape.
    w.patch_u32(offset_at, uint32_t(w.size() - offset_at - 4));
    put_shape(w, m.end_records, m.end_styles, 1);
    return {m.version >= 2 ? uint16_t(tag::DefineMorphShape2) : uint16_t(tag::DefineMorphShape), w.take()};
}

inline TagBytes encode(const JpegTables& t) {
    BitWriter w;
    w.bytes(t.data);
    return {tag::JpegTables, w.take()};
}

inline TagBytes encode(const DefineBitsJpeg& j) {
    static constexpr uint16_t codes[] = {tag::DefineBits, tag::DefineBitsJpeg2, tag::DefineBitsJpeg3,
                                         tag::DefineBitsJpeg4};
    BitWriter w;
    w.u16(j.id);
    if (j.version >= 3) {
        // The image length tells the reader where the alpha data begins. The alpha data has no
        // length of its own and runs to the end of the tag.
        w.u32(uint32_t(j.image.size()));
        if (j.version == 4) w.u16(0);
    }
    w.bytes(j.image);
    if (j.version >= 3) w.bytes(j.alpha);
    return {codes[j.version - 1], w.take()};
}

inline TagBytes encode(const DefineBitsLossless& l) {
    BitWriter w;
    w.u16(l.id);
    w.u8(l.format);
    w.u16(l.width);
    w.u16(l.height);
    // Only format 3 has this byte; written for another format, it would be read as the first byte
    // of the data.
    if (l.format == 3) w.u8(l.color_table_size);
    w.bytes(l.data);
    return {l.version == 2 ? uint16_t(tag::DefineBitsLossless2) : uint16_t(tag::DefineBitsLossless),
            w.take()};
}

// Glyph shapes after an offset table that `table` writes once it knows the offsets.
inline std::vector<std::vector<uint8_t>> glyph_shapes(const std::vector<Glyph>& glyphs) {
    std::vector<std::vector<uint8_t>> out;
    // The style list is never written; it only makes the fill index at least 1 bit wide. Each
    // glyph gets its own writer, so its size is a whole number of bytes and can be added up into
    // offsets.
    ShapeStyles one_fill;
    one_fill.fills.resize(1);
    for (const auto& g : glyphs) {
        BitWriter w;
        put_shape(w, g, one_fill, 1);
        out.push_back(w.take());
    }
    return out;
}

inline TagBytes encode(const DefineFont& f) {
    static constexpr uint16_t codes[] = {tag::DefineFont, tag::DefineFont2, tag::DefineFont3};
    BitWriter w;
    w.u16(f.id);
    auto shapes = glyph_shapes(f.glyphs);
    if (f.version == 1) {
        // Offsets count from the start of the table, so the first equals the table's size. Three
        // glyphs with the first two of 10 and 12 bytes give 6, 16 and 28.
        uint32_t at = uint32_t(2 * shapes.size());
        for (const auto& s : shapes) {
            w.u16(uint16_t(at));
            at += uint32_t(s.size());
        }
        for (const auto& s : shapes)
            w.bytes(s);
        return {codes[0], w.take()};
    }
    bool wide = (f.flags & 0x08) != 0;
    w.u8(f.flags);
    w.u8(f.language);
    w.u8(uint8_t(f.name.size()));
    w.bytes(ByteView(reinterpret_cast<const uint8_t*>(f.name.data()), f.name.size()));
    w.u16(uint16_t(shapes.size()));
    if (!shapes.empty()) {
        size_t width = wide ? 4 : 2;
        // The table has one more entry than there are glyphs, for the code table behind the
        // shapes. Two glyphs of 10 and 12 bytes with 2-byte offsets give 6 and 16, then 28 for the
        // code table.
        uint32_t at = uint32_t(width * (shapes.size() + 1));
        for (const auto& s : shapes) {
            wide ? w.u32(at) : w.u16(uint16_t(at));
            at += uint32_t(s.size());
        }
        wide ? w.u32(at) : w.u16(uint16_t(at)); // the code table
        for (const auto& s : shapes)
            w.bytes(s);
        // The character codes are made up from the glyph's position: 'a', 'b' and so on. Flag 0x04
        // makes them two bytes wide.
        for (size_t i = 0; i < shapes.size(); ++i)
            (f.flags & 0x04) ? w.u16(uint16_t('a' + i)) : w.u8(uint8_t('a' + i));
    }
    return {codes[f.version - 1], w.take()};
}

// The record's contents are ignored: the body is always font id 1, a 0 flags byte and the name
// "cff".
inline TagBytes encode(const DefineFont4&) {
    BitWriter w;
    w.u16(1);
    w.u8(0);
    w.cstring("cff");
    return {tag::DefineFont4, w.take()};
}

inline TagBytes encode(const DefineText& t) {
    BitWriter w;
    w.u16(t.id);
    put_rect(w, t.bounds);
    put_matrix(w, t.matrix);
    // These widths come from the record and are not computed, so they must be large enough for
    // every glyph index and, with the sign, for every advance.
    w.u8(t.glyph_bits);
    w.u8(t.advance_bits);
    for (const auto& r : t.records) {
        // The 0x80 bit keeps a record's first byte from being 0, which is the end of the list.
        w.u8(uint8_t(0x80 | (r.font_id ? 0x08 : 0) | (r.color ? 0x04 : 0) | (r.y_offset ? 0x02 : 0) |
                     (r.x_offset ? 0x01 : 0)));
        if (r.font_id) w.u16(*r.font_id);
        if (r.color) t.version >= 2 ? put_rgba(w, *r.color) : put_rgb(w, *r.color);
        if (r.x_offset) w.s16(*r.x_offset);
        if (r.y_offset) w.s16(*r.y_offset);
        // The height depends on the font id: without one it is not written even if set, and with
        // one a missing height becomes 0.
        if (r.font_id) w.u16(r.height.value_or(0));
        w.u8(uint8_t(r.glyphs.size()));
        for (const auto& g : r.glyphs) {
            w.ub(t.glyph_bits, g.index);
            w.sb(t.advance_bits, g.advance);
        }
        // Glyph entries are packed as bits, while the next record starts on a whole byte.
        w.align();
    }
    w.u8(0);
    return {t.version >= 2 ? uint16_t(tag::DefineText2) : uint16_t(tag::DefineText), w.take()};
}

inline TagBytes encode(const DefineEditText& e) {
    BitWriter w;
    w.u16(e.id);
    put_rect(w, e.bounds);
    w.align();
    // The list is in wire order, the first flag in the highest bit, and its 16 entries fill two
    // bytes. Reordering it changes the format.
    for (bool b : {e.has_text, e.word_wrap, e.multiline, e.password, e.read_only, e.has_text_color,
                   e.has_max_length, e.has_font, e.has_font_class, e.auto_size, e.has_layout, e.no_select,
                   e.border, e.was_static, e.html, e.use_outlines})
        w.flag(b);
    if (e.has_font) w.u16(e.font_id);
    if (e.has_font_class) w.cstring(e.font_class);
    if (e.has_font || e.has_font_class) w.u16(e.font_height);
    if (e.has_text_color) put_rgba(w, e.color);
    if (e.has_max_length) w.u16(e.max_length);
    if (e.has_layout) {
        w.u8(e.align);
        w.u16(e.left_margin);
        w.u16(e.right_margin);
        w.u16(e.indent);
        w.s16(e.leading);
    }
    // The variable name has no flag, so an empty one still writes its 0 byte.
    w.cstring(e.variable_name);
    if (e.has_text) w.cstring(e.initial_text);
    return {tag::DefineEditText, w.take()};
}

inline TagBytes encode(const DefineSound& s) {
    BitWriter w;
    w.u16(s.id);
    put_sound_format(w, s.format);
    w.u32(s.sample_count);
    w.bytes(s.data);
    return {tag::DefineSound, w.take()};
}

inline TagBytes encode(const SoundStreamHead& h) {
    BitWriter w;
    // The playback format repeats the stream's rate, sample size and channels, with its
    // compression bits set to 0.
    SoundFormat playback = h.stream;
    playback.compression = 0;
    put_sound_format(w, playback);
    put_sound_format(w, h.stream);
    w.u16(h.sample_count);
    if (h.stream.compression == 2) w.s16(h.latency_seek);
    return {h.version == 2 ? uint16_t(tag::SoundStreamHead2) : uint16_t(tag::SoundStreamHead), w.take()};
}

inline TagBytes encode(const SoundStreamBlock& b) {
    BitWriter w;
    w.bytes(b.data);
    return {tag::SoundStreamBlock, w.take()};
}

inline TagBytes encode(const StartSound& s) {
    BitWriter w;
    w.u16(s.sound_id);
    put_sound_info(w, s.info);
    return {tag::StartSound, w.take()};
}

inline TagBytes encode(const DefineSprite& s) {
    BitWriter w;
    w.u16(s.id);
    w.u16(s.frame_count);
    // Takes an already encoded tag list, such as `MovieWriter::tags` gives, and adds no End tag to
    // it.
    w.bytes(s.tags);
    return {tag::DefineSprite, w.take()};
}

inline TagBytes encode(const PlaceObject& p) {
    static constexpr uint16_t codes[] = {tag::PlaceObject, tag::PlaceObject2, tag::PlaceObject3,
                                         tag::PlaceObject4};
    BitWriter w;
    if (p.version == 1) {
        // Version 1 has no flags: id and matrix are always there, so missing ones become 0 and the
        // identity. A color transform is recognized only by the bytes left after the matrix.
        w.u16(p.character_id.value_or(0));
        w.u16(p.depth);
        put_matrix(w, p.matrix.value_or(Matrix{}));
        if (p.color_transform) put_color_transform(w, *p.color_transform, false);
        return {codes[0], w.take()};
    }
    w.u8(uint8_t((p.has_clip_actions ? 0x80 : 0) | (p.clip_depth ? 0x40 : 0) | (p.name ? 0x20 : 0) |
                 (p.ratio ? 0x10 : 0) | (p.color_transform ? 0x08 : 0) | (p.matrix ? 0x04 : 0) |
                 (p.character_id ? 0x02 : 0) | (p.move ? 0x01 : 0)));
    // Class name, blend mode and filters have flags only from version 3 on, so a version 2 record
    // must leave them unset; the lines below would write them unannounced.
    if (p.version >= 3)
        w.u8(uint8_t((p.class_name ? 0x08 : 0) | (p.blend_mode ? 0x02 : 0) | (p.filters ? 0x01 : 0)));
    w.u16(p.depth);
    if (p.class_name) w.cstring(*p.class_name);
    if (p.character_id) w.u16(*p.character_id);
    if (p.matrix) put_matrix(w, *p.matrix);
    if (p.color_transform) put_color_transform(w, *p.color_transform, true);
    if (p.ratio) w.u16(*p.ratio);
    if (p.name) w.cstring(*p.name);
    if (p.clip_depth) w.u16(*p.clip_depth);
    if (p.filters) put_filter_list(w, *p.filters);
    if (p.blend_mode) w.u8(*p.blend_mode);
    if (p.has_clip_actions) w.bytes(std::vector<uint8_t>{0, 0, 0, 0, 0, 0}); // reserved, all events, end
    return {codes[p.version - 1], w.take()};
}

inline TagBytes encode(const RemoveObject& o) {
    BitWriter w;
    if (o.version == 1) w.u16(o.character_id.value_or(0));
    w.u16(o.depth);
    return {o.version == 1 ? uint16_t(tag::RemoveObject) : uint16_t(tag::RemoveObject2), w.take()};
}

inline TagBytes encode(const ShowFrame&) {
    return {tag::ShowFrame, {}};
}
inline TagBytes encode(const End&) {
    return {tag::End, {}};
}

inline TagBytes encode(const FrameLabel& l) {
    BitWriter w;
    w.cstring(l.name);
    // The anchor byte exists only when set; otherwise the tag ends with the name.
    if (l.named_anchor) w.u8(1);
    return {tag::FrameLabel, w.take()};
}

inline void put_button_records(BitWriter& w, const std::vector<ButtonRecord>& records, uint8_t version) {
    for (const auto& b : records) {
        // A record needs at least one state, blend mode or filter flag, since a 0 byte here ends
        // the list.
        uint8_t flags = b.states & 0x0F;
        if (version >= 2) flags |= uint8_t((b.blend_mode ? 0x20 : 0) | (!b.filters.empty() ? 0x10 : 0));
        w.u8(flags);
        w.u16(b.character_id);
        w.u16(b.depth);
        put_matrix(w, b.matrix);
        if (version >= 2) {
            put_color_transform(w, b.color_transform, true);
            if (!b.filters.empty()) put_filter_list(w, b.filters);
            if (b.blend_mode) w.u8(*b.blend_mode);
        }
    }
    w.u8(0);
}

// DefineButton writes its one action block (an End action when there is none); DefineButton2
// one condition action per entry, and ActionOffset 0 without any.
inline TagBytes encode(const DefineButton& b) {
    BitWriter w;
    w.u16(b.id);
    if (b.version == 1) {
        put_button_records(w, b.records, 1);
        if (b.actions.empty())
            w.u8(0);
        else
            w.bytes(b.actions.front().actions);
        return {tag::DefineButton, w.take()};
    }
    w.u8(b.track_as_menu ? 1 : 0);
    size_t offset_at = w.size();
    w.u16(0);
    put_button_records(w, b.records, 2);
    // This offset counts from its own field, unlike the one in a morph shape. The field is at 3,
    // so records of 10 bytes end at 15 and the offset is 12.
    if (!b.actions.empty()) w.patch_u16(offset_at, uint16_t(w.size() - offset_at));
    for (size_t i = 0; i < b.actions.size(); ++i) {
        bool last = i + 1 == b.actions.size();
        // The size covers itself, the conditions and the actions: 5 action bytes give 9. The last
        // entry has 0 and runs to the end of the tag.
        w.u16(last ? 0 : uint16_t(4 + b.actions[i].actions.size()));
        w.u16(b.actions[i].conditions);
        w.bytes(b.actions[i].actions);
    }
    return {tag::DefineButton2, w.take()};
}

inline void put_names(BitWriter& w, const std::vector<NamedCharacter>& names) {
    w.u16(uint16_t(names.size()));
    for (const auto& n : names) {
        w.u16(n.id);
        w.cstring(n.name);
    }
}

inline TagBytes encode(const ExportAssets& e) {
    BitWriter w;
    put_names(w, e.names);
    return {tag::ExportAssets, w.take()};
}

inline TagBytes encode(const SymbolClass& s) {
    BitWriter w;
    put_names(w, s.names);
    return {tag::SymbolClass, w.take()};
}

inline TagBytes encode(const SetBackgroundColor& c) {
    BitWriter w;
    put_rgb(w, c.color);
    return {tag::SetBackgroundColor, w.take()};
}

inline TagBytes encode(const DoAction& a) {
    BitWriter w;
    w.bytes(a.actions);
    return {tag::DoAction, w.take()};
}

// ---- actions ----

class ActionWriter {
  public:
    // For opcodes below 0x80, which have no length field.
    ActionWriter& op(uint8_t opcode) {
        w_.u8(opcode);
        return *this;
    }
    // An action from 0x80 with its length and body.
    ActionWriter& op(uint8_t opcode, ByteView body) {
        w_.u8(opcode);
        w_.u16(uint16_t(body.size()));
        w_.bytes(body);
        return *this;
    }
    ActionWriter& goto_frame(uint16_t frame) {
        uint8_t b[2] = {uint8_t(frame), uint8_t(frame >> 8)};
        return op(action::GotoFrame, b);
    }
    ActionWriter& goto_label(std::string_view label) {
        std::vector<uint8_t> b(label.begin(), label.end());
        // The ending 0 counts toward the length, so "main" has a body of 5 bytes.
        b.push_back(0);
        return op(action::GotoLabel, b);
    }
    ActionWriter& end() { return op(action::End); }
    // No End action is added; call `end` first where the block needs one.
    std::vector<uint8_t> take() { return w_.take(); }

  private:
    BitWriter w_;
};

// The record that `parse_tag` reads back from an encoded record; `body` holds the bytes that
// the record's views point into.
struct Reparsed {
    std::vector<uint8_t> body;
    Result<TagRecord> record;
};

template <class Record> Reparsed reparse(const Record& r, bool in_sprite = false) {
    TagBytes t = encode(r);
    // The body moves into `out` before the tag views it, so the record's views refer to the buffer
    // that is returned. Moving the result keeps that buffer, but a copy's record would still point
    // into the original.
    Reparsed out{std::move(t.body), TagRecord{}};
    Tag tag;
    tag.code = t.code;
    tag.body = out.body;
    tag.in_sprite = in_sprite;
    out.record = parse_tag(tag);
    return out;
}

// Parses `body` as a tag of `code`.
inline Result<TagRecord> parse_body(uint16_t code, ByteView body) {
    Tag tag;
    tag.code = code;
    tag.body = body;
    return parse_tag(tag);
}

// ---- movies and packing ----

// A tag header and body: the short form for bodies under 63 bytes unless `long_header` is set.
inline std::vector<uint8_t> tag_bytes(uint16_t code, ByteView body, bool long_header = false) {
    BitWriter w;
    // A length field of 0x3F announces the long form, so a body of exactly 63 bytes needs it too.
    // Code 9 with 3 bytes gives 9 << 6 | 3 = 0x0243, written 43 02. The code has 10 bits.
    if (body.size() < 0x3F && !long_header) {
        w.u16(uint16_t(code << 6 | body.size()));
    } else {
        w.u16(uint16_t(code << 6 | 0x3F));
        w.u32(uint32_t(body.size()));
    }
    w.bytes(body);
    return w.take();
}

inline std::vector<uint8_t> zlib_compress(ByteView data) {
    // `compressBound` is the worst case, so the output always has room. `compress2` then sets
    // `size` to the length actually used.
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), uLong(data.size()), 6) != Z_OK)
        throw std::runtime_error("zlib");
    out.resize(size);
    return out;
}

// Raw LZMA1 with the 5 property bytes in front, with or without the end marker.
inline std::vector<uint8_t> lzma_compress(ByteView data, bool end_marker) {
    lzma_options_lzma opt;
    lzma_lzma_preset(&opt, 6);
    // The extended LZMA1 filter is the one that reads `ext_flags`, which is how the end marker can
    // be left out.
    opt.ext_flags = end_marker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    // The whole stream has to fit, because `lzma_code` is called just once. 100 input bytes get 5
    // + 100 + 50 + 1024 = 1179.
    std::vector<uint8_t> out(5 + data.size() + data.size() / 2 + 1024);
    if (lzma_properties_encode(&filters[0], out.data()) != LZMA_OK) throw std::runtime_error("lzma");
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&s, filters) != LZMA_OK) throw std::runtime_error("lzma");
    s.next_in = data.data();
    s.avail_in = data.size();
    s.next_out = out.data() + 5;
    s.avail_out = out.size() - 5;
    lzma_ret rc = lzma_code(&s, LZMA_FINISH);
    // The count is read before `lzma_end` releases the encoder, and the result is checked after
    // it, so the encoder is freed on failure as well.
    size_t written = size_t(s.total_out);
    lzma_end(&s);
    if (rc != LZMA_STREAM_END) throw std::runtime_error("lzma");
    out.resize(5 + written);
    return out;
}

struct PackOptions {
    // Changes only the number in the header, so a test can declare a length that differs from the
    // body.
    std::optional<uint32_t> file_length; // declared; by default 8 + the body's size
    bool end_marker = true;              // ZWS only
};

// A whole file around `body` (the bytes after the 8-byte header).
inline std::vector<uint8_t> pack(Compression c, uint8_t version, ByteView body, PackOptions o = {}) {
    BitWriter w;
    w.u8(c == Compression::None ? 'F' : c == Compression::Zlib ? 'C' : 'Z');
    w.u8('W');
    w.u8('S');
    w.u8(version);
    // The declared length is that of the unpacked file with its 8-byte header, whatever the
    // compression.
    w.u32(o.file_length.value_or(uint32_t(8 + body.size())));
    if (c == Compression::None) {
        w.bytes(body);
    } else if (c == Compression::Zlib) {
        w.bytes(zlib_compress(body));
    } else {
        auto packed = lzma_compress(body, o.end_marker);
        // The ZWS length leaves out the 5 property bytes that follow it: 105 packed bytes are
        // declared as 100.
        w.u32(uint32_t(packed.size() - 5));
        w.bytes(packed);
    }
    return w.take();
}

// Collects encoded tags in call order. The public fields are read only when a file is built, so
// they may change until then. No End tag is added and frames are not counted: call `end` and set
// `frame_count` as the test needs.
class MovieWriter {
  public:
    uint8_t version = 10;
    // In twips, 20 to a pixel: 550 by 400 pixels.
    Rect frame_size{0, 11000, 0, 8000};
    // 8.8 fixed point: 0x1800 is 24.0 frames per second.
    int16_t frame_rate = 0x1800;
    uint16_t frame_count = 1;

    MovieWriter& tag(uint16_t code, ByteView body = {}, bool long_header = false) {
        auto t = tag_bytes(code, body, long_header);
        tags_.insert(tags_.end(), t.begin(), t.end());
        return *this;
    }
    MovieWriter& tag(const TagBytes& t, bool long_header = false) { return tag(t.code, t.body, long_header); }
    template <class Record> MovieWriter& add(const Record& r) { return tag(encode(r)); }
    // Name lookup before `::` skips functions, so `tag::ShowFrame` still finds the tag codes
    // although this class has a method called `tag`.
    MovieWriter& show_frame() { return tag(tag::ShowFrame); }
    MovieWriter& end() { return tag(tag::End); }
    // Raw bytes after the tags so far, such as a cut-off tag.
    MovieWriter& raw(ByteView b) {
        tags_.insert(tags_.end(), b.begin(), b.end());
        return *this;
    }

    const std::vector<uint8_t>& tags() const { return tags_; }
    // The header and the tags, as `unpack` returns them.
    std::vector<uint8_t> body() const {
        // Built afresh on each call, so tags can be added between two outputs.
        BitWriter w;
        put_rect(w, frame_size);
        w.s16(frame_rate);
        w.u16(frame_count);
        w.bytes(tags_);
        return w.take();
    }
    std::vector<uint8_t> fws() const { return pack(Compression::None, version, body()); }
    std::vector<uint8_t> cws() const { return pack(Compression::Zlib, version, body()); }
    std::vector<uint8_t> zws(bool end_marker = true) const {
        PackOptions o;
        o.end_marker = end_marker;
        return pack(Compression::Lzma, version, body(), o);
    }

  private:
    std::vector<uint8_t> tags_;
};

} // namespace qz::swf::testing
