#pragma once
// The `.qzd` project file: plain JSON of a document (read only), or a zip archive holding
// "document.json" and one raw entry per asset ("assets/<id>.rgba" for pixels, "assets/<id>.snd" for sounds).

#include "qz/core/model.h"
#include "qz/core/result.h"
#include "qz/core/worker_pool.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// Images larger than this keep an empty pixel buffer (shown as missing) rather than a huge white fill.
inline constexpr std::uint32_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImageBytes = std::uint64_t(1) << 30;

// The most memory a load holds at once: inflated entries, white fills of missing pixels and the document
// model together. A file that needs more fails to load ("Projekt zu groß: …") rather than loading in part.
inline constexpr std::uint64_t kLoadBudget = std::uint64_t(2) << 30;

// Reads a project file's bytes into a fixed-up document, within `budget` bytes of memory. The entries of a
// zip-form file are inflated on the threads of `pool`; the document does not depend on the pool.
Result<Document> load_project(std::span<const std::uint8_t> bytes, std::uint64_t budget = kLoadBudget,
                              WorkerPool& pool = WorkerPool::shared());

// The bytes of a zip-form project file; the document is left unchanged.
Result<std::vector<std::uint8_t>> save_project(const Document& document);

// A movie's name from its file name: every trailing ".qzd" removed (exact case): "a.qzd.qzd" → "a",
// "Film" and "a.swf" stay.
std::string movie_stem(std::string_view file_name);

}  // namespace qz
