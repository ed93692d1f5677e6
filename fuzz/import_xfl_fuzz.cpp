// Arbitrary bytes as an FLA file, the way the player and the editor import one: an imported document must
// save, and load back equal to what was imported.

#include <qz/core/project_file.h>
#include <qz/import/import.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto imported = qz::import::import_file("x.fla", {data, size});
    if (!imported) return 0;
    auto saved = qz::save_project(imported->document);
    if (!saved) __builtin_trap();
    auto loaded = qz::load_project(*saved);
    if (!loaded || !(*loaded == imported->document)) __builtin_trap();
    return 0;
}
