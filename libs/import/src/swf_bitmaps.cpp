// SWF bitmaps: JPEG data with or without the shared tables and with an optional alpha stream, and the
// three lossless pixel formats, each into an image asset and a graphic symbol that shows it.
//
// Sections: inflating · bitmap characters · JPEG · lossless.

#include <qz/import/image.h>
#include "swf_import.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>

namespace qz::import {
namespace {

bool starts_with(ByteView data, std::initializer_list<std::uint8_t> prefix) {
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

} // namespace

// ---- inflating ----

std::optional<Bytes> inflate_zlib(ByteView data, std::size_t max_size) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    // Deflate packs at most 1032 bytes into one, so a small stream never needs a large buffer, however
    // large the size it claims.
    std::size_t capacity = std::min<std::uint64_t>(max_size, std::uint64_t(data.size()) * 1032 + 1024);
    Bytes out(capacity);
    std::size_t in_pos = 0, out_pos = 0;
    int rc = Z_OK;
    while (out_pos < max_size) {
        if (out_pos == out.size())
            out.resize(std::min<std::uint64_t>(max_size, std::uint64_t(out.size()) * 2));
        // The counts of one call are 32-bit.
        const std::size_t in_chunk = std::min<std::size_t>(data.size() - in_pos, UINT_MAX);
        const std::size_t out_chunk = std::min<std::size_t>(out.size() - out_pos, UINT_MAX);
        z.next_in = const_cast<Bytef*>(data.data() + in_pos);
        z.avail_in = uInt(in_chunk);
        z.next_out = out.data() + out_pos;
        z.avail_out = uInt(out_chunk);
        rc = inflate(&z, Z_NO_FLUSH);
        in_pos += in_chunk - z.avail_in;
        out_pos += out_chunk - z.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
        // No progress with input left to give means the stream is cut short.
        if (rc == Z_BUF_ERROR && in_pos == data.size() && z.avail_out > 0) break;
    }
    inflateEnd(&z);
    if (out_pos < max_size && rc != Z_STREAM_END) return std::nullopt;
    out.resize(out_pos);
    return out;
}

// ---- bitmap characters ----

void add_bitmap_character(SwfConverter& c, std::uint16_t id, std::uint32_t width, std::uint32_t height,
                          Bytes rgba) {
    Asset asset;
    asset.id = c.take_id();
    asset.name = fmt::format("Bitmap {}", id);
    asset.kind = AssetKind::Image{width, height, make_bytes(std::move(rgba))};
    c.bitmap_assets.insert_or_assign(id, asset.id);
    resolve_pending_fills(c, id, asset.id);
    Element e;
    e.id = c.take_id();
    e.kind = Bitmap{asset.id};
    c.document.assets.push_back(std::move(asset));
    std::vector<Element> elements;
    elements.push_back(std::move(e));
    c.define_symbol(id, add_graphic_symbol(c, fmt::format("Bitmaps/Bitmap {}", id), std::move(elements)));
}

// ---- JPEG ----

void decode_jpeg_character(SwfConverter& c, std::uint16_t id, ByteView image, ByteView alpha) {
    // Early writers put an empty image (end, then start marker) in front of the real one.
    if (starts_with(image, {0xFF, 0xD9, 0xFF, 0xD8})) image = image.subspan(4);
    Result<DecodedImage> decoded = decode_image(image);
    if (!decoded) {
        const Error& e = decoded.error();
        c.warn(fmt::format("Bild {} konnte nicht dekodiert werden: {}", id,
                           e.cause.empty() ? e.message : e.cause));
        return;
    }
    if (!alpha.empty()) {
        const std::size_t pixels = std::size_t(decoded->width) * decoded->height;
        // A damaged alpha stream leaves the image as decoded.
        if (std::optional<Bytes> a = inflate_zlib(alpha, pixels))
            for (std::size_t i = 0; i < a->size(); ++i)
                decoded->rgba[i * 4 + 3] = (*a)[i];
    }
    add_bitmap_character(c, id, decoded->width, decoded->height, std::move(decoded->rgba));
}

void convert_define_bits_jpeg(SwfConverter& c, const swf::DefineBitsJpeg& bits) {
    if (bits.version >= 2) return decode_jpeg_character(c, bits.id, bits.image, bits.alpha);
    // DefineBits keeps its tables in the movie's JPEGTables: the two join into one stream, the tables
    // without their end marker, the image without its start marker.
    ByteView tables = c.jpeg_tables ? ByteView(*c.jpeg_tables) : ByteView();
    if (tables.size() >= 2 && tables[tables.size() - 2] == 0xFF && tables.back() == 0xD9)
        tables = tables.first(tables.size() - 2);
    ByteView image = bits.image;
    if (starts_with(image, {0xFF, 0xD9, 0xFF, 0xD8})) image = image.subspan(4);
    if (!tables.empty() && starts_with(image, {0xFF, 0xD8})) image = image.subspan(2);
    Bytes joined;
    joined.reserve(tables.size() + image.size());
    joined.insert(joined.end(), tables.begin(), tables.end());
    joined.insert(joined.end(), image.begin(), image.end());
    decode_jpeg_character(c, bits.id, joined);
}

// ---- lossless ----

namespace {

std::uint64_t padded_to_4(std::uint64_t n) {
    return (n + 3) & ~std::uint64_t(3);
}

} // namespace

void convert_define_bits_lossless(SwfConverter& c, const swf::DefineBitsLossless& bits) {
    auto unsupported = [&] { c.warn("Ein verlustfreies Bitmap-Format wird nicht unterstützt"); };
    const std::uint64_t w = bits.width, h = bits.height;
    // Checked before anything is inflated: a tag of a few bytes can claim 65,535 × 65,535 pixels.
    if (!check_image_size(w, h)) return unsupported();
    const bool v2 = bits.version == 2;
    std::uint64_t table = 0, pixel_bytes = 0, stride = 0;
    switch (bits.format) {
    case 3: // colour-mapped
        table = (std::uint64_t(bits.color_table_size) + 1) * (v2 ? 4 : 3);
        pixel_bytes = 1;
        stride = padded_to_4(w);
        break;
    case 4: // 15-bit RGB
        pixel_bytes = 2;
        stride = padded_to_4(w * 2);
        break;
    case 5: // 32-bit
        pixel_bytes = 4;
        stride = w * 4;
        break;
    default:
        return unsupported();
    }
    // The last row's padding may be missing; every pixel must be there.
    const std::uint64_t needed = table + (w && h ? stride * (h - 1) + w * pixel_bytes : 0);
    std::optional<Bytes> data = inflate_zlib(bits.data, std::size_t(table + stride * h));
    if (!data || data->size() < needed) return unsupported();
    const std::uint8_t* in = data->data();
    const std::size_t pixels = std::size_t(w * h);

    if (bits.format == 5) {
        // (pad or alpha, red, green, blue) to (red, green, blue, alpha), in place.
        Bytes rgba = std::move(*data);
        rgba.resize(pixels * 4);
        for (std::size_t i = 0; i < pixels; ++i) {
            std::uint8_t* p = rgba.data() + i * 4;
            const std::uint8_t a = v2 ? p[0] : 255;
            p[0] = p[1];
            p[1] = p[2];
            p[2] = p[3];
            p[3] = a;
            if (v2) unpremultiply(p);
        }
        return add_bitmap_character(c, bits.id, std::uint32_t(w), std::uint32_t(h), std::move(rgba));
    }

    Bytes rgba(pixels * 4);
    if (bits.format == 4) {
        for (std::uint64_t y = 0; y < h; ++y) {
            const std::uint8_t* row = in + y * stride;
            std::uint8_t* out = rgba.data() + y * w * 4;
            for (std::uint64_t x = 0; x < w; ++x, out += 4) {
                const unsigned v = unsigned(row[x * 2]) << 8 | row[x * 2 + 1];
                out[0] = std::uint8_t((v >> 10 & 31) * 255 / 31);
                out[1] = std::uint8_t((v >> 5 & 31) * 255 / 31);
                out[2] = std::uint8_t((v & 31) * 255 / 31);
                out[3] = 255;
            }
        }
    } else {
        // Every index maps through a full table of 256 straight colours; those past the file's table
        // are all-zero entries (opaque black in version 1, where every pixel is opaque).
        std::uint8_t palette[256][4] = {};
        const unsigned entries = unsigned(bits.color_table_size) + 1, entry_size = v2 ? 4 : 3;
        for (unsigned i = 0; i < 256; ++i) {
            if (i < entries) std::copy_n(in + i * entry_size, entry_size, palette[i]);
            if (v2)
                unpremultiply(palette[i]);
            else
                palette[i][3] = 255;
        }
        for (std::uint64_t y = 0; y < h; ++y) {
            const std::uint8_t* row = in + table + y * stride;
            std::uint8_t* out = rgba.data() + y * w * 4;
            for (std::uint64_t x = 0; x < w; ++x, out += 4)
                std::copy_n(palette[row[x]], 4, out);
        }
    }
    add_bitmap_character(c, bits.id, std::uint32_t(w), std::uint32_t(h), std::move(rgba));
}

} // namespace qz::import
