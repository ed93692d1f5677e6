// Arbitrary bytes as an FLA file, the way the player and the editor import one: an imported document must
// save, and load back equal to what was imported.

#include "round_trip.h"

#include <qz/import/import.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto imported = qz::import::import_file("x.fla", {data, size}))
        check_saves_and_loads_back(imported->document);
    return 0;
}
