// The updates window with its download button, and the about window.

#include "editor_fixture.h"

#include "qz/editor_app/build_settings.h"
#include "qz/editor_app/info_windows.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace qz::editor_app::test {
namespace {

// Checks how a download address is read from an update text and how a link is shortened, then
// follows both into the windows that use them. The updates window shows as long as the state holds
// an update text: the tests set that text, press a button and expect it gone. Opened addresses end
// up in a list of the harness's platform, so no browser is involved. The about window hangs on a
// flag in the same state, which its close button clears.
TEST(DownloadAddress, IsTheLastLineWhenItIsASecureAddress) {
    struct Case {
        const char* text;
        std::optional<std::string_view> address;
    };
    const Case cases[] = {
        {"Version 0.3.0 ist verfügbar.\n\nhttps://quorizel.invalid/dl", "https://quorizel.invalid/dl"},
        {"Neu\r\nhttps://a.invalid/x\r\n", "https://a.invalid/x"},     // carriage returns belong to the breaks
        {"Neu\nhttps://a.invalid/x\n", "https://a.invalid/x"},         // a final break starts no empty line
        {"https://a.invalid/\r", "https://a.invalid/\r"},              // a carriage return of its own is text
        {"https://a.invalid/", "https://a.invalid/"},                  // one line
        {"https://a.invalid/\n\n", std::nullopt},                      // the last line is empty
        {"Neu\nhttp://a.invalid/", std::nullopt},                      // not secure
        {"Neu\nftp://a.invalid/", std::nullopt},
        {"Neu\n https://a.invalid/", std::nullopt},                    // it must begin the line
        {"https://a.invalid/\nUpdate-Prüfung fehlgeschlagen: kaputt", std::nullopt},
        {"Update-Prüfung fehlgeschlagen: Der Update-Server ist nicht erreichbar", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(download_address(c.text), c.address) << c.text;
}

TEST(LinkLabel, DropsTheSchemeAndAFinalSlash) {
    EXPECT_EQ(link_label("https://quorizel.invalid/"), "quorizel.invalid");
    EXPECT_EQ(link_label("https://quorizel.invalid/hilfe/"), "quorizel.invalid/hilfe");
    EXPECT_EQ(link_label("https://quorizel.invalid"), "quorizel.invalid");
}

class InfoWindows : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // Ends the tour that the fixture starts with, since its buttons would mix with those of
        // the window under test.
        app->tour_step.reset();
        frame();
    }
    void show_update(std::string text) {
        // Setting the text is all it takes to open the window; the frames after it let the size
        // settle before a click.
        state().update_text = std::move(text);
        h.frames(3);
    }
    // Returns the buttons drawn after the label with this text, in drawing order. Buttons drawn
    // earlier by the rest of the editor are left out. If no label matches, the list stays empty.
    std::vector<std::string> buttons_under(const char* text) {
        std::vector<std::string> out;
        bool below = false;
        for (std::size_t i = 0; i < h.ui().last_items().size(); ++i) {
            const ui::UiItem& it = h.ui().last_items()[i];
            if (it.label() == text) below = true;
            else if (below && it.kind == ui::ItemKind::Button) out.emplace_back(it.label());
        }
        return out;
    }
};

TEST_F(InfoWindows, TheUpdatesWindowOffersTheDownloadPageOnlyForASecureAddress) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {"a newer version", "Version 0.3.0 ist verfügbar (installiert: 0.2.0).\n\nhttps://quorizel.invalid/dl",
         {"Download-Seite öffnen", "OK"}},
        {"up to date", "Quorizel ist aktuell (Version 0.2.0).", {"OK"}},
        {"failed", "Update-Prüfung fehlgeschlagen: Der Update-Server ist nicht erreichbar", {"OK"}},
        {"another scheme", "Version 0.3.0 ist verfügbar (installiert: 0.2.0).\n\nhttp://quorizel.invalid/dl", {"OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show_update(c.text);
        ASSERT_TRUE(ImGui::FindWindowByName("###updates")->Active);
        // The whole update text, line breaks included, is one label, so it can serve as the mark
        // to search from.
        EXPECT_EQ(buttons_under(c.text.c_str()), c.buttons);
        ASSERT_TRUE(h.click("OK"));
        frame();
        EXPECT_FALSE(state().update_text);
        // OK must close the window without opening the page, even in the case that offers a
        // download.
        EXPECT_TRUE(h.platform.urls.empty());
    }

    // Takes the address through Windows line breaks: the opened address must carry neither the
    // carriage return nor the final break.
    show_update("Version 9 ist verfügbar.\r\nhttps://quorizel.invalid/dl\r\n");
    ASSERT_TRUE(h.click("Download-Seite öffnen"));
    frame();
    // The list holds exactly one address because none of the cases above opened any.
    EXPECT_EQ(h.platform.urls, std::vector<std::string>{"https://quorizel.invalid/dl"});
    EXPECT_FALSE(state().update_text);
}

TEST_F(InfoWindows, TheAboutWindowLinksTheProductPageAndClosesByItsButton) {
    for (bool in_english : {false, true}) {
        SCOPED_TRACE(in_english ? "English" : "German");
        set_english(in_english);
        state().show_about = true;
        h.frames(3);
        ImGuiWindow* w = ImGui::FindWindowByName("###about");
        ASSERT_TRUE(w && w->Active);
        EXPECT_FALSE(w->Flags & ImGuiWindowFlags_NoMove);  // a free window
        // Its lines, top to bottom.
        const std::vector<std::string> lines = {
            "Quorizel", "Version 0.2.0",
            in_english ? "Design 2D animations and small interactive movies" : "2D-Animationen und kleine interaktive Filme gestalten",
            std::string(link_label(kProductPage)),
            in_english ? "Made by the Quorizel developers" : "Gemacht von den Quorizel-Entwicklern",
            in_english ? "Built in C++ on open-source libraries" : "Gebaut in C++ auf quelloffenen Bibliotheken"};
        // Each line must start strictly below the one before it, which proves the order without
        // fixing pixel positions.
        float y = 0;
        for (const std::string& line : lines) {
            const ui::UiItem* item = h.find(line);
            ASSERT_TRUE(item) << line;
            EXPECT_GT(item->rect.min.y, y) << line;
            y = item->rect.min.y;
        }
        ASSERT_TRUE(h.click(std::string(link_label(kProductPage))));
        // The list grows over both languages, so the last entry is the one from this pass.
        EXPECT_EQ(h.platform.urls.back(), kProductPage);

        const ImRect bar = w->TitleBarRect();
        // Aims at the centre of the close button: one frame padding and half a font size in from
        // the right edge of the title bar.
        h.click(ui::Point{bar.Max.x - ImGui::GetStyle().FramePadding.x - ImGui::GetFontSize() / 2, bar.GetCenter().y});
        EXPECT_FALSE(state().show_about);
    }
    // The language outlives this test, and the loop ends in English.
    set_english(false);
}

}  // namespace
}  // namespace qz::editor_app::test
