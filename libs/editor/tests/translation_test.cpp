// The translator hook.

#include "qz/editor/editor_state.h"
#include "qz/editor/translation.h"

#include <gtest/gtest.h>

namespace qz::editor {
namespace {

TEST(TranslationTest, TrfFillsTheLookedUpPattern) {
    // The number is 2 to the power of 32, so a 32-bit conversion on the way would print 0.
    EXPECT_EQ(trf("{} Bilder kopiert", std::uint64_t(4294967296)), "4294967296 Bilder kopiert");
}

// Unknown texts come back unchanged, which keeps them readable in German.
std::string_view english(std::string_view german) {
    if (german == "Szene {}") return "Scene {}";
    if (german == "Ebene 1") return "Layer 1";
    return german;
}

TEST(TranslationTest, TheInstalledLookupReachesTheCommands) {
    set_translator(english);
    EditorState s = EditorState::make(Document::make(100, 100, 24));
    // With no layers left, validate_context has to create one, and its name passes through the
    // lookup.
    s.document.root.layers.clear();
    s.validate_context();
    s.add_scene();
    // The translator outlives this test, so it is removed again. The names checked below were
    // already stored in the document.
    set_translator(nullptr);
    EXPECT_EQ(s.document.root.layers[0].name, "Layer 1");
    EXPECT_EQ(s.document.scenes[0].name, "Scene 2");
    EXPECT_EQ(tr("Szene {}"), "Szene {}");
}

}  // namespace
}  // namespace qz::editor
