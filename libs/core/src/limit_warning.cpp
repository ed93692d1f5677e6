#include "qz/core/limit_warning.h"

#include "qz/log/log.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace qz {

namespace {

// Which document a warning was about. A document loaded into the place of another one lives at the same
// address, so the address of its layer list (new with every loaded or built document) joins it.
std::pair<const void*, const void*> document_key(const Document& document) {
    return {&document, document.root.layers.data()};
}

// The document each message last warned about.
struct Warned {
    std::mutex mutex;
    std::unordered_map<std::string, std::pair<const void*, const void*>> last;
};

Warned& warned() {
    static Warned w;
    return w;
}

}  // namespace

void warn_limit_reached(std::string_view target, const Document& document, std::string_view message) {
    Warned& w = warned();
    const auto key = document_key(document);
    {
        std::lock_guard lock(w.mutex);
        auto [it, fresh] = w.last.try_emplace(std::string(message), key);
        if (!fresh && it->second == key) return;
        it->second = key;
    }
    log::get(target)->warn("{}", message);
}

void forget_limit_warnings() {
    Warned& w = warned();
    std::lock_guard lock(w.mutex);
    w.last.clear();
}

}  // namespace qz
