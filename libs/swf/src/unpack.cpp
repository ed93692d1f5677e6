// Unpacking: FWS bodies are viewed in place, CWS bodies inflated with zlib, ZWS bodies decoded as
// raw LZMA1. Compressed output never exceeds the declared length, and memory for it is reserved
// only as far as the input can plausibly fill it, so a small file cannot claim a huge buffer.

#include <qz/swf/unpack.h>

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace qz::swf {
namespace {

constexpr size_t header_size = 8;

uint32_t read_u32(ByteView b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// An output buffer that starts at a plausible size and grows towards the declared limit.
class Output {
  public:
    Output(size_t limit, size_t input_size) : limit_(limit) {
        buf_.resize(std::min<size_t>(limit, 16 * input_size + (1u << 20)));
    }
    // Room for more output, growing the buffer; empty once the limit is reached.
    uint8_t* room(size_t produced, size_t& avail) {
        if (produced == buf_.size() && buf_.size() < limit_)
            buf_.resize(std::min(limit_, std::max<size_t>(buf_.size() * 2, 1 << 16)));
        avail = buf_.size() - produced;
        return buf_.data() + produced;
    }
    std::vector<uint8_t> take(size_t produced) {
        buf_.resize(produced);
        return std::move(buf_);
    }

  private:
    std::vector<uint8_t> buf_;
    size_t limit_;
};

Result<std::vector<uint8_t>> inflate_body(ByteView in, size_t limit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return fail("zlib nicht verfügbar");
    Output out(limit, in.size());
    size_t produced = 0, consumed = 0;
    int rc = Z_OK;
    while (produced < limit) {
        size_t avail = 0;
        z.next_out = out.room(produced, avail);
        z.avail_out = uInt(std::min<size_t>(avail, 1u << 30));
        z.avail_in = uInt(std::min<size_t>(in.size() - consumed, 1u << 30));
        z.next_in = const_cast<Bytef*>(in.data() + consumed);
        size_t before_out = z.avail_out, before_in = z.avail_in;
        rc = inflate(&z, Z_NO_FLUSH);
        produced += before_out - z.avail_out;
        consumed += before_in - z.avail_in;
        if (rc != Z_OK) break; // the end, an error, or no input left (Z_BUF_ERROR)
    }
    inflateEnd(&z);
    if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR) return fail("zlib-Daten beschädigt");
    if (rc == Z_MEM_ERROR) return fail("zu wenig Speicher zum Entpacken");
    if (rc != Z_STREAM_END && produced < limit) return fail("zlib-Daten brechen ab");
    return out.take(produced);
}

// Plain LZMA1 rather than LZMA1EXT with the declared size: LZMA1EXT rejects an end marker that
// comes before the declared size, while a stream that ends cleanly there is a valid shorter body.
// Without an end marker decoding stops at the declared size.
Result<std::vector<uint8_t>> lzma_body(ByteView props, ByteView in, size_t limit) {
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, props.data(), props.size()) != LZMA_OK)
        return fail("LZMA-Eigenschaften ungültig");
    auto* opt = static_cast<lzma_options_lzma*>(filters[0].options);
    // A dictionary larger than the whole output is never used; do not let the file ask for one.
    opt->dict_size =
        std::max<uint32_t>(LZMA_DICT_SIZE_MIN, uint32_t(std::min<size_t>(opt->dict_size, limit)));
    lzma_stream s = LZMA_STREAM_INIT;
    lzma_ret rc = lzma_raw_decoder(&s, filters);
    free(opt);
    if (rc != LZMA_OK) return fail("LZMA-Eigenschaften ungültig");
    Output out(limit, in.size());
    s.next_in = in.data();
    s.avail_in = in.size();
    size_t produced = 0;
    while (produced < limit) {
        size_t avail = 0;
        s.next_out = out.room(produced, avail);
        s.avail_out = avail;
        rc = lzma_code(&s, LZMA_FINISH);
        produced = size_t(s.total_out);
        if (rc != LZMA_OK) break;
    }
    lzma_end(&s);
    if (rc == LZMA_DATA_ERROR || rc == LZMA_FORMAT_ERROR || rc == LZMA_OPTIONS_ERROR)
        return fail("LZMA-Daten beschädigt");
    if (rc == LZMA_MEM_ERROR) return fail("zu wenig Speicher zum Entpacken");
    if (rc != LZMA_STREAM_END && produced < limit) return fail("LZMA-Daten brechen ab");
    return out.take(produced);
}

} // namespace

Result<Unpacked> unpack(ByteView file) {
    if (file.size() < header_size)
        return fail("Datei zu kurz für ein SWF (" + std::to_string(file.size()) + " ByteView)");
    Unpacked u;
    if (file[1] != 'W' || file[2] != 'S') return fail("keine SWF-Signatur");
    switch (file[0]) {
    case 'F':
        u.compression = Compression::None;
        break;
    case 'C':
        u.compression = Compression::Zlib;
        break;
    case 'Z':
        u.compression = Compression::Lzma;
        break;
    default:
        return fail("keine SWF-Signatur");
    }
    u.version = file[3];
    u.file_length = read_u32(file, 4);
    if (u.file_length < header_size)
        return fail("angegebene Dateilänge " + std::to_string(u.file_length) + " kürzer als der Kopf");
    size_t limit = u.file_length - header_size;
    if (limit > max_body_size)
        return fail("angegebene Dateilänge " + std::to_string(u.file_length) +
                    " über der Grenze von 256 MiB");

    ByteView rest = file.subspan(header_size);
    if (u.compression == Compression::None) {
        u.stored = rest.first(std::min(limit, rest.size()));
        return u;
    }
    Result<std::vector<uint8_t>> body = [&]() -> Result<std::vector<uint8_t>> {
        if (u.compression == Compression::Zlib) return inflate_body(rest, limit);
        // u32 compressed length, 5 property bytes, then the raw stream. Writers disagree on
        // whether the length counts the property bytes; the stream ends by itself, so it is not used.
        if (rest.size() < 9) return fail("Datei zu kurz für ein LZMA-SWF");
        return lzma_body(rest.subspan(4, 5), rest.subspan(9), limit);
    }();
    if (!body) return unexpected(std::move(body).error());
    u.inflated = std::move(*body);
    return u;
}

} // namespace qz::swf
