#include "qz/core/project_file.h"

#include "qz/core/json.h"
#include "qz/core/zip_archive.h"

#include <algorithm>
#include <atomic>
#include <optional>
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

// An asset entry read on a worker while the document is parsed, before the document says which entries it
// wants. The read is the one `load_project` makes later, with a budget of its own that fits it exactly, so its
// bytes or its error are what that read would give; only the charge to the load's budget is left to the end.
struct EarlyRead {
    std::uint64_t index = 0;  // the entry's place in the directory
    ZipEntry entry;
    std::optional<Result<Bytes>> result;  // none: not read early (no room, or the load had already failed)
};

// The archive's entries that may hold asset bytes.
std::vector<EarlyRead> asset_entries(const ZipReader& zip) {
    std::vector<EarlyRead> out;
    const auto names = zip.names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!names[i].starts_with("assets/")) continue;
        auto entry = zip.entry(i);
        if (entry && entry->size <= zip_max_entry_size) out.push_back({i, std::move(*entry), std::nullopt});
    }
    return out;
}

// Reads an asset's entry as `ZipReader::read` with `budget` would, taking an early read's result where there
// is one. What the read gives back is charged to `budget` just as that read charges it.
Result<Bytes> read_asset(const ZipReader& zip, const ZipEntry& entry, std::vector<EarlyRead>& early,
                         LoadBudget& budget, WorkerPool& pool) {
    auto it = std::lower_bound(early.begin(), early.end(), entry.index,
                               [](const EarlyRead& e, std::uint64_t index) { return e.index < index; });
    if (it == early.end() || it->index != entry.index || !it->result) return zip.read(entry, &budget, &pool);
    Result<Bytes> result = std::move(*it->result);
    it->result.reset();  // a second asset naming the same entry reads it again
    const std::uint64_t cost = zip_read_cost(entry.size);
    if (!budget.take(cost)) return fail("Ungültiges Zip-Archiv: Eintrag passt nicht ins Speicherbudget");
    if (!result) budget.give_back(cost);
    return result;
}

}  // namespace

Result<Document> load_project(std::span<const std::uint8_t> bytes, std::uint64_t budget_bytes, WorkerPool& pool) {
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

    auto json_entry = zip->find("document.json");
    if (!json_entry) return unexpected(json_entry.error());
    const std::uint64_t json_cost = zip_read_cost(json_entry->size);
    // An entry too large to read fails as it is read, before anything is taken for it.
    if (json_entry->size <= zip_max_entry_size && !budget.take(json_cost)) return over_budget(budget);

    // document.json is parsed while it is inflated, each on a thread of its own, and the other threads inflate
    // the asset entries meanwhile. Those early reads hold at most what the budget has left beside the text. The
    // budget itself is charged only by the parse and, afterwards, by the assets in the document's order, so that
    // a load fails or succeeds, and with the same error, as when everything is read in turn.
    const bool parallel = pool.concurrency() > 1;
    std::vector<EarlyRead> early = parallel ? asset_entries(*zip) : std::vector<EarlyRead>{};
    std::atomic<std::uint64_t> early_room{budget.left()};
    std::atomic<bool> abandoned{false};
    std::string json_text;
    std::optional<Result<void>> json;
    std::optional<Result<Document>> document;
    if (!parallel) {
        json = zip->read_text_arriving(*json_entry, json_text);
        if (*json) document = read_document_json(json_text, false, &budget);
    } else {
        ArrivingBytes arriving;
        pool.for_each(early.size() + 2, [&](std::size_t task) {
            if (task == 0) {
                document = read_document_json(arriving, &budget);
                if (!*document) abandoned = true;
                return;
            }
            if (task == 1) {
                json = zip->read_text_arriving(*json_entry, json_text, &pool, &arriving);
                if (!*json) abandoned = true;
                return;
            }
            EarlyRead& read = early[task - 2];
            const std::uint64_t cost = zip_read_cost(read.entry.size);
            for (std::uint64_t left = early_room.load(); !abandoned;)
                if (cost > left) return;
                else if (early_room.compare_exchange_weak(left, left - cost)) break;
            if (abandoned) return;
            LoadBudget exact(cost);
            read.result = zip->read(read.entry, &exact, &pool);
        });
    }
    // A damaged entry fails the load as it did before the text was parsed.
    if (!*json) return unexpected(std::move(json->error()));
    // The text is not needed past this point: its memory goes back to the assets.
    std::string().swap(json_text);
    budget.give_back(json_cost);
    if (!*document)
        return budget.exceeded() ? over_budget(budget) : fail("document.json ungültig", document->error().message);

    // Entries no asset names go now, before the assets are charged.
    std::erase_if(early, [&](const EarlyRead& e) { return !e.result; });

    for (Asset& asset : (*document)->assets) {
        const std::string name = asset_entry(asset);
        Bytes data;
        std::uint64_t charged = 0;
        // An entry that is missing, or that the archive will not open, leaves the asset without bytes.
        if (auto entry = zip->find(name)) {
            auto read = read_asset(*zip, *entry, early, budget, pool);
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
    early.clear();
    return finish(std::move(**document), budget);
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
