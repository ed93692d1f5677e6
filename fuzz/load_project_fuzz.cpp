// Any bytes given to the project reader either fail with a message or give a document that saves, and
// whose saved form loads back unchanged (after the first save, which fills missing pixels). The loaded
// document is also edited the ways that take ids and nest groups; those edits either fail with a message
// or keep the document saveable, with `next_id` above every id in use.

#include "qz/core/element_edit.h"
#include "qz/core/project_file.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "%s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

qz::Document save_and_load(const qz::Document& document) {
    auto saved = qz::save_project(document);
    if (!saved) fail("a loaded or edited document failed to save", saved.error().to_string());
    auto loaded = qz::load_project(*saved);
    if (!loaded) fail("a saved document failed to load", loaded.error().to_string());
    if (loaded->next_id <= loaded->max_id()) fail("next_id is not above every id in use");
    return std::move(*loaded);
}

// The elements of the first keyframe of the main timeline that has any.
std::vector<qz::Element>* first_elements(qz::Document& d) {
    for (qz::Layer& layer : d.root.layers)
        for (qz::Keyframe& k : layer.keyframes)
            if (!k.elements.empty()) return &k.elements;
    return nullptr;
}

void edit(qz::Document& d) {
    if (auto id = d.take_ids(1)) d.root.layers.push_back(qz::Layer::make(*id));
    std::vector<qz::Element>* elements = first_elements(d);
    if (!elements) return;
    if (auto copy = qz::duplicate(d, elements->front())) elements->push_back(std::move(*copy));
    for (int i = 0; i < 2; ++i)
        if (auto group = qz::group_elements(d, *elements)) *elements = {std::move(*group)};
    if (auto converted = qz::convert_to_symbol(d, *elements, "Symbol", qz::SymbolKind::Graphic))
        *elements = {std::move(converted->instance)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto document = qz::load_project({data, size});
    if (!document) return 0;
    if (document->next_id <= document->max_id()) fail("a loaded document's next_id is not above its ids");
    edit(*document);
    qz::Document once = save_and_load(*document);
    if (!(save_and_load(once) == once)) fail("a saved document did not load back unchanged");
    return 0;
}
