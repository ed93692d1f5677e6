// The project file: both forms, the asset entries, the errors and the repairs of bad input.

#include "qz/core/element_edit.h"
#include "qz/core/json.h"
#include "qz/core/project_file.h"
#include "qz/core/worker_pool.h"
#include "qz/core/zip_archive.h"

#include <gtest/gtest.h>

namespace {

using namespace qz;

// Saves, loads and damages whole projects in memory, in both forms a file can take: bare JSON, or
// a zip with document.json and one entry per asset. Most tests start from sample() or
// nested_groups(), change something, and pass the result to load_project, either through
// save_project or, for input the writer would not produce, through zip_with and hand-built
// archives. Repairs show in the loaded document, refusals in the error text. The last tests load
// under a memory budget.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// The saved bytes of a document that must save.
std::vector<std::uint8_t> saved(const Document& d) {
    auto bytes = save_project(d);
    EXPECT_TRUE(bytes) << bytes.error().to_string();
    // A failed save gives no bytes, so the caller's load fails in turn and no empty result is
    // dereferenced.
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

std::string load_error(std::span<const std::uint8_t> bytes) {
    auto r = load_project(bytes);
    return r ? "OK" : r.error().to_string();
}

// The image has 2 × 1 pixels of four bytes, so its 8 bytes are the exact size, and next_id 9 lies
// just above the largest id, 8. Later expectations rest on both.
Document sample() {
    Document d = Document::make(550, 400, 24);
    d.assets.push_back(Asset{7, "bild", AssetKind::Image{2, 1, make_bytes({1, 2, 3, 4, 5, 6, 7, 8})}});
    d.assets.push_back(Asset{8, "ton", AssetKind::Sound{"wav", make_bytes(bytes_of("RIFF...."))}});
    d.next_id = 9;
    return d;
}

// A zip holding `document` with the given asset entries instead of the ones the writer would make.
std::vector<std::uint8_t> zip_with(const Document& document, std::vector<std::pair<std::string, Bytes>> entries) {
    ZipWriter w;
    EXPECT_TRUE(w.add_text("document.json", write_document_json(document)));
    for (auto& [name, data] : entries) EXPECT_TRUE(w.add(name, std::span<const std::uint8_t>(data)));
    auto out = w.finish();
    EXPECT_TRUE(out);
    return *out;
}

TEST(ProjectFile, SaveAndLoadRoundTrip) {
    Document d = sample();
    auto saved = save_project(d);
    ASSERT_TRUE(saved) << saved.error().to_string();
    auto loaded = load_project(*saved);
    ASSERT_TRUE(loaded) << loaded.error().to_string();
    EXPECT_EQ(*loaded, d);
    EXPECT_EQ(*loaded->assets[0].data(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

    // An end record that overstates its directory by 54 bytes, as some writers do, loads the same.
    std::vector<std::uint8_t> slack = *saved;
    // The end record of a zip without a comment is its last 22 bytes. The size of the directory
    // stands at offset 12 in it, as four bytes with the lowest first, which is also how the loop
    // below writes it back.
    std::uint8_t* size = slack.data() + slack.size() - 22 + 12;
    const std::uint32_t stated = std::uint32_t(size[0] | size[1] << 8 | size[2] << 16 | size[3] << 24) + 54;
    for (int i = 0; i < 4; ++i)
        size[i] = std::uint8_t(stated >> (8 * i));
    auto tolerated = load_project(slack);
    ASSERT_TRUE(tolerated) << tolerated.error().to_string();
    EXPECT_EQ(*tolerated, d);

    auto zip = ZipReader::open(*saved);
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->size(), 3u);
    EXPECT_TRUE(zip->contains("document.json"));
    EXPECT_TRUE(zip->contains("assets/7.rgba"));
    EXPECT_TRUE(zip->contains("assets/8.snd"));
    EXPECT_EQ(*zip->read_text("document.json"), write_document_json(d));
}

// The first bytes decide the form: "{" means JSON, "PK" a zip. A lone "P", or white space or a
// byte order mark before the brace, is therefore no project, while a bare "{" or "PK" already gets
// the error of its own form.
TEST(ProjectFile, NotAProject) {
    const char* const message = "Keine Quorizel-Datei (.qzd)";
    EXPECT_EQ(load_error({}), message);
    for (std::string_view s : {"P", " {}", "\n{", "\xEF\xBB\xBF{", "xyz"}) EXPECT_EQ(load_error(bytes_of(s)), message) << s;
}

TEST(ProjectFile, PlainJson) {
    EXPECT_EQ(load_error(bytes_of("{")), "JSON-Dokument ungültig: EOF while parsing an object at line 1 column 1");
    std::string text = write_document_json(sample());
    auto plain = load_project(bytes_of(text + "\n  \r\n"));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->assets[0].data()->empty()) << "plain JSON carries no pixels";
    EXPECT_EQ(load_error(bytes_of(text + "!")).rfind("JSON-Dokument ungültig: trailing characters", 0), 0u);
    // 0xC3 opens a two-byte character that 0x28 does not continue. In plain JSON this is a parse
    // error with a position; inside an archive broken UTF-8 has a message of its own, see
    // ZipErrors.
    EXPECT_EQ(load_error(bytes_of("{\"a\": \"\xC3\x28\"}")),
              "JSON-Dokument ungültig: invalid unicode code point at line 1 column 10");

    // Saved again, the empty image entry reads back as an opaque white image of its size.
    auto resaved = save_project(*plain);
    ASSERT_TRUE(resaved);
    auto again = load_project(*resaved);
    ASSERT_TRUE(again);
    // 2 × 1 × 4 = 8 bytes of 255. A sound has no expected size, so an empty one stays empty.
    EXPECT_EQ(*again->assets[0].data(), Bytes(8, 255));
    EXPECT_TRUE(again->assets[1].data()->empty());
}

TEST(ProjectFile, AssetEntriesMissingOrShort) {
    Document d = sample();
    auto missing = load_project(zip_with(d, {}));
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing->assets[0].data(), Bytes(8, 255));
    EXPECT_TRUE(missing->assets[1].data()->empty());

    // One byte short of 8 discards the image entry whole: it turns white and does not keep the 7
    // bytes. A sound takes the length it finds, and the unrelated entry x is ignored.
    auto shorter = load_project(zip_with(d, {{"assets/7.rgba", Bytes(7, 1)}, {"assets/8.snd", Bytes(3, 9)}, {"x", {}}}));
    ASSERT_TRUE(shorter);
    EXPECT_EQ(*shorter->assets[0].data(), Bytes(8, 255));
    EXPECT_EQ(*shorter->assets[1].data(), Bytes(3, 9));

    d.assets[0].image()->width = 0;
    auto empty = load_project(zip_with(d, {}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->assets[0].data()->empty());
}

TEST(ProjectFile, AbsurdImageSizesKeepAnEmptyBuffer) {
    Document d = sample();
    // The first pair needs 2^31 × 2^31 × 4 = 2^64 bytes, which wraps to 0 in 64 bits, so a check
    // of the product alone would miss it. 16385 × 1 comes to a mere 65,540 bytes and still gets no
    // buffer: the side length counts, not just the area.
    for (auto [w, h] : {std::pair{2147483648u, 2147483648u}, {16385u, 1u}, {16384u, 16385u}}) {
        d.assets[0].image()->width = w;
        d.assets[0].image()->height = h;
        auto loaded = load_project(zip_with(d, {}));
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(loaded->assets[0].data()->empty()) << w << "x" << h;
    }
}

TEST(ProjectFile, ZipErrors) {
    EXPECT_EQ(load_error(bytes_of("PK")).rfind("Ungültiges Zip-Archiv: ", 0), 0u);
    ZipWriter w;
    ASSERT_TRUE(w.add_text("other.json", "{}"));
    auto no_doc = w.finish();
    ASSERT_TRUE(no_doc);
    EXPECT_EQ(load_error(*no_doc), "Datei nicht im Archiv gefunden");

    ZipWriter bad;
    ASSERT_TRUE(bad.add_text("document.json", "{\"width\": 1}"));
    auto bad_doc = bad.finish();
    EXPECT_EQ(load_error(*bad_doc), "document.json ungültig: missing field `height` at line 1 column 12");

    ZipWriter latin;
    ASSERT_TRUE(latin.add_text("document.json", "{\"a\": \"\xE9\"}"));
    auto latin_doc = latin.finish();
    EXPECT_EQ(load_error(*latin_doc), "Kein gültiges UTF-8");

    auto saved = save_project(sample());
    ASSERT_TRUE(saved);
    // The end record lies at the end of a zip, so half a file has lost it. The wording of the
    // error is left open.
    std::vector<std::uint8_t> cut(saved->begin(), saved->begin() + std::ptrdiff_t(saved->size() / 2));
    EXPECT_NE(load_error(cut), "OK");
}

// What a load gives, for comparing loads: the error, or the document as text and its assets' bytes.
std::string load_result(std::span<const std::uint8_t> bytes, std::uint64_t budget, WorkerPool& pool) {
    auto r = load_project(bytes, budget, pool);
    // A failure becomes text like a document does, so two loads also compare equal when they fail
    // with the same message.
    if (!r) return "error: " + r.error().to_string();
    std::string out = write_document_json(*r);
    for (const Asset& a : r->assets) out.append(a.data()->begin(), a.data()->end());
    return out;
}

// Inflating on several threads and parsing document.json while it arrives give what one thread gives: the
// same document, and the same error for every damaged copy of the file and every budget too small for it.
TEST(ProjectFile, LoadsOnEveryPoolAlike) {
    Document d = sample();
    // A document.json of some 600 KB, so that the parse catches up with the inflation more than once.
    Element e;
    e.id = 20;
    Path path;
    for (int i = 0; i < 12'000; ++i) path.push_back(PathCmd::line_to(i * 0.25, -i / 3.0));
    e.kind = Shape{std::move(path), std::nullopt, std::nullopt};
    d.root.layers[0].keyframes[0].elements = {e};
    for (std::uint64_t i = 0; i < 6; ++i) {
        Bytes pixels(64 * 64 * 4);
        // The pattern differs from image to image, so entries that got mixed up would show in the
        // comparison.
        for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = std::uint8_t(k * (i + 3) >> 4);
        d.assets.push_back(Asset{30 + i, "bild", AssetKind::Image{64, 64, make_bytes(std::move(pixels))}});
    }
    d.next_id = 40;
    const std::vector<std::uint8_t> file = saved(d);
    ASSERT_FALSE(file.empty());

    WorkerPool one(0), four(3);
    auto same = [&](std::span<const std::uint8_t> bytes, std::uint64_t budget, const std::string& what) {
        EXPECT_EQ(load_result(bytes, budget, one), load_result(bytes, budget, four)) << what;
    };
    same(file, kLoadBudget, "the whole file");
    // Without this check the comparison above would also pass if both loads failed.
    EXPECT_EQ(load_result(file, kLoadBudget, four).rfind("error", 0), std::string::npos);
    // The step spreads about 97 damaged copies over the file, and xor with a non-zero mask is sure
    // to change the byte.
    for (std::size_t at = 31; at < file.size(); at += file.size() / 97) {
        std::vector<std::uint8_t> damaged = file;
        damaged[at] ^= 0x5A;
        same(damaged, kLoadBudget, "a byte changed at " + std::to_string(at));
    }
    for (std::size_t length : {file.size() / 3, file.size() / 2, file.size() - 100})
        same(std::span(file).first(length), kLoadBudget, "cut at " + std::to_string(length));
    // 42 budgets, from 64 KiB in steps of 96 KiB to just below 4 MiB, let the refusal fall at many
    // different points of the load.
    for (std::uint64_t budget = 64 << 10; budget < 4 << 20; budget += 96 << 10)
        same(file, budget, "a budget of " + std::to_string(budget));
}

// A document.json large enough to be checked in pieces on several threads: multi-byte characters across the
// pieces' edges pass, a broken one anywhere fails.
TEST(ProjectFile, ALargeDocumentTextIsCheckedAsOne) {
    WorkerPool pool(3);
    auto with_name = [](const std::string& name) {
        ZipWriter w;
        Document d = sample();
        d.assets.clear();
        d.root_name = name;
        EXPECT_TRUE(w.add_text("document.json", write_document_json(d)));
        return *w.finish();
    };
    // One leading byte is followed by groups of 9 bytes, with characters of 2, 3 and 4 bytes. As 9
    // shares no factor with a power of two, edges at such offsets meet the characters in changing
    // places.
    std::string name = "x";
    while (name.size() < (std::size_t(9) << 20)) name += "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";
    auto loaded = load_project(with_name(name), kLoadBudget, pool);
    ASSERT_TRUE(loaded) << loaded.error().to_string();
    EXPECT_EQ(loaded->root_name, name);
    // In all three places a lead byte is overwritten by the continuation byte 0xA4, which leaves a
    // character without its start. At name.size() - 4 it is the first byte of the last emoji. 5
    // MiB is the second byte of an ä, so there the second write hits the lead byte of the €.
    for (std::size_t at : {std::size_t(5) << 20, (std::size_t(8) << 20) + 1, name.size() - 4}) {
        std::string broken = name;
        broken[at] = '\xA4';
        broken[at + 1] = '\xA4';
        EXPECT_EQ(load_error(with_name(broken)), "Kein gültiges UTF-8") << at;
        auto refused = load_project(with_name(broken), kLoadBudget, pool);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().to_string(), "Kein gültiges UTF-8") << at;
    }
}

TEST(ProjectFile, DuplicateAssetIdsFailToSaveUntilFixedUp) {
    Document d = sample();
    d.assets.push_back(Asset{7, "zwei", AssetKind::Image{1, 1, make_bytes({0, 0, 0, 0})}});
    // Entries are named by asset id, so a second image 7 would also become assets/7.rgba. fix_up
    // gives the repeat another id, after which the save succeeds.
    auto saved = save_project(d);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().to_string(), "Ungültiges Zip-Archiv: Doppelter Dateiname");
    ASSERT_TRUE(d.fix_up());
    EXPECT_TRUE(save_project(d));
}

// Whatever ids a file holds, a document that loads has `next_id` above all of them and saves into a file that
// opens again; the largest id is never handed out.
TEST(ProjectFile, IdsAtTheTopOfTheRange) {
    struct Case {
        const char* name;
        std::uint64_t next_id, layer_id, image_a, image_b;  // the ids of two images
        std::optional<std::uint64_t> next_after;            // none: the load fails
    };
    // The value is 2^64 - 1, the number in the error text. It may stand in next_id, where it means
    // that no id is left, but not on an object.
    const std::uint64_t top = kNoFreeId;
    // With two images at top - 2 the repeat moves to top - 1, next_id becomes top and the load
    // passes. With two at top - 1 the repeat would have to take top itself, so the load fails.
    const std::vector<Case> cases{
        {"stored next_id at the top", top, 1, 7, 8, top},
        {"a layer just below the top", 9, top - 1, 7, 8, top},
        {"a layer at the top", 9, top, 7, 8, std::nullopt},
        {"repeated image ids renumbered just below the top", 9, 1, top - 2, top - 2, top},
        {"repeated image ids that would need the top", 9, 1, top - 1, top - 1, std::nullopt},
    };
    for (const Case& c : cases) {
        Document d = sample();
        d.next_id = c.next_id;
        d.root.layers[0].id = c.layer_id;
        d.assets = {Asset{c.image_a, "a", AssetKind::Image{1, 1, make_bytes({1, 2, 3, 4})}},
                    Asset{c.image_b, "b", AssetKind::Image{1, 1, make_bytes({5, 6, 7, 8})}}};
        auto loaded = load_project(bytes_of(write_document_json(d)));
        if (!c.next_after) {
            ASSERT_FALSE(loaded) << c.name;
            EXPECT_EQ(loaded.error().message,
                      "Projekt ungültig: die Id 18446744073709551615 ist zu groß, es bleibt keine freie Id")
                << c.name;
            continue;
        }
        ASSERT_TRUE(loaded) << c.name << ": " << loaded.error().to_string();
        EXPECT_EQ(loaded->next_id, *c.next_after) << c.name;
        EXPECT_GT(loaded->next_id, loaded->max_id()) << c.name;
        // A second round through save and load must leave next_id unchanged: the repair is
        // finished after one load.
        auto again = load_project(saved(*loaded));
        ASSERT_TRUE(again) << c.name;
        EXPECT_EQ(again->next_id, loaded->next_id) << c.name;
    }
}

TEST(ProjectFile, FixUpRunsOnLoad) {
    Document d = sample();
    // Three faults at once. The frame rate 0 becomes 30, next_id moves from 1 to 9, past the
    // largest id 8, and a layer whose first keyframe starts at 5 ends up with two keyframes.
    d.fps = 0;
    d.next_id = 1;
    d.root.layers[0].keyframes[0].start = 5;
    auto loaded = load_project(bytes_of(write_document_json(d)));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->fps, 30.0);
    EXPECT_EQ(loaded->next_id, 9u);
    EXPECT_EQ(loaded->root.layers[0].keyframes.size(), 2u);
}

}  // namespace

namespace {

// A symbol whose shape, with a gradient stroke, lies inside `groups` nested groups.
qz::Document nested_groups(int groups) {
    using namespace qz;
    Document d = Document::make(10, 10, 24);
    Element leaf;
    leaf.id = 1000;
    Shape s;
    // The gradient nests deeper than the shape itself, through stroke, paint, stops and colour, so
    // the leaf needs levels of its own below the groups.
    s.stroke = StrokeStyle{Paint(Paint::Linear{{0, 0}, {1, 0}, {GradientStop{0, {1, 2, 3, 4}}}}), 1};
    leaf.kind = s;
    // Builds from the inside out: each group wraps a copy of what exists so far. With 0 groups the
    // bare shape goes into the symbol.
    for (int i = 0; i < groups; ++i) {
        Element g;
        g.id = std::uint64_t(2000 + i);
        g.kind = Group{{leaf}};
        leaf = g;
    }
    Symbol sym;
    sym.id = 5;
    sym.name = "tief";
    sym.timeline.layers.push_back(Layer::make(6));
    sym.timeline.layers[0].keyframes[0].elements.push_back(leaf);
    d.symbols.push_back(sym);
    d.next_id = 5000;
    return d;
}

TEST(ProjectFile, SavingRefusesWhatTheReaderWouldRefuseForDepth) {
    // The reader gives up at a fixed number of open containers, so a project saved too deep could
    // not be opened again. Saving checks this beforehand; kMaxGroupDepth is the deepest that
    // passes inside a symbol.
    auto ok = qz::save_project(nested_groups(qz::kMaxGroupDepth));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(qz::load_project(*ok));
    auto too_deep = qz::save_project(nested_groups(qz::kMaxGroupDepth + 1));
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error().to_string(),
              "Projekt nicht gespeichert: zu tief verschachtelte Gruppen, die Datei ließe sich nicht wieder öffnen");

    // The main timeline lies two levels higher: one group more still reads back there.
    qz::Document root = nested_groups(qz::kMaxGroupDepth + 1);
    // Copied before the symbols are cleared, since the source lies in one. A symbol's timeline
    // sits inside the symbols array and the symbol object, two levels that the root timeline does
    // without. The extra group around it further down makes two more than kMaxGroupDepth, and that
    // is refused.
    root.root.layers[0].keyframes[0].elements = root.symbols[0].timeline.layers[0].keyframes[0].elements;
    root.symbols.clear();
    EXPECT_TRUE(qz::load_project(saved(root)));
    qz::Element outer;
    outer.id = 9999;
    outer.kind = qz::Group{root.root.layers[0].keyframes[0].elements};
    root.root.layers[0].keyframes[0].elements = {outer};
    EXPECT_FALSE(qz::save_project(root));
}

// Grouping again and again stops where the file stays readable, also once the content becomes a symbol.
TEST(ProjectFile, RepeatedGroupingStaysSaveable) {
    using namespace qz;
    Document d = nested_groups(0);
    // A reference into the document, so each assignment to top changes the content that the next
    // grouping finds there.
    std::vector<Element>& top = d.root.layers[0].keyframes[0].elements;
    top = d.symbols[0].timeline.layers[0].keyframes[0].elements;
    d.symbols.clear();
    int groups = 0;
    for (; groups < 100; ++groups) {
        auto g = group_elements(d, top);
        if (!g) break;
        top = {*g};
    }
    // Grouping stops at the depth allowed in a symbol, although the main timeline could hold one
    // group more. That reserve keeps the project saveable when convert_to_symbol moves the content
    // two levels down.
    EXPECT_EQ(groups, kMaxGroupDepth);
    auto converted = convert_to_symbol(d, top, "tief", SymbolKind::Graphic);
    ASSERT_TRUE(converted);
    top = {converted->instance};
    EXPECT_TRUE(load_project(saved(d)));
}

}  // namespace

namespace {

using namespace qz;

// A document whose first layer's keyframe holds one shape of `commands` close commands.
Document with_path(std::size_t commands) {
    Document d = sample();
    Element e;
    e.id = 20;
    e.kind = Shape{Path(commands, PathCmd::close())};
    d.root.layers[0].keyframes[0].elements = {e};
    return d;
}

Document with_sounds(std::size_t count) {
    Document d = sample();
    d.assets.clear();
    for (std::size_t i = 0; i < count; ++i)
        d.assets.push_back(Asset{100 + i, "ton", AssetKind::Sound{"wav", make_bytes()}});
    return d;
}

// The images carry no pixels, so a load has to make them up in white, side × side × 4 bytes each.
// Their ids from 100 lie above the next_id of 9 taken from sample(), which the load repairs.
Document with_images(std::uint32_t side, std::size_t count) {
    Document d = sample();
    d.assets.clear();
    for (std::size_t i = 0; i < count; ++i)
        d.assets.push_back(Asset{100 + i, "bild", AssetKind::Image{side, side, make_bytes()}});
    return d;
}

// Each kind of file that inflates to much more than it holds is refused past the budget, whole, with one
// message; within the budget the same kind loads.
TEST(LoadBudget, EveryKindOfBombStopsAtTheBudget) {
    constexpr std::uint64_t mib = 1 << 20;
    const Bytes zeros(mib, 0);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        std::uint64_t loads_within, fails_within;
    };
    // The two budgets enclose the real need. Four white images take exactly 1 MiB, so with the
    // document on top 1 MiB is too little and 2 MiB enough; three sound entries of 1 MiB fail at 3
    // MiB for the same reason. 20,000 commands of 56 bytes are 1,120,000 bytes, just past the
    // 1,048,576 of 1 MiB.
    const std::vector<Case> cases{
        // 256 × 256 × 4 = 256 KiB of white per image without an entry.
        {"white fills", zip_with(with_images(256, 4), {}), 2 * mib, 1 * mib},
        {"inflated sound entries", zip_with(with_sounds(3), {{"assets/100.snd", zeros}, {"assets/101.snd", zeros},
                                                             {"assets/102.snd", zeros}}),
         4 * mib, 3 * mib},
        // 20,000 commands of 56 bytes from 80 KB of text.
        {"path commands from a small text", bytes_of(write_document_json(with_path(20'000))), 4 * mib, 1 * mib},
        {"path commands from an inflated entry", zip_with(with_path(20'000), {}), 4 * mib, 1 * mib},
        {"one long text", bytes_of(write_document_json([] {
             Document d = sample();
             d.root_name = std::string(2 * mib, 'x');
             return d;
         }())),
         8 * mib, 2 * mib},
    };
    for (const Case& c : cases) {
        auto loaded = load_project(c.file, c.loads_within);
        EXPECT_TRUE(loaded) << c.name << ": " << loaded.error().to_string();
        auto refused = load_project(c.file, c.fails_within);
        ASSERT_FALSE(refused) << c.name;
        // The message names the budget, not the size needed, since the load gives up at the limit.
        EXPECT_EQ(refused.error().to_string(),
                  "Projekt zu groß: zum Öffnen bräuchte es mehr als " + std::to_string(c.fails_within / mib) +
                      " MiB Speicher")
            << c.name;
    }
    EXPECT_EQ(kLoadBudget, std::uint64_t(2) << 30);
}

// The model is paid for as it is read, close to what it really takes.
TEST(LoadBudget, TheModelIsPaidForWhileItIsRead) {
    const std::string text = write_document_json(with_path(100'000));
    LoadBudget budget(std::uint64_t(1) << 30);
    auto d = read_document_json(text, true, &budget);
    ASSERT_TRUE(d) << d.error().message;
    const std::uint64_t used = budget.limit() - budget.left();
    const std::uint64_t path = 100'000 * sizeof(PathCmd);
    // The commands themselves are the lower bound, so a reader that forgot to charge for them
    // would fail here. The 64 KiB in the upper bound leave room for the rest of the document.
    EXPECT_GE(used, path);
    EXPECT_LE(used, 2 * path + 64 * 1024) << "a list is paid for by its capacity, at most twice its size";

    // Half of what the commands take cannot suffice. The refusal arrives as a message with a
    // position, like a syntax error; exceeded() tells the two apart.
    LoadBudget small(path / 2);
    auto refused = read_document_json(text, true, &small);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message.rfind("memory budget exceeded at line ", 0), 0u);
    EXPECT_TRUE(small.exceeded());
}

}  // namespace
