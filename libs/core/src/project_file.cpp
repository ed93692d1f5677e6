#include "qz/core/project_file.h"

#include "qz/core/json.h"
#include "qz/core/zip_archive.h"

#include <string>

namespace qz {

namespace {

const char* const kNotAProject = "Keine Quorizel-Datei (.qzd)";

std::string asset_entry(const Asset& asset) {
    return "assets/" + std::to_string(asset.id) + (asset.image() ? ".rgba" : ".snd");
}

// width × height × 4 without wrapping, or none when the image is too large to fill.
std::optional<std::uint64_t> image_bytes(const AssetKind::Image& image) {
    if (image.width > kMaxImageSide || image.height > kMaxImageSide) return std::nullopt;
    std::uint64_t n = std::uint64_t(image.width) * image.height * 4;
    if (n > kMaxImageBytes) return std::nullopt;
    return n;
}

Result<Document> finish(Document document) {
    if (auto fixed = document.fix_up(); !fixed) return unexpected(std::move(fixed.error()));
    return document;
}

}  // namespace

Result<Document> load_project(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return fail(kNotAProject);
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (bytes[0] == '{') {
        auto document = read_document_json(text, true);
        if (!document) return fail("JSON-Dokument ungültig", document.error().message);
        return finish(std::move(*document));
    }
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != 'K') return fail(kNotAProject);

    auto zip = ZipReader::open(bytes);
    if (!zip) return unexpected(zip.error());
    auto json = zip->read_text("document.json");
    if (!json) return unexpected(json.error());
    auto document = read_document_json(*json, false);
    if (!document) return fail("document.json ungültig", document.error().message);

    for (Asset& asset : document->assets) {
        const std::string name = asset_entry(asset);
        Bytes data;
        // An entry that is missing, or that the archive will not open, leaves the asset without bytes.
        if (auto entry = zip->find(name)) {
            auto read = zip->read(*entry);
            if (!read) return unexpected(read.error());
            data = std::move(*read);
        }
        if (const AssetKind::Image* image = asset.image()) {
            auto expected = image_bytes(*image);
            if (!expected) data.clear();
            else if (data.size() != *expected) data.assign(std::size_t(*expected), 255);
        }
        asset.set_data(make_bytes(std::move(data)));
    }
    return finish(std::move(*document));
}

Result<std::vector<std::uint8_t>> save_project(const Document& document) {
    int nesting = 0;
    std::string json = write_document_json(document, &nesting);
    // Only groups nest without a bound of their own; a file the reader refuses must never be written.
    if (nesting > kJsonMaxNesting)
        return fail("Projekt nicht gespeichert: zu tief verschachtelte Gruppen, die Datei ließe sich nicht wieder öffnen");
    ZipWriter zip;
    if (auto ok = zip.add_text("document.json", std::move(json)); !ok) return unexpected(ok.error());
    for (const Asset& asset : document.assets) {
        SharedBytes data = asset.data() ? asset.data() : make_bytes();
        if (auto ok = zip.add(asset_entry(asset), std::move(data)); !ok) return unexpected(ok.error());
    }
    return zip.finish();
}

}  // namespace qz
