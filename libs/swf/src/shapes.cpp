// Shapes: fill and line styles, shape records, DefineShape 1–4 and DefineMorphShape 1–2.
//
// The DefineShape version decides the details: style counts of 255 and more (0xFF, then a u16)
// from version 2, new style arrays inside the records from version 2, RGBA colours from
// version 3, and the extended line style from version 4.

#include "structures_p.h"

#include <cstdio>
#include <string>

namespace qz::swf::detail {
namespace {

bool valid_fill_type(uint8_t t) {
    return t == 0x00 || t == 0x10 || t == 0x12 || t == 0x13 || (t >= 0x40 && t <= 0x43);
}

Rgba read_color(BitReader& r, uint8_t version) {
    return version >= 3 ? read_rgba(r) : read_rgb(r);
}

uint8_t read_fill_type(BitReader& r) {
    uint8_t t = r.u8();
    if (r.ok() && !valid_fill_type(t)) {
        char hex[8];
        snprintf(hex, sizeof hex, "0x%02X", t);
        r.fail(std::string("unbekannter Füllstil ") + hex);
    }
    return t;
}

// A gradient's first byte holds spread and interpolation in its upper bits and the record count in
// its lower four; `record` reads one record.
template <class ReadRecord> void read_gradient_records(BitReader& r, unsigned min_bits, ReadRecord&& record) {
    unsigned count = r.ub(4);
    if (!r.fits(count, min_bits)) return;
    for (unsigned i = 0; i < count && r.ok(); ++i)
        record();
}

Gradient read_gradient(BitReader& r, uint8_t version, bool focal) {
    Gradient g;
    r.align();
    g.spread = uint8_t(r.ub(2));
    g.interpolation = uint8_t(r.ub(2));
    read_gradient_records(r, version >= 3 ? 40 : 32, [&] {
        GradientRecord rec;
        rec.ratio = r.u8();
        rec.color = read_color(r, version);
        g.records.push_back(rec);
    });
    if (focal) g.focal_point = r.s16();
    return g;
}

FillStyle read_fill_style(BitReader& r, uint8_t version) {
    FillStyle f;
    f.type = FillType(read_fill_type(r));
    if (f.type == FillType::Solid) {
        f.color = read_color(r, version);
    } else if (f.is_gradient()) {
        f.matrix = read_matrix(r);
        f.gradient = read_gradient(r, version, f.type == FillType::FocalGradient);
    } else {
        f.bitmap_id = r.u16();
        f.matrix = read_matrix(r);
    }
    return f;
}

// A style count: a byte, and for 0xFF a u16 after it where the version allows more.
unsigned read_style_count(BitReader& r, bool extended) {
    unsigned n = r.u8();
    if (n == 0xFF && extended) n = r.u16();
    return n;
}

// The 16 flag bits that the extended line style and its morph form share.
void read_line_flags(BitReader& r, LineStyle& l) {
    l.start_cap = uint8_t(r.ub(2));
    l.join = uint8_t(r.ub(2));
    l.has_fill = r.flag();
    l.no_hscale = r.flag();
    l.no_vscale = r.flag();
    l.pixel_hinting = r.flag();
    r.ub(5);
    l.no_close = r.flag();
    l.end_cap = uint8_t(r.ub(2));
    // The miter limit is stored only for the miter join.
    if (l.join == 2) l.miter_limit = r.u16();
}

LineStyle read_line_style(BitReader& r, uint8_t version) {
    LineStyle l;
    l.width = r.u16();
    if (version >= 4) {
        read_line_flags(r, l);
        if (l.has_fill) {
            l.fill = read_fill_style(r, version);
            return l;
        }
    }
    l.fill.color = read_color(r, version);
    return l;
}

// Smallest encodings, used to check counts before reserving: a fill style takes 3 bytes (a
// gradient type, an empty matrix and a gradient byte), a line style 5 (width and RGB).
ShapeStyles read_styles(BitReader& r, uint8_t version) {
    ShapeStyles s;
    unsigned fills = read_style_count(r, version >= 2);
    if (!r.fits(fills, 24)) return s;
    s.fills.reserve(fills);
    for (unsigned i = 0; i < fills && r.ok(); ++i)
        s.fills.push_back(read_fill_style(r, version));
    unsigned lines = read_style_count(r, true);
    if (!r.fits(lines, 40)) return s;
    s.lines.reserve(lines);
    for (unsigned i = 0; i < lines && r.ok(); ++i)
        s.lines.push_back(read_line_style(r, version));
    return s;
}

void read_records(BitReader& r, uint8_t version, std::vector<ShapeRecord>& out) {
    r.align();
    unsigned fill_bits = r.ub(4), line_bits = r.ub(4);
    while (r.ok()) {
        if (!r.flag()) {
            unsigned flags = r.ub(5);
            if (flags == 0) break; // the end record
            StyleChange sc;
            if (flags & 1) {
                unsigned n = r.ub(5);
                Point p;
                p.x = r.sb(n);
                p.y = r.sb(n);
                sc.move_to = p;
            }
            if (flags & 2) sc.fill0 = uint16_t(r.ub(fill_bits));
            if (flags & 4) sc.fill1 = uint16_t(r.ub(fill_bits));
            if (flags & 8) sc.line = uint16_t(r.ub(line_bits));
            if ((flags & 16) && version >= 2) {
                sc.new_styles = read_styles(r, version);
                fill_bits = r.ub(4);
                line_bits = r.ub(4);
            }
            out.push_back(std::move(sc));
        } else if (r.flag()) {
            unsigned n = r.ub(4) + 2;
            StraightEdge e;
            if (r.flag()) {
                e.dx = r.sb(n);
                e.dy = r.sb(n);
            } else if (r.flag()) {
                e.dy = r.sb(n);
            } else {
                e.dx = r.sb(n);
            }
            out.push_back(e);
        } else {
            unsigned n = r.ub(4) + 2;
            CurvedEdge e;
            e.control_dx = r.sb(n);
            e.control_dy = r.sb(n);
            e.anchor_dx = r.sb(n);
            e.anchor_dy = r.sb(n);
            out.push_back(e);
        }
    }
}

// Morph styles: one stored style gives a start and an end style.

void read_morph_fill_style(BitReader& r, FillStyle& start, FillStyle& end) {
    start.type = end.type = FillType(read_fill_type(r));
    if (start.type == FillType::Solid) {
        start.color = read_rgba(r);
        end.color = read_rgba(r);
    } else if (start.is_gradient()) {
        start.matrix = read_matrix(r);
        end.matrix = read_matrix(r);
        // Read like a gradient's first byte: the upper bits of the count byte are spread and
        // interpolation in files that set them, and a morph gradient has at most 15 records too.
        r.align();
        start.gradient.spread = end.gradient.spread = uint8_t(r.ub(2));
        start.gradient.interpolation = end.gradient.interpolation = uint8_t(r.ub(2));
        read_gradient_records(r, 80, [&] {
            GradientRecord a, b;
            a.ratio = r.u8();
            a.color = read_rgba(r);
            b.ratio = r.u8();
            b.color = read_rgba(r);
            start.gradient.records.push_back(a);
            end.gradient.records.push_back(b);
        });
        if (start.type == FillType::FocalGradient) {
            start.gradient.focal_point = r.s16();
            end.gradient.focal_point = r.s16();
        }
    } else {
        start.bitmap_id = end.bitmap_id = r.u16();
        start.matrix = read_matrix(r);
        end.matrix = read_matrix(r);
    }
}

void read_morph_line_style(BitReader& r, uint8_t version, LineStyle& start, LineStyle& end) {
    start.width = r.u16();
    end.width = r.u16();
    if (version >= 2) {
        read_line_flags(r, start);
        end.start_cap = start.start_cap;
        end.join = start.join;
        end.has_fill = start.has_fill;
        end.no_hscale = start.no_hscale;
        end.no_vscale = start.no_vscale;
        end.pixel_hinting = start.pixel_hinting;
        end.no_close = start.no_close;
        end.end_cap = start.end_cap;
        end.miter_limit = start.miter_limit;
        if (start.has_fill) {
            read_morph_fill_style(r, start.fill, end.fill);
            return;
        }
    }
    start.fill.color = read_rgba(r);
    end.fill.color = read_rgba(r);
}

// Smallest encodings: a morph fill style takes 4 bytes (a gradient type, two empty matrices and a
// count), a morph line style 10 (the extended form with two colours).
void read_morph_styles(BitReader& r, uint8_t version, DefineMorphShape& m) {
    unsigned fills = read_style_count(r, true);
    if (!r.fits(fills, 32)) return;
    m.start_styles.fills.resize(fills);
    m.end_styles.fills.resize(fills);
    for (unsigned i = 0; i < fills && r.ok(); ++i)
        read_morph_fill_style(r, m.start_styles.fills[i], m.end_styles.fills[i]);
    unsigned lines = read_style_count(r, true);
    if (!r.fits(lines, 80)) return;
    m.start_styles.lines.resize(lines);
    m.end_styles.lines.resize(lines);
    for (unsigned i = 0; i < lines && r.ok(); ++i)
        read_morph_line_style(r, version, m.start_styles.lines[i], m.end_styles.lines[i]);
}

} // namespace

std::vector<ShapeRecord> read_shape_within(BitReader& r, size_t from, size_t to) {
    std::vector<ShapeRecord> records;
    BitReader sub(r.data().subspan(from, to - from));
    read_records(sub, 1, records);
    if (!sub.ok()) r.fail(sub.error());
    return records;
}

DefineShape read_define_shape(BitReader& r, uint8_t version) {
    DefineShape s;
    s.version = version;
    s.id = r.u16();
    s.bounds = read_rect(r);
    if (version >= 4) {
        s.edge_bounds = read_rect(r);
        s.flags = r.u8();
    }
    s.styles = read_styles(r, version);
    read_records(r, version, s.records);
    return s;
}

DefineMorphShape read_define_morph_shape(BitReader& r, uint8_t version) {
    DefineMorphShape m;
    m.version = version;
    m.id = r.u16();
    m.start_bounds = read_rect(r);
    m.end_bounds = read_rect(r);
    if (version >= 2) {
        m.start_edge_bounds = read_rect(r);
        m.end_edge_bounds = read_rect(r);
        m.flags = r.u8();
    }
    uint32_t offset = r.u32();
    size_t end_edges = r.position() + offset; // counted from the byte after the field
    if (r.ok() && offset > r.bytes_left()) {
        r.fail("Offset der Endform außerhalb des Tags");
        return m;
    }
    read_morph_styles(r, version, m);
    if (!r.ok()) return m;
    if (r.position() > end_edges) {
        r.fail("Offset der Endform zeigt in die Stile");
        return m;
    }
    m.start_records = read_shape_within(r, r.position(), end_edges);
    m.end_records = read_shape_within(r, end_edges, r.data().size());
    return m;
}

} // namespace qz::swf::detail
