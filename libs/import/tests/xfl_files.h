#pragma once
// Helpers of the FLA/XFL import tests: small XFL files written as text, zipped with the project's own writer
// (deflate, as real FLA files are), and imported. Every document imported through `import_fla` must save and
// load back equal; with QZ_XFL_SEED_DIR set, each archive is also written there as a seed of the fuzz target
// (fuzz/corpus/import_xfl_fuzz holds the committed copies).

#include "media_files.h"

#include <qz/core/project_file.h>
#include <qz/core/zip_archive.h>
#include "xfl_import.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace qz::import::test {

using FileList = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

inline std::vector<std::uint8_t> zip_files(const FileList& files) {
    ZipWriter writer;
    for (const auto& [name, data] : files)
        EXPECT_TRUE(writer.add(name, data)) << name;
    auto zip = writer.finish();
    EXPECT_TRUE(zip) << zip.error().to_string();
    return zip ? std::move(*zip) : std::vector<std::uint8_t>{};
}

// A stored bitmap of the archive's "bin/" folder: the header, then the A, R, G, B pixels as they are or, with
// `chunk` > 0, zlib-compressed and cut into chunks of that many bytes (ending with a zero length unless
// `unterminated`).
inline std::vector<std::uint8_t> stored_bitmap(std::uint16_t w, std::uint16_t h,
                                               const std::vector<std::uint8_t>& argb, bool premultiplied,
                                               std::size_t chunk = 0, bool unterminated = false) {
    std::vector<std::uint8_t> out(26, 0);
    out[0] = 0x03, out[1] = 0x05;
    out[4] = std::uint8_t(w), out[5] = std::uint8_t(w >> 8), out[6] = std::uint8_t(h),
    out[7] = std::uint8_t(h >> 8);
    out[24] = premultiplied, out[25] = chunk > 0;
    if (chunk == 0) {
        out.insert(out.end(), argb.begin(), argb.end());
        return out;
    }
    uLongf size = compressBound(uLong(argb.size()));
    std::vector<std::uint8_t> packed(size);
    EXPECT_EQ(compress(packed.data(), &size, argb.data(), uLong(argb.size())), Z_OK);
    packed.resize(size);
    for (std::size_t at = 0; at < packed.size(); at += chunk) {
        std::size_t n = std::min(chunk, packed.size() - at);
        out.push_back(std::uint8_t(n)), out.push_back(std::uint8_t(n >> 8));
        out.insert(out.end(), packed.begin() + std::ptrdiff_t(at), packed.begin() + std::ptrdiff_t(at + n));
    }
    if (!unterminated) out.insert(out.end(), {0, 0});
    return out;
}

// "DOMDocument.xml" with these attributes on its root and `body` inside it.
inline std::string dom_document(std::string_view body, std::string_view attributes = {}) {
    std::string xml = "<DOMDocument xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
    if (!attributes.empty()) xml += " " + std::string(attributes);
    return xml + ">" + std::string(body) + "</DOMDocument>";
}

// "timelines" with one scene of one layer with one frame holding `elements`.
inline std::string one_frame_timelines(std::string_view elements, std::string_view frame_attributes = {}) {
    return "<timelines><DOMTimeline name=\"Szene 1\"><layers><DOMLayer name=\"Ebene 1\"><frames><DOMFrame "
           "index=\"0\" " +
           std::string(frame_attributes) + "><elements>" + std::string(elements) +
           "</elements></DOMFrame></frames></DOMLayer></layers></DOMTimeline></timelines>";
}

// A document whose only scene has one layer with one frame holding `elements`.
inline std::string one_frame(std::string_view elements, std::string_view frame_attributes = {}) {
    return dom_document(one_frame_timelines(elements, frame_attributes));
}

// Named by their content, so that archives imported twice make one seed.
inline void write_seed(const std::vector<std::uint8_t>& zip) {
    const char* dir = std::getenv("QZ_XFL_SEED_DIR");
    if (!dir) return;
    std::uint64_t hash = 0xcbf29ce484222325;
    for (std::uint8_t b : zip)
        hash = (hash ^ b) * 0x100000001b3;
    std::string name = fmt::format("{}/{:016x}.fla", dir, hash);
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(zip.data()), std::streamsize(zip.size()));
}

// The archive imported; a document it yields saves and loads back equal.
inline Result<ImportResult> import_zip(const std::vector<std::uint8_t>& zip) {
    write_seed(zip);
    auto r = import_xfl(zip);
    if (r) {
        auto saved = save_project(r->document);
        EXPECT_TRUE(saved) << saved.error().to_string();
        if (saved) {
            auto loaded = load_project(*saved);
            EXPECT_TRUE(loaded) << loaded.error().to_string();
            if (loaded) {
                EXPECT_TRUE(*loaded == r->document) << "the document does not load back as imported";
            }
        }
    }
    return r;
}

inline Result<ImportResult> import_files(const FileList& files) {
    return import_zip(zip_files(files));
}

// An archive of "DOMDocument.xml" and further files, imported; the import must succeed.
inline ImportResult import_fla(std::string_view document, FileList files = {}) {
    files.insert(files.begin(), {"DOMDocument.xml", bytes_of(document)});
    auto r = import_files(files);
    EXPECT_TRUE(r) << r.error().to_string();
    return r ? std::move(*r) : ImportResult{};
}

// Parsed XML whose nodes a test hands to one reader.
struct Xml {
    pugi::xml_document doc;
    explicit Xml(std::string_view text) {
        auto parsed = doc.load_buffer(text.data(), text.size());
        EXPECT_TRUE(parsed) << parsed.description() << "\n" << text;
    }
    pugi::xml_node root() const { return doc.document_element(); }
};

// A context whose ids start at 100.
inline XflContext context() {
    XflContext c;
    c.document.next_id = 100;
    return c;
}

inline std::vector<std::string> warnings_of(const XflContext& c) {
    return {c.warnings.begin(), c.warnings.end()};
}

// The elements that one element node yields.
inline std::vector<Element> elements_of(XflContext& c, std::string_view xml) {
    Xml parsed(xml);
    std::vector<Element> out;
    read_xfl_elements(c, parsed.root(), out);
    return out;
}

// The layers of the first "DOMTimeline" of the document's scenes.
inline const std::vector<Layer>& root_layers(const ImportResult& r) {
    return r.document.root.layers;
}

} // namespace qz::import::test
