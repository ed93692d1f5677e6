/*
 * Tests the Zip writer and reader by round trips, by comparison with libzip and by changing single
 * header fields of good archives. Archives come from write_zip (the writer under test), from
 * build_zip (headers laid down by hand, with free choice of method, flags and packed bytes) or
 * from fixture files. walk finds the offsets of an archive's headers, put16 and put32 overwrite
 * fields there, and open_error or read_error turns the outcome into text to compare. Some damage
 * must be refused when opening, the rest when the entry is read.
 */
#include "qz/core/zip_archive.h"

#include <gtest/gtest.h>
#include <lzma.h>
#include <zip.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// The output of std::mt19937 is fixed by the standard, so a seed gives the same bytes everywhere.
// They hardly compress, which the size checks below rely on.
Bytes random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(rng());
    return b;
}

// An unreadable file is a non-fatal failure: the test goes on with empty bytes and then fails
// again when opening them.
Bytes load_fixture(const char* name) {
    auto path = std::filesystem::path(QZ_TEST_DATA) / "zip" / name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Zip numbers are little-endian. at() throws on an offset past the end, so a wrong offset in a
// test cannot read foreign memory.
std::uint16_t get16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
// The upper half is widened to unsigned before the shift; as a promoted int, a half of 0x8000 or
// more would overflow.
std::uint32_t get32(const Bytes& b, std::size_t at) {
    return get16(b, at) | std::uint32_t{get16(b, at + 2)} << 16;
}
// Overwrites in place and never changes the size, so offsets taken before a patch stay valid after
// it.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b.at(at) = static_cast<std::uint8_t>(v);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
// Grows the buffer first, since put16 writes into existing bytes only.
void append16(Bytes& b, std::uint16_t v) {
    b.resize(b.size() + 2), put16(b, b.size() - 2, v);
}
void append32(Bytes& b, std::uint32_t v) {
    b.resize(b.size() + 4), put32(b, b.size() - 4, v);
}

// The headers of one entry, located by walking the central directory of an archive without a comment.
struct Headers {
    std::string name;
    std::size_t central = 0; // offset of the central directory header
    std::size_t local = 0;   // offset of the local header
};

// The end record has 22 bytes when its comment is empty, and it comes last, also after Zip64
// records. With a comment, or fewer than 22 bytes, this offset would be wrong.
std::size_t eocd_offset(const Bytes& zip) {
    return zip.size() - 22;
}

// Trusts the end record: the entry count at +10 and the directory offset at +16. Call it before
// damaging those fields, as the tests do with their good copy.
std::vector<Headers> walk(const Bytes& zip) {
    std::size_t eocd = eocd_offset(zip);
    EXPECT_EQ(get32(zip, eocd), 0x06054b50u);
    std::vector<Headers> out;
    std::size_t at = get32(zip, eocd + 16);
    for (unsigned i = 0; i < get16(zip, eocd + 10); ++i) {
        EXPECT_EQ(get32(zip, at), 0x02014b50u);
        // In a central header the name's length is at +28 and the name itself follows the 46 fixed
        // bytes.
        std::size_t name_len = get16(zip, at + 28);
        Headers h;
        h.name.assign(zip.begin() + static_cast<std::ptrdiff_t>(at + 46),
                      zip.begin() + static_cast<std::ptrdiff_t>(at + 46 + name_len));
        h.central = at;
        // This field points back at the local header; patching it at +42 redirects the entry to
        // other data.
        h.local = get32(zip, at + 42);
        out.push_back(h);
        // The next header starts after the fixed part, the name, the extra field (+30) and the
        // entry comment (+32).
        at += 46 + name_len + get16(zip, at + 30) + get16(zip, at + 32);
    }
    return out;
}

Bytes raw_deflate(const Bytes& data) {
    z_stream z{};
    // Negative window bits give a bare deflate stream without zlib's header and checksum, which is
    // the form a Zip entry holds.
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound is the largest possible output, so one call with Z_FINISH must reach the end of
    // the stream.
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Zip's form of an LZMA entry: version, the properties' length and the properties, then the LZMA1 data,
// with or without an end marker.
Bytes zip_lzma(const Bytes& data, bool end_marker) {
    lzma_options_lzma options;
    EXPECT_FALSE(lzma_lzma_preset(&options, 6));
    // The extended LZMA1 filter is used because its flags let the caller choose whether the end
    // marker is written.
    options.ext_flags = end_marker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    // The filter list has no count; the LZMA_VLI_UNKNOWN entry ends it.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // Two version bytes, the length 5 in two bytes and five zeros as room for the properties,
    // which are encoded over them from offset 4. The LZMA data then starts at offset 9.
    Bytes out = {9, 20, 5, 0, 0, 0, 0, 0, 0};
    std::uint32_t props_size = 0;
    EXPECT_EQ(lzma_properties_size(&props_size, &filters[0]), LZMA_OK);
    EXPECT_EQ(props_size, 5u);
    EXPECT_EQ(lzma_properties_encode(&filters[0], out.data() + 4), LZMA_OK);
    lzma_stream s = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_raw_encoder(&s, filters), LZMA_OK);
    // Half as much again as the input, plus a fixed amount that also covers empty data, so a
    // single call can finish the stream.
    Bytes packed(data.size() + data.size() / 2 + 1024);
    s.next_in = data.data();
    s.avail_in = data.size();
    s.next_out = packed.data();
    s.avail_out = packed.size();
    EXPECT_EQ(lzma_code(&s, LZMA_FINISH), LZMA_STREAM_END);
    packed.resize(s.total_out);
    lzma_end(&s);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// One entry of a hand-made archive: the bytes stored are `data` for method 0 and its deflate stream for
// method 8 (none at all for empty data, as some writers do); other methods store `packed`, or else `data`
// as it stands.
struct RawEntry {
    std::string name;
    Bytes data;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    // An absent value means "pack the data by method"; a present one is stored as it is, even if
    // it is empty or does not fit the data.
    std::optional<Bytes> packed = std::nullopt;
};

// Lays out local headers with their data, then the central directory, then the end record. No
// field is checked against another, so entries that contradict themselves can be built.
Bytes build_zip(const std::vector<RawEntry>& entries) {
    Bytes zip, central;
    for (const auto& e : entries) {
        // Given bytes come before the method. Method 8 with empty data stores no bytes at all, not
        // even an empty deflate stream.
        Bytes stored = e.packed ? *e.packed : e.method == 8 && !e.data.empty() ? raw_deflate(e.data) : e.data;
        // Checksum and full size come from data even when packed bytes are given. A test that
        // changes only data thus gets headers that disagree with the stream.
        auto crc = static_cast<std::uint32_t>(crc32(0, e.data.data(), static_cast<uInt>(e.data.size())));
        // Taken before the local header is appended, as the central header must point at its first
        // byte.
        auto local_offset = static_cast<std::uint32_t>(zip.size());
        // Both headers share the fields from the needed version to the extra length in the same
        // order, so one function writes them. The central one adds fields before and after.
        auto header = [&](Bytes& out, bool is_central) {
            append32(out, is_central ? 0x02014b50 : 0x04034b50);
            // The high byte 3 marks the entry as made on Unix, which gives the upper half of the
            // external attributes their meaning as a file mode.
            if (is_central) append16(out, 0x0314);
            append16(out, 20);
            append16(out, e.flags);
            append16(out, e.method);
            append16(out, 0);      // time
            // Packs month 1 and day 1 (1 << 5 | 1); a plain 0 would name no valid day.
            append16(out, 0x0021); // date
            append32(out, crc);
            append32(out, static_cast<std::uint32_t>(stored.size()));
            append32(out, static_cast<std::uint32_t>(e.data.size()));
            append16(out, static_cast<std::uint16_t>(e.name.size()));
            append16(out, 0); // extra
            if (is_central) {
                append16(out, 0); // comment
                append16(out, 0); // disk
                append16(out, 0); // internal attributes
                // The Unix mode sits in the upper 16 bits: a regular file, readable by all and
                // writable by its owner.
                append32(out, 0100644u << 16);
                append32(out, local_offset);
            }
            out.insert(out.end(), e.name.begin(), e.name.end());
        };
        header(zip, false);
        zip.insert(zip.end(), stored.begin(), stored.end());
        // Central headers collect in a buffer of their own, because the directory must follow the
        // data of the last entry.
        header(central, true);
    }
    // Must be read before the directory is appended, or it would point at the directory's end.
    auto central_offset = static_cast<std::uint32_t>(zip.size());
    zip.insert(zip.end(), central.begin(), central.end());
    append32(zip, 0x06054b50);
    append16(zip, 0);
    append16(zip, 0);
    // The count appears twice, for this disk and for the whole archive. It has 16 bits, so the
    // 20'000 entries of the largest test fit.
    append16(zip, static_cast<std::uint16_t>(entries.size()));
    append16(zip, static_cast<std::uint16_t>(entries.size()));
    append32(zip, static_cast<std::uint32_t>(central.size()));
    append32(zip, central_offset);
    // The comment's length of 0 is what lets eocd_offset count back from the end.
    append16(zip, 0);
    return zip;
}

// If finish fails, the failure is recorded and empty bytes come back, so the caller continues with
// something that is no archive.
Bytes write_zip(const std::vector<std::pair<std::string, Bytes>>& entries) {
    qz::ZipWriter w;
    for (const auto& [name, data] : entries)
        EXPECT_TRUE(w.add(name, data));
    auto out = w.finish();
    EXPECT_TRUE(out);
    return out ? *out : Bytes{};
}

// Success gives the word "opened", so one string comparison covers both outcomes and a failing
// test prints what happened.
std::string open_error(const Bytes& zip) {
    auto r = qz::ZipReader::open(zip);
    return r ? std::string("opened") : r.error().to_string();
}

// Errors from opening and from reading come out alike. A test that needs to know the stage has to
// compare the exact message.
std::string read_error(const Bytes& zip, std::string_view name) {
    auto r = qz::ZipReader::open(zip);
    if (!r) return r.error().to_string();
    auto data = r->read(name);
    return data ? std::string("read") : data.error().to_string();
}

TEST(ZipArchive, WriteThenReadGivesEveryEntryBack) {
    const std::string doc = "{\n  \"name\": \"Wurst \xc3\xa4\"\n}";
    const Bytes pixels = random_bytes(300'000, 1);
    // This entry goes in as a shared pointer, the one next to it as a plain vector, so both forms
    // of add are covered.
    auto shared = std::make_shared<const Bytes>(bytes_of(std::string(200'000, 'x')));

    qz::ZipWriter w;
    ASSERT_TRUE(w.add_text("document.json", doc));
    ASSERT_TRUE(w.add("assets/7.rgba", pixels));
    ASSERT_TRUE(w.add("assets/8.snd", shared));
    ASSERT_TRUE(w.add("assets/9.rgba", Bytes{}));
    auto zip = w.finish();
    // GoogleTest evaluates the text after << only when the check fails, so error() is not asked of
    // a good result.
    ASSERT_TRUE(zip) << zip.error().to_string();
    // The 300'000 random bytes stay about as large as they are. The remaining 20'000 cover all
    // headers and the 200'000 equal bytes only if those are deflated.
    EXPECT_LT(zip->size(), pixels.size() + 20'000); // the repeated bytes are compressed

    auto r = qz::ZipReader::open(*zip);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->size(), 4u);
    EXPECT_EQ(r->read_text("document.json").value(), doc);
    EXPECT_EQ(r->read("assets/7.rgba").value(), pixels);
    EXPECT_EQ(r->read("assets/8.snd").value(), *shared);
    EXPECT_EQ(r->read("assets/9.rgba").value(), Bytes{});
    EXPECT_TRUE(r->contains("assets/8.snd"));
    EXPECT_FALSE(r->contains("assets/8"));

    std::vector<std::string> order;
    // The directory must list the entries in the order they were added, not sorted.
    for (const auto& h : walk(*zip))
        order.push_back(h.name);
    EXPECT_EQ(order,
              (std::vector<std::string>{"document.json", "assets/7.rgba", "assets/8.snd", "assets/9.rgba"}));
}

TEST(ZipArchive, WrittenHeadersCarryTheFixedLayout) {
    // Incompressible data too must be deflated, not stored.
    auto zip = write_zip({{"document.json", bytes_of("{}")},
                          {"assets/1.rgba", random_bytes(5000, 2)},
                          {"assets/2.snd", {}},
                          {"assets/\xc3\xa4.snd", bytes_of("x")}});
    std::size_t eocd = eocd_offset(zip);
    EXPECT_EQ(get16(zip, eocd + 20), 0) << "archive comment";
    auto headers = walk(zip);
    ASSERT_EQ(headers.size(), 4u);
    // Bit 11 of the flags says that the name is UTF-8. The fourth entry has a non-ASCII name and
    // so needs it.
    EXPECT_EQ(get16(zip, headers[3].central + 8) & 0x800, 0x800) << "UTF-8 name flag";
    for (const auto& h : headers) {
        SCOPED_TRACE(h.name);
        EXPECT_NE(h.name.back(), '/');
        EXPECT_EQ(get16(zip, h.central + 4) >> 8, 3) << "made by Unix";
        EXPECT_EQ(get16(zip, h.central + 8) & 1, 0) << "encrypted";
        // Method 8 is deflate. It is expected for the empty entry as well.
        EXPECT_EQ(get16(zip, h.central + 10), 8) << "method";
        EXPECT_EQ(get16(zip, h.central + 12), 0) << "time";
        EXPECT_EQ(get16(zip, h.central + 14), 0x0021) << "date";
        // The same mode that build_zip writes: a regular file with 0644.
        EXPECT_EQ(get32(zip, h.central + 38), 0100644u << 16) << "external attributes";
        EXPECT_EQ(get16(zip, h.central + 32), 0) << "entry comment";
        EXPECT_EQ(get16(zip, h.central + 30), 0) << "extra fields (no other time stamps)";

        // The local header lacks the "made by" field, so its flags, method, time and date each lie
        // two bytes lower than in the central header.
        EXPECT_EQ(get32(zip, h.local), 0x04034b50u);
        EXPECT_EQ(get16(zip, h.local + 6) & 1, 0) << "local: encrypted";
        EXPECT_EQ(get16(zip, h.local + 8), 8) << "local: method";
        EXPECT_EQ(get16(zip, h.local + 10), 0) << "local: time";
        EXPECT_EQ(get16(zip, h.local + 12), 0x0021) << "local: date";
        EXPECT_EQ(get16(zip, h.local + 28), 0) << "local: extra fields";
    }
}

// The archive libzip makes when it deflates the entries itself, as the writer did before it deflated them.
Bytes libzip_archive(const std::vector<std::pair<std::string, Bytes>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer source that libzip writes the archive into, so no file is needed.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // zip_close gives up the archive's reference to the buffer. This extra one keeps the finished
    // bytes readable afterwards.
    zip_source_keep(buffer);
    for (const auto& [name, data] : entries) {
        // libzip does not copy this data and reads it as late as zip_close, so the entries must
        // live until then.
        zip_source_t* src = zip_source_buffer(za, data.empty() ? nullptr : data.data(), data.size(), 0);
        auto idx = static_cast<zip_uint64_t>(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8));
        zip_set_file_compression(za, idx, ZIP_CM_DEFLATE, 6);
        // Fixed time, date and mode; with libzip's own defaults the archive would change with the
        // clock and could never match the writer's bytes.
        zip_file_set_dostime(za, idx, 0, 0x0021, 0);
        zip_file_set_external_attributes(za, idx, 0, ZIP_OPSYS_UNIX, 0100644u << 16);
    }
    // The compression and writing happen here, not in zip_file_add.
    EXPECT_EQ(zip_close(za), 0);
    zip_stat_t st;
    // The size is known and the bytes can be read only after closing the archive and opening the
    // source.
    zip_source_open(buffer);
    zip_source_stat(buffer, &st);
    Bytes out(st.size);
    zip_source_read(buffer, out.data(), out.size());
    zip_source_close(buffer);
    // Drops the reference kept above.
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

// Every entry as libzip reads it back, in directory order, with the method and the time it reports.
std::vector<std::pair<std::string, Bytes>> libzip_entries(const Bytes& zip) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(zip.data(), zip.size(), 0, &error);
    // ZIP_CHECKCONS makes libzip compare the local headers with the central directory, so
    // contradictions count as errors when opening.
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    std::vector<std::pair<std::string, Bytes>> out;
    EXPECT_TRUE(za) << zip_error_strerror(&error);
    // The empty list then also fails the caller's comparison.
    if (!za) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        Bytes data(st.size);
        // One read must give the full declared size; a shorter count means a broken stream.
        EXPECT_EQ(zip_fread(f, data.data(), data.size()), static_cast<zip_int64_t>(st.size)) << st.name;
        EXPECT_EQ(zip_fclose(f), 0) << st.name << ": checksum";
        out.emplace_back(st.name, std::move(data));
    }
    zip_close(za);
    zip_error_fini(&error);
    return out;
}

// Entries on both sides of the deflate chunk size (1 MiB), and past the size from which libzip gives local
// headers a Zip64 field.
std::vector<std::pair<std::string, Bytes>> mixed_entries() {
    Bytes text;
    // A little over five chunks, so the last one is partly filled. The multiplications spread the
    // ids, which keeps the text from being one short repeated pattern.
    for (int i = 0; text.size() < (5u << 20) + 321; ++i) {
        std::string line = "    {\"id\": " + std::to_string(i * 7919 % 100'003) + ", \"x\": " + std::to_string(i % 977) + "},\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    Bytes pixels = random_bytes(3u << 20, 9);
    // Every third byte is fixed, so the chunks really shrink but are not trivial.
    for (std::size_t i = 0; i < pixels.size(); i += 3) pixels[i] = 255; // compressible, a little
    // Two of the sounds mark the border: one has exactly one chunk, the other a single byte more
    // and so a second chunk with one byte. The empty entry has no data to split.
    return {{"document.json", text},
            {"assets/1.rgba", pixels},
            {"assets/2.snd", random_bytes(1u << 20, 10)},
            {"assets/3.snd", random_bytes((1u << 20) + 1, 11)},
            {"assets/4.rgba", {}},
            {"assets/\xc3\xa4.snd", bytes_of("small")}};
}

TEST(ZipArchive, WriterMakesWhatLibzipMadeForEntriesOfOneChunk) {
    std::vector<std::pair<std::string, Bytes>> small = {{"document.json", bytes_of("{\n  \"a\": 1\n}")},
                                                        {"assets/1.rgba", random_bytes(300'000, 12)},
                                                        {"assets/2.snd", Bytes(1u << 20, 7)},
                                                        {"assets/3.snd", {}},
                                                        {"assets/\xc3\xa4.snd", bytes_of("x")}};
    // Up to one chunk, an entry is a single deflate stream with libzip's settings, so the whole
    // archives agree byte for byte. The 1 MiB entry sits exactly on that limit. A change of level
    // or header fields in the writer shows up here.
    EXPECT_EQ(write_zip(small), libzip_archive(small));
}

TEST(ZipArchive, ParallelSaveReadsBackEverywhereWithTheSameEntries) {
    const auto entries = mixed_entries();
    // No workers means everything runs on the calling thread; three workers and the caller make
    // four threads. The chunks must be joined in order, whichever thread finishes first.
    qz::WorkerPool alone(0), four(3);
    auto write_with = [&](qz::WorkerPool& pool) {
        qz::ZipWriter w;
        for (const auto& [name, data] : entries)
            EXPECT_TRUE(w.add(name, data));
        // finish takes the pool, so the deflating can be spread over its threads.
        return w.finish(pool).value();
    };
    const Bytes zip = write_with(qz::WorkerPool::shared());
    EXPECT_EQ(write_with(alone), zip) << "the bytes depend on the threads";
    EXPECT_EQ(write_with(four), zip) << "the bytes depend on the threads";

    // Our reader and libzip read every entry back as it was given, in order.
    auto r = qz::ZipReader::open(zip);
    ASSERT_TRUE(r) << r.error().to_string();
    ASSERT_EQ(r->size(), entries.size());
    for (const auto& [name, data] : entries)
        EXPECT_EQ(r->read(name).value(), data) << name;
    // An independent reader shows that the joined chunks form one valid deflate stream with the
    // right checksum.
    EXPECT_EQ(libzip_entries(zip), entries);

    // The headers are the ones libzip writes when it deflates itself: only sizes, offsets and the
    // compressed bytes of entries of more than one chunk differ.
    const Bytes reference = libzip_archive(entries);
    auto ours = walk(zip), theirs = walk(reference);
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(ours[i].name);
        EXPECT_EQ(ours[i].name, theirs[i].name);
        // The gaps in this list are intended: +20 and +22 hold the compressed size and +42 the
        // local offset, which may differ. Checksum (+16) and full size (+24) must agree.
        for (std::size_t at : {4u, 6u, 8u, 10u, 12u, 14u, 16u, 18u, 24u, 26u, 28u, 30u, 32u, 34u, 36u, 38u, 40u})
            EXPECT_EQ(get16(zip, ours[i].central + at), get16(reference, theirs[i].central + at)) << "central +" << at;
        // In the local header the compressed size is at +18 and +20 and left out for the same
        // reason.
        for (std::size_t at : {4u, 6u, 8u, 10u, 12u, 14u, 16u, 22u, 24u, 26u, 28u})
            EXPECT_EQ(get16(zip, ours[i].local + at), get16(reference, theirs[i].local + at)) << "local +" << at;
    }
}

// Exit status of a program run with these arguments, without a shell; -1 when it cannot be started.
int run(std::vector<std::string> args) {
    // The array points into the strings of args, which is this function's own copy, so the
    // pointers stay valid until the program has started.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // The argument list must end with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Sends the program's standard output to nowhere; its error output stays visible in the test
    // log.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    // Searches PATH for the program. The error is the return value, not errno.
    int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal has no exit status and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ZipArchive, UnzipTestsTheSavedArchive) {
    const Bytes zip = write_zip(mixed_entries());
    // The process id in the name keeps test runs at the same time from sharing one file.
    auto path = std::filesystem::temp_directory_path() / ("qz_zip_test_" + std::to_string(getpid()) + ".zip");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before unzip reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), std::streamsize(zip.size()));
    // -t unpacks to memory and compares the checksums, and 0 means no errors or warnings. Where
    // unzip is not installed, run gives -1 and the test fails.
    EXPECT_EQ(run({"unzip", "-tq", path.string()}), 0);
    std::filesystem::remove(path);
}

TEST(ZipArchive, WriterRefusesARepeatedName) {
    qz::ZipWriter w;
    ASSERT_TRUE(w.add("assets/1.rgba", bytes_of("a")));
    auto again = w.add("assets/1.rgba", bytes_of("b"));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().to_string(), "Ungültiges Zip-Archiv: Doppelter Dateiname");
    // The length of 3 is given by hand; from the plain literal the view would stop before the zero
    // byte.
    EXPECT_EQ(w.add_text(std::string_view("a\0b", 3), "").error().to_string(),
              "Ungültiges Zip-Archiv: Dateiname enthält ein NUL-Byte");
    // The byte 0xFF occurs nowhere in valid UTF-8.
    EXPECT_EQ(w.add_text("\xff", "").error().to_string(), "Ungültiges Zip-Archiv: Dateiname ist kein UTF-8");
    // The failures leave the archive as it was.
    auto zip = w.finish();
    ASSERT_TRUE(zip);
    auto r = qz::ZipReader::open(*zip);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 1u);
    // The refused second entry must not have replaced the first one's data.
    EXPECT_EQ(r->read_text("assets/1.rgba").value(), "a");
}

TEST(ZipArchive, EmptyWriterGivesAnEmptyArchive) {
    qz::ZipWriter w;
    auto zip = w.finish();
    ASSERT_TRUE(zip);
    auto r = qz::ZipReader::open(*zip);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->size(), 0u);
}

TEST(ZipArchive, ReaderFindsStoredAndDeflatedEntriesByExactName) {
    const std::string latin1_name = "b\xe4r.bin"; // not UTF-8: must still match byte for byte
    // One name has a capital letter, one holds a byte that is not UTF-8, and "empty" is marked as
    // deflated but has no stored bytes.
    auto zip = build_zip({{"notes.txt", bytes_of("stored text")},
                          {"Assets/1.rgba", bytes_of("upper")},
                          {latin1_name, bytes_of("raw name")},
                          {"document.json", bytes_of("{\"a\": 1}"), 8},
                          {"empty", {}, 8}});
    auto r = qz::ZipReader::open(zip);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->read_text("notes.txt").value(), "stored text");
    EXPECT_EQ(r->read_text("document.json").value(), "{\"a\": 1}");
    EXPECT_EQ(r->read_text(latin1_name).value(), "raw name");
    // Without any deflate stream an inflater would report an early end, so a compressed size of 0
    // has to count as empty data.
    EXPECT_EQ(r->read("empty").value(), Bytes{});
    // Names are compared with their case: the archive holds "Assets/1.rgba".
    EXPECT_FALSE(r->contains("assets/1.rgba"));
    EXPECT_EQ(r->read("assets/1.rgba").error().to_string(), "Datei nicht im Archiv gefunden");
}

TEST(ZipArchive, ReaderTakesEntriesWithDataDescriptors) {
    // Written by a streaming writer: local headers carry no sizes, the data descriptors after the data do.
    auto zip = load_fixture("data_descriptor.zip");
    auto r = qz::ZipReader::open(zip);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->read_text("document.json").value(), "{\"streamed\": true}");
    Bytes expected;
    // All byte values forty times over, 10'240 bytes in total.
    for (int i = 0; i < 40; ++i)
        for (int b = 0; b < 256; ++b)
            expected.push_back(static_cast<std::uint8_t>(b));
    EXPECT_EQ(r->read("assets/1.snd").value(), expected);
}

TEST(ZipArchive, ReaderTakesZip64Records) {
    // Zip64 extra fields in the central headers (their 32-bit fields read 0xFFFFFFFF) and Zip64 end records.
    auto zip = load_fixture("zip64.zip");
    // An ASSERT inside the lambda leaves just the lambda, so the test goes on after a failed
    // check.
    auto check = [](const Bytes& z) {
        auto r = qz::ZipReader::open(z);
        ASSERT_TRUE(r) << r.error().to_string();
        EXPECT_EQ(r->read_text("document.json").value(), "{\"zip64\": true}");
        Bytes sound;
        for (int i = 0; i < 100; ++i)
            sound.insert(sound.end(), {0, 1, 2});
        EXPECT_EQ(r->read("assets/2.snd").value(), sound);
    };
    check(zip);
    // Make the plain end record defer to the Zip64 one.
    std::size_t eocd = eocd_offset(zip);
    // All bits set in the counts (+8, +10), the size (+12) and the offset (+16) means that the
    // true values are in the Zip64 record.
    put16(zip, eocd + 8, 0xFFFF), put16(zip, eocd + 10, 0xFFFF);
    put32(zip, eocd + 12, 0xFFFFFFFF), put32(zip, eocd + 16, 0xFFFFFFFF);
    check(zip);
    // The locator is 20 bytes long and lies directly before the end record. Without it the values
    // just set to all ones cannot be resolved.
    put32(zip, eocd - 20, 0); // the Zip64 locator's signature
    EXPECT_EQ(open_error(zip), "Ungültiges Zip-Archiv: Zip64-Endeintrag nicht gefunden");
}

TEST(ZipArchive, LookUpRefusesEntriesItCannotDecode) {
    auto zip = load_fixture("bzip2.zip");
    auto r = qz::ZipReader::open(zip);
    ASSERT_TRUE(r) << r.error().to_string();
    // contains looks for the name alone. The method is checked when an entry is handed out by find
    // or entry, so an archive with one undecodable entry still opens.
    EXPECT_TRUE(r->contains("document.json"));
    EXPECT_EQ(r->find("document.json").error().to_string(),
              "Nicht unterstütztes Zip-Archiv: Kompressionsverfahren wird nicht unterstützt");
    EXPECT_EQ(r->entry(0).error().to_string(), "Nicht unterstütztes Zip-Archiv: Kompressionsverfahren wird nicht unterstützt");
    // An entry built by hand, not obtained from the reader, is checked by read as well.
    EXPECT_EQ(r->read(qz::ZipEntry{}).error().to_string(),
              "Nicht unterstütztes Zip-Archiv: Kompressionsverfahren wird nicht unterstützt");

    // Bit 0 of the flags marks an encrypted entry; the data is plain, as the flag alone must lead
    // to the refusal.
    auto encrypted = build_zip({{"secret", bytes_of("xxxxxxxxxxxxxxxx"), 0, 1}});
    r = qz::ZipReader::open(encrypted);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->find("secret").error().to_string(),
              "Nicht unterstütztes Zip-Archiv: Verschlüsselte Dateien werden nicht unterstützt");
    EXPECT_EQ(r->entry(0).error().to_string(), "Nicht unterstütztes Zip-Archiv: Verschlüsselte Dateien werden nicht unterstützt");
}

TEST(ZipArchive, ReaderTakesLzmaEntries) {
    auto fixture = load_fixture("lzma.zip");
    auto r = qz::ZipReader::open(fixture);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->read_text("document.json").value(), "{\"lzma\": true}");

    const Bytes text = bytes_of(std::string(5000, 'a') + "middle" + std::string(5000, 'b'));
    const Bytes noise = random_bytes(70'000, 6);
    // Flag bit 1 tells that the LZMA stream has an end marker. Without it the end is known from
    // the declared size alone, and that must also work for an entry of no bytes.
    auto zip = build_zip({{"marked", text, 14, 2, zip_lzma(text, true)},
                          {"unmarked", noise, 14, 0, zip_lzma(noise, false)},
                          {"empty", {}, 14, 0, zip_lzma({}, false)}});
    r = qz::ZipReader::open(zip);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->read("marked").value(), text);
    EXPECT_EQ(r->read("unmarked").value(), noise);
    EXPECT_EQ(r->read("empty").value(), Bytes{});
}

TEST(ZipArchive, LzmaEntriesAreCheckedLikeDeflatedOnes) {
    const Bytes text = bytes_of(std::string(3000, 'q') + "tail");
    const Bytes packed = zip_lzma(text, false);
    const std::string invalid = "Ungültiges Zip-Archiv: ";
    struct Case {
        const char* what;
        std::function<void(RawEntry&)> patch;
        std::string error; // exact text; empty: any failure
    };
    // The patches change the entry before its headers are built. Changing data alters checksum and
    // size but not the packed stream; changing packed leaves the headers right and damages the
    // stream. In packed, offset 2 is the properties' length, 4 their first byte, and 20 lies in
    // the LZMA data.
    const Case cases[] = {
        {"checksum", [](RawEntry& e) { e.data.back() ^= 1; }, "Ungültige Prüfsumme"},
        {"declared size too large", [](RawEntry& e) { e.data.push_back('x'); }, ""},
        {"declared size too small", [](RawEntry& e) { e.data.pop_back(); }, ""},
        {"properties of 4 bytes", [](RawEntry& e) { e.packed->at(2) = 4; }, invalid + "Ungültiger LZMA-Kopf"},
        {"only a header", [](RawEntry& e) { e.packed->resize(7); }, invalid + "Ungültiger LZMA-Kopf"},
        {"impossible properties", [](RawEntry& e) { e.packed->at(4) = 0xFF; },
         invalid + "Ungültiger LZMA-Kopf"},
        {"data cut short", [](RawEntry& e) { e.packed->resize(e.packed->size() / 2); }, ""},
        {"data damaged", [](RawEntry& e) { e.packed->at(20) ^= 0x55; }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so one patch does not carry over to the next.
        RawEntry entry{"e", text, 14, 0, packed};
        c.patch(entry);
        std::string error = read_error(build_zip({entry}), "e");
        EXPECT_NE(error, "read");
        // Where no text is given, the damage may show in different ways, and it is enough that the
        // read fails.
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(ZipArchive, EntriesByIndexCarryTheirDecodedNames) {
    auto zip = build_zip({{"LIBRARY\\Symbol 1.xml", bytes_of("a")},
                          {"\x84rger/\xa0\xe1.xml", bytes_of("b")}, // code page 437: ä, á, ß
                          {"b\xc3\xa4r.xml", bytes_of("c")},        // UTF-8 without the flag
                          {"flagged \xc3\xa4\xff", bytes_of("d"), 0, 0x800},
                          {"folder/", {}}});
    auto r = qz::ZipReader::open(zip);
    ASSERT_TRUE(r) << r.error().to_string();
    // Names that are not UTF-8 are decoded by code page 437, so 0x84 becomes ä. Under the UTF-8
    // flag a bad byte becomes U+FFFD instead. Backslashes and the slash at the end of a folder
    // stay.
    const std::vector<std::string> names = {"LIBRARY\\Symbol 1.xml", "\xc3\xa4rger/\xc3\xa1\xc3\x9f.xml",
                                            "b\xc3\xa4r.xml", "flagged \xc3\xa4\xef\xbf\xbd", "folder/"};
    ASSERT_EQ(r->size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(i);
        auto entry = r->entry(i);
        ASSERT_TRUE(entry) << entry.error().to_string();
        EXPECT_EQ(entry->index, i);
        EXPECT_EQ(entry->name, names[i]);
        // find takes the strings from names() and gives an entry that carries the decoded name, so
        // the two may differ for the same entry.
        EXPECT_EQ(r->find(r->names()[i]).value().name, names[i]);
    }
    EXPECT_EQ(r->read(r->entry(3).value()).value(), bytes_of("d"));
    // The index one past the last gives an error value, not undefined behaviour.
    EXPECT_EQ(r->entry(names.size()).error().to_string(), "Datei nicht im Archiv gefunden");
}

TEST(ZipArchive, CountedReadsTakeWhatTheDataYields) {
    const Bytes big = random_bytes(40'000, 7);
    auto zip = build_zip({{"stored", bytes_of("0123456789")},
                          {"deflated", big, 8},
                          {"lzma", big, 14, 0, zip_lzma(big, true)},
                          {"liar", Bytes(1000, 'z'), 8}});
    // The last entry claims 1.9 GiB: its read fails on its length, having taken only what it inflated.
    put32(zip, walk(zip)[3].central + 24, 0x7A000000u);
    auto r = qz::ZipReader::open(zip);
    ASSERT_TRUE(r) << r.error().to_string();
    // Enough for the first two entries, 10 + 40'000 bytes, which leaves 19'990.
    qz::LoadBudget unpacked(60'000);
    EXPECT_EQ(r->read_counted(r->entry(0).value(), unpacked).value(), bytes_of("0123456789"));
    EXPECT_EQ(r->read_counted(r->entry(1).value(), unpacked).value(), big);
    EXPECT_EQ(unpacked.left(), 60'000u - 10 - big.size());
    EXPECT_EQ(r->read_counted(r->entry(3).value(), unpacked).error().to_string(),
              "Ungültiges Zip-Archiv: Eintrag ist kürzer als angegeben");
    // The failed read still costs the 1000 bytes it produced, leaving 18'990. Neither nothing nor
    // the claimed size is taken off.
    EXPECT_EQ(unpacked.left(), 60'000u - 10 - big.size() - 1000);
    // Running out of data is no overrun of the budget, so the flag must stay clear until the LZMA
    // entry asks for 40'000 bytes.
    EXPECT_FALSE(unpacked.exceeded());
    // What is left does not hold the LZMA entry: it stops there, whatever its header says.
    EXPECT_EQ(r->read_counted(r->entry(2).value(), unpacked).error().to_string(),
              "Ungültiges Zip-Archiv: Die Einträge sind entpackt größer als die Grenze");
    EXPECT_TRUE(unpacked.exceeded());

    // A stored entry is counted too, although nothing is inflated: ten bytes do not fit in five.
    qz::LoadBudget tiny(5);
    EXPECT_EQ(r->read_counted(r->entry(0).value(), tiny).error().to_string(),
              "Ungültiges Zip-Archiv: Die Einträge sind entpackt größer als die Grenze");
}

TEST(ZipArchive, CountedReadOfABombStopsAtTheLimit) {
    // Far more zeros than the limit, declared as nearly 2 GiB: the count stops the stream after one MiB.
    Bytes zeros(16u << 20, 0);
    auto zip = build_zip({{"bomb", zeros, 8}});
    zeros = {};
    // Just below 2 GiB, because a larger claim would be refused for its size before the budget is
    // tried.
    put32(zip, walk(zip)[0].central + 24, 0x7FFFFFFFu);
    auto r = qz::ZipReader::open(zip);
    ASSERT_TRUE(r);
    qz::LoadBudget unpacked(1u << 20);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(r->read_counted(r->entry(0).value(), unpacked).error().to_string(),
              "Ungültiges Zip-Archiv: Die Einträge sind entpackt größer als die Grenze");
    // Too little time for a reader that first fills or inflates the declared size.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST(ZipArchive, MissingEntryIsNotFound) {
    auto zip = write_zip({{"document.json", bytes_of("{}")}});
    auto r = qz::ZipReader::open(zip);
    ASSERT_TRUE(r);
    for (auto error : {r->find("assets/1.rgba").error(), r->read("assets/1.rgba").error(),
                       r->read_text("Document.json").error()})
        EXPECT_EQ(error.to_string(), "Datei nicht im Archiv gefunden");
}

TEST(ZipArchive, TextEntryMustBeUtf8) {
    // 0xC3 opens a sequence of two bytes, but 0x28 cannot continue it. 0xC0 0xAF is a slash
    // written in two bytes where one suffices, which UTF-8 forbids.
    auto zip = write_zip({{"document.json", Bytes{'{', 0xC3, 0x28, '}'}}, {"overlong", Bytes{0xC0, 0xAF}}});
    auto r = qz::ZipReader::open(zip);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->read_text("document.json").error().to_string(), "Kein gültiges UTF-8");
    EXPECT_EQ(r->read_text("overlong").error().to_string(), "Kein gültiges UTF-8");
    // read gives the raw bytes without a text check; the restriction belongs to read_text.
    EXPECT_EQ(r->read("document.json").value(), (Bytes{'{', 0xC3, 0x28, '}'}));
}

TEST(ZipArchive, OpenRefusesWhatIsNoArchive) {
    auto zip =
        write_zip({{"document.json", bytes_of("{\"x\": 1}")}, {"assets/1.rgba", random_bytes(1000, 3)}});
    const std::string no_eocd = "Ungültiges Zip-Archiv: Ende des zentralen Verzeichnisses nicht gefunden";
    EXPECT_EQ(open_error({}), no_eocd);
    EXPECT_EQ(open_error(bytes_of("PK")), no_eocd);
    EXPECT_EQ(open_error(bytes_of(std::string(100, 'x'))), no_eocd);
    // Longer than the 65'535 + 22 bytes in which an end record can lie, so the search runs over
    // its full range and finds nothing.
    EXPECT_EQ(open_error(random_bytes(70'000, 4)), no_eocd);
    // The comment is empty, so even one missing byte leaves the end record incomplete. From 22 on
    // it is gone altogether, and the larger cuts reach into the directory.
    for (std::size_t cut : {1, 10, 22, 60, 200}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(open_error(Bytes(zip.begin(), zip.end() - static_cast<std::ptrdiff_t>(cut))), no_eocd);
    }
}

TEST(ZipArchive, OpenRefusesACorruptCentralDirectory) {
    auto good =
        write_zip({{"document.json", bytes_of("{\"x\": 1}")}, {"assets/1.rgba", random_bytes(1000, 3)}});
    // Offsets are taken from the good archive once; the patches keep its length, so they fit each
    // copy.
    std::size_t eocd = eocd_offset(good);
    auto second = walk(good)[1];
    struct Case {
        const char* what;
        std::function<void(Bytes&)> patch;
    };
    // The archive has two entries, so a count of 3 must run out of directory, and a name of 5000
    // bytes would reach past its end.
    const Case cases[] = {
        {"central signature", [&](Bytes& z) { put32(z, second.central, 0x12345678); }},
        {"directory offset past the end",
         [&](Bytes& z) { put32(z, eocd + 16, static_cast<std::uint32_t>(z.size())); }},
        {"entry count too large", [&](Bytes& z) { put16(z, eocd + 8, 3), put16(z, eocd + 10, 3); }},
        {"name length past the directory", [&](Bytes& z) { put16(z, second.central + 28, 5000); }},
        {"zero-filled directory",
         [&](Bytes& z) {
             // Clears the headers up to the end record and leaves that record intact, so the
             // directory is found but holds no valid header.
             std::fill(z.begin() + static_cast<std::ptrdiff_t>(walk(good)[0].central),
                       z.begin() + static_cast<std::ptrdiff_t>(eocd), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes zip = good;
        c.patch(zip);
        std::string error = open_error(zip);
        // Several checks could catch the same damage, so just the kind of error is fixed, not its
        // exact text.
        EXPECT_TRUE(error.starts_with("Ungültiges Zip-Archiv: ")) << error;
    }
}

// Every entry's name and bytes, in directory order.
std::vector<std::pair<std::string, Bytes>> contents(const Bytes& zip) {
    std::vector<std::pair<std::string, Bytes>> out;
    auto r = qz::ZipReader::open(zip);
    EXPECT_TRUE(r) << r.error().to_string();
    if (!r) return out;
    for (std::size_t i = 0; i < r->size(); ++i) {
        auto entry = r->entry(i);
        EXPECT_TRUE(entry) << entry.error().to_string();
        // A skipped entry makes the list shorter, so the caller's comparison fails as well.
        if (!entry) continue;
        auto data = r->read(*entry);
        EXPECT_TRUE(data) << data.error().to_string();
        out.emplace_back(entry->name, data ? *data : Bytes{});
    }
    return out;
}

TEST(ZipArchive, SlackBetweenTheRecordedAndTheRealDirectoryIsPassedOver) {
    // Writers of some FLA files record a directory 54 bytes larger than the space before the end record.
    const std::vector<std::pair<std::string, Bytes>> files = {{"DOMDocument.xml", bytes_of("<DOMDocument/>")},
                                                              {"LIBRARY/Go.xml", random_bytes(2000, 7)},
                                                              {"bin/M 1.dat", Bytes(500, 3)}};
    const Bytes good = write_zip(files);
    const std::size_t eocd = eocd_offset(good);
    // Size is at +12 and offset at +16 of the end record. In the good archive offset + size is
    // exactly where the end record begins.
    const std::uint32_t size = get32(good, eocd + 12), offset = get32(good, eocd + 16);
    const auto h = walk(good);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> patch;
        std::string error; // empty: opens with the same entries
    };
    // The first four cases misplace the directory by slack alone and must open with all entries.
    // The others add real damage to the slack, and tolerance for the one must not hide the other.
    const Case cases[] = {
        {"size over the space", [&](Bytes& z) { put32(z, eocd + 12, size + 54); }, ""},
        {"size far over the space", [&](Bytes& z) { put32(z, eocd + 12, size + 100'000); }, ""},
        {"offset before the directory", [&](Bytes& z) { put32(z, eocd + 16, offset - 54); }, ""},
        {"offset before the directory, size reaching the end record",
         [&](Bytes& z) { put32(z, eocd + 16, offset - 54), put32(z, eocd + 12, size + 54); }, ""},
        // What protects the reader stays.
        {"overlapping entries",
         [&](Bytes& z) {
             put32(z, eocd + 12, size + 54);
             // The second entry now points at the first one's local header.
             put32(z, h[1].central + 42, static_cast<std::uint32_t>(h[0].local));
         },
         "Ungültiges Zip-Archiv: Einträge überlappen sich"},
        {"a header past the end record",
         [&](Bytes& z) { put32(z, eocd + 12, size + 54), put16(z, h[2].central + 28, 500); },
         "Ungültiges Zip-Archiv: Ungültiger Eintrag im zentralen Verzeichnis"},
        {"more entries than the directory holds",
         [&](Bytes& z) { put32(z, eocd + 12, size + 54), put16(z, eocd + 8, 4), put16(z, eocd + 10, 4); },
         "Ungültiges Zip-Archiv: Das zentrale Verzeichnis ist zu kurz"},
        {"a directory past the end",
         [&](Bytes& z) {
             put32(z, eocd + 12, 54);
             // The offset is the length of the file, so there is no byte left to search.
             put32(z, eocd + 16, static_cast<std::uint32_t>(z.size()));
         },
         "Ungültiges Zip-Archiv: Das zentrale Verzeichnis liegt außerhalb der Datei"},
        {"no central header within the stated bounds",
         [&](Bytes& z) {
             put32(z, eocd + 12, size + 54);
             // Clears from the true start of the directory to the end record, so no header
             // signature is left for the reader to find.
             std::fill(z.begin() + std::ptrdiff_t(offset), z.begin() + std::ptrdiff_t(eocd), 0);
         },
         "Ungültiges Zip-Archiv: Das zentrale Verzeichnis liegt außerhalb der Datei"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes zip = good;
        c.patch(zip);
        if (c.error.empty())
            EXPECT_EQ(contents(zip), files);
        else
            EXPECT_EQ(open_error(zip), c.error);
    }
    // An entry whose data lies outside the file still fails when it is read.
    Bytes outside = good;
    put32(outside, eocd + 12, size + 54);
    // Opening still succeeds with this offset. It is followed only on reading, where the local
    // header turns out to lie outside the file.
    put32(outside, h[1].central + 42, 0x7fffffffu);
    EXPECT_EQ(read_error(outside, "LIBRARY/Go.xml"), "Ungültiges Zip-Archiv: Ungültiger lokaler Dateikopf");
}

TEST(ZipArchive, ReadChecksEveryEntryAgainstItsHeaders) {
    const Bytes payload = bytes_of(std::string(3000, 'q') + "tail");
    // The first entry is never patched; it serves to show that damage to its neighbour does not
    // spread.
    auto good = write_zip({{"document.json", bytes_of("{}")}, {"assets/1.rgba", payload}});
    auto h = walk(good)[1];
    const std::string invalid = "Ungültiges Zip-Archiv: ";
    struct Case {
        const char* what;
        std::function<void(Bytes&)> patch;
        std::string error; // exact text, or a prefix when it ends in ": "
    };
    // The payload has 3004 bytes, so 100 is too small and 5000 too large. Offsets in the central
    // header: +16 checksum, +20 compressed size, +24 full size, +42 local offset. A wrong local
    // name length (+26) moves the start of the data, here ten bytes too early.
    const Case cases[] = {
        {"checksum", [&](Bytes& z) { put32(z, h.central + 16, get32(z, h.central + 16) ^ 1); },
         "Ungültige Prüfsumme"},
        {"declared size too small", [&](Bytes& z) { put32(z, h.central + 24, 100); },
         invalid + "Eintrag ist länger als angegeben"},
        {"declared size too large", [&](Bytes& z) { put32(z, h.central + 24, 5000); },
         invalid + "Eintrag ist kürzer als angegeben"},
        {"declared size over 2 GiB", [&](Bytes& z) { put32(z, h.central + 24, 0x80000001u); },
         invalid + "Eintrag ist größer als 2 GiB"},
        {"compressed size past the archive", [&](Bytes& z) { put32(z, h.central + 20, 0x7fffffffu); },
         invalid},
        {"compressed size too small", [&](Bytes& z) { put32(z, h.central + 20, 5); },
         "Beschädigter deflate-Datenstrom: unerwartetes Ende"},
        {"local header offset past the archive", [&](Bytes& z) { put32(z, h.central + 42, 0x7fffffffu); },
         invalid},
        {"local signature", [&](Bytes& z) { put32(z, h.local, 0); }, invalid + "Ungültiger lokaler Dateikopf"},
        {"local name length", [&](Bytes& z) { put16(z, h.local + 26, 3); }, ""},
        {"local extra length past the archive", [&](Bytes& z) { put16(z, h.local + 28, 0xFFFF); },
         invalid + "Die Daten des Eintrags sind abgeschnitten"},
        {"deflate data", [&](Bytes& z) { z.at(h.local + 30 + h.name.size() + 3) ^= 0xff; }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes zip = good;
        c.patch(zip);
        std::string error = read_error(zip, "assets/1.rgba");
        EXPECT_NE(error, "read");
        // A text that ends in ": " is the mere prefix and leaves open which check answers; an
        // empty one asks just for a failure.
        if (c.error.ends_with(": ")) {
            EXPECT_TRUE(error.starts_with(c.error)) << error;
        } else if (!c.error.empty()) {
            EXPECT_EQ(error, c.error);
        }
        // value() would throw if opening failed, so this also proves that each of these patches
        // leaves the archive openable.
        EXPECT_EQ(qz::ZipReader::open(zip).value().read_text("document.json").value(), "{}");
    }
}

// The central directory is what the reader trusts; the data itself is checked by its length and checksum.
TEST(ZipArchive, LocalHeaderSizesDoNotOverrideTheCentralDirectory) {
    const Bytes payload = random_bytes(4000, 5);
    auto zip = write_zip({{"assets/1.rgba", payload}});
    auto h = walk(zip)[0];
    put32(zip, h.local + 18, 1);          // compressed size
    put32(zip, h.local + 22, 0xffffff0u); // uncompressed size
    auto r = qz::ZipReader::open(zip);
    ASSERT_TRUE(r);
    // The false local sizes change nothing: the read is bounded by the central values and gives
    // all 4000 bytes.
    EXPECT_EQ(r->read("assets/1.rgba").value(), payload);
}

TEST(ZipArchive, StoredEntryWithTwoSizesIsRefused) {
    auto zip = build_zip({{"a", bytes_of("0123456789")}});
    // Ten bytes are stored but five declared. Without compression both sizes must be equal, so
    // this is refused without comparing any data.
    put32(zip, walk(zip)[0].central + 24, 5);
    EXPECT_EQ(read_error(zip, "a"), "Ungültiges Zip-Archiv: Die Größen des gespeicherten Eintrags weichen ab");
}

TEST(ZipArchive, BombStopsAtTheDeclaredSize) {
    // 16 MiB of zeros deflate to some 16 KiB; the header claims 1000 bytes.
    auto zip = build_zip({{"bomb", Bytes(16u << 20, 0), 8}});
    // Makes sure that the test archive is a real bomb; stored plainly it would prove nothing.
    ASSERT_LT(zip.size(), 50'000u);
    put32(zip, walk(zip)[0].central + 24, 1000);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(read_error(zip, "bomb"), "Ungültiges Zip-Archiv: Eintrag ist länger als angegeben");
    // The reader has to stop soon after the 1000 declared bytes instead of inflating all 16 MiB
    // and comparing lengths afterwards.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(ZipArchive, EntriesMustNotShareTheirData) {
    // Many directory entries over one small stream would each inflate it anew.
    auto zip = write_zip({{"a", Bytes(100'000, 1)}, {"b", Bytes(100'000, 2)}, {"c", bytes_of("c")}});
    auto h = walk(zip);
    Bytes same = zip;
    // Two entries over exactly the same data.
    put32(same, h[1].central + 42, static_cast<std::uint32_t>(h[0].local));
    EXPECT_EQ(open_error(same), "Ungültiges Zip-Archiv: Einträge überlappen sich");
    Bytes inside = zip;
    // A partial overlap: the second local header takes 31 bytes with its one-letter name, so +40
    // lies inside its data. The offsets must be compared as ranges, not just for equality.
    put32(inside, h[2].central + 42, static_cast<std::uint32_t>(h[1].local + 40));
    EXPECT_EQ(open_error(inside), "Ungültiges Zip-Archiv: Einträge überlappen sich");
}

TEST(ZipArchive, LargeEntryGrowsItsBufferToTheRealSize) {
    // Far more than the first buffer that a small compressed size earns.
    Bytes data(9u << 20, 7);
    // A different last byte shows whether the end of the data arrives in its place after the
    // buffer has grown.
    data.back() = 8;
    auto zip = build_zip({{"big", data, 8}});
    auto r = qz::ZipReader::open(zip);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->read("big").value(), data);
}

TEST(ZipArchive, ManyEndRecordsOpenQuickly) {
    // Thousands of end records that all point at one large directory: only the last one is read.
    std::vector<RawEntry> entries;
    for (int i = 0; i < 20'000; ++i)
        entries.push_back({std::to_string(i), {}});
    auto zip = build_zip(entries);
    // The end record alone, copied before the archive grows. Each copy names the same directory
    // offset and so looks valid.
    Bytes end(zip.end() - 22, zip.end());
    // 2900 · 22 is 63'800 bytes, less than the longest possible comment, so all copies lie in the
    // range that a reader has to search.
    for (int i = 0; i < 2900; ++i)
        zip.insert(zip.end(), end.begin(), end.end());
    auto start = std::chrono::steady_clock::now();
    auto r = qz::ZipReader::open(zip);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->size(), 20'000u);
    EXPECT_EQ(r->names().at(19'999), "19999");
    EXPECT_EQ(r->read("12345").value(), Bytes{});
    // Walking 20'000 headers once is quick; doing it for each of the 2900 records would take far
    // longer than this.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

} // namespace
