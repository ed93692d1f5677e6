// The front door: which importer reads a file, and single images as assets.

#include <qz/core/text.h>
#include <qz/import/image.h>
#include <qz/import/import.h>
#include "swf_import.h"

#include <fmt/format.h>

#include <cstring>
#include <new>

namespace qz::import {
namespace {

// The prefix length comes from strlen, so a signature containing a zero byte would be cut short
// there.
bool begins(ByteView data, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    return data.size() >= n && std::memcmp(data.data(), prefix, n) == 0;
}

// The three SWF forms: uncompressed, zlib and LZMA.
bool swf_signature(ByteView data) { return begins(data, "FWS") || begins(data, "CWS") || begins(data, "ZWS"); }

// Memory that runs out during an import fails the import, never the program that asked for it.
template <class F> auto within_memory(F&& f) -> decltype(f()) {
    // Only std::bad_alloc is turned into an error; other exceptions pass through. `f` must return
    // a Result, since the failure is converted to its return type.
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return fail("Nicht genug Speicher für den Import");
    }
}

} // namespace

bool has_project_name(std::string_view name) {
    std::string lower = ascii_lower(name);
    return lower.ends_with(".qzd") || lower.ends_with(".json");
}

// The rules differ in what they do with an unrecognised file: Player takes it for a project,
// Editor hands it to the importer.
MovieReader movie_reader(MovieRule rule, std::string_view name, ByteView data) {
    switch (rule) {
    case MovieRule::Player: {
        std::string lower = ascii_lower(name);
        bool importer = lower.ends_with(".swf") || lower.ends_with(".fla") || swf_signature(data);
        return importer ? MovieReader::Importer : MovieReader::Project;
    }
    case MovieRule::Editor: {
        // Only the first byte is looked at, and an empty file is decided by its name alone.
        bool project = has_project_name(name) || (!data.empty() && data[0] == '{');
        return project ? MovieReader::Project : MovieReader::Importer;
    }
    }
    return MovieReader::Project;
}

Result<ImportResult> import_file(std::string_view name, ByteView data) {
    return within_memory([&]() -> Result<ImportResult> {
        // The signature wins over the name: an SWF file named ".fla" is still read as SWF.
        if (swf_signature(data)) return import_swf(data);
        std::string lower = ascii_lower(name);
        bool fla_name = lower.ends_with(".fla") || lower.ends_with(".xfl");
        // Without a known name, the ZIP signature or that of an OLE compound file is enough;
        // import_xfl receives both kinds.
        if (fla_name || begins(data, "PK") || begins(data, "\xD0\xCF\x11\xE0")) return import_xfl(data);
        return fail(fmt::format("Unbekanntes Format: {} (unterstützt: .swf, .fla)", utf8_lossy(name)));
    });
}

// Both sides are replaced even if just one is unusable, so 0 × 300 does not keep its 300. NaN
// fails the comparison and is replaced as well. The warning is built first, while the old numbers
// are still there.
void settle_stage_size(double& width, double& height, Warnings& warnings) {
    if (width > 0 && height > 0) return;
    warnings.insert(fmt::format("Ungültige Bühnengröße {} × {}: 550 × 400 verwendet", width, height));
    width = kFallbackStageWidth;
    height = kFallbackStageHeight;
}

Result<Asset> import_image(std::uint64_t id, std::string name, ByteView data) {
    return within_memory([&]() -> Result<Asset> {
        auto decoded = decode_image(data);
        // The decoder's error is passed on as it is.
        if (!decoded) return unexpected(decoded.error());
        AssetKind::Image image;
        image.width = decoded->width;
        image.height = decoded->height;
        // The asset holds the decoded RGBA pixels, not the bytes of the file; they are moved into
        // make_bytes to avoid copying a large buffer here.
        image.data = make_bytes(std::move(decoded->rgba));
        return Asset{id, std::move(name), AssetKind(std::move(image))};
    });
}

} // namespace qz::import
