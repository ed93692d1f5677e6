#pragma once
// The library's rows dragged onto the stage: an `editor::LibraryItem` carried by the UI toolkit's drag and
// drop under the payload type `kLibraryItemPayload`, as 9 bytes (the kind, then the id little-endian) so a
// payload of another type or size is never read as an item.

#include <qz/editor/editor_state.h>

#include <optional>

namespace qz::editor_app {

inline constexpr const char* kLibraryItemPayload = "QZ_LIBRARY_ITEM";

// Inside a drag source: the item it carries.
void offer_library_item(const editor::LibraryItem& item);
// Inside a drop target: the item released over it in this frame; none without one, or for a malformed
// payload.
std::optional<editor::LibraryItem> accept_library_item();

}  // namespace qz::editor_app
