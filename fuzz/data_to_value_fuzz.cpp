// Arbitrary bytes as the stored JSON text of a script value: read, written back and read again.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qz/runtime/save_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = qz::runtime::data_to_value(text);
    if (!value) return 0;
    auto written = qz::runtime::value_to_data(*value, nullptr);
    if (!written) __builtin_trap();  // what was read within the depth limit can be written
    auto again = qz::runtime::data_to_value(*written);
    if (!again) __builtin_trap();
    auto rewritten = qz::runtime::value_to_data(*again, nullptr);
    if (!rewritten || *rewritten != *written) __builtin_trap();
    return 0;
}
