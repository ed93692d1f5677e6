// Image and sound files brought into the document: each becomes a library asset, an image also a bitmap
// on the stage. Decoding is left to the callers' decoders, which live in the importers and the audio engine.

#include "state_p.h"

#include "qz/editor/translation.h"

#include "qz/core/text.h"

#include <fmt/format.h>

namespace qz::editor {

using namespace detail;

void EditorState::add_image_file(std::string name, std::span<const std::uint8_t> bytes, const ImageDecoder& decode) {
    auto id = take_ids(*this, 1, Refusal::ErrorWindow);
    if (!id) return;
    auto asset = decode(*id, std::move(name), bytes);
    if (!asset) {
        error_text = std::string(tr("Bild konnte nicht gelesen werden:")) + " " + asset.error().to_string();
        return;
    }
    const AssetKind::Image* image = asset->image();
    const double w = image ? image->width : 0, h = image ? image->height : 0;
    document.assets.push_back(std::move(*asset));
    // The asset is in the document now, with or without its element.
    pending_change = true;
    auto element_id = take_ids(*this, 1, Refusal::ErrorWindow);
    if (!element_id) return;
    // Centred on the stage, or on the origin of the symbol being edited.
    const bool in_symbol = !edit_path.empty();
    const double cx = in_symbol ? 0 : document.width / 2, cy = in_symbol ? 0 : document.height / 2;
    Element e;
    e.id = *element_id;
    e.transform.x = cx - w / 2;
    e.transform.y = cy - h / 2;
    e.kind = Bitmap{*id};
    add_element(std::move(e));
}

void EditorState::add_sound_file(std::string name, Bytes bytes, const SoundDuration& duration) {
    auto id = take_ids(*this, 1, Refusal::ErrorWindow);
    if (!id) return;
    const auto dot = name.rfind('.');
    std::string format = dot == std::string::npos ? std::string() : ascii_lower(std::string_view(name).substr(dot + 1));
    document.assets.push_back({*id, name, AssetKind::Sound{std::move(format), make_bytes(std::move(bytes))}});
    const std::optional<double> seconds = duration(document, *id);
    if (!seconds) {
        std::erase_if(document.assets, [&](const Asset& a) { return a.id == *id; });
        error_text = trf("„{}“ ist kein lesbarer Sound (unterstützt: MP3, OGG, WAV, FLAC).", name);
        return;
    }
    pending_change = true;
    library_selection = LibraryItem::asset(*id);
    status = trf("Sound „{}“ importiert ({} s). Auf die Bühne ziehen, um ihn dem aktuellen Schlüsselbild zuzuweisen.",
                 name, fmt::format("{:.1f}", *seconds));
}

}  // namespace qz::editor
