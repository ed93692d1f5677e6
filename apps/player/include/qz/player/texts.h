#pragma once
// The player's window texts: written in German where they are drawn, their English in the player's own
// rows of the translation table (qz/core/translation.h).

namespace qz::player {

// `german` itself, or in English the English text of its row (`german` again where no row holds it).
const char* player_text(bool english, const char* german);

}  // namespace qz::player
