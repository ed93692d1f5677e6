#include "qz/core/project_file.h"

#include "qz/core/json.h"
#include "qz/core/zip_archive.h"

#include <algorithm>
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

// "2 GiB", "512 MiB" or "1000 Bytes".
std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t mib = std::uint64_t(1) << 20, gib = std::uint64_t(1) << 30;
    if (bytes >= gib && bytes % gib == 0) return std::to_string(bytes / gib) + " GiB";
    if (bytes >= mib && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
    return std::to_string(bytes) + " Bytes";
}

Unexpected<Error> over_budget(const LoadBudget& budget) {
    return fail("Projekt zu groß: zum Öffnen bräuchte es mehr als " + size_text(budget.limit()) + " Speicher");
}

// Directory records and the name index the zip reader keeps per entry.
constexpr std::uint64_t kZipIndexBytesPerEntry = 128;

// What the fix-up may allocate beside the model: one layer's keyframes sorted (half a list of scratch) or
// moved into a list one longer, and one more keyframe in every layer.
std::uint64_t fix_up_scratch(const Document& document) {
    std::uint64_t longest = 0, layers = 0;
    auto visit = [&](const Timeline& t) {
        for (const Layer& layer : t.layers) {
            longest = std::max<std::uint64_t>(longest, layer.keyframes.size());
            ++layers;
        }
    };
    visit(document.root);
    for (const Scene& s : document.scenes) visit(s.timeline);
    for (const Symbol& s : document.symbols) visit(s.timeline);
    return LoadBudget::block((longest + 1 + layers) * sizeof(Keyframe));
}

Result<Document> finish(Document document, LoadBudget& budget) {
    if (!budget.take(fix_up_scratch(document))) return over_budget(budget);
    if (auto fixed = document.fix_up(); !fixed) return unexpected(std::move(fixed.error()));
    return document;
}

}  // namespace

Result<Document> load_project(std::span<const std::uint8_t> bytes, std::uint64_t budget_bytes) {
    LoadBudget budget(budget_bytes);
    if (bytes.empty()) return fail(kNotAProject);
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (bytes[0] == '{') {
        auto document = read_document_json(text, true, &budget);
        if (!document)
            return budget.exceeded() ? over_budget(budget) : fail("JSON-Dokument ungültig", document.error().message);
        return finish(std::move(*document), budget);
    }
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != 'K') return fail(kNotAProject);

    auto zip = ZipReader::open(bytes);
    if (!zip) return unexpected(zip.error());
    if (!budget.take(zip->size() * kZipIndexBytesPerEntry)) return over_budget(budget);
    auto json = zip->read_text("document.json", &budget);
    if (!json) return budget.exceeded() ? over_budget(budget) : unexpected(json.error());
    auto document = read_document_json(*json, false, &budget);
    // The text is not needed past this point: its memory goes back to the assets.
    const std::uint64_t json_cost = zip_read_cost(json->size());
    std::string().swap(*json);
    budget.give_back(json_cost);
    if (!document)
        return budget.exceeded() ? over_budget(budget) : fail("document.json ungültig", document.error().message);

    for (Asset& asset : document->assets) {
        const std::string name = asset_entry(asset);
        Bytes data;
        std::uint64_t charged = 0;
        // An entry that is missing, or that the archive will not open, leaves the asset without bytes.
        if (auto entry = zip->find(name)) {
            auto read = zip->read(*entry, &budget);
            if (!read) return budget.exceeded() ? over_budget(budget) : unexpected(read.error());
            data = std::move(*read);
            charged = zip_read_cost(data.size());
        }
        if (const AssetKind::Image* image = asset.image()) {
            auto expected = image_bytes(*image);
            if (!expected || data.size() != *expected) {
                Bytes().swap(data);
                budget.give_back(charged);
                // A white fill costs what real pixels of that size would.
                if (expected && !budget.take(LoadBudget::block(*expected))) return over_budget(budget);
                if (expected) data.assign(std::size_t(*expected), 255);
            }
        }
        asset.set_data(make_bytes(std::move(data)));
    }
    return finish(std::move(*document), budget);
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

std::string movie_stem(std::string_view file_name) {
    while (file_name.ends_with(".qzd")) file_name.remove_suffix(4);
    return std::string(file_name);
}

}  // namespace qz
