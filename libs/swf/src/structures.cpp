// Shared structures: rectangles, matrices, colour transforms, colours, sound formats and sound
// infos, and filter lists.

#include "structures_p.h"

namespace qz::swf::detail {

// Decodes the small structures that recur inside many tags, taking its input from the BitReader
// passed in and returning plain values. The order of the reads is the format itself, so swapping
// two of them misreads what follows. No reader returns an error: a failure stays in the BitReader,
// and the caller must test r.ok() before using the value. read_filter_list calls read_filter for
// each entry, which builds its fields from helpers for the runs that several filters share. Counts
// taken from the data are checked with fits before a vector is sized by them.
Rect read_rect(BitReader& r) {
    r.align();
    unsigned n = r.ub(5);
    Rect rect;
    rect.x_min = r.sb(n);
    rect.x_max = r.sb(n);
    rect.y_min = r.sb(n);
    rect.y_max = r.sb(n);
    return rect;
}

// Scale and rotation are optional pairs, each behind its own flag and with its own width; the
// translation has no flag. The smallest matrix is therefore 1 + 1 + 5 = 7 bits, one byte.
Matrix read_matrix(BitReader& r) {
    r.align();
    Matrix m;
    if (r.flag()) {
        unsigned n = r.ub(5);
        m.scale_x = r.sb(n);
        m.scale_y = r.sb(n);
    }
    if (r.flag()) {
        unsigned n = r.ub(5);
        m.rotate_skew0 = r.sb(n);
        m.rotate_skew1 = r.sb(n);
    }
    unsigned n = r.ub(5);
    m.translate_x = r.sb(n);
    m.translate_y = r.sb(n);
    return m;
}

ColorTransform read_color_transform(BitReader& r, bool with_alpha) {
    r.align();
    ColorTransform c;
    // The flags come add first, but the values come mult first, so the two blocks below must keep
    // their order.
    bool add = r.flag(), mult = r.flag();
    unsigned n = r.ub(4);
    // Values of up to 15 bits always fit 16-bit fields.
    if (mult) {
        c.red_mult = int16_t(r.sb(n));
        c.green_mult = int16_t(r.sb(n));
        c.blue_mult = int16_t(r.sb(n));
        if (with_alpha) c.alpha_mult = int16_t(r.sb(n));
    }
    if (add) {
        c.red_add = int16_t(r.sb(n));
        c.green_add = int16_t(r.sb(n));
        c.blue_add = int16_t(r.sb(n));
        if (with_alpha) c.alpha_add = int16_t(r.sb(n));
    }
    return c;
}

Rgba read_rgb(BitReader& r) {
    Rgba c;
    c.r = r.u8();
    c.g = r.u8();
    c.b = r.u8();
    return c;
}

Rgba read_rgba(BitReader& r) {
    Rgba c = read_rgb(r);
    c.a = r.u8();
    return c;
}

SoundFormat read_sound_format(BitReader& r) {
    static constexpr uint16_t rates[4] = {5512, 11025, 22050, 44100};
    r.align();
    SoundFormat f;
    f.compression = uint8_t(r.ub(4));
    // Two bits give 0 to 3, so the index stays inside the table. The byte 0x2F reads as
    // compression 2, rate 44100, 16 bit, stereo.
    f.rate = rates[r.ub(2)];
    f.is_16bit = r.flag();
    f.stereo = r.flag();
    return f;
}

SoundInfo read_sound_info(BitReader& r) {
    r.align();
    SoundInfo s;
    r.ub(2);
    s.sync_stop = r.flag();
    s.sync_no_multiple = r.flag();
    // The fields follow in the reverse order of their flags: in point, out point, loops, envelope.
    bool envelope = r.flag(), loops = r.flag(), out = r.flag(), in = r.flag();
    if (in) s.in_point = r.u32();
    if (out) s.out_point = r.u32();
    if (loops) s.loop_count = r.u16();
    if (envelope) {
        uint8_t count = r.u8();
        if (!r.fits(count, 64)) return s;
        auto& points = s.envelope.emplace();
        points.resize(count);
        for (auto& p : points) {
            p.position = r.u32();
            p.left_level = r.u16();
            p.right_level = r.u16();
        }
    }
    return s;
}

namespace {

// Keeps the raw 32 bits as a signed number, without scaling: 0xFFFF0000 becomes -65536.
int32_t fixed(BitReader& r) {
    return int32_t(r.u32());
}

// The blur, angle, distance and strength fields that most filters share, in file order.
void read_blur(BitReader& r, Filter& f) {
    f.blur_x = fixed(r);
    f.blur_y = fixed(r);
}
void read_angle_distance_strength(BitReader& r, Filter& f) {
    f.angle = fixed(r);
    f.distance = fixed(r);
    f.strength = r.s16();
}
// Both forms fill one byte: 3 flags and 5 pass bits, or 4 flags and 4 pass bits.
void read_shadow_flags(BitReader& r, Filter& f, unsigned pass_bits) {
    f.inner = r.flag();
    f.knockout = r.flag();
    f.composite_source = r.flag();
    if (pass_bits == 4) f.on_top = r.flag();
    f.passes = uint8_t(r.ub(pass_bits));
}

Filter read_filter(BitReader& r) {
    Filter f;
    uint8_t id = r.u8();
    // An unknown filter has no known length, so the filters after it could not be found either.
    if (id > 7) {
        r.fail("unbekannter Filter " + std::to_string(id));
        return f;
    }
    f.kind = FilterKind(id);
    switch (f.kind) {
    case FilterKind::DropShadow:
        f.color = read_rgba(r);
        read_blur(r, f);
        read_angle_distance_strength(r, f);
        read_shadow_flags(r, f, 5);
        break;
    case FilterKind::Blur:
        read_blur(r, f);
        f.passes = uint8_t(r.ub(5));
        r.ub(3);
        break;
    case FilterKind::Glow:
        f.color = read_rgba(r);
        read_blur(r, f);
        f.strength = r.s16();
        read_shadow_flags(r, f, 5);
        break;
    case FilterKind::Bevel:
        f.color = read_rgba(r);
        f.highlight_color = read_rgba(r);
        read_blur(r, f);
        read_angle_distance_strength(r, f);
        read_shadow_flags(r, f, 4);
        break;
    case FilterKind::GradientGlow:
    case FilterKind::GradientBevel: {
        uint8_t count = r.u8();
        if (!r.fits(count, 40)) break;
        f.gradient.resize(count);
        // All colours are stored before the first ratio, hence two loops.
        for (auto& g : f.gradient)
            g.color = read_rgba(r);
        for (auto& g : f.gradient)
            g.ratio = r.u8();
        read_blur(r, f);
        read_angle_distance_strength(r, f);
        read_shadow_flags(r, f, 4);
        break;
    }
    case FilterKind::Convolution: {
        f.matrix_x = r.u8();
        f.matrix_y = r.u8();
        f.divisor = r.f32();
        f.bias = r.f32();
        // At most 255 * 255 = 65025 floats, so the product cannot overflow.
        unsigned count = unsigned(f.matrix_x) * f.matrix_y;
        if (!r.fits(count, 32)) break;
        f.matrix.resize(count);
        for (auto& v : f.matrix)
            v = r.f32();
        f.color = read_rgba(r);
        r.ub(6);
        f.clamp = r.flag();
        f.preserve_alpha = r.flag();
        break;
    }
    case FilterKind::ColorMatrix:
        if (!r.fits(20, 32)) break;
        f.matrix.resize(20);
        for (auto& v : f.matrix)
            v = r.f32();
        break;
    }
    return f;
}

} // namespace

std::vector<Filter> read_filter_list(BitReader& r) {
    std::vector<Filter> filters;
    uint8_t count = r.u8();
    // The smallest filter, a blur, takes 10 bytes.
    if (!r.fits(count, 80)) return filters;
    filters.reserve(count);
    // Stops after the first failure; the filter that failed is still in the list.
    for (unsigned i = 0; i < count && r.ok(); ++i)
        filters.push_back(read_filter(r));
    return filters;
}

} // namespace qz::swf::detail
