#pragma once
// The screenshots a test reads back: the PNG files the programs' test scripts and the X server write.

#include <qz/import/image.h>

#include <filesystem>

namespace qz::ui::testing {

// The file decoded to RGBA (through the importers' bounded decoder); an empty image when it cannot be read
// or decoded.
import::DecodedImage read_png(const std::filesystem::path& file);

}  // namespace qz::ui::testing
