#pragma once
// Zip archives in memory: the container of a `.qzd` project file. Error texts are German, like core's
// other messages, and reach users as they are.
//
// The reader works on bytes that the caller keeps alive and never trusts a header: every entry is read
// with a bounded buffer, its real length and checksum are checked, no entry is allowed past 2 GiB, and
// entries may not share their compressed bytes, so that what an archive inflates to stays bounded by its
// size. Entries are stored, deflated or LZMA-compressed.
//
// The writer produces the project file's fixed layout: deflate level 6, the date 1980-01-01 00:00:00,
// Unix mode 0644, no directory entries and no comment. It deflates on every core.

#include "qz/core/arriving_bytes.h"
#include "qz/core/load_budget.h"
#include "qz/core/result.h"
#include "qz/core/worker_pool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// The largest entry the reader inflates.
inline constexpr std::uint64_t zip_max_entry_size = std::uint64_t{1} << 31;

// What reading an entry of `size` bytes takes from a budget (see `ZipReader::read`).
inline std::uint64_t zip_read_cost(std::uint64_t size) { return LoadBudget::block(size + 1); }

// One entry found in an archive, as its central directory describes it.
struct ZipEntry {
    std::uint64_t index = 0;           // position in the central directory
    std::uint64_t size = 0;            // declared inflated size
    std::uint64_t compressed_size = 0; // declared stored size
    std::uint32_t crc = 0;             // declared CRC-32 of the inflated bytes
    std::uint16_t method = 0;          // zip compression method (0 stored, 8 deflate, 14 LZMA)
    // The name as text: UTF-8 as it stands when the entry flags it so or it is valid UTF-8 (ill-formed
    // sequences of a flagged name become U+FFFD), else read as code page 437.
    std::string name;
};

// Reading changes nothing: several threads may read from one reader at once.
class ZipReader {
  public:
    // Opens the archive held in `bytes`, which must outlive the reader. Fails with "Ungültiges Zip-Archiv: …".
    // Only the central directory is read here; entries are checked when they are read.
    static Result<ZipReader> open(std::span<const std::uint8_t> bytes);

    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    // Number of entries in the central directory.
    std::size_t size() const;
    // The entries' raw names in directory order (views into the archive's bytes).
    std::vector<std::string_view> names() const;
    // Whether an entry with exactly this name (byte for byte) exists.
    bool contains(std::string_view name) const;
    // Looks an entry up by exact name: "Datei nicht im Archiv gefunden", or a refusal of an entry
    // that cannot be read at all (encrypted, unknown compression method).
    Result<ZipEntry> find(std::string_view name) const;
    // The entry at `index` in directory order, refused as `find` refuses: "specified file not found in
    // archive" past the last one.
    Result<ZipEntry> entry(std::size_t index) const;
    // Reads a found entry whole: a corrupt header or stream, a length other than the declared one, or
    // "Ungültige Prüfsumme" fail. With a budget, `zip_read_cost` of the declared size is taken from it before
    // anything is allocated (and given back when the read fails); the bytes returned stay charged to it. With a
    // pool, a large entry's checksum is taken on its threads.
    Result<std::vector<std::uint8_t>> read(const ZipEntry& entry, LoadBudget* budget = nullptr,
                                           WorkerPool* pool = nullptr) const;
    // Reads a found entry whole, taking its bytes from `unpacked` as the data yields them, never as the
    // header declares them: the read stops with "Ungültiges Zip-Archiv: Die Einträge sind entpackt größer
    // als die Grenze" as soon as they no longer fit (`unpacked.exceeded()` then holds). What a failed read
    // took stays taken.
    Result<std::vector<std::uint8_t>> read_counted(const ZipEntry& entry, LoadBudget& unpacked) const;
    // `read_text` of a found entry, into `text`, whose declared size the caller has already taken from its
    // budget. With `arriving`, the bytes are published to it as they are inflated, so that another thread can
    // read them meanwhile (`text` must then stay where it is until that thread is done), and it is closed when
    // the read ends, also on failure; the bytes are checked once all are there.
    Result<void> read_text_arriving(const ZipEntry& entry, std::string& text, WorkerPool* pool = nullptr,
                                    ArrivingBytes* arriving = nullptr) const;
    // `find` then `read`.
    Result<std::vector<std::uint8_t>> read(std::string_view name) const;
    // `read`, then checks the bytes are UTF-8: "Kein gültiges UTF-8" (on the pool's threads too, with one).
    Result<std::string> read_text(std::string_view name, LoadBudget* budget = nullptr,
                                  WorkerPool* pool = nullptr) const;

  private:
    struct Impl;
    explicit ZipReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Builds an archive in memory; entries are written in the order they are added.
// Entry data is not compressed before `finish`: the writer keeps what it is given alive until then.
class ZipWriter {
  public:
    ZipWriter();
    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;
    ~ZipWriter();

    // Adds an entry holding a copy of `data`. A repeated name fails with "Ungültiges Zip-Archiv:
    // Doppelter Dateiname"; an entry larger than the reader takes (`zip_max_entry_size`) is refused too.
    Result<void> add(std::string_view name, std::span<const std::uint8_t> data);
    // Adds an entry that shares `data` instead of copying it.
    Result<void> add(std::string_view name, std::shared_ptr<const std::vector<std::uint8_t>> data);
    // Adds an entry holding `text`, taken over without a copy.
    Result<void> add_text(std::string_view name, std::string text);
    // Compresses every entry, on the threads of `pool`, and returns the archive's bytes; the bytes do not
    // depend on the pool. "Ungültiges Zip-Archiv: Archiv ist größer als 4 GiB" once it would reach 4 GiB.
    // The writer is empty afterwards.
    Result<std::vector<std::uint8_t>> finish(WorkerPool& pool = WorkerPool::shared());
    // Entries added from now on carry no permissions (external attributes 0) instead of mode 0644.
    void omit_permissions() { permissions_ = false; }

  private:
    Result<void> add_owned(std::string_view name, std::shared_ptr<const void> owner, const void* data,
                           std::size_t size);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool permissions_ = true;
};

} // namespace qz
