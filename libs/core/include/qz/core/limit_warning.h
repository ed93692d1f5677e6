#pragma once
// Warnings for the limits that keep a hostile document from costing unbounded time or memory per frame (the
// display list's work budget, mask clips, dashes, text spans): past a limit the rest is left out and the frame
// still draws. Such a document reaches its limit on every frame, so each limit warns once per document.

#include "qz/core/model.h"

#include <string_view>

namespace qz {

// Logs `message` as a warning of the log target `target`, unless the last warning with this message was about
// the same document.
void warn_limit_reached(std::string_view target, const Document& document, std::string_view message);

// Forgets which documents were warned about, so that the next limit reached warns again (tests start afresh
// with it: a new document may take the place in memory of one warned about before).
void forget_limit_warnings();

}  // namespace qz
