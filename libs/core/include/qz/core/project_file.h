#pragma once
// The `.qzd` project file: plain JSON of a document (read only), or a zip archive holding
// "document.json" and one raw entry per asset ("assets/<id>.rgba" for pixels, "assets/<id>.snd" for sounds).

#include "qz/core/model.h"
#include "qz/core/result.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qz {

// Images larger than this keep an empty pixel buffer (shown as missing) rather than a huge white fill.
inline constexpr std::uint32_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImageBytes = std::uint64_t(1) << 30;

// Reads a project file's bytes into a fixed-up document.
Result<Document> load_project(std::span<const std::uint8_t> bytes);

// The bytes of a zip-form project file; the document is left unchanged.
Result<std::vector<std::uint8_t>> save_project(const Document& document);

}  // namespace qz
