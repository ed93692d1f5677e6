// The interface language and the lookup of the editor's table.

#include "qz/editor_app/translation.h"

#include <atomic>

namespace qz::editor_app {

namespace {

std::atomic<bool> g_english{false};
std::atomic<bool> g_map_built{false};

const TranslationMap& process_map() {
    // Built once, on the first English lookup; other threads arriving meanwhile wait for it.
    static const TranslationMap map = [] {
        TranslationMap m = build_translation_map(translation_table());
        g_map_built = true;
        return m;
    }();
    return map;
}

}  // namespace

void set_english(bool english) { g_english.store(english, std::memory_order_relaxed); }
bool english() { return g_english.load(std::memory_order_relaxed); }
bool translation_map_built() { return g_map_built; }

std::string_view tr(std::string_view german) {
    if (!english()) return german;
    const char* english = process_map().find(german);
    return english ? std::string_view(english) : german;
}

const char* tr(const char* german) {
    if (!german || !english()) return german;
    const char* english = process_map().find(german);
    return english ? english : german;
}

}  // namespace qz::editor_app
