// The library item's drag payload.

#include "qz/editor_app/library_drag.h"

#include <imgui.h>

#include <array>
#include <cstdint>

namespace qz::editor_app {

namespace {
// One byte for the kind and eight for the id: 1 + 8 = 9.
constexpr std::size_t kSize = 9;
}

void offer_library_item(const editor::LibraryItem& item) {
    std::array<std::uint8_t, kSize> bytes{};
    bytes[0] = std::uint8_t(item.kind);
    // Lowest byte first, whatever the machine's byte order: id 0x0102 gives bytes[1] = 2, bytes[2]
    // = 1 and zeros after them.
    for (int i = 0; i < 8; ++i) bytes[1 + i] = std::uint8_t(item.id >> (8 * i));
    ImGui::SetDragDropPayload(kLibraryItemPayload, bytes.data(), bytes.size());
}

std::optional<editor::LibraryItem> accept_library_item() {
    const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kLibraryItemPayload);
    if (!payload || !payload->IsDelivery() || payload->DataSize != int(kSize) || !payload->Data) return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(payload->Data);
    // Tested before the cast below, and it relies on Asset having the highest value of the kinds.
    if (bytes[0] > std::uint8_t(editor::LibraryItem::Kind::Asset)) return std::nullopt;
    editor::LibraryItem item;
    item.kind = editor::LibraryItem::Kind(bytes[0]);
    // The bytes are or-ed in, so the id has to start at 0.
    for (int i = 0; i < 8; ++i) item.id |= std::uint64_t(bytes[1 + i]) << (8 * i);
    return item;
}

}  // namespace qz::editor_app
