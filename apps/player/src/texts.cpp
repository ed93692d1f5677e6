// The player's rows of the translation table.

#include "qz/player/texts.h"

#include <qz/core/translation.h>

namespace qz::player {

namespace {

constexpr TranslationPair kRows[] = {
    // The open screen
    {"Eine .qzd-, .swf- oder .fla-Datei hierher ziehen", "Drop a .qzd, .swf or .fla file here"},
    {"Datei öffnen…", "Open file…"},
    {"Filme", "Movies"},
    // The movie panel without a GPU renderer
    {"Kein GPU-Renderer verfügbar", "No GPU renderer available"},
};

}  // namespace

const char* player_text(bool english, const char* german) {
    if (!english) return german;
    static const TranslationMap map = build_translation_map(kRows);
    const char* found = map.find(german);
    return found ? found : german;
}

}  // namespace qz::player
