// The interface language, the lookup and the placeholder rule.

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

TranslationMap build_translation_map(std::span<const TranslationPair> rows) {
    TranslationMap map;
    map.reserve(rows.size());
    for (const TranslationPair& row : rows) map.insert_or_assign(std::string_view(row.german), row.english);
    return map;
}

std::string_view tr(std::string_view german) {
    if (!english()) return german;
    const TranslationMap& map = process_map();
    auto it = map.find(german);
    return it == map.end() ? german : std::string_view(it->second);
}

const char* tr(const char* german) {
    if (!german || !english()) return german;
    const TranslationMap& map = process_map();
    auto it = map.find(std::string_view(german));
    return it == map.end() ? german : it->second;
}

std::string fill_placeholders(std::string_view pattern, std::span<const std::string> args) {
    std::string out;
    out.reserve(pattern.size() + 16);
    std::size_t next = 0;
    while (true) {
        std::size_t at = pattern.find("{}");
        if (at == std::string_view::npos) {
            out.append(pattern);
            return out;
        }
        out.append(pattern.substr(0, at));
        if (next < args.size()) out.append(args[next++]);
        pattern.remove_prefix(at + 2);
    }
}

}  // namespace qz::editor_app
