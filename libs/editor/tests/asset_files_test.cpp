// Image and sound files brought in: the asset and its ids, where the bitmap lands, and each refusal with
// what stays of it.

#include "editor_test_util.h"

#include <gtest/gtest.h>

namespace qz::editor {
namespace {

using namespace test;

// Decodes every file as an image of 40 × 20 pixels, or fails with `error` when one is given.
ImageDecoder image_decoder(std::string error = {}) {
    return [error](std::uint64_t id, std::string name, std::span<const std::uint8_t>) -> Result<Asset> {
        if (!error.empty()) return fail(error);
        return Asset{id, std::move(name), AssetImage{40, 20, make_bytes(Bytes(40 * 20 * 4))}};
    };
}

const Bytes kFile{1, 2, 3};

TEST(AddImageFile, TheBitmapIsCentredOnTheStageOrOnTheSymbolsOrigin) {
    EditorState s = state_with({layer(1, {span(0, 1)})});
    s.add_image_file("Photo.PNG", kFile, image_decoder());
    const Asset* asset = s.document.find_asset(1000);
    ASSERT_TRUE(asset && asset->image());
    EXPECT_EQ(asset->name, "Photo.PNG");
    const auto& elements = s.document.root.layers[0].keyframes[0].elements;
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].id, 1001u);
    EXPECT_EQ(elements[0].kind, ElementKind(Bitmap{1000}));
    // The middle of the stage less half of the 40 by 20 bitmap gives (255, 190).
    EXPECT_EQ(elements[0].transform.x, 550 / 2 - 20);
    EXPECT_EQ(elements[0].transform.y, 400 / 2 - 10);
    EXPECT_EQ(s.selection, std::vector<std::uint64_t>{1001});
    EXPECT_TRUE(s.pending_change);
    EXPECT_EQ(s.document.next_id, 1002u);

    s.document.symbols.push_back(symbol(5000, {layer(5001, {span(0, 1)})}));
    // Inside a symbol the bitmap is centred on the origin instead, so its corner lies at (-20,
    // -10).
    s.enter_symbol(5000);
    s.add_image_file("Photo.PNG", kFile, image_decoder());
    const auto& inside = s.document.symbols[0].timeline.layers[0].keyframes[0].elements;
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].transform.x, -20);
    EXPECT_EQ(inside[0].transform.y, -10);
}

TEST(AddImageFile, RefusalsAndWhatStaysOfThem) {
    struct Case {
        const char* what;
        std::uint64_t next_id;
        std::string decode_error;
        bool locked = false;
        std::optional<std::string> error_text;
        std::string status;
        std::size_t assets = 0;  // added
        bool pending = false;
    };
    Document full;
    full.next_id = kNoFreeId;
    // The expected text comes from a document that has run out of ids, so the cases do not repeat
    // its wording.
    const std::string no_id = full.take_ids().error().message;
    // With next_id at kNoFreeId - 1 one id is left: the asset gets it and the element goes
    // without.
    const Case cases[] = {
        {"an unreadable file takes its id", 1000, "kaputt", false, "Bild konnte nicht gelesen werden: kaputt", ""},
        {"no id for the asset", kNoFreeId, "", false, no_id, ""},
        {"no id for the element: the asset stays", kNoFreeId - 1, "", false, no_id, "", 1, true},
        {"a locked layer: the asset stays", 1000, "", true, std::nullopt, "Ebene ist gesperrt oder ausgeblendet", 1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layer l = layer(1, {span(0, 1)});
        l.locked = c.locked;
        EditorState s = state_with({l});
        s.document.next_id = c.next_id;
        s.add_image_file("p.png", kFile, image_decoder(c.decode_error));
        EXPECT_EQ(s.error_text, c.error_text);
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(s.document.assets.size(), c.assets);
        EXPECT_TRUE(s.document.root.layers[0].keyframes[0].elements.empty());
        EXPECT_EQ(s.pending_change, c.pending);
        // A failed decode spends one id and adds no asset, leaving 1001. The locked layer costs
        // the asset's id and one more, leaving 1002.
        if (c.next_id == 1000) {
            EXPECT_EQ(s.document.next_id, 1000 + 1 + c.assets);
        }
    }
}

TEST(AddSoundFile, TheSoundJoinsTheLibrarySelectedWithItsLength) {
    EditorState s = state_with({layer(1, {span(0, 1)})});
    bool measured = false;
    s.add_sound_file("Boing.WAV", kFile, [&](const Document& d, std::uint64_t id) -> std::optional<double> {
        const Asset* a = d.find_asset(id);
        // The asset has to be in the document, bytes included, by the time its length is measured.
        // The flag also shows that the function was called at all.
        measured = a && a->sound() && *a->sound()->data == kFile;
        return 0.22;
    });
    EXPECT_TRUE(measured);
    const Asset* asset = s.document.find_asset(1000);
    ASSERT_TRUE(asset && asset->sound());
    EXPECT_EQ(asset->name, "Boing.WAV");
    // The format is the extension in lower case, while the name keeps its spelling.
    EXPECT_EQ(asset->sound()->format, "wav");
    EXPECT_EQ(s.library_selection, LibraryItem::asset(1000));
    // The measured 0.22 seconds appear with one decimal.
    EXPECT_EQ(s.status, "Sound „Boing.WAV“ importiert (0.2 s). Auf die Bühne ziehen, um ihn dem aktuellen "
                        "Schlüsselbild zuzuweisen.");
    EXPECT_TRUE(s.pending_change);
    EXPECT_FALSE(s.error_text);

    // A name without a dot gives an empty format.
    s.add_sound_file("boingwav", kFile, [](const Document&, std::uint64_t) { return std::optional<double>(1); });
    EXPECT_EQ(s.document.assets.back().sound()->format, "");
}

TEST(AddSoundFile, WhatCannotBeMeasuredLeavesAgainWithItsIdTaken) {
    EditorState s = state_with({layer(1, {span(0, 1)})});
    const Document before = s.document;
    s.add_sound_file("kaputt.mp3", kFile, [](const Document&, std::uint64_t) { return std::optional<double>(); });
    EXPECT_EQ(s.error_text, "„kaputt.mp3“ ist kein lesbarer Sound (unterstützt: MP3, OGG, WAV, FLAC).");
    EXPECT_EQ(s.document.assets, before.assets);
    // The asset is removed again, but its id is not given back.
    EXPECT_EQ(s.document.next_id, before.next_id + 1);
    EXPECT_FALSE(s.pending_change);
    EXPECT_FALSE(s.library_selection);

    // Cleared so that the error expected at the end can only come from the second import.
    s.error_text.reset();
    s.document.next_id = kNoFreeId;
    bool measured = false;
    s.add_sound_file("a.wav", kFile, [&](const Document&, std::uint64_t) {
        measured = true;
        return std::optional<double>(1);
    });
    // Without a free id the import stops before anything is measured.
    EXPECT_FALSE(measured);
    EXPECT_TRUE(s.error_text);
    EXPECT_EQ(s.document.assets, before.assets);
}

}  // namespace
}  // namespace qz::editor
