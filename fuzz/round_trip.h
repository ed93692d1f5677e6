#pragma once
// What the import fuzz targets ask of every document they import: it saves, and loads back equal.

#include <qz/core/project_file.h>

inline void check_saves_and_loads_back(const qz::Document& document) {
    auto saved = qz::save_project(document);
    if (!saved) __builtin_trap();
    auto loaded = qz::load_project(*saved);
    if (!loaded || !(*loaded == document)) __builtin_trap();
}
