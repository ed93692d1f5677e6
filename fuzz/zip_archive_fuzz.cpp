// Opens arbitrary bytes as a zip archive and reads every entry: by name as bytes and as text, and by index
// counted against a small limit.
#include "qz/core/zip_archive.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto reader = qz::ZipReader::open(std::span(data, size));
    if (!reader) return 0;
    std::size_t read = 0;
    for (auto name : reader->names()) {
        if (++read > 64) break;
        (void)reader->read(name);
        (void)reader->read_text(name);
    }
    qz::LoadBudget unpacked(std::uint64_t{64} << 20);
    for (std::size_t i = 0; i < reader->size() && i < 64; ++i)
        if (auto entry = reader->entry(i)) (void)reader->read_counted(*entry, unpacked);
    return 0;
}
