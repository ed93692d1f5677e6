// The script editor's parts without a window: the highlighter as tables of text to (class, tint), the
// completion table and its matches, the syntax check and its cache, and the templates and cheat sheets
// (lengths, digests, each template checked and run in a movie).

#include "qz/editor_app/script_editor.h"

#include "movie.h"

#include <qz/runtime/runtime.h>
#include <qz/runtime/script_api.h>
#include <qz/script/engine.h>

#include <gtest/gtest.h>
#include <imgui.h>
#include <openssl/sha.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qz::editor_app::test {
namespace {

// ---- highlighting ----------------------------------------------------------------------------------------

struct Piece {
    std::string text;
    // The helper below puts '?' here when a run's colour belongs to no class, which matches no
    // expected piece.
    char cls;  // D default, S string, C comment, N number, K keyword, F function
    bool tinted = false;
    bool operator==(const Piece&) const = default;
};

// GoogleTest prints pieces with this when a comparison fails; otherwise it would show their raw
// bytes.
std::ostream& operator<<(std::ostream& os, const Piece& p) {
    return os << "{\"" << p.text << "\", " << p.cls << (p.tinted ? ", tinted}" : "}");
}

// Turns the highlighter's runs into pieces that can be compared. A run carries a colour and no
// class, so the class is found by comparing with the colour of each class in the same theme.
std::vector<Piece> pieces(std::string_view text, std::optional<std::uint32_t> error_line = {}, bool dark = true) {
    // The position of a letter is the number of its ScriptClass, so the order here must follow
    // that enum.
    const char letters[] = "DSCNKF";
    std::vector<Piece> out;
    for (const ui::TextRun& r : highlight_script(dark, error_line, text)) {
        char cls = '?';
        for (int c = 0; c < 6; ++c)
            if (script_class_color(dark, ScriptClass(c)) == r.color) cls = letters[c];
        // A background is either 0 or the error tint. With that checked, any value other than 0
        // can be read as tinted.
        EXPECT_TRUE(r.background == 0 || r.background == script_error_background(dark));
        // begin and end are byte offsets into the text, with end just past the run.
        out.push_back({std::string(text.substr(r.begin, r.end - r.begin)), cls, r.background != 0});
    }
    return out;
}

TEST(ScriptHighlight, TokensTakeTheirClassByTheScannersRules) {
    struct Case {
        const char* text;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {R"(let s = "a\"b";)", {{"let", 'K'}, {" ", 'D'}, {"s", 'D'}, {" = ", 'D'}, {R"("a\"b")", 'S'}, {";", 'D'}}},
        {"'x' `y`", {{"'x'", 'S'}, {" ", 'D'}, {"`y`", 'S'}}},
        {"\"open", {{"\"open", 'S'}}},
        {"/* a\nb", {{"/* a", 'C'}, {"\n", 'C'}, {"b", 'C'}}},
        {"/*/ x */y", {{"/*/ x */", 'C'}, {"y", 'D'}}},
        {"stop();", {{"stop", 'F'}, {"();", 'D'}}},
        {"stop ();", {{"stop", 'D'}, {" ();", 'D'}}},
        {"p.x = foo(1);", {{"p", 'D'}, {".", 'D'}, {"x", 'D'}, {" = ", 'D'}, {"foo", 'D'}, {"(", 'D'}, {"1", 'N'}, {");", 'D'}}},
        {"iffy if(", {{"iffy", 'D'}, {" ", 'D'}, {"if", 'K'}, {"(", 'D'}}},
        {"// c\nx", {{"// c", 'C'}, {"\n", 'D'}, {"x", 'D'}}},
        {"/ 2", {{"/ ", 'D'}, {"2", 'N'}}},
        {"0x1F 1.5e3 1_000 9ab", {{"0x1F", 'N'}, {" ", 'D'}, {"1.5e3", 'N'}, {" ", 'D'}, {"1_000", 'N'}, {" ", 'D'}, {"9ab", 'N'}}},
        {"grüße² = Straße", {{"grüße²", 'D'}, {" = ", 'D'}, {"Straße", 'D'}}},
        {"²x", {{"²", 'D'}, {"x", 'D'}}},
        {"Stop() fn x", {{"Stop", 'D'}, {"() ", 'D'}, {"fn", 'K'}, {" ", 'D'}, {"x", 'D'}}},
        {"a\\\"", {{"a", 'D'}, {"\\", 'D'}, {"\"", 'S'}}},
    };
    for (const Case& c : cases) EXPECT_EQ(pieces(c.text), c.pieces) << c.text;
}

TEST(ScriptHighlight, TheErrorLineIsTintedWithItsLineFeed) {
    const std::vector<Piece> tinted = {{"a", 'D'}, {"\n", 'D'}, {"b", 'D', true}, {"\n", 'D', true}, {"c", 'D'}};
    EXPECT_EQ(pieces("a\nb\nc", 2), tinted);
    // A line number past the end of the text tints nothing.
    for (const Piece& p : pieces("a\nb\nc", 9)) EXPECT_FALSE(p.tinted);
    // A string over two lines: each line's piece on its own background.
    EXPECT_EQ(pieces("\"x\ny\"", 1), (std::vector<Piece>{{"\"x", 'S', true}, {"\n", 'S', true}, {"y\"", 'S'}}));
}

TEST(ScriptHighlight, ThePaletteFollowsTheTheme) {
    // The keyword colour of each theme is fixed by value, so a change to the palette has to be
    // made here too.
    EXPECT_EQ(highlight_script(true, {}, "let").front().color, IM_COL32(198, 120, 221, 255));
    EXPECT_EQ(highlight_script(false, {}, "let").front().color, IM_COL32(152, 35, 170, 255));
    EXPECT_EQ(highlight_script(false, 1, "x").front().background, script_error_background(false));
    EXPECT_NE(script_error_background(true), script_error_background(false));
}

TEST(ScriptHighlight, RunsCoverAnyTextInOrder) {
    // The length of 9 keeps the zero byte and what follows it; without it the string would end
    // after "let". FF is never valid in UTF-8, and C3 lacks its second byte. Then come 3000 open
    // brackets and a character of four bytes.
    std::string hostile = std::string("let\0\xFF\xC3 \"\\", 9) + "/*" + std::string(3000, '(') + "\xF0\x9F\x98\x80";
    // The second text has a combining accent and a zero-width space, characters that take no
    // column of their own.
    for (std::string_view text : {std::string_view(hostile), std::string_view("e\xCC\x81\xE2\x80\x8B")}) {
        std::size_t at = 0;
        for (const ui::TextRun& r : highlight_script(true, 1, text)) {
            // Each run begins where the last one ended and is not empty. With the check after the
            // loop, this means that the runs cover the text without a gap or an overlap, even
            // where it is not valid UTF-8.
            EXPECT_EQ(r.begin, at);
            EXPECT_GT(r.end, r.begin);
            at = r.end;
        }
        EXPECT_EQ(at, text.size());
    }
}

// ---- completion ------------------------------------------------------------------------------------------

std::vector<std::string> names(const std::vector<const CompletionEntry*>& list) {
    std::vector<std::string> out;
    for (const CompletionEntry* e : list) out.push_back(e->name);
    return out;
}

TEST(ScriptCompletion, TheTableHoldsTheFunctionsInOrderWithTheirSignatures) {
    const auto table = script_completion_table();
    // An ASSERT, because the rows below index up to 119.
    ASSERT_EQ(table.size(), 120u);
    EXPECT_STREQ(table[0].name, "stop");
    EXPECT_STREQ(table[119].name, "focused");
    struct Row {
        std::size_t index;
        const char* name;
        const char* signature;
    };
    const Row rows[] = {
        {0, "stop", "stop()"},
        {2, "goto_and_play", "goto_and_play(bild | \"label\")"},
        {18, "remove", "obj.remove()"},
        {35, "tween", "tween(obj, \"x\", ziel, sekunden [, \"ease_out\" [, || fertig]])"},
        {87, "open_url", "open_url(\"https://…\")"},
        {103, "x", "obj.x"},
        {119, "focused", "feld.focused"},
    };
    for (const Row& r : rows) {
        EXPECT_STREQ(table[r.index].name, r.name);
        EXPECT_STREQ(table[r.index].signature, r.signature);
    }
    // Counts the entries whose signature is just the name and "()". "stop" is one of them;
    // "remove" is not, because its signature starts with "obj.". The sum also notices changes in
    // entries that the rows above do not sample.
    int plain = 0;
    for (const CompletionEntry& e : table) plain += std::string(e.signature) == std::string(e.name) + "()";
    EXPECT_EQ(plain, 27);
}

TEST(ScriptCompletion, SuggestionsForWords) {
    struct Case {
        const char* word;
        std::vector<std::string> names;
    };
    // One letter suggests nothing. Names that start with the word come before names that merely
    // contain it, as "on_mouse_down" shows, and case is ignored. A name equal to the word is left
    // out: "tween" offers only "stop_tweens". The list for "st" ends after eight names, although
    // "goto_and_stop" contains "st" as well.
    const Case cases[] = {
        {"s", {}},
        {"st", {"stop", "stop_tweens", "start_drag", "stop_drag", "stop_sound", "stop_all_sounds", "stage_width", "stage_height"}},
        {"mouse", {"mouse_x", "mouse_y", "mouse_down", "mouse_pressed", "mouse_released", "mouse_wheel", "mouse_over", "on_mouse_down"}},
        {"Stop", {"stop_tweens", "stop_drag", "stop_sound", "stop_all_sounds", "goto_and_stop"}},
        {"hit", {"hit_test", "hit_test_shape", "hit_point"}},
        {"tween", {"stop_tweens"}},
        {"äöü", {}},
        {"ST", {"stop", "stop_tweens", "start_drag", "stop_drag", "stop_sound", "stop_all_sounds", "stage_width", "stage_height"}},
    };
    for (const Case& c : cases) EXPECT_EQ(names(completion_suggestions(c.word)), c.names) << c.word;
}

TEST(ScriptCompletion, TheWordEndsAtTheCursorAndWalksBackOverWordCharacters) {
    struct Case {
        const char* text;
        std::size_t cursor;
        std::size_t begin;
        const char* word;
    };
    // Cursor and begin are byte offsets: in "x.äöü" each umlaut takes two bytes, so the end is at
    // 2 + 3 × 2 = 8. Text behind the cursor is ignored, as "hi_x" shows. A combining accent and an
    // emoji both end the walk back. The literal before "b" is split because "b" would otherwise be
    // read as another hex digit of the escape.
    const Case cases[] = {
        {"let a = st", 10, 8, "st"},       {"hi_x", 2, 0, "hi"},        {"x.äöü", 8, 2, "äöü"},
        {"st ", 3, 3, ""},                 {"", 0, 0, ""},              {"(mouse_", 7, 1, "mouse_"},
        {"a\xCC\x81" "b", 4, 3, "b"}, {"x😀st", 7, 5, "st"},
    };
    for (const Case& c : cases) {
        const CompletionWord w = completion_word(c.text, c.cursor);
        EXPECT_EQ(w.begin, c.begin) << c.text;
        EXPECT_EQ(w.word, c.word) << c.text;
    }
}

// ---- syntax check ----------------------------------------------------------------------------------------

TEST(ScriptSyntax, ErrorsNameTheirLineAndTheEnginesMessage) {
    // An empty result means that the script passed; otherwise it holds the error, with lines
    // counted from 1.
    const SyntaxResult third = check_script_syntax("let a = 1;\nlet b = 2;\nlet c = ;\n");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->line, 3u);
    // The wording comes from the engine, so only its presence is checked.
    EXPECT_FALSE(third->message.empty());

    const SyntaxResult string = check_script_syntax("let a = 1;\nlet s = \"abc\nlet b = 2;\n");
    ASSERT_TRUE(string);
    EXPECT_EQ(string->line, 2u);  // the opening quote's line

    EXPECT_FALSE(check_script_syntax(""));
    // A function that nobody defines is no syntax error, so the check lets it pass.
    EXPECT_FALSE(check_script_syntax("nothing_defines_this(1, 2);\n"));
    EXPECT_FALSE(check_script_syntax("/* open comment"));  // the engine's own verdict is what counts
}

TEST(ScriptSyntax, TheCheckTakesTheRuntimesDepthsAndRefusesWhatItRefuses) {
    // Deeper than the engine's defaults (64 levels outside functions, two a bracket) but within the
    // runtime's: the movie runs it.
    const std::string deep = "let x = " + std::string(50, '(') + "1" + std::string(50, ')') + ";\n";
    EXPECT_FALSE(check_script_syntax(deep));
    EXPECT_FALSE(script::Engine().compile(deep));  // what a check with the defaults would have flagged
    // An engine with the runtime's two limits, one for code outside functions and one for code
    // inside. It shows that the limits alone decide whether the script compiles.
    script::Engine movie;
    movie.set_max_expr_depths(runtime::kMaxExprDepth, runtime::kMaxFnExprDepth);
    EXPECT_TRUE(movie.compile(deep));
    // The same script runs as a frame script in a real movie, where trace() writes to the log. The
    // brackets change nothing about the value, so the log holds "1".
    runtime::test::DocBuilder b;
    b.main(deep + "trace(x);\n");
    runtime::Runtime rt = runtime::create_runtime(b.doc);
    EXPECT_EQ(rt.world->log_lines, std::vector<std::string>{"1"});

    const std::string too_deep = "\n" + std::string(10000, '(') + "1" + std::string(10000, ')');
    const SyntaxResult refused = check_script_syntax(too_deep);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->line, 2u);
    EXPECT_FALSE(movie.compile(too_deep));
}

TEST(ScriptSyntax, OneEntryCachedPerThreadAndComparedByteForByte) {
    // The cache answers with an optional around a result. An empty outer value means that this
    // text is not cached; an empty inner one means that it was checked and has no error.
    store_syntax_check("stop();", std::nullopt);
    ASSERT_TRUE(cached_syntax_check("stop();"));
    EXPECT_FALSE(*cached_syntax_check("stop();"));
    // One more blank makes it a different text, so the stored answer must not be used for it.
    EXPECT_FALSE(cached_syntax_check("stop(); "));
    store_syntax_check("x =", ScriptSyntaxError{1, "m"});
    // Storing a second text replaces the first, since there is room for only one.
    EXPECT_FALSE(cached_syntax_check("stop();"));
    EXPECT_EQ(**cached_syntax_check("x ="), (ScriptSyntaxError{1, "m"}));
}

// ---- templates and cheat sheets --------------------------------------------------------------------------

std::string sha256_hex(std::string_view s) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
    std::string hex;
    // Room for two hex digits and the terminating zero.
    char b[3];
    // The bytes must stay unsigned: a negative char would be widened to an int and print as more
    // than two digits.
    for (unsigned char c : d) {
        std::snprintf(b, sizeof b, "%02x", c);
        hex += b;
    }
    return hex;
}

TEST(ScriptTemplates, LengthsLabelsAndCheatSheetsAreExact) {
    // Lengths are in bytes and include the line feed at the end: "stop();" and its line feed make
    // 8. An umlaut counts as two.
    const std::pair<const char*, std::size_t> expected[] = {
        {"stop()", 8},           {"Pfeiltasten-Steuerung", 235}, {"Klick → Bild", 60},       {"Punkte-Zähler", 170},
        {"Objekte erzeugen", 138}, {"Ziehen & Ablegen", 92},     {"Animation per Code", 82}, {"Countdown-Timer", 178},
        {"Highscore speichern", 134}, {"Zeichnen per Code", 174}, {"Gamepad-Steuerung", 176},
    };
    const auto snippets = script_snippets();
    // An ASSERT, because the loop and the lines after it index the list up to 10.
    ASSERT_EQ(snippets.size(), 11u);
    for (std::size_t i = 0; i < 11; ++i) {
        EXPECT_STREQ(snippets[i].label, expected[i].first);
        EXPECT_EQ(std::string_view(snippets[i].text).size(), expected[i].second) << snippets[i].label;
        // Together with the next check: each template ends in exactly one line feed.
        EXPECT_TRUE(std::string_view(snippets[i].text).ends_with("\n"));
        EXPECT_FALSE(std::string_view(snippets[i].text).ends_with("\n\n"));
    }
    EXPECT_STREQ(snippets[0].text, "stop();\n");
    EXPECT_NE(std::string_view(snippets[7].text).find("let t = ();\nt = every(1.0, || {"), std::string_view::npos);
    EXPECT_NE(std::string_view(snippets[10].text).find("p.y += gamepad_axis(\"left_y\") * 6;"), std::string_view::npos);

    const std::string_view de = script_cheat_sheet_text(false), en = script_cheat_sheet_text(true);
    EXPECT_EQ(de.size(), 3356u);
    EXPECT_EQ(en.size(), 3379u);
    // The digests fix each byte of the sheets, so an intended change to a text needs a new size
    // and a new digest here.
    EXPECT_EQ(sha256_hex(de), "1ed5c1147837c362aaf6ac8994a2bdbd1c2359a2a5152346b3a1d822e1b2b489");
    EXPECT_EQ(sha256_hex(en), "08bb59877a8cd3b01811a8c91d348454861fcebbb17d51de7e7622eef7dc7fc8");
}

// One document that every template fits: the named instances, texts and frames they reach for.
Document template_document() {
    runtime::test::DocBuilder b;
    Symbol& figure = b.symbol("Figur");
    b.layer(figure.timeline, "Ebene 1", {{0, 1}});
    Symbol& ball = b.symbol("Ball", SymbolKind::MovieClip, "Kugel");
    b.layer(ball.timeline, "Ebene 1", {{0, 1}});
    Symbol& button = b.symbol("Knopf");
    // The button has two frames, and the second gets a label, so a script has a named frame to
    // jump to.
    Layer& frames = b.layer(button.timeline, "Ebene 1", {{0, 1}, {1, 1}});
    frames.keyframes[1].label = "weiter";
    Keyframe& first = b.main("", {b.instance(figure.id, "spieler", 100, 100), b.instance(button.id, "knopf"),
                                  b.instance(figure.id, "objekt", 50, 50), b.text("punkte", "Punkte: 0"),
                                  b.text("zeit", "10")},
                             20);
    (void)first;
    Layer& main = b.doc.root.layers.front();
    // The first keyframe is cut to one frame, so that the one labelled "ende", which starts at
    // frame 1, follows directly. Frames count from 0.
    main.keyframes.front().duration = 1;
    Keyframe end;
    end.start = 1;
    end.duration = 1;
    end.label = "ende";
    end.script = "stop();";
    // The end frame gets the same elements, so a script that is still running there finds the
    // instances it names.
    end.elements = main.keyframes.front().elements;
    main.keyframes.push_back(end);
    return b.doc;
}

TEST(ScriptTemplates, EveryTemplatePassesTheCheckAndRunsInAMovieWithoutAnError) {
    runtime::test::TempSaves saves;
    for (const ScriptSnippet& s : script_snippets()) {
        SCOPED_TRACE(s.label);
        EXPECT_FALSE(check_script_syntax(s.text));
        // Each template gets a new document and below a new runtime, so nothing that one template
        // leaves behind can help or disturb the next.
        Document d = template_document();
        // Held on the first frame, so that the countdown runs its ten seconds there.
        d.root.layers.front().keyframes.front().script = std::string("stop();\n") + s.text;
        runtime::Runtime rt = runtime::create_runtime(d, "Vorlagen");
        runtime::World& w = *rt.world;
        // The stick and the key are both held for each template before the first tick. Templates
        // that read neither are not affected.
        w.input.pad_axes["left_y"] = 1.0;
        w.set_key("down", true);
        // 288 ticks. At 24 a second that is twelve seconds, two more than the countdown needs.
        for (int i = 0; i < 12 * 24; ++i) runtime::tick(rt);
        for (const std::string& line : w.log_lines) EXPECT_FALSE(line.starts_with("Fehler")) << line;
        // The label is a plain char pointer, and comparing it directly with the literal would
        // compare addresses instead of text.
        if (std::string_view(s.label) == "Countdown-Timer") {
            // stop() holds the movie on frame 0, so it can be on frame 1 only because the
            // countdown ran out and jumped there.
            EXPECT_EQ(w.get(1)->frame, 1u);  // "ende"
        }
        if (std::string_view(s.label) == "Gamepad-Steuerung" || std::string_view(s.label) == "Pfeiltasten-Steuerung") {
            // The figure starts at y = 100 and y grows downwards, so holding down has to end above
            // 100. The strict comparison also fails if the figure never moved.
            EXPECT_GT(w.get_prop(runtime::test::find(w, "spieler"), "y"), 100.0);  // down is down
        }
    }
}

}  // namespace
}  // namespace qz::editor_app::test
