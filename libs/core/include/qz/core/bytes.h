#pragma once
// The two names for raw bytes: `Bytes` owns them, `ByteView` looks at bytes someone else owns.

#include <cstdint>
#include <span>
#include <vector>

namespace qz {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

}  // namespace qz
