// Arbitrary bytes as the "DOMDocument.xml" of an FLA file, and as every other file it names (symbol files,
// bitmaps, sounds): the XML readers get the mutations that would not survive an archive's checksums. An
// imported document must save, and load back equal to what was imported.

#include "round_trip.h"

#include "xfl_import.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto file = qz::make_bytes({data, data + size});
    if (auto imported = qz::import::read_xfl_document([&](const std::string&) { return file; }))
        check_saves_and_loads_back(imported->document);
    return 0;
}
