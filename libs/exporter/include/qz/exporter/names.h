#pragma once
// The names an export offers and writes: the stem of the document's file name and the files of a sequence.

#include <cstdint>
#include <string>
#include <string_view>

namespace qz::exporter {

// The file name with every trailing ".qzd" removed ("a.qzd.qzd" gives "a").
std::string export_stem(std::string_view file_name);
// stem + "_" + n with at least four digits + ".png"; n counts from 1.
std::string sequence_file_name(std::string_view stem, std::uint32_t n);

}  // namespace qz::exporter
