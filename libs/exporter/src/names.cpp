// The export stem and the names of a PNG sequence.

#include "qz/exporter/names.h"

#include <fmt/format.h>

namespace qz::exporter {

std::string export_stem(std::string_view file_name) {
    while (file_name.ends_with(".qzd")) file_name.remove_suffix(4);
    return std::string(file_name);
}

std::string sequence_file_name(std::string_view stem, std::uint32_t n) { return fmt::format("{}_{:04}.png", stem, n); }

}  // namespace qz::exporter
