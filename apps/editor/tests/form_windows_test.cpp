// The convert-to-symbol, new-document and export windows: what each shows, what its buttons and fields do,
// and how each is framed.

#include "editor_fixture.h"
#include "editor_test_util.h"

#include "qz/editor_app/actions.h"
#include "qz/editor_app/form_windows.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <set>

namespace qz::editor_app::test {
namespace {

using editor::test::layer;
using editor::test::span;
using editor::test::square;

// Opens the editor's form windows with their request functions, works them by label or field id
// through the harness, and compares the results with the editor state and the export options. Most
// tests let a window settle for a few frames before a click, because clicks need its final place.
// ImGui's internal window records supply what the drawn items do not tell: position, flags and
// whether a window is still drawn. The last test needs no window and checks the text made from an
// export's outcome.
class FormWindows : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // The fixture starts with the tour showing; ending it keeps its labels and buttons away
        // from those looked up here.
        app->tour_step.reset();
        // Later tests rely on these numbers: square 10 is what gets selected for conversion, and
        // the 48 frames are the range an export starts with.
        state().open_document(editor::test::document_with({layer(1, {span(0, 48, {square(10, 0, 0)})})}), "Form.qzd");
        frame();
    }
    // ImGui hashes a title from its "###" on, so this id finds the window whatever title the
    // current language puts in front. The result is null as long as the window has never been
    // drawn.
    ImGuiWindow* window(const char* id) { return ImGui::FindWindowByName(id); }
    // Whether the window was drawn in the last frame.
    bool open(const char* id) {
        // ImGui keeps the record of a closed window, so a found pointer alone does not mean that
        // it is showing; Active tells that.
        ImGuiWindow* w = window(id);
        return w && w->Active;
    }
    // A window that fits its contents settles its size and place over its first frames.
    void settle() { h.frames(3); }
    // A click on the close button of a window's title bar, once the window has settled.
    void close_window(const char* id) {
        settle();
        ImGuiWindow* w = window(id);
        // A failed assertion leaves this helper alone: the failure is recorded, but the calling
        // test goes on.
        ASSERT_TRUE(w);
        const ImRect bar = w->TitleBarRect();
        // The centre of the close button lies one frame padding and half a font size left of the
        // bar's right edge. With a padding of 4 and a font size of 13, that would be 10.5 pixels.
        h.click(ui::Point{bar.Max.x - ImGui::GetStyle().FramePadding.x - ImGui::GetFontSize() / 2, bar.GetCenter().y});
    }
    // Types into the number field with this id, as a double click and the keys do.
    void type_into(const char* field, const char* text) {
        h.frames(40);  // apart from an earlier click
        // The typed text must replace the old value, not join it: "0" typed behind a width of 1280
        // would give 12800 and end at the upper limit instead of the lower one.
        ASSERT_TRUE(h.double_click(field));
        h.type(text);
        frame();
        tap(SDLK_RETURN);
    }
    // The labels of the rows of the last frame's export form, top to bottom.
    std::vector<std::string> export_rows() {
        // Filters out notes, sizes and other labels, so that a comparison sees the form's rows
        // alone. The names are German, so the result is empty while the interface is English.
        static const std::set<std::string_view> rows = {"Format", "Größe", "Transparent", "Bilder", "Scripts"};
        std::vector<std::string> out;
        // The items come in the order they were drawn, which is what gives the rows from top to
        // bottom.
        for (std::size_t i = 0; i < h.ui().last_items().size(); ++i) {
            const ui::UiItem& it = h.ui().last_items()[i];
            if (it.kind == ui::ItemKind::Label && rows.count(it.label())) out.emplace_back(it.label());
        }
        return out;
    }
};

TEST_F(FormWindows, ConvertToSymbolTakesTheNameAndConvertsWithEnter) {
    state().selection = {10};
    request_convert_to_symbol(state());
    settle();
    ASSERT_TRUE(open("###convert"));
    // A fixed dialog: at the centre, neither moved nor resized.
    ImGuiWindow* w = window("###convert");
    // 640 and 400 are the halves of a 1280 × 800 view; the tolerance of one pixel allows for
    // rounded window positions.
    EXPECT_NEAR(w->Pos.x + w->Size.x / 2, 640, 1);
    EXPECT_NEAR(w->Pos.y + w->Size.y / 2, 400, 1);
    EXPECT_TRUE(w->Flags & ImGuiWindowFlags_NoMove);
    EXPECT_TRUE(w->Flags & ImGuiWindowFlags_NoResize);
    EXPECT_TRUE(h.shows("Name") && h.shows("Typ"));

    // The name field has the keyboard: the name is typed at once, Enter confirms.
    for (int i = 0; i < 8; ++i) tap(SDLK_BACKSPACE);
    // The backspaces before this remove the suggested name, which may have at most eight
    // characters; a longer one would leave letters in front of "Held".
    h.type("Held");
    frame();
    // The form already holds the typed text before Enter, so confirming has nothing left to fetch
    // from the field.
    EXPECT_EQ(state().convert_form->name, "Held");
    tap(SDLK_RETURN);
    frame();
    EXPECT_FALSE(state().convert_form);
    ASSERT_EQ(state().document.symbols.size(), 1u);
    EXPECT_EQ(state().document.symbols[0].name, "Held");
    EXPECT_FALSE(state().playing);  // Enter went to the field, not to the playback
}

TEST_F(FormWindows, ConvertToSymbolButtonsAndKinds) {
    struct Case {
        const char* name;
        std::function<void()> act;
        std::size_t symbols;
    };
    const Case cases[] = {
        {"OK converts with the chosen kind", [&] {
             ASSERT_TRUE(h.click("##convkind"));
             // The entries of the combo exist as items once its popup has been drawn, so "Grafik"
             // can't be clicked without this frame.
             frame();
             ASSERT_TRUE(h.click("Grafik"));
             ASSERT_TRUE(h.click("OK"));
         }, 1},
        {"Abbrechen converts nothing", [&] { ASSERT_TRUE(h.click("Abbrechen")); }, 0},
        {"OK once the selection is gone changes nothing", [&] {
             // The form is open by now, so this checks that OK looks at the selection when
             // pressed, not at the one the window was opened with.
             state().selection.clear();
             ASSERT_TRUE(h.click("OK"));
         }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs on top of the set-up already done for the test, so that a symbol made by one case
        // is not counted in the next.
        SetUp();
        state().selection = {10};
        request_convert_to_symbol(state());
        settle();
        c.act();
        frame();
        EXPECT_FALSE(state().convert_form);
        EXPECT_FALSE(open("###convert"));
        // Stops the test on a wrong count, since the next line reads the first symbol.
        ASSERT_EQ(state().document.symbols.size(), c.symbols);
        if (c.symbols) EXPECT_EQ(state().document.symbols[0].kind, SymbolKind::Graphic);
    }
}

TEST_F(FormWindows, NewDocumentPresetsRangesAndTheWarning) {
    request_new_document(*app);
    settle();
    ASSERT_TRUE(open("###new_document"));
    EXPECT_FALSE(h.shows("⚠ Ungespeicherte Änderungen gehen verloren."));
    make_dirty();
    frame();
    const ui::UiItem* warning = h.find("⚠ Ungespeicherte Änderungen gehen verloren.");
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->color, IM_COL32(255, 190, 90, 255));

    struct Preset {
        const char* label;
        double width, height;
    };
    for (const Preset& p : {Preset{"550×400", 550, 400}, Preset{"800×600", 800, 600}, Preset{"HD 1280×720", 1280, 720},
                            Preset{"Full HD", 1920, 1080}}) {
        ASSERT_TRUE(h.click(p.label));
        EXPECT_EQ(state().new_document_form->width, p.width) << p.label;
        EXPECT_EQ(state().new_document_form->height, p.height) << p.label;
        EXPECT_EQ(state().new_document_form->fps, 24) << p.label;  // the frame rate stays
    }
    // Entries outside the range move to its nearest end: 9000 becomes 8192, a width of 0 becomes
    // 1, and 500 frames per second become 240.
    type_into("##newdoc_height", "9000");
    EXPECT_EQ(state().new_document_form->height, 8192);
    type_into("##newdoc_width", "0");
    EXPECT_EQ(state().new_document_form->width, 1);
    type_into("##newdoc_fps", "500");
    EXPECT_EQ(state().new_document_form->fps, 240);

    ASSERT_TRUE(h.click("Abbrechen"));
    frame();
    EXPECT_FALSE(state().new_document_form);
    // The form stood at 1 × 8192 when it was cancelled, while 551 is the width that make_dirty
    // left, so none of the form's values reached the document.
    EXPECT_EQ(state().document.width, 551);  // the changed document stays
}

TEST_F(FormWindows, CreatingReplacesTheDocumentWithoutAskingInEitherLanguage) {
    for (bool in_english : {false, true}) {
        SCOPED_TRACE(in_english ? "English" : "German");
        SetUp();
        set_english(in_english);
        make_dirty();
        start_test_movie(*app);
        // A changed document, a running test movie and an open message are set up together, to
        // show that creating clears them in one go and raises no question about closing.
        state().message = editor::MessageDialog{"Hinweis", {"offen"}};
        request_new_document(*app);
        settle();
        ASSERT_TRUE(h.click("HD 1280×720"));
        ASSERT_TRUE(h.click(in_english ? "Create" : "Erstellen"));
        frame();
        EXPECT_FALSE(app->test_movie);
        EXPECT_FALSE(state().message || state().new_document_form || state().confirm_close);
        // Comparing with a whole fresh document also covers what isn't named here; the scene and
        // layer names are set by hand because they follow the language.
        Document expected = Document::make(1280, 720, 24);
        expected.root_name = in_english ? "Scene 1" : "Szene 1";
        expected.root.layers[0].name = in_english ? "Layer 1" : "Ebene 1";
        EXPECT_EQ(state().document, expected);
        EXPECT_EQ(state().file_name, in_english ? "Untitled.qzd" : "Unbenannt.qzd");
        EXPECT_FALSE(state().dirty);
        EXPECT_FALSE(state().saved_path);
    }
}

TEST_F(FormWindows, TheExportFormShowsTheRowsOfItsKind) {
    struct Rows {
        ExportKind kind;
        std::vector<std::string> rows;
        const char* note;
    };
    const Rows cases[] = {
        {ExportKind::PngImage, {"Format", "Größe", "Transparent"}, nullptr},
        {ExportKind::PngSequence, {"Format", "Größe", "Transparent", "Bilder", "Scripts"}, nullptr},
        {ExportKind::AnimatedGif, {"Format", "Größe", "Bilder", "Scripts"}, nullptr},
        {ExportKind::Mp4Video, {"Format", "Größe", "Bilder", "Scripts"}, "Benötigt ffmpeg im Suchpfad (PATH). Ton wird nicht exportiert."},
        {ExportKind::SpriteSheet, {"Format", "Größe", "Transparent", "Bilder", "Scripts"}, nullptr},
        {ExportKind::SvgImage, {"Format"}, "Exportiert das aktuelle Bild der aktuellen Zeitleiste als Vektorgrafik."},
        {ExportKind::Html5Package, {"Format"},
         "Erstellt eine ZIP mit index.html, Web-Player und dem Film. Auf einen Webserver hochladen (braucht WebGPU im Browser)."},
    };
    for (const Rows& c : cases) {
        SCOPED_TRACE(export_kind_label(c.kind));
        // The form of the previous case is still open; a new request switches it to the next kind.
        request_export(*app, c.kind);
        frame();
        EXPECT_EQ(export_rows(), c.rows);
        // Compares addresses, not texts: both pointers come from the same table entry when the
        // note belongs to this kind, and a kind without a note has a null pointer that equals none
        // of them. The indices 3, 5 and 6 follow the order of the table and must change with it.
        for (const char* note : {cases[3].note, cases[5].note, cases[6].note})
            EXPECT_EQ(h.shows(note), note == c.note) << note;
    }

    // Choosing another format in the combo shows its rows in the same frame.
    request_export(*app, ExportKind::PngSequence);
    settle();
    ASSERT_TRUE(h.click("##exportkind"));
    frame();
    ASSERT_TRUE(h.click("SVG (Vektor, aktuelles Bild)"));
    EXPECT_EQ(app->export_options->kind, ExportKind::SvgImage);
    EXPECT_EQ(export_rows(), std::vector<std::string>{"Format"});
}

TEST_F(FormWindows, TheExportFormsSizeAndFrames) {
    // The main timeline runs 48 frames; a symbol of 5 is being edited.
    state().document.symbols.push_back(editor::test::symbol(100, {layer(101, {span(0, 5)})}));
    state().enter_symbol(100);
    request_export(*app, ExportKind::AnimatedGif);
    // The range comes from the main timeline even though the symbol being edited has 5 frames.
    EXPECT_EQ(app->export_options->last_frame, 48u);
    app->export_options->scale = 1.5f;
    app->export_options->first_frame = 7;
    app->export_options->last_frame = 3;  // the range is not put in order
    settle();
    // The stage is 550 × 400, so a scale of 1.5 gives 825 × 600.
    EXPECT_TRUE(h.shows("825 × 600 px"));
    EXPECT_EQ(app->export_options->first_frame, 7u);
    ASSERT_TRUE(h.click("alle"));
    EXPECT_EQ(app->export_options->first_frame, 1u);
    EXPECT_EQ(app->export_options->last_frame, 48u);
    type_into("##export_scale", "20");
    // The scale is held between 0.1 and 8: 20 falls to 8, and 0.01 rises to 0.1, which makes 55 ×
    // 40 of the stage.
    EXPECT_EQ(app->export_options->scale, 8.0f);
    type_into("##export_scale", "0.01");
    EXPECT_EQ(app->export_options->scale, 0.1f);
    EXPECT_TRUE(h.shows("55 × 40 px"));
}

TEST_F(FormWindows, ExportingKeepsTheWindowAndItsCloseButtonDropsTheOptions) {
    request_export(*app, ExportKind::PngImage);
    settle();
    ASSERT_TRUE(h.click("Exportieren…"));
    frame();
    ASSERT_TRUE(app->export_options);
    // The harness offers no renderer, so the export fails at once. The failure is kept with the
    // options, which is why they must outlive the click for the window to show it.
    EXPECT_EQ(app->export_options->message, "Fehler: Kein GPU-Renderer verfügbar (OpenGL)");
    EXPECT_TRUE(h.shows("Fehler: Kein GPU-Renderer verfügbar (OpenGL)"));
    EXPECT_FALSE(state().error_text);  // an export never raises the error window
    ImGuiWindow* w = window("###export");
    ASSERT_TRUE(w && w->Active);
    EXPECT_TRUE(w->Flags & ImGuiWindowFlags_NoMove);

    // The options are what keeps the window open: closing it drops them, and the next frame no
    // longer draws it.
    close_window("###export");
    frame();
    EXPECT_FALSE(app->export_options);
    EXPECT_FALSE(open("###export"));
}

TEST(ExportMessage, OfEachOutcome) {
    struct Case {
        const char* name;
        // Holds either an error or an optional text; an empty optional stands for a cancelled
        // chooser and gives an empty message, not an error.
        ExportOutcome outcome;
        bool in_english;
        std::string message;
    };
    const Case cases[] = {
        {"saved", std::optional<std::string>("Gespeichert: /tmp/a.png"), false, "Gespeichert: /tmp/a.png"},
        {"the chooser cancelled", std::optional<std::string>(), false, ""},
        {"an error with its cause", qz::unexpected(Error("Bild zu groß", "4096 × 4096")), false, "Fehler: Bild zu groß: 4096 × 4096"},
        {"an error in English", qz::unexpected(Error("too large")), true, "Error: too large"},
    };
    for (const Case& c : cases) {
        set_english(c.in_english);
        EXPECT_EQ(export_message(c.outcome), c.message) << c.name;
    }
    // The language is shared by the whole test program, and the last case leaves it English.
    set_english(false);
}

}  // namespace
}  // namespace qz::editor_app::test
