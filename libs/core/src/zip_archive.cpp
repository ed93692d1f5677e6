#include "qz/core/zip_archive.h"

#include "qz/core/text.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace qz {

namespace {

constexpr std::string_view invalid_archive = "invalid Zip archive: ";
constexpr std::string_view unsupported_archive = "unsupported Zip archive: ";

// Short English details for libzip's error codes; the message a user sees is "invalid Zip archive: " +
// detail.
std::string detail_of(int code) {
    switch (code) {
    case ZIP_ER_NOZIP:
        return "Could not find EOCD";
    case ZIP_ER_INCONS:
        return "Inconsistent central directory";
    case ZIP_ER_EOF:
    case ZIP_ER_READ:
        return "Archive is truncated";
    case ZIP_ER_SEEK:
        return "Offset outside the archive";
    case ZIP_ER_MULTIDISK:
        return "Multi-disk archives are not supported";
    case ZIP_ER_MEMORY:
        return "Out of memory";
    case ZIP_ER_EXISTS:
        return "Duplicate filename";
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
        return "Corrupt compressed data";
    default: {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        std::string text = zip_error_strerror(&e);
        zip_error_fini(&e);
        return text;
    }
    }
}

Unexpected<Error> archive_error(int code) {
    if (code == ZIP_ER_CRC) return fail("Invalid checksum");
    return fail(std::string(invalid_archive) + detail_of(code));
}

Unexpected<Error> archive_error(std::string_view detail) {
    return fail(std::string(invalid_archive).append(detail));
}

struct ZipDiscard {
    void operator()(zip_t* za) const { zip_discard(za); }
};
struct ZipFileClose {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// An archive without entries: libzip writes nothing at all for it, so the end record is spelled out here.
constexpr std::uint8_t empty_archive[22] = {'P', 'K', 5, 6};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Reading

struct ZipReader::Impl {
    std::unique_ptr<zip_t, ZipDiscard> archive;
    std::uint64_t archive_size = 0;
    // Exact (raw) entry names to their index; the first of repeated names wins.
    std::unordered_map<std::string, std::uint64_t> names;
};

ZipReader::ZipReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

Result<ZipReader> ZipReader::open(std::span<const std::uint8_t> bytes) {
    // libzip takes an empty buffer for an empty archive; an end record needs at least 22 bytes.
    if (bytes.size() < sizeof empty_archive) return archive_error(ZIP_ER_NOZIP);

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        return archive_error(code);
    }
    // No ZIP_CHECKCONS: it rejects archives whose local headers differ from the central directory in ways
    // that do not matter for reading (version fields, for one). Every entry is checked on its own when it is
    // read.
    zip_t* za = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!za) {
        zip_source_free(source);
        int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        return archive_error(code);
    }
    zip_error_fini(&error);

    auto impl = std::make_unique<Impl>();
    impl->archive.reset(za);
    impl->archive_size = bytes.size();
    zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0) return archive_error(ZIP_ER_INCONS);
    impl->names.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!name) return archive_error(zip_error_code_zip(zip_get_error(za)));
        impl->names.emplace(name, static_cast<std::uint64_t>(i));
    }
    return ZipReader(std::move(impl));
}

std::size_t ZipReader::size() const {
    return static_cast<std::size_t>(zip_get_num_entries(impl_->archive.get(), 0));
}

bool ZipReader::contains(std::string_view name) const {
    return impl_->names.contains(std::string(name));
}

Result<ZipEntry> ZipReader::find(std::string_view name) const {
    auto it = impl_->names.find(std::string(name));
    if (it == impl_->names.end()) return fail("specified file not found in archive");

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(impl_->archive.get(), it->second, ZIP_FL_ENC_RAW, &st) != 0)
        return archive_error(zip_error_code_zip(zip_get_error(impl_->archive.get())));
    constexpr zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
    if ((st.valid & needed) != needed) return archive_error(ZIP_ER_INCONS);
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return fail(std::string(unsupported_archive) + "Encrypted files are not supported");
    if (!zip_compression_method_supported(st.comp_method, 0))
        return fail(std::string(unsupported_archive) + "Compression method not supported");

    return ZipEntry{it->second, st.size, st.comp_size, st.crc, st.comp_method};
}

namespace {

constexpr std::size_t raw_chunk = std::size_t{1} << 16;

// Output of an entry (a byte vector or a string) that grows with what the stream really yields, up to the
// declared size: a bomb that declares much cannot make us allocate more than a small multiple of its
// compressed bytes before it has delivered them.
template <class Buffer> struct GrowingOutput {
    Buffer& out;
    std::uint64_t declared;
    std::uint64_t filled = 0;

    GrowingOutput(Buffer& buffer, const ZipEntry& entry) : out(buffer), declared(entry.size) {
        constexpr std::uint64_t first_chunk = std::uint64_t{1} << 20;
        out.clear();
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

template <class Buffer> Result<void> check_crc(const Buffer& out, std::uint32_t expected) {
    auto crc = crc32_z(0, reinterpret_cast<const Bytef*>(out.data()), out.size());
    if (crc != expected) return fail("Invalid checksum");
    return {};
}

// Stored and deflated entries: their raw bytes come from libzip, exactly as many as the central directory
// declares, and are inflated here, so that every length is checked: too few raw bytes, a stream that ends
// early or one that yields even a byte more than declared is an error.
template <class Buffer> Result<void> read_raw_entry(zip_t* za, const ZipEntry& entry, Buffer& out) {
    std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(za, entry.index, ZIP_FL_COMPRESSED));
    if (!file) return archive_error(zip_error_code_zip(zip_get_error(za)));
    std::uint64_t raw_left = entry.compressed_size;
    // Reads up to `size` raw bytes; 0 means the archive ended before the entry's data did.
    auto read_raw = [&](void* to, std::uint64_t size) -> Result<std::uint64_t> {
        zip_int64_t n = zip_fread(file.get(), to, std::min(size, raw_left));
        if (n < 0) return archive_error(zip_error_code_zip(zip_file_get_error(file.get())));
        if (n == 0) return archive_error("Entry data is truncated");
        raw_left -= static_cast<std::uint64_t>(n);
        return static_cast<std::uint64_t>(n);
    };

    GrowingOutput<Buffer> output(out, entry);
    if (entry.method == ZIP_CM_STORE) {
        while (!output.full()) {
            std::uint64_t room = output.room();
            auto n = read_raw(output.next(), room);
            if (!n) return unexpected(std::move(n.error()));
            output.filled += *n;
        }
        return check_crc(out, entry.crc);
    }

    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return archive_error(ZIP_ER_MEMORY);
    std::unique_ptr<z_stream, decltype(&inflateEnd)> guard(&z, &inflateEnd);
    auto in = std::make_unique_for_overwrite<std::uint8_t[]>(raw_chunk);
    std::uint8_t probe; // takes what a stream yields past its declared size
    for (;;) {
        if (z.avail_in == 0 && raw_left > 0) {
            auto n = read_raw(in.get(), raw_chunk);
            if (!n) return unexpected(std::move(n.error()));
            z.next_in = in.get();
            z.avail_in = static_cast<uInt>(*n);
        }
        bool probing = output.full();
        if (probing) {
            z.next_out = &probe;
            z.avail_out = 1;
        } else {
            z.avail_out =
                static_cast<uInt>(std::min<std::uint64_t>(output.room(), 1u << 30)); // may reallocate
            z.next_out = output.next();
        }
        uInt before = z.avail_out;
        int status = inflate(&z, Z_NO_FLUSH);
        uInt produced = before - z.avail_out;
        if (probing && produced > 0) return archive_error("Entry is longer than its declared size");
        output.filled += produced;
        if (status == Z_STREAM_END) break;
        if (status == Z_MEM_ERROR) return archive_error(ZIP_ER_MEMORY);
        // With input and room for output inflate always progresses; no progress means the raw bytes ran out.
        if (status == Z_BUF_ERROR) return fail("Corrupt deflate stream: unexpected end");
        if (status != Z_OK) return fail("Corrupt deflate stream");
    }
    if (!output.full()) return archive_error("Entry is shorter than its declared size");
    return check_crc(out, entry.crc);
}

// Other methods that libzip decodes: read through it with a bounded buffer and one probe byte past the
// declared size; reaching the stream's end makes libzip compare the checksum.
template <class Buffer> Result<void> read_decoded_entry(zip_t* za, const ZipEntry& entry, Buffer& out) {
    std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(za, entry.index, 0));
    if (!file) return archive_error(zip_error_code_zip(zip_get_error(za)));
    auto file_error = [&] { return archive_error(zip_error_code_zip(zip_file_get_error(file.get()))); };
    GrowingOutput<Buffer> output(out, entry);
    while (!output.full()) {
        std::uint64_t room = output.room();
        zip_int64_t n = zip_fread(file.get(), output.next(), room);
        if (n < 0) return file_error();
        if (n == 0) return archive_error("Entry is shorter than its declared size");
        output.filled += static_cast<std::uint64_t>(n);
    }
    char probe;
    zip_int64_t n = zip_fread(file.get(), &probe, 1);
    if (n < 0) return file_error();
    if (n > 0) return archive_error("Entry is longer than its declared size");
    return {};
}

// Reads an entry whole into `out`. The declared size is only a promise, checked against what the data yields.
template <class Buffer>
Result<void> read_entry(zip_t* za, std::uint64_t archive_size, const ZipEntry& entry, Buffer& out) {
    if (entry.size > zip_max_entry_size) return archive_error("Entry is larger than 2 GiB");
    if (entry.compressed_size > archive_size) return archive_error("Entry data is truncated");
    if (entry.method == ZIP_CM_STORE && entry.compressed_size != entry.size)
        return archive_error("Stored entry's sizes differ");
    if (entry.method == ZIP_CM_STORE || entry.method == ZIP_CM_DEFLATE) return read_raw_entry(za, entry, out);
    return read_decoded_entry(za, entry, out);
}

} // namespace

Result<std::vector<std::uint8_t>> ZipReader::read(const ZipEntry& entry) const {
    std::vector<std::uint8_t> out;
    if (auto r = read_entry(impl_->archive.get(), impl_->archive_size, entry, out); !r)
        return unexpected(std::move(r.error()));
    return out;
}

Result<std::vector<std::uint8_t>> ZipReader::read(std::string_view name) const {
    auto entry = find(name);
    if (!entry) return unexpected(std::move(entry.error()));
    return read(*entry);
}

Result<std::string> ZipReader::read_text(std::string_view name) const {
    auto entry = find(name);
    if (!entry) return unexpected(std::move(entry.error()));
    std::string text;
    if (auto r = read_entry(impl_->archive.get(), impl_->archive_size, *entry, text); !r)
        return unexpected(std::move(r.error()));
    if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    return text;
}

// ---------------------------------------------------------------------------------------------------------------
// Writing

struct ZipWriter::Impl {
    zip_source_t* buffer = nullptr; // the archive's bytes; kept past zip_close so that they can be read back
    std::unique_ptr<zip_t, ZipDiscard> archive;
    std::vector<std::shared_ptr<const void>> keep_alive; // entry data, read only when the archive is closed

    ~Impl() {
        archive.reset();
        if (buffer) zip_source_free(buffer);
    }
};

ZipWriter::ZipWriter() = default;
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

Result<void> ZipWriter::add(std::string_view name, std::span<const std::uint8_t> data) {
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

    if (name.find('\0') != std::string_view::npos) return archive_error("Filename contains a NUL byte");
    std::string name_z(name); // libzip wants a terminated name
    zip_source_t* source = zip_source_buffer(za, size ? data : nullptr, size, 0);
    if (!source) return archive_error(zip_error_code_zip(zip_get_error(za)));
    zip_int64_t index = zip_file_add(za, name_z.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return archive_error(zip_error_code_zip(zip_get_error(za)));
    }
    // libzip reads the data only in zip_close.
    impl_->keep_alive.push_back(std::move(owner));
    auto idx = static_cast<zip_uint64_t>(index);
    // The date is 1980-01-01 00:00:00 in MS-DOS form: date (0 << 9) | (1 << 5) | 1, time 0.
    if (zip_set_file_compression(za, idx, ZIP_CM_DEFLATE, 6) != 0 ||
        zip_file_set_dostime(za, idx, 0, 0x0021, 0) != 0 ||
        zip_file_set_external_attributes(za, idx, 0, ZIP_OPSYS_UNIX, std::uint32_t{0100644} << 16) != 0)
        return archive_error(zip_error_code_zip(zip_get_error(za)));
    return {};
}

Result<std::vector<std::uint8_t>> ZipWriter::finish() {
    std::unique_ptr<Impl> impl = std::move(impl_);
    if (!impl) return std::vector<std::uint8_t>(std::begin(empty_archive), std::end(empty_archive));

    zip_t* za = impl->archive.release();
    if (zip_close(za) != 0) {
        int code = zip_error_code_zip(zip_get_error(za));
        zip_discard(za);
        return archive_error(code);
    }
    impl->keep_alive.clear();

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
