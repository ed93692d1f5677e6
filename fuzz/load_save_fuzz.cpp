// Arbitrary bytes as the content of a save file: parsed, written back and parsed again.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qz/runtime/save_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    qz::runtime::SaveMap map = qz::runtime::parse_save(text);
    // Whatever loaded must survive a write and a read unchanged.
    if (qz::runtime::parse_save(qz::runtime::save_text(map)) != map) __builtin_trap();
    return 0;
}
