// Any bytes given to the project reader either fail with a message or give a document that saves, and
// whose saved form loads back unchanged (after the first save, which fills missing pixels).

#include "qz/core/project_file.h"

#include <cstdio>
#include <cstdlib>

namespace {

qz::Document save_and_load(const qz::Document& document) {
    auto saved = qz::save_project(document);
    if (!saved) {
        std::fprintf(stderr, "a loaded document failed to save: %s\n", saved.error().to_string().c_str());
        std::abort();
    }
    auto loaded = qz::load_project(*saved);
    if (!loaded) {
        std::fprintf(stderr, "a saved document failed to load: %s\n", loaded.error().to_string().c_str());
        std::abort();
    }
    return std::move(*loaded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto document = qz::load_project({data, size});
    if (!document) return 0;
    qz::Document once = save_and_load(*document);
    if (!(save_and_load(once) == once)) {
        std::fprintf(stderr, "a saved document did not load back unchanged\n");
        std::abort();
    }
    return 0;
}
