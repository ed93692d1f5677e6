#pragma once
// Helpers of the FLA/XFL import tests: small XFL files written as text, zipped with the project's own writer
// (deflate, as real FLA files are), and imported. Every document imported through `import_fla` must save and
// load back equal; with QZ_XFL_SEED_DIR set, each archive is also written there as a seed of the fuzz target
// (fuzz/corpus/import_xfl_fuzz holds the committed copies).

#include <qz/core/project_file.h>
#include <qz/core/zip_archive.h>
#include <qz/import/xfl_import.h>

#include <gtest/gtest.h>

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

// "DOMDocument.xml" with these attributes on its root and `body` inside it.
inline std::string dom_document(std::string_view body, std::string_view attributes = {}) {
    std::string xml = "<DOMDocument xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
    if (!attributes.empty()) xml += " " + std::string(attributes);
    return xml + ">" + std::string(body) + "</DOMDocument>";
}

// A document whose only scene has one layer with one frame holding `elements`.
inline std::string one_frame(std::string_view elements, std::string_view frame_attributes = {}) {
    return dom_document("<timelines><DOMTimeline name=\"Szene 1\"><layers><DOMLayer name=\"Ebene 1\"><frames>"
                        "<DOMFrame index=\"0\" " +
                        std::string(frame_attributes) + "><elements>" + std::string(elements) +
                        "</elements></DOMFrame></frames></DOMLayer></layers></DOMTimeline></timelines>");
}

inline void write_seed(const std::vector<std::uint8_t>& zip) {
    const char* dir = std::getenv("QZ_XFL_SEED_DIR");
    if (!dir) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    static int count = 0;
    std::string name = std::string(dir) + "/" + info->test_suite_name() + "." + info->name() + "." +
                       std::to_string(count++) + ".fla";
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), std::streamsize(zip.size()));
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
            if (loaded) EXPECT_TRUE(*loaded == r->document) << "the document does not load back as imported";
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
