#include "qz/core/zip_archive.h"

#include "qz/core/text.h"

#include <fmt/format.h>
#include <lzma.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

namespace qz {

namespace {

constexpr std::string_view invalid_archive = "Ungültiges Zip-Archiv: ";
constexpr std::string_view unsupported_archive = "Nicht unterstütztes Zip-Archiv: ";

Unexpected<Error> archive_error(std::string_view detail) {
    return fail(std::string(invalid_archive).append(detail));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Reading
//
// The reader parses the archive itself instead of through libzip: libzip 1.7 tries every end-record signature
// in the last 64 KiB and compares the candidates' directories, which a crafted file of a megabyte turns into
// minutes. Here exactly one end record is taken, every offset is checked against the bytes before it is
// followed, and the data of an entry is inflated straight from the caller's bytes.

namespace {

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t le32(const std::uint8_t* p) {
    return le16(p) | std::uint32_t{le16(p + 2)} << 16;
}
std::uint64_t le64(const std::uint8_t* p) {
    return le32(p) | std::uint64_t{le32(p + 4)} << 32;
}

constexpr std::uint32_t local_signature = 0x04034b50;
constexpr std::uint32_t central_signature = 0x02014b50;
constexpr std::uint32_t end_signature = 0x06054b50;
constexpr std::uint32_t zip64_end_signature = 0x06064b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::size_t end_size = 22, zip64_end_size = 56, zip64_locator_size = 20;
constexpr std::size_t central_size = 46, local_size = 30;
constexpr std::uint16_t flag_encrypted = 1u << 0, flag_strong_encryption = 1u << 6;

struct Directory {
    std::uint64_t entries = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
};

// The end record: scanning back from the end, the first whose comment reaches exactly to the end of the
// bytes, else the last one whose comment fits.
Result<std::size_t> find_end_record(std::span<const std::uint8_t> bytes) {
    std::size_t last = bytes.size() - end_size;
    std::size_t first = last > 0xFFFF ? last - 0xFFFF : 0;
    std::optional<std::size_t> fitting;
    for (std::size_t at = last + 1; at-- > first;) {
        if (le32(bytes.data() + at) != end_signature) continue;
        std::size_t end = at + end_size + le16(bytes.data() + at + 20);
        if (end == bytes.size()) return at;
        if (end < bytes.size() && !fitting) fitting = at;
    }
    if (fitting) return *fitting;
    return archive_error("Ende des zentralen Verzeichnisses nicht gefunden");
}

// Whether the directory at `at`, which lies before the end record, begins with a central header (an empty
// one needs none).
bool starts_central_header(std::span<const std::uint8_t> bytes, std::uint64_t at, std::uint64_t entries) {
    return entries == 0 || (bytes.size() - at >= 4 && le32(bytes.data() + at) == central_signature);
}

// The first central header's signature in [from, to).
std::optional<std::uint64_t> find_central_header(std::span<const std::uint8_t> bytes, std::uint64_t from,
                                                 std::uint64_t to) {
    to = std::min<std::uint64_t>(to, bytes.size() - 3);
    for (std::uint64_t at = from; at < to; ++at)
        if (bytes[at] == 'P' && le32(bytes.data() + at) == central_signature) return at;
    return std::nullopt;
}

Result<Directory> read_end_records(std::span<const std::uint8_t> bytes) {
    auto found = find_end_record(bytes);
    if (!found) return unexpected(std::move(found.error()));
    const std::uint8_t* end = bytes.data() + *found;
    if (le16(end + 4) != 0 || le16(end + 6) != 0 || le16(end + 8) != le16(end + 10))
        return archive_error("Archive über mehrere Datenträger werden nicht unterstützt");
    Directory dir{le16(end + 10), le32(end + 12), le32(end + 16)};

    bool zip64 = dir.entries == 0xFFFF || dir.size == 0xFFFFFFFF || dir.offset == 0xFFFFFFFF;
    std::uint64_t zip64_end = 0;
    if (zip64) {
        if (*found < zip64_locator_size) return archive_error("Zip64-Endeintrag nicht gefunden");
        const std::uint8_t* locator = end - zip64_locator_size;
        if (le32(locator) != zip64_locator_signature)
            return archive_error("Zip64-Endeintrag nicht gefunden");
        std::uint64_t at = le64(locator + 8);
        if (at > *found - zip64_locator_size || *found - zip64_locator_size - at < zip64_end_size)
            return archive_error("Zip64-Endeintrag nicht gefunden");
        const std::uint8_t* end64 = bytes.data() + at;
        if (le32(end64) != zip64_end_signature) return archive_error("Zip64-Endeintrag nicht gefunden");
        if (le32(end64 + 16) != 0 || le32(end64 + 20) != 0 || le64(end64 + 24) != le64(end64 + 32))
            return archive_error("Archive über mehrere Datenträger werden nicht unterstützt");
        dir = {le64(end64 + 32), le64(end64 + 40), le64(end64 + 48)};
        zip64_end = at;
    }
    // The directory lies before the end records, and each of its headers takes at least 46 bytes.
    if (dir.offset > *found) return archive_error("Das zentrale Verzeichnis liegt außerhalb der Datei");
    if (dir.size > *found - dir.offset || !starts_central_header(bytes, dir.offset, dir.entries)) {
        // Some writers leave slack between the size or offset they record and the directory itself; as
        // common unzip tools do, the directory starts at the first central header within the stated bounds
        // and its headers tell their own sizes, up to the records that follow it.
        const std::uint64_t limit = zip64 ? zip64_end : *found;
        const std::uint64_t stated_end = dir.offset + std::min<std::uint64_t>(dir.size, *found - dir.offset);
        std::optional<std::uint64_t> start =
            find_central_header(bytes, dir.offset, std::min(stated_end, limit));
        if (!start) {
            if (dir.size > *found - dir.offset)
                return archive_error("Das zentrale Verzeichnis liegt außerhalb der Datei");
        } else {
            dir.offset = *start;
            dir.size = limit - *start;
        }
    }
    if (dir.entries > dir.size / central_size) return archive_error("Das zentrale Verzeichnis ist zu kurz");
    return dir;
}

// Sizes and offset that read as 0xFFFFFFFF are in the Zip64 extra field, in this order, each only if needed.
Result<void> read_zip64_extra(std::span<const std::uint8_t> extra, ZipEntry& e, std::uint64_t& local_offset) {
    for (std::size_t at = 0; extra.size() - at >= 4;) {
        std::uint16_t id = le16(extra.data() + at), len = le16(extra.data() + at + 2);
        at += 4;
        if (len > extra.size() - at) break;
        if (id == 0x0001) {
            std::span<const std::uint8_t> field = extra.subspan(at, len);
            std::size_t pos = 0;
            for (std::uint64_t* value : {&e.size, &e.compressed_size, &local_offset}) {
                if (*value != 0xFFFFFFFF) continue;
                if (field.size() - pos < 8) return archive_error("Ungültiges Zip64-Zusatzfeld");
                *value = le64(field.data() + pos);
                pos += 8;
            }
            return {};
        }
        at += len;
    }
    return {}; // no Zip64 field: the values stand as written
}

} // namespace

struct ZipReader::Impl {
    std::span<const std::uint8_t> bytes;
    struct Record {
        ZipEntry entry;
        std::string_view name; // raw bytes of the name, inside `bytes`
        std::uint64_t local_offset = 0;
        std::uint16_t flags = 0;
    };
    std::vector<Record> records; // in directory order
    // Exact entry names to their index; the first of repeated names wins.
    std::unordered_map<std::string_view, std::size_t> names;
};

namespace {

// Entries that share their compressed bytes are the classic bomb: each stays within its own limits, but
// together they inflate one small stream any number of times. Every entry needs at least its local header and
// its compressed bytes to itself, so the total inflated size stays bounded by the archive's size. `extents`
// holds each entry's local header offset and its compressed size.
Result<void> check_no_overlap(std::vector<std::pair<std::uint64_t, std::uint64_t>> extents) {
    for (auto& [start, end] : extents) {
        std::uint64_t length = local_size + end; // the least the entry takes
        end = start > UINT64_MAX - length ? UINT64_MAX : start + length;
    }
    std::sort(extents.begin(), extents.end());
    for (std::size_t i = 1; i < extents.size(); ++i)
        if (extents[i].first < extents[i - 1].second) return archive_error("Einträge überlappen sich");
    return {};
}

} // namespace

ZipReader::ZipReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

Result<ZipReader> ZipReader::open(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < end_size) return archive_error("Ende des zentralen Verzeichnisses nicht gefunden");
    auto dir = read_end_records(bytes);
    if (!dir) return unexpected(std::move(dir.error()));

    auto impl = std::make_unique<Impl>();
    impl->bytes = bytes;
    impl->records.reserve(static_cast<std::size_t>(dir->entries));
    impl->names.reserve(static_cast<std::size_t>(dir->entries));
    std::span<const std::uint8_t> central =
        bytes.subspan(static_cast<std::size_t>(dir->offset), static_cast<std::size_t>(dir->size));
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < dir->entries; ++i) {
        if (central.size() - at < central_size || le32(central.data() + at) != central_signature)
            return archive_error("Ungültiger Eintrag im zentralen Verzeichnis");
        const std::uint8_t* h = central.data() + at;
        std::size_t name_len = le16(h + 28), extra_len = le16(h + 30), comment_len = le16(h + 32);
        if (central.size() - at - central_size < name_len + extra_len + comment_len)
            return archive_error("Ungültiger Eintrag im zentralen Verzeichnis");
        Impl::Record r;
        r.entry = {static_cast<std::uint64_t>(i), le32(h + 24), le32(h + 20), le32(h + 16), le16(h + 10), {}};
        r.flags = le16(h + 8);
        r.local_offset = le32(h + 42);
        r.name = std::string_view(reinterpret_cast<const char*>(h + central_size), name_len);
        auto zip64 = read_zip64_extra(central.subspan(at + central_size + name_len, extra_len), r.entry,
                                      r.local_offset);
        if (!zip64) return unexpected(std::move(zip64.error()));
        impl->names.emplace(r.name, impl->records.size());
        impl->records.push_back(r);
        at += central_size + name_len + extra_len + comment_len;
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents;
    extents.reserve(impl->records.size());
    for (const auto& r : impl->records)
        extents.emplace_back(r.local_offset, r.entry.compressed_size);
    if (auto ok = check_no_overlap(std::move(extents)); !ok) return unexpected(std::move(ok.error()));
    return ZipReader(std::move(impl));
}

std::size_t ZipReader::size() const {
    return impl_->records.size();
}

std::vector<std::string_view> ZipReader::names() const {
    std::vector<std::string_view> out;
    out.reserve(impl_->records.size());
    for (const auto& r : impl_->records)
        out.push_back(r.name);
    return out;
}

bool ZipReader::contains(std::string_view name) const {
    return impl_->names.contains(name);
}

namespace {

constexpr std::uint16_t method_stored = 0, method_deflate = 8, method_lzma = 14;
constexpr std::uint16_t flag_utf8_name = 1u << 11;

// What the look-up refuses: entries that this reader cannot decode at all.
Result<void> check_readable(std::uint16_t flags, std::uint16_t method) {
    if (flags & (flag_encrypted | flag_strong_encryption))
        return fail(std::string(unsupported_archive) + "Verschlüsselte Dateien werden nicht unterstützt");
    if (method != method_stored && method != method_deflate && method != method_lzma)
        return fail(std::string(unsupported_archive) + "Kompressionsverfahren wird nicht unterstützt");
    return {};
}

// The upper half of code page 437, the names' encoding when an entry does not flag UTF-8.
// clang-format off
constexpr char16_t cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

std::string decode_name(std::string_view raw, std::uint16_t flags) {
    if (flags & flag_utf8_name) return utf8_lossy(raw);
    if (is_valid_utf8(raw)) return std::string(raw);
    std::string out;
    out.reserve(raw.size() * 2);
    for (char c : raw) {
        auto byte = static_cast<unsigned char>(c);
        append_utf8(out, byte < 0x80 ? char32_t(byte) : char32_t(cp437_high[byte - 0x80]));
    }
    return out;
}

} // namespace

Result<ZipEntry> ZipReader::find(std::string_view name) const {
    auto it = impl_->names.find(name);
    if (it == impl_->names.end()) return fail("Datei nicht im Archiv gefunden");
    return entry(it->second);
}

Result<ZipEntry> ZipReader::entry(std::size_t index) const {
    if (index >= impl_->records.size()) return fail("Datei nicht im Archiv gefunden");
    const auto& r = impl_->records[index];
    if (auto ok = check_readable(r.flags, r.entry.method); !ok) return unexpected(std::move(ok.error()));
    ZipEntry out = r.entry;
    out.name = decode_name(r.name, r.flags);
    return out;
}

namespace {

// Output of an entry (a byte vector or a string) that grows with what the stream really yields, up to the
// declared size: a bomb that declares much cannot make us allocate more than a small multiple of its
// compressed bytes before it has delivered them. When the declared size is already paid for (`reserved`), the
// whole buffer is reserved at once, so that growing never copies and never holds two buffers.
template <class Buffer> struct GrowingOutput {
    Buffer& out;
    std::uint64_t declared;
    std::uint64_t filled = 0;

    GrowingOutput(Buffer& buffer, const ZipEntry& entry, bool reserved) : out(buffer), declared(entry.size) {
        constexpr std::uint64_t first_chunk = std::uint64_t{1} << 20;
        out.clear();
        if (reserved) out.reserve(static_cast<std::size_t>(declared));
        out.resize(
            static_cast<std::size_t>(std::min(declared, std::max(first_chunk, entry.compressed_size * 4))));
    }
    bool full() const { return filled == declared; }
    // Room for the next write, growing the buffer when it is used up (never past the declared size).
    std::uint64_t room() {
        if (filled == out.size() && filled < declared)
            out.resize(
                static_cast<std::size_t>(std::min(declared, std::max<std::uint64_t>(out.size(), 1) * 2)));
        return out.size() - filled;
    }
    std::uint8_t* next() { return reinterpret_cast<std::uint8_t*>(out.data()) + filled; }
};

// The most a decoder writes at once when another thread reads the bytes as they arrive.
constexpr std::uint64_t arriving_step = std::uint64_t{256} << 10;

// Large entries are checked in pieces of this size on a pool's threads.
constexpr std::size_t check_piece = std::size_t{4} << 20;

// The CRC-32 of `data`: with a pool and more than one piece, each piece on its own thread, joined in order.
std::uint32_t crc_of(const std::uint8_t* data, std::size_t size, WorkerPool* pool) {
    if (!pool || pool->concurrency() == 1 || size < 2 * check_piece)
        return static_cast<std::uint32_t>(crc32_z(0, data, size));
    const std::size_t count = (size + check_piece - 1) / check_piece;
    auto piece_size = [&](std::size_t k) { return std::min(check_piece, size - k * check_piece); };
    std::vector<uLong> crcs(count);
    pool->for_each(count, [&](std::size_t k) { crcs[k] = crc32_z(0, data + k * check_piece, piece_size(k)); });
    uLong crc = crcs[0];
    for (std::size_t k = 1; k < count; ++k)
        crc = crc32_combine(crc, crcs[k], static_cast<z_off_t>(piece_size(k)));
    return static_cast<std::uint32_t>(crc);
}

// `is_valid_utf8`, with a pool on pieces that start at a byte that is no continuation byte, so that no
// sequence is cut (where four continuation bytes follow each other the text is invalid wherever it is cut).
bool valid_utf8_on(std::string_view text, WorkerPool* pool) {
    if (!pool || pool->concurrency() == 1 || text.size() < 2 * check_piece) return is_valid_utf8(text);
    std::vector<std::size_t> cuts{0};
    for (std::size_t at = check_piece; at < text.size(); at += check_piece) {
        std::size_t cut = at;
        for (int k = 0; k < 3 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++k)
            ++cut;
        if (cut > cuts.back() && cut < text.size()) cuts.push_back(cut);
    }
    cuts.push_back(text.size());
    std::atomic<bool> valid{true};
    pool->for_each(cuts.size() - 1, [&](std::size_t k) {
        if (valid && !is_valid_utf8(text.substr(cuts[k], cuts[k + 1] - cuts[k]))) valid = false;
    });
    return valid;
}

template <class Buffer> Result<void> check_crc(const Buffer& out, std::uint32_t expected, WorkerPool* pool) {
    if (crc_of(reinterpret_cast<const std::uint8_t*>(out.data()), out.size(), pool) != expected)
        return fail("Ungültige Prüfsumme");
    return {};
}

// What one call of a decoder did.
struct Step {
    enum Status { Going, End, Truncated, Corrupt, NoMemory } status = Going;
    std::size_t produced = 0;
};

// Raw deflate over the whole compressed data.
class Inflater {
  public:
    explicit Inflater(std::span<const std::uint8_t> raw) : raw_(raw) {
        ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK;
    }
    ~Inflater() {
        if (ok_) inflateEnd(&z_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    Result<void> ready() const {
        if (!ok_) return archive_error("Nicht genug Speicher");
        return {};
    }
    Step step(std::uint8_t* to, std::size_t room) {
        if (z_.avail_in == 0 && used_ < raw_.size()) {
            z_.next_in = const_cast<Bytef*>(raw_.data() + used_);
            z_.avail_in = static_cast<uInt>(std::min<std::size_t>(raw_.size() - used_, 1u << 30));
            used_ += z_.avail_in;
        }
        z_.next_out = to;
        z_.avail_out = static_cast<uInt>(room);
        int status = inflate(&z_, Z_NO_FLUSH);
        Step s{Step::Going, room - z_.avail_out};
        if (status == Z_STREAM_END)
            s.status = Step::End;
        else if (status == Z_MEM_ERROR)
            s.status = Step::NoMemory;
        // With input and room for output inflate always progresses; no progress means the raw bytes ran out.
        else if (status == Z_BUF_ERROR)
            s.status = Step::Truncated;
        else if (status != Z_OK)
            s.status = Step::Corrupt;
        return s;
    }
    static constexpr std::string_view name = "deflate";

  private:
    std::span<const std::uint8_t> raw_;
    std::size_t used_ = 0;
    z_stream z_{};
    bool ok_ = false;
};

// LZMA as zip stores it: a version (two bytes), the length of the properties (two bytes, always 5), the
// properties, then raw LZMA1 data that may or may not end with an end marker. The declared size tells the
// decoder where the data ends.
class LzmaDecoder {
  public:
    LzmaDecoder(std::span<const std::uint8_t> raw, std::uint64_t size) {
        constexpr std::size_t header = 4, properties = 5;
        if (raw.size() < header + properties || le16(raw.data() + 2) != properties) {
            error_ = archive_error("Ungültiger LZMA-Kopf");
            return;
        }
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_properties_decode(&filters[0], nullptr, raw.data() + header, properties) != LZMA_OK) {
            error_ = archive_error("Ungültiger LZMA-Kopf");
            return;
        }
        auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
        // A dictionary larger than the whole output is never used; do not let the entry ask for one.
        options->dict_size = static_cast<std::uint32_t>(
            std::max<std::uint64_t>(LZMA_DICT_SIZE_MIN, std::min<std::uint64_t>(options->dict_size, size)));
        options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        lzma_set_ext_size(*options, size);
        lzma_ret status = lzma_raw_decoder(&s_, filters);
        std::free(options);
        if (status != LZMA_OK) {
            error_ = status == LZMA_MEM_ERROR ? archive_error("Nicht genug Speicher")
                                              : archive_error("Ungültiger LZMA-Kopf");
            return;
        }
        ok_ = true;
        s_.next_in = raw.data() + header + properties;
        s_.avail_in = raw.size() - header - properties;
    }
    ~LzmaDecoder() {
        if (ok_) lzma_end(&s_);
    }
    LzmaDecoder(const LzmaDecoder&) = delete;
    LzmaDecoder& operator=(const LzmaDecoder&) = delete;

    Result<void> ready() const { return ok_ ? Result<void>{} : Result<void>(error_); }
    Step step(std::uint8_t* to, std::size_t room) {
        s_.next_out = to;
        s_.avail_out = room;
        lzma_ret status = lzma_code(&s_, LZMA_FINISH);
        Step s{Step::Going, room - s_.avail_out};
        if (status == LZMA_STREAM_END)
            s.status = Step::End;
        else if (status == LZMA_MEM_ERROR)
            s.status = Step::NoMemory;
        else if (status == LZMA_BUF_ERROR)
            s.status = Step::Truncated;
        else if (status != LZMA_OK)
            s.status = Step::Corrupt;
        return s;
    }
    static constexpr std::string_view name = "LZMA";

  private:
    lzma_stream s_ = LZMA_STREAM_INIT;
    bool ok_ = false;
    Unexpected<Error> error_{Error()};
};

constexpr std::string_view over_limit = "Die Einträge sind entpackt größer als die Grenze";

// Runs a decoder into exactly `entry.size` bytes: a stream that ends early, or one that would yield even a
// byte more than declared, is an error. With `unpacked`, each call may yield at most one byte more than is
// left of it, so that the count stops a stream as soon as it passes the limit.
template <class Buffer, class Decoder>
Result<void> decode_entry(Decoder& decoder, const ZipEntry& entry, Buffer& out, bool reserved,
                          LoadBudget* unpacked, ArrivingBytes* arriving) {
    if (auto ok = decoder.ready(); !ok) return ok;
    GrowingOutput<Buffer> output(out, entry, reserved);
    std::uint8_t probe; // takes what a stream yields past its declared size
    for (;;) {
        bool probing = output.full();
        std::uint8_t* to = &probe;
        std::size_t room = 1;
        if (!probing) {
            std::uint64_t limit = std::min<std::uint64_t>(output.room(), 1u << 30); // may reallocate
            if (unpacked) limit = std::min(limit, unpacked->left() + 1);
            if (arriving) limit = std::min<std::uint64_t>(limit, arriving_step);
            room = static_cast<std::size_t>(limit);
            to = output.next();
        }
        Step step = decoder.step(to, room);
        if (probing && step.produced > 0) return archive_error("Eintrag ist länger als angegeben");
        if (unpacked && !unpacked->take(step.produced)) return archive_error(over_limit);
        output.filled += step.produced;
        if (arriving && step.produced > 0)
            arriving->publish(reinterpret_cast<const unsigned char*>(out.data()), output.filled);
        if (step.status == Step::End) break;
        if (step.status == Step::NoMemory) return archive_error("Nicht genug Speicher");
        if (step.status == Step::Truncated)
            return fail(fmt::format("Beschädigter {}-Datenstrom: unerwartetes Ende", Decoder::name));
        if (step.status == Step::Corrupt) return fail(fmt::format("Beschädigter {}-Datenstrom", Decoder::name));
    }
    if (!output.full()) return archive_error("Eintrag ist kürzer als angegeben");
    return {};
}

// Reads an entry whole into `out`. The declared size is only a promise, checked against what the data yields.
template <class Buffer>
Result<void> read_entry(std::span<const std::uint8_t> bytes, const ZipEntry& entry,
                        std::uint64_t local_offset, Buffer& out, bool reserved, LoadBudget* unpacked,
                        WorkerPool* pool = nullptr, ArrivingBytes* arriving = nullptr) {
    if (entry.size > zip_max_entry_size) return archive_error("Eintrag ist größer als 2 GiB");
    if (local_offset > bytes.size() || bytes.size() - local_offset < local_size ||
        le32(bytes.data() + local_offset) != local_signature)
        return archive_error("Ungültiger lokaler Dateikopf");
    const std::uint8_t* local = bytes.data() + local_offset;
    std::uint64_t data_offset = local_offset + local_size + le16(local + 26) + le16(local + 28);
    if (data_offset > bytes.size() || bytes.size() - data_offset < entry.compressed_size)
        return archive_error("Die Daten des Eintrags sind abgeschnitten");
    auto raw =
        bytes.subspan(static_cast<std::size_t>(data_offset), static_cast<std::size_t>(entry.compressed_size));

    if (entry.method == method_stored || (entry.size == 0 && raw.empty())) {
        // Some writers give an empty deflated entry no stream at all.
        if (entry.compressed_size != entry.size) return archive_error("Die Größen des gespeicherten Eintrags weichen ab");
        if (unpacked && !unpacked->take(raw.size())) return archive_error(over_limit);
        out.assign(raw.begin(), raw.end());
        if (arriving) arriving->publish(reinterpret_cast<const unsigned char*>(out.data()), out.size());
    } else if (entry.method == method_lzma) {
        LzmaDecoder decoder(raw, entry.size);
        if (auto r = decode_entry(decoder, entry, out, reserved, unpacked, arriving); !r) return r;
    } else {
        Inflater decoder(raw);
        if (auto r = decode_entry(decoder, entry, out, reserved, unpacked, arriving); !r) return r;
    }
    return check_crc(out, entry.crc, pool);
}

// `read_entry` with the declared size taken from the budget first, and given back when the read fails.
template <class Buffer>
Result<void> read_entry_within(std::span<const std::uint8_t> bytes, const ZipEntry& entry,
                               std::uint64_t local_offset, Buffer& out, LoadBudget* budget, WorkerPool* pool) {
    if (!budget) return read_entry(bytes, entry, local_offset, out, false, nullptr, pool);
    if (entry.size > zip_max_entry_size) return archive_error("Eintrag ist größer als 2 GiB");
    const std::uint64_t cost = zip_read_cost(entry.size);
    if (!budget->take(cost)) return archive_error("Eintrag passt nicht ins Speicherbudget");
    auto read = read_entry(bytes, entry, local_offset, out, true, nullptr, pool);
    if (!read) {
        Buffer().swap(out);
        budget->give_back(cost);
    }
    return read;
}

} // namespace

Result<std::vector<std::uint8_t>> ZipReader::read(const ZipEntry& entry, LoadBudget* budget, WorkerPool* pool) const {
    if (entry.index >= impl_->records.size()) return fail("Datei nicht im Archiv gefunden");
    const auto& r = impl_->records[static_cast<std::size_t>(entry.index)];
    if (auto ok = check_readable(r.flags, r.entry.method); !ok) return unexpected(std::move(ok.error()));
    std::vector<std::uint8_t> out;
    if (auto ok = read_entry_within(impl_->bytes, r.entry, r.local_offset, out, budget, pool); !ok)
        return unexpected(std::move(ok.error()));
    return out;
}

Result<std::vector<std::uint8_t>> ZipReader::read_counted(const ZipEntry& entry, LoadBudget& unpacked) const {
    if (entry.index >= impl_->records.size()) return fail("Datei nicht im Archiv gefunden");
    const auto& r = impl_->records[static_cast<std::size_t>(entry.index)];
    if (auto ok = check_readable(r.flags, r.entry.method); !ok) return unexpected(std::move(ok.error()));
    std::vector<std::uint8_t> out;
    if (auto ok = read_entry(impl_->bytes, r.entry, r.local_offset, out, false, &unpacked); !ok)
        return unexpected(std::move(ok.error()));
    return out;
}

Result<void> ZipReader::read_text_arriving(const ZipEntry& entry, std::string& text, WorkerPool* pool,
                                           ArrivingBytes* arriving) const {
    struct Closing {
        ArrivingBytes* arriving;
        ~Closing() {
            if (arriving) arriving->close();
        }
    } closing{arriving};
    if (entry.index >= impl_->records.size()) return fail("Datei nicht im Archiv gefunden");
    const auto& r = impl_->records[static_cast<std::size_t>(entry.index)];
    if (auto ok = check_readable(r.flags, r.entry.method); !ok) return ok;
    if (auto ok = read_entry(impl_->bytes, r.entry, r.local_offset, text, true, nullptr, pool, arriving); !ok)
        return ok;
    if (!valid_utf8_on(text, pool)) return fail("Kein gültiges UTF-8");
    return {};
}

Result<std::vector<std::uint8_t>> ZipReader::read(std::string_view name) const {
    auto entry = find(name);
    if (!entry) return unexpected(std::move(entry.error()));
    return read(*entry);
}

Result<std::string> ZipReader::read_text(std::string_view name, LoadBudget* budget, WorkerPool* pool) const {
    auto entry = find(name);
    if (!entry) return unexpected(std::move(entry.error()));
    const auto& r = impl_->records[static_cast<std::size_t>(entry->index)];
    std::string text;
    if (auto ok = read_entry_within(impl_->bytes, r.entry, r.local_offset, text, budget, pool); !ok)
        return unexpected(std::move(ok.error()));
    if (!valid_utf8_on(text, pool)) {
        if (budget) budget->give_back(zip_read_cost(text.size()));
        return fail("Kein gültiges UTF-8");
    }
    return text;
}

// ---------------------------------------------------------------------------------------------------------------
// Writing
//
// Entries are deflated here, on every core, and handed to libzip already compressed, so that libzip only lays
// out the container (headers, sizes, Zip64 fields where it needs them) as it always has. An entry of more than
// one chunk is deflated chunk by chunk, each chunk primed with the 32 KiB before it and ended on a byte
// boundary, so that the chunks join into one deflate stream; where the chunks fall does not depend on the
// machine, so a save gives the same bytes on any number of cores.

namespace {

// libzip's failures as "Ungültiges Zip-Archiv: " + a short English detail.
Unexpected<Error> archive_error(int code) {
    switch (code) {
    case ZIP_ER_EXISTS:
        return archive_error("Doppelter Dateiname");
    case ZIP_ER_MEMORY:
        return archive_error("Nicht genug Speicher");
    default: {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        std::string text = zip_error_strerror(&e);
        zip_error_fini(&e);
        return archive_error(text);
    }
    }
}

struct ZipDiscard {
    void operator()(zip_t* za) const { zip_discard(za); }
};

// An archive without entries: libzip writes nothing at all for it, so the end record is spelled out here.
constexpr std::uint8_t empty_archive[22] = {'P', 'K', 5, 6};

constexpr std::size_t deflate_chunk = std::size_t{1} << 20;
constexpr std::size_t deflate_window = std::size_t{1} << 15;
constexpr int deflate_level = 6;
constexpr int deflate_mem_level = 9; // libzip's, so that entries of one chunk come out as libzip made them

// One entry: the bytes it was given, then what they deflated to. libzip reads the result through `serve`.
struct PendingEntry {
    std::shared_ptr<const void> owner;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;

    std::vector<std::vector<std::uint8_t>> chunks; // the deflate stream, in pieces
    std::vector<std::uint32_t> chunk_crcs;          // CRC-32 of each chunk's input
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;

    std::size_t chunk_count() const { return std::max<std::size_t>(1, (size + deflate_chunk - 1) / deflate_chunk); }

    // Position of the next read.
    std::size_t reading_chunk = 0, reading_offset = 0;
    zip_error_t error;
};

// Deflates chunk `k` of an entry into its place, and takes the chunk's checksum: primed with the window before
// it, and ended with a sync flush unless it is the last, whose end closes the stream.
bool deflate_chunk_of(PendingEntry& e, std::size_t k) {
    std::size_t begin = k * deflate_chunk, end = std::min(e.size, begin + deflate_chunk);
    bool last = end == e.size;
    std::vector<std::uint8_t>& out = e.chunks[k];
    e.chunk_crcs[k] = static_cast<std::uint32_t>(crc32_z(0, e.data + begin, end - begin));
    z_stream z{};
    if (deflateInit2(&z, deflate_level, Z_DEFLATED, -MAX_WBITS, deflate_mem_level, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    std::unique_ptr<z_stream, decltype(&deflateEnd)> guard(&z, &deflateEnd);
    if (begin > 0) {
        std::size_t from = begin - std::min(begin, deflate_window);
        if (deflateSetDictionary(&z, e.data + from, static_cast<uInt>(begin - from)) != Z_OK) return false;
    }
    // Room for the worst case, plus the sync flush's empty stored block.
    out.resize(deflateBound(&z, static_cast<uLong>(end - begin)) + 16);
    z.next_in = const_cast<Bytef*>(e.data + begin);
    z.avail_in = static_cast<uInt>(end - begin);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (last ? status != Z_STREAM_END : status != Z_OK || z.avail_in != 0 || z.avail_out == 0) return false;
    out.resize(z.total_out);
    out.shrink_to_fit(); // the chunks of an archive are held together until it is written
    return true;
}

// The zip source libzip reads an entry's compressed bytes from. The entry is owned by the writer.
zip_int64_t serve(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& e = *static_cast<PendingEntry*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        e.reading_chunk = e.reading_offset = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        zip_uint64_t done = 0;
        auto* to = static_cast<std::uint8_t*>(data);
        while (done < length && e.reading_chunk < e.chunks.size()) {
            const auto& chunk = e.chunks[e.reading_chunk];
            std::size_t n = static_cast<std::size_t>(std::min<zip_uint64_t>(length - done, chunk.size() - e.reading_offset));
            std::copy_n(chunk.data() + e.reading_offset, n, to + done);
            done += n;
            e.reading_offset += n;
            if (e.reading_offset == chunk.size()) ++e.reading_chunk, e.reading_offset = 0;
        }
        return static_cast<zip_int64_t>(done);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT: {
        if (length < sizeof(zip_stat_t)) {
            zip_error_set(&e.error, ZIP_ER_INVAL, 0);
            return -1;
        }
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                    ZIP_STAT_ENCRYPTION_METHOD;
        st->size = e.size;
        st->comp_size = e.compressed_size;
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = e.crc;
        st->encryption_method = ZIP_EM_NONE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&e.error, data, length);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&e.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// The archive is refused from here on: without Zip64 end records, offsets and sizes in its headers end at
// 4 GiB. Counted generously (every header with a Zip64 field), after compression.
constexpr std::uint64_t zip_max_archive_size = 0xFFFFFFFFu;

} // namespace

struct ZipWriter::Impl {
    zip_source_t* buffer = nullptr; // the archive's bytes; kept past zip_close so that they can be read back
    std::unique_ptr<zip_t, ZipDiscard> archive;
    std::vector<std::unique_ptr<PendingEntry>> entries; // in archive order; their sources point at them
    std::uint64_t header_bytes = 0;                     // local and central headers of the entries so far

    ~Impl() {
        archive.reset();
        if (buffer) zip_source_free(buffer);
        for (auto& e : entries)
            zip_error_fini(&e->error);
    }
};

ZipWriter::ZipWriter() = default;
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

Result<void> ZipWriter::add(std::string_view name, std::span<const std::uint8_t> data) {
    if (data.size() > zip_max_entry_size)
        return archive_error("Eintrag ist größer als 2 GiB"); // before copying
    auto copy = std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end());
    const void* bytes = copy->data();
    return add_owned(name, std::move(copy), bytes, data.size());
}

Result<void> ZipWriter::add(std::string_view name, std::shared_ptr<const std::vector<std::uint8_t>> data) {
    if (!data) data = std::make_shared<const std::vector<std::uint8_t>>();
    const void* bytes = data->data();
    std::size_t size = data->size();
    return add_owned(name, std::move(data), bytes, size);
}

Result<void> ZipWriter::add_text(std::string_view name, std::string text) {
    auto owned = std::make_shared<const std::string>(std::move(text));
    const void* bytes = owned->data();
    std::size_t size = owned->size();
    return add_owned(name, std::move(owned), bytes, size);
}

Result<void> ZipWriter::add_owned(std::string_view name, std::shared_ptr<const void> owner, const void* data,
                                  std::size_t size) {
    if (name.find('\0') != std::string_view::npos) return archive_error("Dateiname enthält ein NUL-Byte");
    if (!is_valid_utf8(name)) return archive_error("Dateiname ist kein UTF-8");
    // The reader refuses entries past its limit, and a saved archive must read back.
    if (size > zip_max_entry_size) return archive_error("Eintrag ist größer als 2 GiB");
    if (!impl_) {
        auto impl = std::make_unique<Impl>();
        zip_error_t error;
        zip_error_init(&error);
        impl->buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
        if (!impl->buffer) {
            int code = zip_error_code_zip(&error);
            zip_error_fini(&error);
            return archive_error(code);
        }
        zip_t* za = zip_open_from_source(impl->buffer, ZIP_TRUNCATE, &error);
        if (!za) {
            int code = zip_error_code_zip(&error);
            zip_error_fini(&error);
            return archive_error(code);
        }
        zip_error_fini(&error);
        // The archive must not take the buffer with it when it is closed.
        zip_source_keep(impl->buffer);
        impl->archive.reset(za);
        impl_ = std::move(impl);
    }
    zip_t* za = impl_->archive.get();

    auto entry = std::make_unique<PendingEntry>();
    entry->owner = std::move(owner);
    entry->data = static_cast<const std::uint8_t*>(data);
    entry->size = size;
    zip_error_init(&entry->error);
    zip_source_t* source = zip_source_function(za, serve, entry.get());
    if (!source) {
        zip_error_fini(&entry->error);
        return archive_error(zip_error_code_zip(zip_get_error(za)));
    }
    std::string name_z(name); // libzip wants a terminated name
    zip_int64_t index = zip_file_add(za, name_z.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        zip_error_fini(&entry->error);
        return archive_error(zip_error_code_zip(zip_get_error(za)));
    }
    // libzip reads the entry only in zip_close.
    impl_->entries.push_back(std::move(entry));
    impl_->header_bytes += 30 + 46 + 2 * (name.size() + 28);
    auto idx = static_cast<zip_uint64_t>(index);
    // The date is 1980-01-01 00:00:00 in MS-DOS form: date (0 << 9) | (1 << 5) | 1, time 0.
    if (zip_set_file_compression(za, idx, ZIP_CM_DEFLATE, deflate_level) != 0 ||
        zip_file_set_dostime(za, idx, 0, 0x0021, 0) != 0 ||
        zip_file_set_external_attributes(za, idx, 0, ZIP_OPSYS_UNIX,
                                         permissions_ ? std::uint32_t{0100644} << 16 : 0) != 0)
        return archive_error(zip_error_code_zip(zip_get_error(za)));
    return {};
}

Result<std::vector<std::uint8_t>> ZipWriter::finish(WorkerPool& pool) {
    std::unique_ptr<Impl> impl = std::move(impl_);
    if (!impl) return std::vector<std::uint8_t>(std::begin(empty_archive), std::end(empty_archive));

    // Every chunk of every entry is one task.
    struct Task {
        PendingEntry* entry;
        std::size_t chunk;
    };
    std::vector<Task> tasks;
    for (auto& e : impl->entries) {
        e->chunks.resize(e->chunk_count());
        e->chunk_crcs.resize(e->chunks.size());
        for (std::size_t k = 0; k < e->chunks.size(); ++k)
            tasks.push_back({e.get(), k});
    }
    std::atomic<bool> failed{false};
    try {
        pool.for_each(tasks.size(), [&](std::size_t i) {
            if (!deflate_chunk_of(*tasks[i].entry, tasks[i].chunk)) failed = true;
        });
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    if (failed) return archive_error("Nicht genug Speicher");

    std::uint64_t total = impl->header_bytes + 22;
    for (auto& e : impl->entries) {
        std::uint32_t crc = 0;
        for (std::size_t k = 0; k < e->chunks.size(); ++k) {
            std::size_t begin = k * deflate_chunk, end = std::min(e->size, begin + deflate_chunk);
            crc = static_cast<std::uint32_t>(crc32_combine(crc, e->chunk_crcs[k], static_cast<z_off_t>(end - begin)));
            e->compressed_size += e->chunks[k].size();
        }
        e->crc = crc;
        total += e->compressed_size;
    }
    if (total > zip_max_archive_size) return archive_error("Archiv ist größer als 4 GiB");

    zip_t* za = impl->archive.release();
    if (zip_close(za) != 0) {
        int code = zip_error_code_zip(zip_get_error(za));
        zip_discard(za);
        return archive_error(code);
    }

    zip_source_t* buffer = impl->buffer;
    if (zip_source_open(buffer) != 0) return archive_error(zip_error_code_zip(zip_source_error(buffer)));
    std::vector<std::uint8_t> out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(buffer, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        zip_source_close(buffer);
        return archive_error(ZIP_ER_INTERNAL);
    }
    out.resize(static_cast<std::size_t>(st.size));
    zip_int64_t n = zip_source_read(buffer, out.data(), out.size());
    zip_source_close(buffer);
    if (n < 0 || static_cast<std::uint64_t>(n) != st.size) return archive_error(ZIP_ER_READ);
    return out;
}

} // namespace qz
