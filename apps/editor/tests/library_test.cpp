// The library panel in the headless harness: rows and their sort, the header's new symbol, use counts with
// script literals, the action row, the drag payload and the sound preview under SDL's dummy audio driver.

#include "editor_test_util.h"

#include "qz/editor_app/library.h"
#include "qz/editor_app/library_drag.h"
#include "qz/editor_app/translation.h"

#include <qz/examples/sounds.h>
#include <qz/ui/testing/harness.h>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <thread>

using namespace qz;
using namespace qz::editor_app;
using namespace qz::editor::test;
using qz::editor::EditorState;
using qz::editor::LibraryItem;
using qz::editor::LibraryRow;
using qz::ui::testing::UiHarness;

namespace {

Asset sound(std::uint64_t id, std::string name) {
    return {id, std::move(name),
            AssetKind::Sound{"wav", make_bytes(examples::build_example_wav(examples::synth_example_sound()))}};
}
// Three bytes are no WAV file: the sound is listed and has a play button, but can't be decoded.
Asset broken_sound(std::uint64_t id, std::string name) { return {id, std::move(name), AssetKind::Sound{"wav", make_bytes({1, 2, 3})}}; }
// 2 × 2 pixels with four channels make the 16 bytes; at 255 they are opaque white.
Asset image(std::uint64_t id, std::string name) { return {id, std::move(name), AssetKind::Image{2, 2, make_bytes(Bytes(16, 255))}}; }

std::vector<std::string> names(const std::vector<LibraryRow>& rows) {
    std::vector<std::string> out;
    for (const LibraryRow& r : rows) out.push_back(r.name);
    return out;
}

class Library : public ::testing::Test {
protected:
    void SetUp() override { set_english(false); }
    // The language is global, so it is put back even when a test stops early while it is English.
    void TearDown() override { set_english(false); }

    EditorState state = EditorState::make(Document::make(550, 400, 24));
    // Passed to the panel by reference; the preview test expects an engine here after its first
    // click on a play button.
    std::optional<audio::AudioEngine> engine;
    std::optional<LibraryItem> dropped;
    // Declared last, so that the harness is built after the members its frame function uses
    // through this, and destroyed before them.
    UiHarness h{[this](ui::FrameContext& ctx) {
                    ImGui::SetNextWindowPos({0, 0});
                    ImGui::SetNextWindowSize({400, 700});
                    ImGui::Begin("##libtest", nullptr, ImGuiWindowFlags_NoDecoration);
                    library_list(state, engine);
                    ImGui::End();
                    // A drop target standing in for the stage.
                    ImGui::SetNextWindowPos({420, 0});
                    // Covers x from 420 to 720 and y from 0 to 300, so the drag tests' target of
                    // 550, 150 lies well inside and clear of the panel.
                    ImGui::SetNextWindowSize({300, 300});
                    ImGui::Begin("##stage", nullptr, ImGuiWindowFlags_NoDecoration);
                    ImGui::InvisibleButton("stage", {280, 280});
                    if (ImGui::BeginDragDropTarget()) {
                        if (auto item = accept_library_item()) {
                            // Kept apart from the state so that a test can tell which item
                            // arrived, and not merely that the document changed.
                            dropped = item;
                            state.drop_library_item(*item, 100, 100);
                        }
                        ImGui::EndDragDropTarget();
                    }
                    ImGui::End();
                    // Runs at the end of the frame, after both windows have made their changes;
                    // the undo test depends on these checkpoints.
                    state.undo_checkpoint(ctx.input.buttons_down != 0);
                },
                {740, 720}};

    void use(Document d) {
        state = EditorState::make(std::move(d));
        // The harness still holds the items of the former document; drawing again replaces them
        // before a test looks anything up.
        h.frames(2);
    }
    std::optional<SoundPreview> preview() {
        // The key must match the one the panel stores its preview under. A missing entry and a
        // stored but empty preview both come back as nullopt.
        auto* p = h.ui().memory.get<std::optional<SoundPreview>>(ImHashStr("sound_preview"));
        return p ? *p : std::nullopt;
    }
};

// "Zebra" comes before "Äpfel" because the comparison takes bytes, not the alphabet: "z" is 0x7A,
// while "ä" starts with 0xC3 in UTF-8. An invalid byte such as 0xFF must sort too, behind "b".
TEST(LibrarySort, NamesCompareLowerCasedAsBytesAndEqualNamesKeepTheirOrder) {
    struct Case {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"b", "A", "a"}, {"A", "a", "b"}},
        {{"beta", "Alpha", "alpha", "Gamma"}, {"Alpha", "alpha", "beta", "Gamma"}},
        {{"Äpfel", "Zebra"}, {"Zebra", "Äpfel"}},
        {{"ab", "a", ""}, {"", "a", "ab"}},
        {{"ΣΑΣ", "σας"}, {"ΣΑΣ", "σας"}},  // the final sigma maps alike
        {{"\xff", "b"}, {"b", "\xff"}},
    };
    for (const Case& c : cases) {
        std::vector<LibraryRow> rows;
        for (std::size_t i = 0; i < c.in.size(); ++i) rows.push_back({c.in[i], i + 1, SymbolKind::MovieClip});
        // The sort must be stable and must treat both small sigmas as one. If they stayed
        // different, "σας" would end in the byte 0x82 and the lowered "ΣΑΣ" in 0x83, and the two
        // would change places.
        sort_library_rows(rows);
        EXPECT_EQ(names(rows), c.out);
    }
    // The ids show what the names can't: entries 1 and 3 look the same, so only their ids reveal
    // whether they kept their order.
    std::vector<LibraryRow> same{{"x", 1, {}}, {"X", 2, {}}, {"x", 3, {}}};
    sort_library_rows(same);
    EXPECT_EQ(same[0].id, 1u);
    EXPECT_EQ(same[1].id, 2u);
    EXPECT_EQ(same[2].id, 3u);
}

TEST(LibraryScripts, LiteralsAreReadWithTheirEscapesAndCommentsAreSkipped) {
    struct Case {
        const char* script;
        std::vector<std::string> literals;
    } cases[] = {
        {R"(create("Ball"); play(`Zack`))", {"Ball", "Zack"}},
        {R"(let a = "a\"b\\c\n"; )", {"a\"b\\c\n"}},
        {R"("\u00e4\x41")", {"äA"}},
        {"// \"no\"\n/* \"no\" /* \"nested\" */ */ \"yes\"", {"yes"}},
        {R"(let c = '"'; "x")", {"x"}},
        {"`a``b`", {"a`b"}},
        {R"(#"raw \n"#)", {"raw \\n"}},
        {"\"open", {"open"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(script_string_literals(c.script), c.literals) << c.script;
}

// The common starting point: symbol 50 is used three times, symbol 60, image 70 and sound 80 not
// at all. The linkage of "Ball" differs from its name, so the two can be counted apart.
Document counted_document() {
    Document d = document_with({layer(1, {span(0, 1, {instance_of(10, 50), instance_of(11, 50)}),
                                          span(1, 1, {group_of(12, {instance_of(13, 50)})})})});
    Symbol ball = symbol(50, {layer(51, {span(0, 1)})}, "Ball");
    ball.linkage = "BallClip";
    d.symbols.push_back(ball);
    d.symbols.push_back(symbol(60, {layer(61, {span(0, 1)})}, "Leer"));
    d.assets.push_back(image(70, "bild.png"));
    d.assets.push_back(sound(80, "zack.wav"));
    // Must lie above the ids used in the document, since new entries take theirs from here; tests
    // expect the first one to be 100.
    d.next_id = 100;
    return d;
}

TEST(LibraryUses, InstancesBitmapFillsAndScriptLiteralsCount) {
    Document d = counted_document();
    EXPECT_EQ(symbol_use_count(d, 50), 3u);  // two on one keyframe, one in a group on another
    EXPECT_EQ(symbol_use_count(d, 60), 0u);
    EXPECT_EQ(library_asset_use_count(d, 70), 0u);
    Element filled = square(20, 0, 0);
    filled.get<Shape>()->fill = Paint(Paint::Bitmap{70});
    // The filled shape sits in a symbol's timeline, not in the scene, so the count has to search
    // the symbols as well.
    d.symbols[1].timeline.layers[0].keyframes[0].elements.push_back(filled);
    EXPECT_EQ(library_asset_use_count(d, 70), 1u);

    // Scripts: by linkage, by name, a sound by its name without the ending; other literals do not count.
    d.root.layers[0].keyframes[1].script = R"(create("BallClip"); create(`Ball`); play_sound("ZACK"); x = "Leer ";)";
    // Three instances, one literal with the linkage "BallClip" and one with the name "Ball" make
    // five.
    EXPECT_EQ(symbol_use_count(d, 50), 5u);
    // "Leer " with its trailing space is a different text from "Leer" and does not count.
    EXPECT_EQ(symbol_use_count(d, 60), 0u);
    // "ZACK" matches "zack.wav" although its case differs and the ending is missing.
    EXPECT_EQ(library_asset_use_count(d, 80), 1u);
    d.symbols[1].timeline.layers[0].keyframes[0].script = "\"zack.wav\"";  // in a symbol's timeline too
    EXPECT_EQ(library_asset_use_count(d, 80), 2u);
}

TEST_F(Library, AnEmptyLibraryShowsTheTextAndNoActions) {
    use(Document::make(550, 400, 24));
    EXPECT_TRUE(h.shows("Bibliothek"));
    EXPECT_TRUE(h.shows("Leer. Elemente markieren und F8 drücken, um ein Symbol zu erstellen."));
    EXPECT_FALSE(h.shows("Löschen"));
    Document d = Document::make(550, 400, 24);
    d.assets.push_back(sound(5, "zack.wav"));
    d.next_id = 6;
    use(d);
    // A single sound is enough to end the empty state, even without any symbol.
    EXPECT_FALSE(h.shows("Leer. Elemente markieren und F8 drücken, um ein Symbol zu erstellen."));
    EXPECT_TRUE(h.shows("🔊 zack.wav"));
    EXPECT_TRUE(h.shows("▶"));
}

TEST_F(Library, RowsAreSortedAndAClickSelectsOneRow) {
    Document d = counted_document();
    d.symbols.push_back(symbol(90, {}, "alpha"));
    d.symbols.back().kind = SymbolKind::Button;
    use(d);
    const ui::UiItem* alpha = h.find("🔘 alpha");
    const ui::UiItem* ball = h.find("🎞 Ball");
    ASSERT_TRUE(alpha && ball);
    // "alpha" precedes "Ball" because case is ignored; by plain bytes the capital "B" would come
    // first.
    EXPECT_LT(alpha->rect.min.y, ball->rect.min.y);
    EXPECT_LT(ball->rect.min.y, h.find("🎞 Leer")->rect.min.y);
    // The symbols stand together above the assets: sorted as one list, "bild.png" would come
    // before "Leer".
    EXPECT_LT(h.find("🎞 Leer")->rect.min.y, h.find("🖼 bild.png")->rect.min.y);

    ASSERT_TRUE(h.click("🖼 bild.png"));
    h.frame();
    EXPECT_EQ(state.library_selection, LibraryItem::asset(70));
    EXPECT_FALSE(h.find("🎞 Ball")->selected);
    EXPECT_TRUE(h.find("🖼 bild.png")->selected);
    ASSERT_TRUE(h.click("🎞 Ball"));
    h.frame();
    EXPECT_EQ(state.library_selection, LibraryItem::symbol(50));
    EXPECT_FALSE(h.find("🖼 bild.png")->selected);
    ASSERT_TRUE(h.click("🔊 zack.wav"));
    h.frame();
    EXPECT_EQ(state.library_selection, LibraryItem::asset(80));

    // A double click opens the symbol, on top of the one being edited.
    state.enter_symbol(60);
    h.frame();
    ASSERT_TRUE(h.double_click("🎞 Ball"));
    h.frame();
    // The opened symbol is added to the path behind 60 rather than replacing it, so leaving it
    // leads back there.
    EXPECT_EQ(state.edit_path, (std::vector<std::uint64_t>{60, 50}));
}

TEST_F(Library, TheHeaderButtonMakesAnEnteredSelectedSymbol) {
    Document d = counted_document();
    // With this third symbol the new one becomes the fourth, which gives it the name "Symbol 4".
    d.symbols.push_back(symbol(90, {}, "x"));
    use(d);
    const std::uint64_t id = state.document.next_id;
    ASSERT_TRUE(h.click("➕"));
    h.frame();
    ASSERT_EQ(state.document.symbols.size(), 4u);
    const Symbol& made = state.document.symbols.back();
    EXPECT_EQ(made.name, "Symbol 4");
    EXPECT_EQ(made.id, id);
    ASSERT_EQ(made.timeline.layers.size(), 1u);
    EXPECT_EQ(made.timeline.layers[0].id, id + 1);
    // The symbol takes 100 and its first layer 101, so the next free id is 102.
    EXPECT_EQ(state.document.next_id, id + 2);
    EXPECT_EQ(state.edit_path.back(), id);
    EXPECT_EQ(state.current_layer, id + 1);
    EXPECT_EQ(state.library_selection, LibraryItem::symbol(id));
    // Unused and being edited: it can go, and the editing falls back to the scene.
    ASSERT_TRUE(h.click("Löschen"));
    h.frame();
    EXPECT_EQ(state.document.symbols.size(), 3u);
    // The deleted symbol was the one being edited; its id must leave the path, or the editor would
    // point at something that no longer exists.
    EXPECT_TRUE(state.edit_path.empty());
    EXPECT_FALSE(state.library_selection);
}

TEST_F(Library, DeleteIsRefusedWhileUsedAndUndoBringsTheSymbolBack) {
    use(counted_document());
    state.library_selection = LibraryItem::symbol(50);
    h.frames(2);
    const ui::UiItem* del = h.find("Löschen");
    ASSERT_TRUE(del);
    // The tooltip with the reason appears while the pointer rests on the button, so the pointer is
    // moved there and frames pass before the text is looked up.
    h.move(del->rect.center());
    h.frames(3);
    EXPECT_TRUE(h.shows("Wird 3× verwendet"));
    h.click(del->rect.center());
    h.frame();
    // The click landed on the button but changed nothing, because the symbol has uses.
    EXPECT_TRUE(state.document.find_symbol(50));

    state.library_selection = LibraryItem::symbol(60);
    h.frames(2);
    ASSERT_TRUE(h.click("Löschen"));
    h.frame();
    EXPECT_FALSE(state.document.find_symbol(60));
    EXPECT_FALSE(state.library_selection);
    EXPECT_FALSE(h.shows("Platzieren"));
    state.undo();
    h.frame();
    EXPECT_TRUE(state.document.find_symbol(60));
    // Undo restores the symbol in the document but not its selection in the panel.
    EXPECT_FALSE(state.library_selection);

    // A selection naming a vanished entry shows no action row.
    state.library_selection = LibraryItem::asset(12345);
    h.frames(2);
    EXPECT_FALSE(h.shows("Löschen"));
}

TEST_F(Library, AScriptLiteralKeepsASymbolAndASoundFromBeingDeleted) {
    Document d = counted_document();
    // Both names occur in a script and nowhere as an instance or a keyframe sound, so the literals
    // alone must prevent deletion; "zack" also lacks its ending.
    d.root.layers[0].keyframes[0].script = R"(create("Leer"); play("zack"))";
    use(d);
    for (LibraryItem item : {LibraryItem::symbol(60), LibraryItem::asset(80)}) {
        state.library_selection = item;
        h.frames(2);
        // A true result means that the button was found, not that it acted; the checks after the
        // loop show that both entries survived.
        ASSERT_TRUE(h.click("Löschen"));
        h.frame();
    }
    EXPECT_TRUE(state.document.find_symbol(60));
    EXPECT_TRUE(state.document.find_asset(80));
}

TEST_F(Library, DuplicateTakesFreshIdsAndIsSelected) {
    for (bool english : {false, true}) {
        set_english(english);
        Document d = counted_document();
        d.symbols[0].timeline.layers.push_back(layer(52, {span(0, 1, {square(53, 0, 0)})}));
        // The second layer refers to the first by id, a link that the copy has to redirect to its
        // own layer.
        d.symbols[0].timeline.layers[1].parent = 51;
        use(d);
        state.library_selection = LibraryItem::symbol(50);
        h.frames(2);
        ASSERT_TRUE(h.click(english ? "Duplicate" : "Duplizieren"));
        h.frame();
        const Symbol& copy = state.document.symbols.back();
        EXPECT_EQ(copy.id, 100u);
        EXPECT_EQ(copy.name, english ? "Ball copy" : "Ball Kopie");
        // The copy gives up the linkage, so "BallClip" still stands for one symbol in scripts.
        EXPECT_TRUE(copy.linkage.empty());
        EXPECT_EQ(state.library_selection, LibraryItem::symbol(100));
        ASSERT_EQ(copy.timeline.layers.size(), 2u);
        EXPECT_GT(copy.timeline.layers[0].id, 100u);
        EXPECT_NE(copy.timeline.layers[1].id, 52u);
        EXPECT_NE(copy.timeline.layers[1].keyframes[0].elements[0].id, 53u);
        // Keeping the parent 51 would tie the copy's layer to a layer of the original symbol.
        EXPECT_EQ(copy.timeline.layers[1].parent, copy.timeline.layers[0].id);
        h.frame();
        // Listed in its sorted place: after "Ball", before "Leer".
        const char* shown = english ? "🎞 Ball copy" : "🎞 Ball Kopie";
        ASSERT_TRUE(h.find(shown));
        EXPECT_LT(h.find("🎞 Ball")->rect.min.y, h.find(shown)->rect.min.y);
        EXPECT_LT(h.find(shown)->rect.min.y, h.find("🎞 Leer")->rect.min.y);
    }
}

TEST_F(Library, PlaceAttachAndImagePlacement) {
    use(counted_document());
    state.library_selection = LibraryItem::symbol(60);
    h.frames(2);
    ASSERT_TRUE(h.click("Platzieren"));
    h.frame();
    const Element& placed = state.document.root.layers[0].keyframes[0].elements.back();
    ASSERT_TRUE(placed.get<Instance>());
    EXPECT_EQ(placed.get<Instance>()->symbol, 60u);
    // 275, 200 is the centre of the 550 × 400 stage.
    EXPECT_DOUBLE_EQ(placed.transform.x, 275);
    EXPECT_DOUBLE_EQ(placed.transform.y, 200);

    // Inside a symbol: at its origin; into itself: refused.
    state.enter_symbol(50);
    state.library_selection = LibraryItem::symbol(60);
    h.frames(2);
    ASSERT_TRUE(h.click("Platzieren"));
    h.frame();
    const Element& inner = state.document.find_symbol(50)->timeline.layers[0].keyframes[0].elements.back();
    EXPECT_EQ(inner.get<Instance>()->symbol, 60u);
    EXPECT_DOUBLE_EQ(inner.transform.x, 0);
    state.library_selection = LibraryItem::symbol(50);
    h.frames(2);
    ASSERT_TRUE(h.click("Platzieren"));
    h.frame();
    // The one element is the instance of 60 placed just before; a symbol inside itself would
    // contain itself without end.
    EXPECT_EQ(state.document.find_symbol(50)->timeline.layers[0].keyframes[0].elements.size(), 1u);
    EXPECT_FALSE(state.status.empty());

    // Back to the scene, since the image is expected on the root timeline next.
    state.leave_symbols(1);
    state.library_selection = LibraryItem::asset(70);
    h.frames(2);
    ASSERT_TRUE(h.click("Platzieren"));
    h.frame();
    const Element& bitmap = state.document.root.layers[0].keyframes[0].elements.back();
    ASSERT_TRUE(bitmap.get<Bitmap>());
    EXPECT_EQ(bitmap.get<Bitmap>()->asset, 70u);
    // Now used: no deletion.
    h.frame();
    // The button is there but disabled, because the image placed above counts as a use.
    ASSERT_TRUE(h.click("Löschen"));
    h.frame();
    EXPECT_TRUE(state.document.find_asset(70));

    state.library_selection = LibraryItem::asset(80);
    h.frames(2);
    ASSERT_TRUE(h.click("Auf Schlüsselbild"));
    h.frame();
    ASSERT_TRUE(state.document.root.layers[0].keyframes[0].sound);
    EXPECT_EQ(state.document.root.layers[0].keyframes[0].sound->asset, 80u);
    // On a locked layer the image is refused with a message.
    state.document.root.layers[0].locked = true;
    // Emptied first, so that a message found afterwards must come from the refused placement.
    state.status.clear();
    state.library_selection = LibraryItem::asset(70);
    const std::size_t before = state.document.root.layers[0].keyframes[0].elements.size();
    h.frames(2);
    ASSERT_TRUE(h.click("Platzieren"));
    h.frame();
    EXPECT_EQ(state.document.root.layers[0].keyframes[0].elements.size(), before);
    EXPECT_FALSE(state.status.empty());
}

TEST_F(Library, ARowDraggedOntoTheStageReachesTheDrop) {
    use(counted_document());
    const ui::UiItem* row = h.find("🎞 Leer");
    ASSERT_TRUE(row);
    h.drag(row->rect.center(), {550, 150}, 8);
    h.frame();
    ASSERT_TRUE(dropped);
    EXPECT_EQ(*dropped, LibraryItem::symbol(60));
    // The drop did more than deliver the item: an instance now stands in the document.
    EXPECT_EQ(symbol_use_count(state.document, 60), 1u);
    // Without this, the second drag could pass on the result of the first.
    dropped.reset();
    h.drag(h.find("🔊 zack.wav")->rect.center(), {550, 150}, 8);
    h.frame();
    ASSERT_TRUE(dropped);
    EXPECT_EQ(*dropped, LibraryItem::asset(80));
}

TEST_F(Library, PreviewStartsStopsAndEnds) {
    Document d = counted_document();
    d.assets.push_back(sound(81, "bumm.wav"));
    d.assets.push_back(broken_sound(82, "kaputt.wav"));
    use(d);
    // Looks among the "▶" buttons alone. The sounds follow their order in the document: zack,
    // bumm, kaputt. A playing sound shows "⏹" and drops out of the list, so index 0 means bumm
    // while zack plays.
    auto play_button = [&](std::size_t row) { return h.find_all("▶").at(row)->rect.center(); };
    ASSERT_EQ(h.find_all("▶").size(), 3u);
    h.click(play_button(0));  // zack
    h.frame();
    ASSERT_TRUE(engine);
    ASSERT_TRUE(preview());
    EXPECT_EQ(preview()->asset, 80u);
    const std::uint64_t first = preview()->playing_id;
    // The first preview id is exactly 2^48, that is 281474976710656.
    EXPECT_EQ(first, std::uint64_t(1) << 48);
    h.frame();
    // Whether there is an output depends on the machine, so both outcomes are covered: with one
    // the sound plays on, without one the preview is gone after a frame.
    if (engine->has_output()) {
        EXPECT_EQ(h.find_all("⏹").size(), 1u);
        h.click(play_button(0));  // bumm: zack stops
        h.frame();
        ASSERT_TRUE(preview());
        EXPECT_EQ(preview()->asset, 81u);
        EXPECT_FALSE(engine->is_playing(first));
        // The end turns "⏹" back on the next frame.
        const std::uint64_t second = preview()->playing_id;
        // Waits at most 400 × 5 ms, about two seconds, and stops as soon as the sound ends. No
        // frames are drawn meanwhile, so the engine is updated by hand.
        for (int i = 0; i < 400 && engine->is_playing(second); ++i) {
            engine->update(state.document);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        h.frame();
        EXPECT_FALSE(preview());
        EXPECT_EQ(h.find_all("▶").size(), 3u);
    } else {
        EXPECT_FALSE(preview());  // a silent engine drops it
    }
    // An undecodable sound is dropped on the next frame.
    h.click(h.find_all("▶").at(2)->rect.center());
    h.frames(2);
    EXPECT_FALSE(preview());
    EXPECT_EQ(h.find_all("▶").size(), 3u);

    // Deleting the previewed sound stops it first.
    if (engine->has_output()) {
        // With no sound playing, index 1 is bumm, asset 81.
        h.click(h.find_all("▶").at(1)->rect.center());  // bumm
        h.frame();
        ASSERT_TRUE(preview());
        const std::uint64_t id = preview()->playing_id;
        state.library_selection = LibraryItem::asset(81);
        h.frames(2);
        ASSERT_TRUE(h.click("Löschen"));
        h.frame();
        EXPECT_FALSE(state.document.find_asset(81));
        // The sound must fall silent along with its asset, or it would play on with no row left to
        // stop it.
        EXPECT_FALSE(engine->is_playing(id));
        EXPECT_FALSE(preview());
    }
}

}  // namespace
